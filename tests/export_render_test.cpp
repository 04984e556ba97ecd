// SPDX-License-Identifier: GPL-2.0-or-later
// The export renderers: PNG pixels read back with libpng and compared with
// the window's raster, the coloured UTF-8 byte for byte, plain text, and
// where a picture ends.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontends/export/render.h"
#include "platform/cp437.h"
#include "platform/vga/raster.h"
#include "support/capture.h"
#include "support/harness.h"

namespace {

using platform::Cell;
namespace raster = platform::raster;

constexpr std::uint32_t brown = 0xAA5500, red = 0xAA0000, bright_blue = 0x5555FF, blue = 0x0000AA, grey = 0xAAAAAA,
                        black = 0;

// A picture of blank lines (light grey spaces on black) to draw into.
struct Picture {
    std::vector<Cell> cells;
    explicit Picture(int lines) : cells(static_cast<std::size_t>(lines) * 80, Cell{0x20, 0x07}) {}
    void put(int line, int col, std::uint8_t ch, std::uint8_t attr) { cells[line * 80 + col] = Cell{ch, attr}; }
    int lines() const { return static_cast<int>(cells.size() / 80); }
};

using zrk_test::capture;

std::string png_of(const Picture& p, bool ice, int cell_width, const exporter::PngText* text = nullptr) {
    return capture([&](std::FILE* f) {
        return exporter::write_png_picture(f, {p.cells.data(), 80, p.lines()}, ice, cell_width, text);
    });
}

struct Image {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;  // from the header
    std::vector<std::uint32_t> rgb;                             // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

std::uint32_t be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

Image decode(const std::string& png) {
    Image img;
    EXPECT_GT(png.size(), 33u);
    if (png.size() < 33) return img;
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    img.width = static_cast<int>(be32(png, 16));
    img.height = static_cast<int>(be32(png, 20));
    img.bit_depth = static_cast<std::uint8_t>(png[24]);
    img.colour_type = static_cast<std::uint8_t>(png[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr));
    img.rgb.resize(bytes.size() / 3);
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2];
    return img;
}

TEST(ExportPng, GeometryAndPixels) {
    Picture p(3);
    p.put(0, 0, 0xDB, 0x06);  // full block in brown
    p.put(0, 1, 'A', 0x49);   // bright blue on red
    p.put(1, 0, 0xC4, 0x07);  // a line-drawing character fills the ninth column
    p.put(1, 1, 'A', 0x07);   // any other leaves it blank
    p.put(2, 79, 0xDB, 0x0F);
    for (const int w : {9, 8}) {
        SCOPED_TRACE(w);
        const Image img = decode(png_of(p, false, w));
        EXPECT_EQ(img.width, 80 * w);
        EXPECT_EQ(img.height, 48);
        EXPECT_EQ(img.bit_depth, 4);
        EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_PALETTE);
        if (img.rgb.empty()) continue;
        int blue_pixels = 0, other = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(img.at(x, y), brown) << x << "," << y;
                const std::uint32_t a = img.at(w + x, y);
                blue_pixels += a == bright_blue;
                other += a != bright_blue && a != red;
            }
        EXPECT_GT(blue_pixels, 10);
        EXPECT_EQ(other, 0);
        if (w == 9) {
            int dash_lines = 0;
            for (int y = 16; y < 32; ++y) {
                EXPECT_EQ(img.at(8, y), img.at(7, y)) << y;
                dash_lines += img.at(8, y) == grey;
                EXPECT_EQ(img.at(9 + 8, y), black) << y;
            }
            EXPECT_GT(dash_lines, 0);
        }
        EXPECT_EQ(img.at(80 * w - 1, 47), 0xFFFFFFu);
    }
}

TEST(ExportPng, IceBrightensWhatBlinkWouldShow) {
    Picture p(1);
    p.put(0, 0, 0xDC, 0x9E);  // yellow lower half, blinking, on blue
    struct Case {
        bool ice;
        std::uint32_t background;
    };
    for (const Case c : {Case{false, blue}, Case{true, bright_blue}}) {
        const Image img = decode(png_of(p, c.ice, 9));
        if (img.rgb.empty()) continue;
        EXPECT_EQ(img.at(4, 1), c.background) << c.ice;
        EXPECT_EQ(img.at(4, 14), 0xFFFF55u) << c.ice;  // shown in its visible phase either way
    }
}

// Every character in every position of a cell, over all attributes: the
// export's 25 lines are the window's 25-row screen, in 8-pixel cells
// without the ninth column.
TEST(ExportPng, SameAsTheWindowsScreen) {
    Picture p(25);
    for (int i = 0; i < 25 * 80; ++i)
        p.cells[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 37 + i / 256)};
    std::array<Cell, platform::video_cells> video{};
    std::copy(p.cells.begin(), p.cells.end(), video.begin());
    raster::TextState state;
    state.cursor_start = 0x20;
    state.blink_on = true;
    auto frame = std::make_unique<raster::Frame>();
    raster::draw_text(video.data(), state, *frame);
    ASSERT_EQ(frame->height, 400);

    for (const int w : {9, 8}) {
        const Image img = decode(png_of(p, false, w));
        ASSERT_EQ(img.width, 80 * w);
        ASSERT_EQ(img.height, 400);
        int wrong = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 720; ++x) {
                if (w == 8 && x % 9 == 8) continue;
                const int ex = w == 9 ? x : x / 9 * 8 + x % 9;
                if (img.at(ex, y) != (frame->at(x, y) & 0xFFFFFF) && ++wrong <= 5)
                    ADD_FAILURE() << w << "-pixel cells differ at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A picture many times the encoder's window (128 KB) goes through it a
// piece at a time: its first and last 40 lines come out as those lines do
// alone.
TEST(ExportPng, LongPictureStreamsTheSamePixels) {
    const int lines = 800;
    Picture all(lines);
    for (int l = 0; l < lines; ++l)
        all.put(l, l % 80, static_cast<std::uint8_t>(0xB0 + l % 4), static_cast<std::uint8_t>(l % 127 + 1));
    const Image whole = decode(png_of(all, false, 9));
    ASSERT_EQ(whole.height, lines * 16);
    for (const int first : {0, lines - 40}) {
        Picture part(40);
        std::copy_n(all.cells.begin() + first * 80, part.cells.size(), part.cells.begin());
        const Image alone = decode(png_of(part, false, 9));
        ASSERT_EQ(alone.rgb.size(), std::size_t{720 * 640});
        EXPECT_TRUE(std::equal(alone.rgb.begin(), alone.rgb.end(), whole.rgb.begin() + first * 16 * 720)) << first;
    }
}

struct TextChunk {
    std::string key, text;
    bool itxt;
};

std::vector<TextChunk> text_chunks(const std::string& png) {
    struct Reader {
        const std::string* data;
        std::size_t at;
    } reader{&png, 0};
    png_structp rp = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rp);
    std::vector<TextChunk> out;
    if (setjmp(png_jmpbuf(rp))) {
        png_destroy_read_struct(&rp, &info, nullptr);
        ADD_FAILURE() << "unreadable PNG";
        return {};
    }
    png_set_read_fn(rp, &reader, [](png_structp p, png_bytep to, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->at + n > r->data->size()) png_error(p, "short");
        std::memcpy(to, r->data->data() + r->at, n);
        r->at += n;
    });
    png_read_info(rp, info);
    png_textp text = nullptr;
    const int n = png_get_text(rp, info, &text, nullptr);
    for (int i = 0; i < n; ++i)
        out.push_back({text[i].key,
                       std::string(text[i].text, text[i].compression > 0 ? text[i].itxt_length : text[i].text_length),
                       text[i].compression > 0});
    png_destroy_read_struct(&rp, &info, nullptr);
    return out;
}

TEST(ExportPng, SauceFieldsAsTextChunks) {
    Picture p(1);
    // Padded as SAUCE pads; an author in Latin-1's range stays tEXt, a group
    // with box drawing needs iTXt's UTF-8; an empty field is left out.
    const std::string title = "Night tune" + std::string(25, ' ');
    const exporter::PngText text{title, std::string_view("Ren\x82\0\0", 6), "\xC4\xC4 ZR"};
    const auto chunks = text_chunks(png_of(p, false, 9, &text));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].key, "Title");
    EXPECT_EQ(chunks[0].text, "Night tune");
    EXPECT_FALSE(chunks[0].itxt);
    EXPECT_EQ(chunks[1].key, "Author");
    EXPECT_EQ(chunks[1].text, "Ren\xE9");
    EXPECT_FALSE(chunks[1].itxt);
    EXPECT_EQ(chunks[2].key, "Group");
    EXPECT_EQ(chunks[2].text, "\u2500\u2500 ZR");
    EXPECT_TRUE(chunks[2].itxt);

    const exporter::PngText blank{"   ", "", ""};
    EXPECT_TRUE(text_chunks(png_of(p, false, 9, &blank)).empty());
    EXPECT_TRUE(text_chunks(png_of(p, false, 9, nullptr)).empty());
}

TEST(ExportPng, FileAppearsWholeOrNotAtAll) {
    zrk_test::TempDir dir;
    Picture p(2);
    const std::string path = dir.file("old.png", "not a picture");
    ASSERT_TRUE(exporter::write_png_picture(path, {p.cells.data(), 80, 2}, false, 9, nullptr));
    EXPECT_EQ(decode(zrk_test::read_file(path)).height, 32);
    EXPECT_FALSE(
        exporter::write_png_picture(dir.path() + "/missing/x.png", {p.cells.data(), 80, 2}, false, 9, nullptr));
    EXPECT_FALSE(exporter::write_png_picture(dir.path() + "/bad.png", {p.cells.data(), 80, 2}, false, 7, nullptr));
    EXPECT_FALSE(exporter::write_png_picture(dir.path() + "/none.png", {p.cells.data(), 80, 0}, false, 9, nullptr));
    // A directory in the way: nothing is left behind.
    std::filesystem::create_directory(dir.path() + "/taken.png");
    EXPECT_FALSE(exporter::write_png_picture(dir.path() + "/taken.png", {p.cells.data(), 80, 2}, false, 9, nullptr));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.png", "taken.png"}));
}

std::string utf8_of(const Picture& p, bool ice) {
    return capture([&](std::FILE* f) { return exporter::write_utf8_picture(f, {p.cells.data(), 80, p.lines()}, ice); });
}

TEST(ExportUtf8, ColoursOnlyWhenTheyChange) {
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        bool ice;
        std::string out;
    };
    const std::string reset = "\x1b[0m\n";
    const Case cases[] = {
        {"brown", {{'A', 0x06}, {'B', 0x06}}, false, "\x1b[38;2;170;85;0;48;2;0;0;0mAB" + reset},
        {"blank line", {}, false, reset},
        {"blink", {{'A', 0x87}, {'B', 0x07}}, false, "\x1b[5;38;2;170;170;170;48;2;0;0;0mA\x1b[25mB" + reset},
        {"iCE", {{'A', 0x87}, {'B', 0x07}}, true, "\x1b[38;2;170;170;170;48;2;85;85;85mA\x1b[48;2;0;0;0mB" + reset},
        {"a space keeps the foreground",
         {{'A', 0x17}, {' ', 0x1C}, {'B', 0x17}},
         false,
         "\x1b[38;2;170;170;170;48;2;0;0;170mA B" + reset},
        {"black to the end is cut",
         {{'A', 0x07}, {' ', 0x47}, {0xDB, 0x00}, {'x', 0x00}},
         false,
         "\x1b[38;2;170;170;170;48;2;0;0;0mA\x1b[48;2;170;0;0m " + reset},
        {"pictures of control bytes",
         {{0x01, 0x0F}, {0x1B, 0x0F}, {0x7F, 0x0F}},
         false,
         "\x1b[38;2;255;255;255;48;2;0;0;0m\u263A\u2190\u2302" + reset},
    };
    for (const Case& c : cases) {
        Picture p(1);
        std::copy(c.cells.begin(), c.cells.end(), p.cells.begin());
        EXPECT_EQ(utf8_of(p, c.ice), c.out) << c.what;
    }
}

// Every byte in every attribute: below 0x20 only LF and the ESC of our own
// SGR sequences, and the characters are exactly the cells' CP437 glyphs.
TEST(ExportUtf8, NoControlBytesOfTheFile) {
    Picture p(64);
    for (int i = 0; i < 64 * 80; ++i) p.cells[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 3)};
    for (const bool ice : {false, true}) {
        const std::string out = utf8_of(p, ice);
        std::string chars;
        int lines = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (b == '\x1b') {
                ASSERT_EQ(out[i + 1], '[') << i;
                std::size_t end = i + 2;
                while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
                    ++end;
                ASSERT_LT(end, out.size());
                ASSERT_EQ(out[end], 'm') << i;
                i = end;
            } else if (b == '\n') {
                ++lines;
            } else {
                ASSERT_GE(b, 0x20) << i;
                ASSERT_NE(b, 0x7F) << i;
                chars.push_back(out[i]);
            }
        }
        EXPECT_EQ(lines, 64);
        std::string expected;
        for (int l = 0; l < 64; ++l) {
            int keep = 80;  // the cut black cells
            while (keep > 0) {
                const Cell c = p.cells[l * 80 + keep - 1];
                const int bg = ice ? c.attr >> 4 : (c.attr >> 4) & 7;
                const bool empty = c.ch == 0 || c.ch == 0x20 || c.ch == 0xFF || (c.attr & 15) == 0;
                if (bg != 0 || !empty) break;
                --keep;
            }
            for (int col = 0; col < keep; ++col) {
                char enc[4];
                expected.append(enc, platform::utf8_encode(platform::cp437_unicode[p.cells[l * 80 + col].ch], enc));
            }
        }
        EXPECT_EQ(chars, expected) << ice;
    }
}

TEST(ExportText, PlainCharactersTrailingBlanksCut) {
    Picture p(3);
    const std::uint8_t first[] = {0x01, 'A', 0x7F, 0x1B, 0x0D, 0x0A, ' ', 0xC4, 0x20, 0x00, 0xFF};
    for (int i = 0; i < 11; ++i) p.put(0, i, first[i], 0x4E);
    p.put(2, 0, 0xDB, 0x00);
    const std::string out = capture([&](std::FILE* f) {
        return exporter::write_text_picture(f, {p.cells.data(), 80, p.lines()});
    });
    EXPECT_EQ(out, "\u263AA\u2302\u2190\u266A\u25D9 \u2500\n\n\u2588\n");
}

TEST(ExportLines, LastLineThatShowsAnything) {
    struct Case {
        const char* what;
        int line;
        Cell cell;
        bool ice;
        int lines;
    };
    const Case cases[] = {
        {"nothing", 0, {' ', 0x07}, false, 1},           {"a letter", 4, {'a', 0x07}, false, 5},
        {"a blue background", 4, {' ', 0x10}, false, 5}, {"black on black", 4, {'a', 0x00}, false, 1},
        {"a black block", 4, {0xDB, 0x00}, false, 1},    {"NUL and 0xFF", 4, {0xFF, 0x0F}, false, 1},
        {"a blinking space", 4, {' ', 0x80}, false, 1},  {"an iCE grey space", 4, {' ', 0x80}, true, 5},
        {"the last line", 9, {'.', 0x07}, false, 10},
    };
    for (const Case& c : cases) {
        Picture p(10);
        p.put(6, 3, 0x00, 0x0F);
        p.put(c.line, 79, c.cell.ch, c.cell.attr);
        EXPECT_EQ(exporter::picture_lines(p.cells.data(), 80, 10, c.ice), c.lines) << c.what;
    }
    EXPECT_EQ(exporter::picture_lines(nullptr, 80, 0, false), 0);
}

}  // namespace
