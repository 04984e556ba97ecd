// zrkview-export end to end: the program run on files, its PNGs read back
// with libpng, its text scanned byte by byte, its exit codes; and the
// samples' PNGs page by page against the window's raster of the viewer's
// own buffer.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/screen.h"
#include "frontends/export/render.h"
#include "platform/vga/raster.h"
#include "support/harness.h"

namespace {

using platform::Cell;

constexpr std::uint32_t brown = 0xAA5500, red = 0xAA0000, bright_blue = 0x5555FF, blue = 0x0000AA, grey = 0xAAAAAA;

zrk_test::Process export_run(const std::vector<std::string>& args, const std::string& cwd = "") {
    return zrk_test::run_program(ZRK_EXPORT_BIN, args, {}, cwd);
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

Image read_png(const std::string& path) {
    Image img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "no PNG at " << path;
        return img;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr));
    img.width = static_cast<int>(image.width);
    img.height = static_cast<int>(image.height);
    img.rgb.resize(bytes.size() / 3);
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2];
    return img;
}

// A SAUCE record after the end-of-file mark.
std::string sauce(const std::string& title, const std::string& author, std::uint8_t flags) {
    auto pad = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string r = "\x1aSAUCE00" + pad(title, 35) + pad(author, 20) + pad("Group", 20) + "19960417";
    r += std::string("\x10\x00\x00\x00\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00\x00", 15);
    r.push_back(static_cast<char>(flags));
    r += std::string(22, '\0');
    return r;
}

// A full block in brown; A in bright blue on red; a line of box drawing.
const std::string three_lines =
    "\x1b[0;33m\xDB\x1b[1;34;41m"
    "A\r\n\x1b[0m\xC4\xC4\r\nend";

TEST(ExportRun, ThreeLinesAsAPngBesideTheFile) {
    struct Case {
        std::vector<std::string> args;
        int cell;
    };
    for (const Case& c : {Case{{}, 9}, Case{{"-8"}, 8}}) {
        zrk_test::TempDir dir;
        const std::string file = dir.file("three.ans", three_lines);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        const zrk_test::Process p = export_run(args);
        ASSERT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(p.out + p.err, "");
        const Image img = read_png(file + ".png");
        ASSERT_EQ(img.width, 80 * c.cell);
        ASSERT_EQ(img.height, 48);
        int blue_pixels = 0, others = 0, dashes = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < c.cell; ++x) {
                EXPECT_EQ(img.at(x, y), brown) << x << "," << y;
                const std::uint32_t a = img.at(c.cell + x, y);
                blue_pixels += a == bright_blue;
                others += a != bright_blue && a != red;
            }
        EXPECT_GT(blue_pixels, 10);
        EXPECT_EQ(others, 0);
        for (int y = 16; y < 32; ++y) {
            if (c.cell == 9) {
                EXPECT_EQ(img.at(8, y), img.at(7, y)) << "the ninth column, scan line " << y;
            }
            dashes += img.at(c.cell - 1, y) == grey && img.at(c.cell, y) == grey;
        }
        EXPECT_GT(dashes, 0) << "the line joins the next cell's";
    }
}

TEST(ExportRun, IceBrightensTheBackgroundBlinkDoesNot) {
    // A blinking lower half block in yellow on blue.
    const std::string art = "\x1b[0;1;5;33;44m\xDC";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> args;
        std::uint32_t background;
    };
    const Case cases[] = {
        {"blink", art, {}, blue},
        {"-i", art, {"-i"}, bright_blue},
        {"the SAUCE flag", art + sauce("t", "a", 0x01), {}, bright_blue},
        {"a SAUCE record without it", art + sauce("t", "a", 0x12), {}, blue},
    };
    for (const Case& c : cases) {
        zrk_test::TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back(dir.file("ice.ans", c.bytes));
        const zrk_test::Process p = export_run(args);
        ASSERT_EQ(p.code, 0) << c.what << p.err;
        const Image img = read_png(args.back() + ".png");
        ASSERT_EQ(img.height, 16) << c.what;
        EXPECT_EQ(img.at(4, 1), c.background) << c.what;
        EXPECT_EQ(img.at(4, 14), 0xFFFF55u) << c.what << ": shown in its visible phase";
    }
}

// Bytes below 0x20 only as LF and the ESC of "ESC [ digits ; m"; no DEL and
// no C1 control in UTF-8 either. False, with the offset, otherwise.
::testing::AssertionResult only_own_sequences(const std::string& out, bool sgr_allowed) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1B && sgr_allowed && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
            if (end < out.size() && out[end] == 'm') {
                i = end;
                continue;
            }
        }
        const bool c1 = b == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1)
            return ::testing::AssertionFailure() << "byte " << int(b) << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

TEST(ExportRun, Utf8AndTextCarryNoControlBytesOfTheFile) {
    // Every byte but the two that end a file and ESC, then sequences a
    // terminal would obey: a title, a bell, a C1 CSI, device strings.
    std::string hostile;
    for (int b = 1; b < 256; ++b)
        if (b != 0x1A && b != 0x1B) hostile.push_back(static_cast<char>(b));
    hostile +=
        "\x1b]0;pwned\x07\x1b[2J\x9b"
        "31m\x1bP1$r\x1b\\\x1b[31;1mX\x1b[6n\x1b"
        "c\x1b[0;33m\xDB";
    zrk_test::TempDir dir;
    const std::string file = dir.file("hostile.ans", hostile);
    const std::string three = dir.file("three.ans", three_lines);

    const zrk_test::Process utf8 = export_run({"-f", "utf8", file, three});
    ASSERT_EQ(utf8.code, 0) << utf8.err;
    EXPECT_TRUE(only_own_sequences(utf8.out, true));
    EXPECT_NE(utf8.out.find("\x1b[38;2;170;85;0;48;2;0;0;0m\u2588"), std::string::npos) << "the exact VGA brown";
    EXPECT_NE(utf8.out.find("\x1b[38;2;85;85;255;48;2;170;0;0mA\x1b[0m\n"), std::string::npos);

    const zrk_test::Process text = export_run({"-f", "text", file, three});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_TRUE(only_own_sequences(text.out, false));
    EXPECT_NE(text.out.find("\u2588A\n\u2500\u2500\nend\n"), std::string::npos) << text.out;
}

TEST(ExportRun, SauceListing) {
    zrk_test::TempDir dir;
    const std::string with = dir.file("with.ans", three_lines + sauce("Night \x1b[2JTune", "zrk", 0x13));
    const std::string without = dir.file("without.ans", three_lines);
    const zrk_test::Process p = export_run({"-s", with, without});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.out, "file: " + with +
                         "\n"
                         "title: Night \u2190[2JTune\n"
                         "author: zrk\n"
                         "group: Group\n"
                         "date: 1996-04-17\n"
                         "file size: 16\n"
                         "data type: 1 (character)\n"
                         "file type: 1 (ANSi)\n"
                         "width: 80 characters\n"
                         "height: 25 lines\n"
                         "flags: iCE colours, 8-pixel letter spacing, square pixels (0x13)\n"
                         "font:\n"
                         "text: CP437\n"
                         "\n"
                         "file: " +
                         without + "\nsauce: none\ntext: CP437\n");
    EXPECT_FALSE(std::filesystem::exists(with + ".png")) << "-s renders nothing";
}

TEST(ExportRun, SauceListingSaysHowTheTextIsRead) {
    zrk_test::TempDir dir;
    const std::string utf8 = dir.file("utf8.ans", "\xE2\x94\x80 box\r\n");
    const auto last_line = [](const std::string& out) {
        const std::size_t end = out.find_last_not_of('\n');
        return out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end));
    };
    EXPECT_EQ(last_line(export_run({"-s", utf8}).out), "text: UTF-8");
    EXPECT_EQ(last_line(export_run({"-s", "-C", utf8}).out), "text: CP437");
    EXPECT_EQ(last_line(export_run({"-s", "-U", dir.file("cp437.ans", "\xC4\xC4")}).out), "text: UTF-8");
    // And the picture reads as the listing says.
    EXPECT_EQ(export_run({"-f", "text", utf8}).out, "\u2500 box\n");
    EXPECT_EQ(export_run({"-f", "text", "-C", utf8}).out, "\u0393\u00F6\u00C7 box\n");
}

TEST(ExportRun, OutputPlaces) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", three_lines), b = dir.file("b.ans", "b");
    std::filesystem::create_directory(dir.path() + "/out");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> made;  // relative to dir
        bool png_on_stdout;
    };
    const Case cases[] = {
        {{"-o", dir.path() + "/one.png", a}, {"one.png"}, false},
        {{"-o", dir.path() + "/out", a, b}, {"out/a.ans.png", "out/b.ans.png"}, false},
        {{"-f", "text", "-o", dir.path() + "/out", a, b}, {"out/a.ans.txt", "out/b.ans.txt"}, false},
        {{"-f", "utf8", "-o", dir.path() + "/out", a}, {"out/a.ans.utf8"}, false},
        {{"-o", "-", a}, {}, true},
    };
    for (const Case& c : cases) {
        const zrk_test::Process p = export_run(c.args);
        ASSERT_EQ(p.code, 0) << c.args[1] << p.err;
        for (const std::string& m : c.made) EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + m)) << m;
        EXPECT_EQ(p.out.substr(0, 8) == "\x89PNG\r\n\x1a\n", c.png_on_stdout) << c.args[1];
    }
    EXPECT_EQ(zrk_test::read_file(dir.path() + "/out/a.ans.txt"), "\u2588A\n\u2500\u2500\nend\n");
    EXPECT_FALSE(std::filesystem::exists(a + ".png")) << "-o keeps the default place empty";
    // Nothing but the outputs: no temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path() + "/out")) ++entries;
    EXPECT_EQ(entries, 5);
}

TEST(ExportRun, BatchExitCodes) {
    zrk_test::TempDir dir;
    const std::string good = dir.file("good.ans", three_lines), other = dir.file("other.ans", "x");
    const std::string redefine = dir.file("keys.ans", "a\x1b[0;68;\"dir\";13p");
    const std::string missing = dir.path() + "/gone\x1b[31m.ans";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string err;  // a part of standard error ("" for none at all)
    };
    const Case cases[] = {
        {"all written", {good, other}, 0, ""},
        {"one missing", {missing, good}, 2, "cannot open " + dir.path() + "/gone?[31m.ans\n"},
        {"a key redefinition", {redefine, other}, 2, "keys.ans: refused: it asks for a key redefinition"},
        {"a directory", {dir.path(), other}, 2, "cannot open"},
        {"no FILE", {"-q"}, 1, "no FILE given"},
        {"an unknown format", {"-f", "gif", good}, 1, "unknown format 'gif'"},
        {"an unknown option", {"-z", good}, 1, "unknown option -z"},
        {"several files, -o not a directory", {"-o", dir.path() + "/x.png", good, other}, 1, "existing directory"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(good + ".png");
        std::filesystem::remove(other + ".png");
        const zrk_test::Process p = export_run(c.args);
        EXPECT_EQ(p.code, c.code) << c.what << ": " << p.err;
        if (c.err.empty())
            EXPECT_EQ(p.err, "") << c.what << ": no progress line without a terminal";
        else
            EXPECT_NE(p.err.find(c.err), std::string::npos) << c.what << ": " << p.err;
        EXPECT_EQ(p.err.find('\x1b'), std::string::npos) << c.what;
        EXPECT_EQ(p.out, "") << c.what;
        // The others go on; a usage error writes nothing.
        const bool written = std::filesystem::exists(other + ".png") || std::filesystem::exists(good + ".png");
        EXPECT_EQ(written, c.code != 1) << c.what;
    }

    const zrk_test::Process help = export_run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: zrkview-export [-f png|utf8|text]", 0), 0u) << help.out;
    const zrk_test::Process version = export_run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("zrkview-export 0.", 0), 0u) << version.out;
}

// One batch over the samples; each 25-line page of each PNG against the
// window's 25-row screen of the same lines of the viewer's buffer, the
// viewer run on that file alone from program start.
TEST(ExportFidelity, EveryPageOfTheSamplesIsTheWindowsScreen) {
    std::vector<std::string> samples;
    for (const auto& e : std::filesystem::directory_iterator(ZRK_SAMPLES_DIR))
        if (e.path().extension() == ".zrk") samples.push_back(e.path().string());
    std::sort(samples.begin(), samples.end());
    ASSERT_GE(samples.size(), 4u);
    zrk_test::TempDir out;
    std::vector<std::string> args{"-o", out.path()};
    args.insert(args.end(), samples.begin(), samples.end());
    const zrk_test::Process p = export_run(args);
    ASSERT_EQ(p.code, 0) << p.err;

    auto frame = std::make_unique<platform::raster::Frame>();
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const Image img = read_png(out.path() + sample.substr(sample.rfind('/')) + ".png");
        ASSERT_EQ(img.width, 720);

        zrk_test::Session viewer;
        viewer.view(zrk_test::read_file(sample));
        const int held = std::min(engine::screen.scroll_max + 24, engine::scrollback_lines);
        std::vector<Cell> buffer;
        for (int l = 1; l <= engine::scrollback_lines; ++l)
            for (int c = 1; c <= 80; ++c) buffer.push_back(viewer.buffer_cell(l, c));
        const int lines = exporter::picture_lines(buffer.data(), 80, held, false);
        ASSERT_EQ(img.height, lines * 16);

        for (int top = 0; top < lines; top += 25) {
            std::array<Cell, platform::video_cells> video{};
            std::copy_n(buffer.begin() + top * 80, std::min(25, engine::scrollback_lines - top) * 80, video.begin());
            platform::raster::TextState state;
            state.cursor_start = 0x20;  // hidden
            platform::raster::draw_text(video.data(), state, *frame);
            int wrong = 0;
            for (int y = 0; y < 400 && top * 16 + y < img.height; ++y)
                for (int x = 0; x < 720; ++x)
                    if (img.at(x, top * 16 + y) != (frame->at(x, y) & 0xFFFFFF) && ++wrong <= 3)
                        ADD_FAILURE() << "line " << top + 1 + y / 16 << ", pixel " << x << "," << y % 16;
            EXPECT_EQ(wrong, 0) << "the page from line " << top + 1;
        }
    }
}

}  // namespace
