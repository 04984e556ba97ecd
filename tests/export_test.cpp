// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-export end to end: the program run on files, its PNGs read back
// with libpng, its text scanned byte by byte, its exit codes; and the
// samples' PNGs page by page against the window's raster of the viewer's
// own buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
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
std::string sauce(const std::string& title, const std::string& author, std::uint8_t flags, std::uint8_t lines = 0,
                  const std::string& font = "") {
    auto pad = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string r = "\x1aSAUCE00" + pad(title, 35) + pad(author, 20) + pad("Group", 20) + "19960417";
    r += std::string("\x10\x00\x00\x00\x01\x01\x50\x00\x00\x00\x00\x00\x00\x00\x00", 15);
    r[r.size() - 7] = static_cast<char>(lines);  // TInfo2, 0: no height given
    r.push_back(static_cast<char>(flags));
    std::string f = font;
    f.resize(22, '\0');
    return r + f;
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

// A gallery starts the export once a file, and each shared object it maps
// costs every start: giflib, FFmpeg and the maths library are opened only
// by the pictures that need them. The dynamic loader lists what the program
// would load without running it.
TEST(ExportRun, StartsWithTheCLibraryAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers bring their own runtime";
#else
    const zrk_test::Process p = zrk_test::run_program(ZRK_EXPORT_BIN, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
    ASSERT_EQ(p.code, 0) << p.err;
    ASSERT_NE(p.out.find("libc.so"), std::string::npos) << p.out;
    std::size_t at = 0;
    for (std::size_t end; (end = p.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = p.out.substr(at, end - at);
        const bool expected = line.find("linux-vdso") != std::string::npos ||
                              line.find("libc.so") != std::string::npos || line.find("ld-linux") != std::string::npos;
        EXPECT_TRUE(expected) << line;
    }
#endif
}

// --scale repeats each pixel; --fit averages the first screen into a
// thumbnail of the width asked for, the height in proportion.
TEST(ExportRun, ScaledPicturesAndThumbnails) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("three.ans", three_lines);
    const zrk_test::Process plain = export_run({"-o", dir.path() + "/1.png", file});
    const zrk_test::Process twice = export_run({"--scale", "2", "-o", dir.path() + "/2.png", file});
    const zrk_test::Process thumb = export_run({file, "--fit=360", "-o", dir.path() + "/t.png"});
    ASSERT_EQ(plain.code + twice.code + thumb.code, 0) << plain.err << twice.err << thumb.err;
    const Image one = read_png(dir.path() + "/1.png"), two = read_png(dir.path() + "/2.png");
    ASSERT_EQ(two.width, 1440);
    ASSERT_EQ(two.height, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 1440; ++x) ASSERT_EQ(two.at(x, y), one.at(x / 2, y / 2)) << x << "," << y;
    const Image t = read_png(dir.path() + "/t.png");
    ASSERT_EQ(t.width, 360);
    ASSERT_EQ(t.height, 24);
    EXPECT_EQ(t.at(1, 4), brown);  // inside the full block: an average of brown alone

    const std::string tall = dir.file("tall.ans", std::string(60 * 2, '\n') + "x");
    ASSERT_EQ(export_run({"--fit", "80", "-o", dir.path() + "/tall.png", tall}).code, 0);
    EXPECT_EQ(read_png(dir.path() + "/tall.png").height, 44) << "the first 25 lines: 400 of 720 at 80 wide";
    EXPECT_EQ(export_run({"--scale", "5", file}).code, 1);
    EXPECT_EQ(export_run({"--fit", "256", "-f", "text", file}).code, 1);
}

// An RGB picture scaled up keeps to a palette: each colour the one of the
// 6 x 6 x 6 cube that libpng's own reduction of the picture gives it.
TEST(ExportRun, ScaledExactColoursAreThoseOfTheColourCube) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("exact.ans",
                                      "\x1b[38;2;10;200;30;48;2;1;2;3mAB\x1b[38;2;250;100;0m\xDB\xB1\r\n"
                                      "\x1b[48;2;128;127;129m x \x1b[0m\xB2");
    ASSERT_EQ(export_run({"-o", dir.path() + "/1.png", file}).code, 0);
    ASSERT_EQ(export_run({"--scale", "3", "-o", dir.path() + "/3.png", file}).code, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path() + "/1.png").c_str()));
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<std::uint8_t> index(PNG_IMAGE_SIZE(image)), colours(PNG_IMAGE_COLORMAP_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, index.data(), 0, colours.data()));
    const Image three = read_png(dir.path() + "/3.png");
    ASSERT_EQ(three.width, static_cast<int>(image.width) * 3);
    ASSERT_EQ(three.height, static_cast<int>(image.height) * 3);
    int wrong = 0;
    for (int y = 0; y < three.height; ++y)
        for (int x = 0; x < three.width; ++x) {
            const std::uint8_t* c = &colours[3 * index[static_cast<std::size_t>(y / 3) * image.width + x / 3]];
            if (three.at(x, y) != (std::uint32_t{c[0]} << 16 | c[1] << 8 | c[2]) && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

// Extras are kept only on the lines that use them, and each file of a batch
// starts with none: a line between two exact ones shows its palette colours,
// and a file after another exports as it does alone.
TEST(ExportRun, ExactColoursOnSomeLinesAndFileAfterFile) {
    zrk_test::TempDir dir;
    const std::string first = dir.file("first.ans", "\x1b[48;2;1;2;3mA\x1b[0m\r\nclassic\r\n\x1b[38;5;21mB\x1b[0m\r\n");
    const std::string second = dir.file("second.ans", "\r\n\x1b[48;2;9;9;9mC\x1b[0m\xE4\xB8\xAD\r\n");
    const zrk_test::Process both = export_run({"-f", "utf8", first, second});
    ASSERT_EQ(both.code, 0) << both.err;
    const std::string lines_of_first =
        "\x1b[38;2;170;170;170;48;2;1;2;3mA\x1b[0m\n"
        "\x1b[38;2;170;170;170;48;2;0;0;0mclassic\x1b[0m\n"
        "\x1b[38;2;0;0;255;48;2;0;0;0mB\x1b[0m\n";
    EXPECT_EQ(both.out.substr(0, lines_of_first.size()), lines_of_first);
    const zrk_test::Process alone = export_run({"-f", "utf8", second});
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(both.out.substr(lines_of_first.size()), alone.out);
}

// Scaled rows wider than the encoder's 32 KB window (an exact-colour
// picture 1,024 columns wide, 36,864 bytes a row at 4 times) repeat their
// source row, pixel for pixel, like narrow ones.
TEST(ExportRun, ScaledRowsOfEveryWidthRepeatTheirSource) {
    zrk_test::TempDir dir;
    std::string art;
    for (int line = 0; line < 3; ++line) {
        for (int c = 0; c < 1024; c += 5)
            art += "\x1b[38;2;" + std::to_string(c % 256) + ";" + std::to_string(line * 90) + ";7;48;2;1;" +
                   std::to_string(255 - c % 256) + ";9m\xb1\xdb" + char('a' + c % 26) + "\xdc\xb0";
        art += "\x1b[0m\r\n";
    }
    const std::string file = dir.file("exact.ans", art);
    struct Case {
        std::vector<std::string> args;
        int scale;
    };
    for (const Case& c : {Case{{"-9", "-W", "1024", "--scale", "4"}, 4}, Case{{"-8", "-W", "1024", "--scale", "4"}, 4},
                          Case{{"-W", "1024", "--scale", "3"}, 3}, Case{{"-W", "700", "--scale", "2"}, 2}}) {
        std::vector<std::string> plain(c.args.begin(), c.args.end() - 2), scaled = c.args;
        for (auto* args : {&plain, &scaled}) args->insert(args->end(), {"-o", dir.path() + "/out.png", file});
        SCOPED_TRACE(testing::PrintToString(c.args));
        ASSERT_EQ(export_run(plain).code, 0);
        const Image one = read_png(dir.path() + "/out.png");
        ASSERT_EQ(export_run(scaled).code, 0);
        const Image big = read_png(dir.path() + "/out.png");
        ASSERT_EQ(big.width, one.width * c.scale);
        ASSERT_EQ(big.height, one.height * c.scale);
        const auto cube = [](std::uint32_t rgb) {
            std::uint32_t to = 0;
            for (int shift : {16, 8, 0})
                to = to << 8 | static_cast<std::uint32_t>(((rgb >> shift & 0xFF) * 5 + 130) >> 8) * 51;
            return to;
        };
        int wrong = 0;
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                if (big.at(x, y) != cube(one.at(x / c.scale, y / c.scale)) && ++wrong <= 5)
                    ADD_FAILURE() << "at " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}

// --fit is a bounding box, as a file manager asks for a thumbnail: the
// first screen's shape kept within N x N or W x H, never enlarged; the
// average is taken in linear light, so a 50% dither of white on black is
// the grey the eye sees from afar (188), not the bytes' mean (128).
TEST(ExportRun, ThumbnailsFitTheirBoxInLinearLight) {
    zrk_test::TempDir dir;
    // A BIN of 10 columns (SAUCE: binary text, 5 = half its width), 30 lines
    // of a 50% shade in bright white on black.
    std::string cells;
    for (int i = 0; i < 10 * 30; ++i) cells += "\xb1\x0f";
    std::string record = "\x1aSAUCE00" + std::string(35 + 20 + 20, ' ') + "20270101" + std::string(4, '\0');
    record += std::string("\x05\x05", 2) + std::string(8, '\0') + std::string(2, '\0') + std::string(22, '\0');
    const std::string bin = dir.file("narrow.bin", cells + record);
    const std::string wide = dir.file("three.ans", three_lines);
    struct Case {
        std::string file, fit;
        int width, height;
    };
    for (const Case& c : {
             Case{bin, "256", 58, 256},    // 90 x 400: the height is the bound
             Case{bin, "64x32", 7, 32},    // 90 x 400 into a flat box
             Case{wide, "64x32", 64, 4},   // 720 x 48: the width is the bound
             Case{wide, "4096", 720, 48},  // smaller than the box: as drawn
             Case{wide, "1000x40", 600, 40},
         }) {
        SCOPED_TRACE(c.file + " --fit " + c.fit);
        const zrk_test::Process p = export_run({"--fit", c.fit, "-o", dir.path() + "/t.png", c.file});
        ASSERT_EQ(p.code, 0) << p.err;
        const Image t = read_png(dir.path() + "/t.png");
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, c.height);
    }
    // 8-pixel cells, 80 x 400, into 2 x 2 boxes that each hold two white
    // pixels of the shade and two black.
    ASSERT_EQ(export_run({"-8", "--fit", "40x200", "-o", dir.path() + "/grey.png", bin}).code, 0);
    const Image grey = read_png(dir.path() + "/grey.png");
    ASSERT_EQ(grey.width, 40);
    ASSERT_EQ(grey.height, 200);
    int off = 0;  // 188 of 255 is half the light of white
    for (const std::uint32_t px : grey.rgb)
        if (px != 0xBCBCBC && ++off <= 3) ADD_FAILURE() << std::hex << px;
    EXPECT_EQ(off, 0);
    EXPECT_EQ(export_run({"--fit", "7", bin}).code, 1);
    EXPECT_EQ(export_run({"--fit", "64x", bin}).code, 1);
    EXPECT_EQ(export_run({"--fit", "x64", bin}).code, 1);
}

// A thumbnail stops reading a file once its first screen can change no
// more, the screen scrolled past it; until then a cursor sent home still
// draws on a line the thumbnail shows. A long picture's thumbnail is its
// head's.
TEST(ExportRun, AThumbnailIsItsFirstScreens) {
    zrk_test::TempDir dir;
    std::string head, tail;
    // Lines of some 250 bytes, so that the file is read well past the first
    // screen before the cursor goes home.
    for (int i = 0; i < 40; ++i) {
        for (int c = 0; c < 14; ++c)
            head += "\x1b[38;2;" + std::to_string(i * 6) + ";90;" + std::to_string(100 + c) + "mx";
        head += "\r\n";
    }
    for (int i = 0; i < 3000; ++i) tail += "\x1b[1;3" + std::to_string(i % 8) + "m\xdb\xdb\xdb more\r\n";
    head += "\x1b[H\x1b[1;33m\xdb\xdb\xdb\xdb\x1b[40;1H";  // on line 16, the screen's top
    const std::string short_file = dir.file("short.ans", head), long_file = dir.file("long.ans", head + tail);
    ASSERT_EQ(export_run({"--fit", "200", "-o", dir.path() + "/s.png", short_file}).code, 0);
    ASSERT_EQ(export_run({"--fit", "200", "-o", dir.path() + "/l.png", long_file}).code, 0);
    const Image a = read_png(dir.path() + "/s.png"), b = read_png(dir.path() + "/l.png");
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_TRUE(a.rgb == b.rgb);
}

// A PNG over --max-pixels is refused before anything is written: named on
// standard error, the batch goes on, and the exit is 2. A tiny file that
// would make billions of pixels is refused at once by the default.
TEST(ExportRun, PngsOverTheCapAreRefused) {
    zrk_test::TempDir dir;
    const std::string small = dir.file("small.ans", three_lines);
    std::string tall;
    for (int i = 0; i < 65540; ++i) tall += "\x1b[48;2;10;20;30m\x1b[K\r\n";
    const std::string bomb = dir.file("bomb.ans", tall);
    const zrk_test::Process p = export_run({"--max-pixels", "30000", "-o", dir.path(), small, bomb});
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(p.err.find("small.ans: its PNG would be 720 x 48 pixels, more than --max-pixels 30000"),
              std::string::npos)
        << p.err;
    const zrk_test::Process big = export_run({"-W", "1024", "--scale", "2", "-o", dir.path(), bomb});
    EXPECT_EQ(big.code, 2);
    EXPECT_NE(big.err.find("bomb.ans: its PNG would be 18432 x "), std::string::npos) << big.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bomb.ans", "small.ans"}));
    EXPECT_EQ(export_run({"--max-pixels", "34560", "-o", dir.path() + "/ok.png", small}).code, 0);
    EXPECT_EQ(export_run({"--max-pixels", "0", small}).code, 1);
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
        {"-i, then ESC[?33l", art + "\x1b[?33l", {"-i"}, blue},
        {"ESC[?33h", "\x1b[?33h" + art, {}, bright_blue},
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

// A picture ends on the last line its file wrote, whatever that line
// shows, or where its record says if that is further and on the canvas.
TEST(ExportRun, PictureHeight) {
    const struct {
        const char* what;
        std::string bytes;
        int lines;
    } cases[] = {
        {"black on black last", "a\r\n\r\n\r\n\r\n\x1b[30mX", 5},
        {"a space last", "a\r\n\r\n ", 3},
        {"line breaks last", "a\r\n\r\n\r\n", 1},
        {"a black erase last", "a\r\n\r\n\x1b[K\x1b[2J", 1},
        {"the record's height", "a" + sauce("t", "a", 0, 8), 8},
        {"a record's height beyond the canvas", "a" + sauce("t", "a", 0, 200), 1},
        {"a record's height short of the text", "a\r\nb\r\nc" + sauce("t", "a", 0, 2), 3},
    };
    for (const auto& c : cases) {
        zrk_test::TempDir dir;
        const std::string f = dir.file("h.ans", c.bytes);
        const zrk_test::Process p = export_run({f});
        ASSERT_EQ(p.code, 0) << c.what << p.err;
        EXPECT_EQ(read_png(f + ".png").height, 16 * c.lines) << c.what;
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
    const std::string with = dir.file("with.ans", three_lines + sauce("Night \x1b[2JTune", "zrk", 0x13, 25));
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
                         "format: ansi (nothing names another format)\n"
                         "text: CP437\n"
                         "\n"
                         "file: " +
                         without + "\nsauce: none\nformat: ansi (nothing names another format)\ntext: CP437\n");
    EXPECT_FALSE(std::filesystem::exists(with + ".png")) << "-s renders nothing";
}

// The fonts a record names reach the PNG: their cells' size, and their
// own glyphs where the VGA's would differ.
TEST(ExportRun, TheRecordsFontDrawsThePicture) {
    struct Case {
        const char* font;
        std::uint8_t ch;  // drawn otherwise than in IBM VGA
        int cell_width, line_height;
    };
    zrk_test::TempDir dir;
    const Image vga = read_png([&] {
        const std::string file = dir.file("vga.ans", "A\xA5\xE0" + sauce("t", "a", 0, 0, "IBM VGA"));
        EXPECT_EQ(export_run({file}).code, 0);
        return file + ".png";
    }());
    for (const Case& c : {Case{"Amiga Topaz 2+", 'A', 8, 16}, Case{"IBM VGA25G", 'A', 9, 19},
                          Case{"IBM VGA 852", 0xA5, 9, 16}, Case{"IBM VGA 737", 0xE0, 9, 16}}) {
        SCOPED_TRACE(c.font);
        const std::string file = dir.file("f.ans", "A\xA5\xE0" + sauce("t", "a", 0, 0, c.font));
        const zrk_test::Process p = export_run({file});
        ASSERT_EQ(p.code, 0) << p.err;
        const Image img = read_png(file + ".png");
        ASSERT_EQ(img.width, 80 * c.cell_width);
        ASSERT_EQ(img.height, c.line_height);
        const int col = c.ch == 'A' ? 0 : c.ch == 0xA5 ? 1 : 2;
        int differ = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) differ += img.at(col * c.cell_width + x, y) != vga.at(col * 9 + x, y);
        EXPECT_GT(differ, 0);
    }
    // The text exports write the characters the font shows.
    struct Text {
        const char* font;
        std::string bytes, text;
    };
    for (const Text& t :
         {Text{"IBM VGA 852", "\xA5\xC4", "\u0105\u2500"}, Text{"IBM VGA 737", "\x80\xE0", "\u0391\u03C9"},
          Text{"IBM VGA", "\xA5\xC4", "\u00D1\u2500"}, Text{"Amiga Topaz 1", "\xE4", "\u00E4"}}) {
        const std::string file = dir.file("t.ans", t.bytes + sauce("t", "a", 0, 0, t.font));
        EXPECT_EQ(export_run({"-f", "text", file}).out, t.text + "\n") << t.font;
    }
    // The listing says what a name is shown in where the build lacks its font.
    const std::string knight = dir.file("k.ans", "A" + sauce("t", "a", 0, 0, "Amiga MicroKnight"));
    const zrk_test::Process s = export_run({"-s", knight});
    EXPECT_NE(
        s.out.find("font: Amiga MicroKnight (not in this build: shown in its Amiga font, Topaz's shapes, 8x16)\n"),
        std::string::npos)
        << s.out;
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

TEST(ExportRun, SauceListingSaysWhichFormatIsReadAndWhy) {
    zrk_test::TempDir dir;
    // An ADF longer than the first read, and a text, both named ADF under
    // an ANSI record; a file whose first bytes are XBin's.
    const std::string adf = std::string(1, '\x01') + std::string(192 + 4096, '\0') + std::string(160 * 60, '\x07');
    const auto format_line = [](const std::string& out) {
        const std::size_t at = out.find("format: ");
        return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
    };
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{dir.file("art.adf", adf + sauce("", "", 0))},
         "format: adf (its name and the layout of its data, over a SAUCE record that says only text)"},
        {{dir.file("text.adf", "hello\r\n" + sauce("", "", 0))},
         "format: ansi (its SAUCE record calls it text, and its data does not fit its name's format)"},
        {{dir.file("pic.ans", "XBIN\x1a" + std::string(6, '\0'))}, "format: xbin (its header)"},
        {{"-T", "pipe", dir.file("pic.txt", "x")}, "format: pipe (asked for with -T)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(format_line(export_run(args).out), c.line);
    }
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
    const std::string empty_bin = dir.file("empty.bin", "");
    const std::string missing = dir.path() + "/gone\x1b[31m.ans";
    const std::string full = dir.path() + "/full.txt";
    std::filesystem::create_symlink("/dev/full", full);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string err;  // a part of standard error ("" for none at all)
    };
    const Case cases[] = {
        {"all written", {good, other}, 0, ""},
        {"one missing",
         {missing, good},
         2,
         "zrkview-export: " + dir.path() + "/gone?[31m.ans: No such file or directory\n"},
        {"a key redefinition", {redefine, other}, 2, "keys.ans: refused: it asks for a key redefinition"},
        {"a directory", {dir.path(), other}, 2, dir.path() + ": not a regular file\n"},
        {"a BIN with no cells", {empty_bin, other}, 2, "zrkview-export: " + empty_bin + ": no cells ("},
        // Through a link, so that a program that replaced outputs would not replace the device.
        {"a full disk", {"-f", "text", "-o", full, good}, 2, full + ": No space left on device\n"},
        {"no FILE", {"-q"}, 1, "no FILE given"},
        {"an unknown format", {"-f", "bmp", good}, 1, "unknown format 'bmp'"},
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
        EXPECT_EQ(written, c.code != 1 && c.args[0] != "-f") << c.what;
    }

    const zrk_test::Process help = export_run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: zrkview-export [-f png|utf8|text|apng|gif|mp4|webm]", 0), 0u) << help.out;
    const zrk_test::Process version = export_run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("zrkview-export 0.", 0), 0u) << version.out;
}

// Waits up to ms for pid to end: its exit code (128 + N for signal N), or
// -1 after killing it.
int exit_within(pid_t pid, int ms) {
    int status = 0;
    if (!zrk_test::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".zrkexport-", 0) == 0) found.push_back(e.path().string());
    return found;
}

// Whatever is in the way of an output and is not a regular file is written
// into as it stands, as cp does, and never replaced: a symlink keeps
// pointing where it did (its target replaced whole), a device or a FIFO
// gets the bytes, a directory is refused.
TEST(ExportOutput, WhatIsNotARegularFileIsWrittenIntoNeverReplaced) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", three_lines);
    const std::string target = dir.file("target.txt", "old");
    std::filesystem::create_symlink(target, dir.path() + "/link.txt");
    std::filesystem::create_symlink("/dev/null", dir.path() + "/null.txt");
    std::filesystem::create_symlink(dir.path() + "/nowhere.txt", dir.path() + "/dangling.txt");
    std::filesystem::create_directories(dir.path() + "/out/a.ans.txt");

    for (const char* name : {"link.txt", "null.txt", "dangling.txt"}) {
        const zrk_test::Process p = export_run({"-f", "text", "-o", dir.path() + "/" + name, a});
        EXPECT_EQ(p.code, 0) << name << p.err;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/" + name)) << name;
    }
    EXPECT_EQ(zrk_test::read_file(target), "\u2588A\n\u2500\u2500\nend\n");
    EXPECT_EQ(zrk_test::read_file(dir.path() + "/nowhere.txt"), "\u2588A\n\u2500\u2500\nend\n");
    EXPECT_TRUE(temporaries(dir.path()).empty());

    const zrk_test::Process in_dir = export_run({"-f", "text", "-o", dir.path() + "/out", a});
    EXPECT_EQ(in_dir.code, 2);
    EXPECT_EQ(in_dir.err, "zrkview-export: " + dir.path() + "/out/a.ans.txt: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/out/a.ans.txt"));

    // A FIFO: its reader gets the PNG, and it stays a FIFO.
    const std::string fifo = dir.path() + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t pid =
        zrk_test::spawn_program({ZRK_EXPORT_BIN, "-o", fifo, a}, {}, dir.path() + "/o", dir.path() + "/e");
    ASSERT_GT(pid, 0);
    std::string got;
    zrk_test::eventually([&] {  // until the writer has come and gone
        char buf[4096];
        ssize_t n;
        while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        return n == 0 && !got.empty();
    });
    close(reader);
    EXPECT_EQ(exit_within(pid, 10000), 0) << zrk_test::read_file(dir.path() + "/e");
    EXPECT_EQ(got.substr(0, 8), "\x89PNG\r\n\x1a\n");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A failure or a kill between the writing and the rename leaves the old
// output whole and no temporary: the output is written whole before it is
// given a name. One that a killed run left behind is removed by a later
// run once old, and a fresh one of a live process is left alone.
TEST(ExportOutput, AFailureBeforeTheRenameKeepsTheOldOutput) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", three_lines);
    const std::string out = dir.file("a.txt", "the good old output\n");
    std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += ":verify_asan_link_order=0";
    const struct {
        const char* fault;
        int code;
        std::string err;
    } cases[] = {
        {"eio", 2, "zrkview-export: " + out + ": Input/output error\n"},
        {"term", 128 + SIGTERM, ""},
        {"kill", 128 + SIGKILL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const zrk_test::Process p =
            zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "text", "-o", out, a},
                                  {std::string("LD_PRELOAD=") + ZRK_FAULT_SHIM,
                                   std::string("ZRK_FAULT_RENAME=") + c.fault, "ASAN_OPTIONS=" + asan});
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(zrk_test::read_file(out), "the good old output\n");
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }

    const std::string live = dir.file(".zrkexport-" + std::to_string(getpid()) + "-0", "");
    const std::string killed = dir.file(".zrkexport-" + std::to_string(getpid()) + "-1", "");
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::filesystem::last_write_time(killed, hour_ago);
    const zrk_test::Process p = export_run({"-f", "text", "-o", out, a});
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(zrk_test::read_file(out), "\u2588A\n\u2500\u2500\nend\n");
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{live});
    EXPECT_EQ(std::filesystem::status(out).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the replaced file's permissions stay";
}

// A new output is named only once complete: whatever stops the run first,
// a failure or a kill, leaves neither the output nor a temporary behind.
TEST(ExportOutput, ANewOutputStoppedBeforeItIsNamedLeavesNothing) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("in/a.ans", three_lines), out = dir.path() + "/out";
    std::filesystem::create_directory(out);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += ":verify_asan_link_order=0";
    const struct {
        const char* fault;
        int code;
    } cases[] = {{"eio", 2}, {"term", 128 + SIGTERM}, {"kill", 128 + SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const zrk_test::Process p =
            zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "text", "-o", out, a},
                                  {std::string("LD_PRELOAD=") + ZRK_FAULT_SHIM,
                                   std::string("ZRK_FAULT_RENAME=") + c.fault, "ASAN_OPTIONS=" + asan});
        EXPECT_EQ(p.code, c.code) << p.err;
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
}

// A FIFO or a device among the inputs is named and skipped at once; a pipe
// is read only as standard input, named "-", its SAUCE record included.
TEST(ExportInput, OnlyRegularFilesAndStandardInput) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", three_lines);
    const std::string fifo = dir.path() + "/fifo.ans";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = zrk_test::spawn_program({ZRK_EXPORT_BIN, "-f", "text", "-o", dir.path(), fifo, "/dev/zero", a},
                                              {}, dir.path() + "/o", dir.path() + "/e");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_within(pid, 10000), 2);
    EXPECT_EQ(zrk_test::read_file(dir.path() + "/e"), "zrkview-export: " + fifo +
                                                          ": not a regular file\n"
                                                          "zrkview-export: /dev/zero: not a regular file\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/a.ans.txt"));

    const std::string art = dir.file("art", "piped\x1b[31m!" + sauce("From a pipe", "Someone", 0));
    for (const bool listing : {false, true}) {
        const zrk_test::Process p = zrk_test::run_program(
            "/bin/sh",
            {"-c", "cat \"$1\" | \"$2\" \"$3\" -", "sh", art, ZRK_EXPORT_BIN, listing ? "-s" : "--format=text"});
        EXPECT_EQ(p.code, 0) << p.err;
        if (listing)
            EXPECT_NE(p.out.find("file: -\ntitle: From a pipe\n"), std::string::npos) << p.out;
        else
            EXPECT_EQ(p.out, "piped!\n");
    }
}

// GNU habits: options among and after the files, long options with = or a
// separate value, "--" before names that look like options.
TEST(ExportRun, GnuCommandLine) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", three_lines);
    dir.file("-q", "dash");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{a, "-f", "text"}, "\u2588A\n\u2500\u2500\nend\n"},
        {{"--format=text", a}, "\u2588A\n\u2500\u2500\nend\n"},
        {{"--format", "text", "--quiet", "--ice", "--eight", a}, "\u2588A\n\u2500\u2500\nend\n"},
        {{"--output=-", "--format=text", "--", "-q"}, "dash\n"},
        {{"--sauce", a}, "file: " + a + "\nsauce: none\nformat: ansi (nothing names another format)\ntext: CP437\n"},
    };
    for (const auto& c : cases) {
        const zrk_test::Process p = export_run(c.args, dir.path());
        EXPECT_EQ(p.code, 0) << testing::PrintToString(c.args) << p.err;
        EXPECT_EQ(p.out, c.out) << testing::PrintToString(c.args);
    }
    const zrk_test::Process bad = export_run({a, "--frobnicate"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err.rfind("zrkview-export: unknown option --frobnicate\n", 0), 0u) << bad.err;
}

// A record at the end of the file is never drawn, Ctrl-Z before it or not,
// nor its comment block.
TEST(ExportRun, TheSauceRecordIsNeverDrawn) {
    zrk_test::TempDir dir;
    const std::string record = sauce("Title", "Author", 0).substr(1);  // without its Ctrl-Z
    std::string with_comment = record;
    with_comment[104] = 1;  // one comment line
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"after Ctrl-Z", "art\x1a" + record},
        {"straight after the picture", "art" + record},
        {"with a comment block", "art" + ("COMNT" + std::string(64, 'c')) + with_comment},
    };
    for (const auto& c : cases) {
        const std::string f = dir.file("s.ans", c.bytes);
        const zrk_test::Process p = export_run({"-f", "text", f});
        EXPECT_EQ(p.code, 0) << c.what << p.err;
        EXPECT_EQ(p.out, "art\n") << c.what;
        const zrk_test::Process listing = export_run({"-s", f});
        EXPECT_NE(listing.out.find("title: Title\n"), std::string::npos) << c.what << listing.out;
        // The viewer reads the file the same way: its screen shows the art alone.
        zrk_test::TempDir dump;
        EXPECT_EQ(zrk_test::run_headless({"-N", f}, {"ZRKVIEW_DUMP=" + dump.path()}).code, 0);
        const std::string screen = zrk_test::read_file(dump.path() + "/0001.txt");
        EXPECT_EQ(screen.substr(screen.find('\n') + 1, 4), "art\n") << c.what << screen;
        EXPECT_EQ(screen.find("SAUCE"), std::string::npos) << c.what << screen;
    }
}

// A file of broken sequences gives one note and a count, not one note each.
TEST(ExportRun, IncompleteSequencesAreNamedOnce) {
    zrk_test::TempDir dir;
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += "\x1b[";
    const std::string f = dir.file("flood.ans", flood);
    const zrk_test::Process p = export_run({"-f", "text", "-o", dir.path() + "/out.txt", f, f});
    EXPECT_EQ(p.code, 1);  // -o names no directory
    const zrk_test::Process one = export_run({"-f", "text", "-o", dir.path() + "/out.txt", f});
    EXPECT_EQ(one.code, 0);
    const std::size_t first = one.err.find("flood.ans: Incomplete sequence at ");
    ASSERT_NE(first, std::string::npos) << one.err.substr(0, 500);
    EXPECT_EQ(one.err.find("Incomplete sequence", first + 20), std::string::npos);
    EXPECT_LT(one.err.size(), 300u) << one.err.substr(0, 500);
    EXPECT_NE(one.err.find("more notes left out\n"), std::string::npos) << one.err;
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

// An output that is a device or a FIFO is written into, never replaced by
// a renamed file: -o /dev/null must leave /dev/null a device. A FIFO of the
// test's own stands for it, read as the export writes.
// Inputs of one name from different folders each keep their export within
// a run, in every format; a later run replaces what an earlier one wrote.
TEST(ExportOutput, InputsOfOneNameNeverReplaceEachOther) {
    zrk_test::TempDir dir;
    const std::string a = dir.file("a/x.ans", "AAA"), b = dir.file("b/x.ans", "BBB"), c = dir.file("c/x.ans", "CCC");
    std::filesystem::create_directory(dir.path() + "/out");
    for (const char* format : {"png", "text", "utf8"}) {
        SCOPED_TRACE(format);
        const std::string ext = std::string(".") + (format == std::string("text") ? "txt" : format);
        const std::string out = dir.path() + "/out/x.ans";
        for (int run = 0; run < 2; ++run) {
            const zrk_test::Process p = export_run({"-f", format, "-o", dir.path() + "/out", a, b, c});
            EXPECT_EQ(p.code, 0) << p.err;
            EXPECT_NE(p.err.find(b + ": " + out + ext + " is " + a + "'s export: written as " + out + "~2" + ext),
                      std::string::npos)
                << p.err;
            EXPECT_NE(p.err.find(c + ": " + out + ext + " is " + a + "'s export: written as " + out + "~3" + ext),
                      std::string::npos)
                << p.err;
        }
        EXPECT_FALSE(std::filesystem::exists(out + "~4" + ext)) << "the second run replaced the first's";
        if (ext == ".png") {
            EXPECT_NE(zrk_test::read_file(out + ext), zrk_test::read_file(out + "~2" + ext));
        } else {
            EXPECT_NE(zrk_test::read_file(out + ext).find("AAA"), std::string::npos);
            EXPECT_NE(zrk_test::read_file(out + "~2" + ext).find("BBB"), std::string::npos);
            EXPECT_NE(zrk_test::read_file(out + "~3" + ext).find("CCC"), std::string::npos);
        }
    }
}

// As root, an output replaced keeps its owner and group, as it keeps its
// permissions.
TEST(ExportOutput, AReplacedOutputKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    zrk_test::TempDir dir;
    const std::string a = dir.file("a.ans", "A"), out = dir.path() + "/a.txt";
    ASSERT_EQ(export_run({"-f", "text", "-o", out, a}).code, 0);
    ASSERT_EQ(chown(out.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    ASSERT_EQ(export_run({"-f", "text", "-o", out, a}).code, 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A standard output that fails ends the run at once with the system's own
// reason, said once; an endless standard input is read to a bound and cut.
TEST(ExportRun, StandardStreamsStayInBounds) {
    zrk_test::TempDir dir;
    const std::string full = dir.path() + "/full";
    std::filesystem::create_symlink("/dev/full", full);
    std::vector<std::string> args{"-c", "\"$0\" -f utf8 \"$@\" > " + full, ZRK_EXPORT_BIN};
    for (int i = 0; i < 50; ++i) args.push_back(dir.file("f" + std::to_string(i) + ".ans", std::string(4000, 'x')));
    zrk_test::Process p = zrk_test::run_program("/bin/sh", args);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.err, "zrkview-export: standard output: No space left on device\n");

    p = zrk_test::run_program("/bin/sh", {"-c", "yes | \"$0\" -f text - > /dev/null", ZRK_EXPORT_BIN});
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(p.err.find("zrkview-export: standard input: larger than 64 MiB: cut there\n"), std::string::npos)
        << p.err;
}

TEST(ExportRun, WritesIntoAFifoInsteadOfReplacingIt) {
    zrk_test::TempDir dir;
    const std::string fifo = dir.path() + "/out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto run = export_run({"-f", "text", "-o", fifo, dir.file("a.ans", "hello")});
    EXPECT_EQ(run.code, 0) << run.err;
    char buf[64] = {};
    EXPECT_EQ(read(reader, buf, sizeof buf - 1), 6);
    EXPECT_STREQ(buf, "hello\n");
    close(reader);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
