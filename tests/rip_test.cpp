// SPDX-License-Identifier: GPL-2.0-or-later
// RIPscrip: each command drawn from a small line and checked at a few pixels, the text between command lines,
// detection, and the picture through the viewer and the export.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/readers/readers.h"
#include "platform/pixels.h"
#include "platform/sauce.h"
#include "support/harness.h"

namespace {

using platform::pixels;

// v as a MegaNum of width digits.
std::string m(int v, int width = 2) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, v /= 36) s[static_cast<std::size_t>(i)] = digits[v % 36];
    return s;
}
std::string xy(int x, int y) { return m(x) + m(y); }

void draw(const std::string& file) {
    engine::read_rip(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

struct Pixel {
    int x, y, colour;
};
struct Case {
    const char* what;
    std::string line;  // after the '!'
    std::vector<Pixel> want;
};

TEST(Rip, EachCommandDrawsWhereItsParametersSay) {
    const std::string solid_blue = "|S" + m(1) + m(1);
    const Case cases[] = {
        {"pixel in the colour", "|c04|X" + xy(10, 10), {{10, 10, 4}, {11, 10, 0}}},
        {"line, both ends", "|c0F|L" + xy(0, 5) + xy(10, 5), {{0, 5, 15}, {10, 5, 15}, {11, 5, 0}, {5, 6, 0}}},
        {"dotted line: two on, two off",
         "|=" + m(1) + m(0, 4) + m(1) + "|L" + xy(0, 0) + xy(20, 0),
         {{0, 0, 15}, {1, 0, 15}, {2, 0, 0}, {3, 0, 0}, {4, 0, 15}}},
        {"user line pattern",
         "|=" + m(4) + m(0x8000, 4) + m(1) + "|L" + xy(0, 0) + xy(20, 0),
         {{0, 0, 15}, {1, 0, 0}, {16, 0, 15}}},
        {"thick line",
         "|=" + m(0) + m(0, 4) + m(3) + "|L" + xy(10, 10) + xy(30, 10),
         {{20, 9, 15}, {20, 10, 15}, {20, 11, 15}, {20, 12, 0}}},
        {"rectangle: its edges, not its inside",
         "|c0E|R" + xy(10, 10) + xy(20, 20),
         {{10, 10, 14}, {20, 20, 14}, {15, 10, 14}, {10, 15, 14}, {15, 15, 0}}},
        {"bar: the fill, no border",
         "|c0E|S" + m(1) + m(2) + "|B" + xy(10, 10) + xy(20, 20),
         {{10, 10, 2}, {15, 15, 2}, {20, 20, 2}, {21, 15, 0}}},
        {"bar in the lines pattern",
         "|S" + m(2) + m(3) + "|B" + xy(0, 0) + xy(7, 7),
         {{3, 0, 3}, {3, 1, 3}, {3, 2, 0}, {3, 4, 3}, {3, 6, 0}}},
        {"bar in a user pattern",
         "|s" + m(0x80) + m(0) + m(0) + m(0) + m(0) + m(0) + m(0) + m(0x01) + m(5) + "|B" + xy(0, 0) + xy(15, 7),
         {{0, 0, 5}, {1, 0, 0}, {8, 0, 5}, {7, 7, 5}, {0, 7, 0}}},
        {"empty fill is the background",
         "|c0F|X" + xy(5, 5) + "|S" + m(0) + m(4) + "|B" + xy(0, 0) + xy(9, 9),
         {{5, 5, 0}}},
        {"circle: round on the EGA's tall pixels",
         "|c0A|C" + xy(100, 100) + m(40),
         {{140, 100, 10}, {60, 100, 10}, {100, 69, 10}, {100, 131, 10}, {100, 100, 0}, {100, 60, 0}}},
        {"oval arc: the quarter asked for",
         "|c0B|V" + xy(100, 100) + m(0) + m(90) + m(50) + m(20),
         {{150, 100, 11}, {100, 80, 11}, {50, 100, 0}, {100, 120, 0}}},
        {"oval, the same",
         "|c0B|O" + xy(100, 100) + m(180) + m(270) + m(50) + m(20),
         {{50, 100, 11}, {100, 120, 11}, {150, 100, 0}}},
        {"arc", "|c0C|A" + xy(100, 100) + m(90) + m(180) + m(40), {{60, 100, 12}, {100, 69, 12}, {140, 100, 0}}},
        {"pie slice: filled, outlined",
         "|c0D" + solid_blue + "|I" + xy(100, 100) + m(0) + m(90) + m(40),
         {{100, 100, 13}, {120, 100, 13}, {110, 90, 1}, {90, 110, 0}, {90, 90, 0}}},
        {"oval pie slice",
         "|c0D" + solid_blue + "|i" + xy(100, 100) + m(180) + m(270) + m(60) + m(30),
         {{100, 100, 13}, {80, 110, 1}, {120, 90, 0}}},
        {"filled oval",
         "|c0F" + solid_blue + "|o" + xy(100, 100) + m(60) + m(30),
         {{100, 100, 1}, {155, 100, 1}, {160, 100, 15}, {100, 70, 15}, {165, 100, 0}}},
        {"bezier through its end points",
         "|c0E|Z" + xy(10, 10) + xy(20, 100) + xy(80, 100) + xy(90, 10) + m(20),
         {{10, 10, 14}, {90, 10, 14}, {50, 78, 14}, {50, 10, 0}}},
        {"polygon: closed",
         "|c09|P" + m(3) + xy(10, 10) + xy(50, 10) + xy(10, 50),
         {{30, 10, 9}, {10, 30, 9}, {30, 30, 9}, {20, 20, 0}}},
        {"poly-line: open",
         "|c09|l" + m(3) + xy(10, 10) + xy(50, 10) + xy(10, 50),
         {{30, 10, 9}, {30, 30, 9}, {10, 30, 0}}},
        {"filled polygon",
         "|c09" + solid_blue + "|p" + m(4) + xy(10, 10) + xy(50, 10) + xy(50, 50) + xy(10, 50),
         {{30, 30, 1}, {10, 30, 9}, {50, 30, 9}, {60, 30, 0}}},
        {"flood fill up to the border colour",
         "|c0E|R" + xy(10, 10) + xy(30, 30) + "|S" + m(1) + m(4) + "|F" + xy(20, 20) + m(14),
         {{20, 20, 4}, {11, 29, 4}, {10, 20, 14}, {40, 40, 0}}},
        {"flood fill from the border does nothing",
         "|c0E|R" + xy(10, 10) + xy(30, 30) + "|F" + xy(10, 10) + m(14),
         {{20, 20, 0}}},
        {"xor write mode undoes itself",
         "|W" + m(1) + "|c07|X" + xy(5, 5) + "|X" + xy(5, 5) + "|X" + xy(6, 6),
         {{5, 5, 0}, {6, 6, 7}}},
        {"curves and text ignore the line style and XOR",
         "|=" + m(1) + m(0, 4) + m(1) + "|W" + m(1) + "|c0A|C" + xy(100, 100) + m(40) + "|C" + xy(100, 100) + m(40) +
             "|@" + xy(0, 0) + "\xDB",
         {{140, 100, 10}, {139, 105, 10}, {100, 69, 10}, {2, 0, 10}, {3, 0, 10}}},
        {"viewport: relative and clipped",
         "|v" + xy(100, 100) + xy(120, 120) + "|c0F|X" + xy(5, 5) + "|L" + xy(0, 0) + xy(200, 0),
         {{105, 105, 15}, {100, 100, 15}, {120, 100, 15}, {121, 100, 0}, {5, 5, 0}}},
        {"erase the viewport",
         "|c0F|B" + xy(0, 0) + xy(50, 50) + "|v" + xy(10, 10) + xy(20, 20) + "|E",
         {{15, 15, 0}, {5, 5, 15}, {30, 30, 15}}},
        {"reset windows: all clear", "|c0F|B" + xy(0, 0) + xy(50, 50) + "|*", {{5, 5, 0}, {50, 50, 0}}},
        {"text in the 8x8 font, from the drawing position",
         "|c03|@" + xy(10, 20) + "\xDB\xDB",
         {{10, 20, 3}, {17, 27, 3}, {25, 27, 3}, {26, 20, 0}, {9, 20, 0}}},
        {"text goes on where the last ended", "|c03|m" + xy(0, 0) + "|T\xDB|T\xDB", {{15, 7, 3}, {16, 0, 0}}},
        {"text at size 2", "|Y" + m(0) + m(0) + m(2) + m(0) + "|c02|@" + xy(0, 0) + "\xDB", {{15, 15, 2}, {16, 0, 0}}},
        {"text upwards",
         "|Y" + m(0) + m(1) + m(1) + m(0) + "|c02|@" + xy(0, 100) + "\xDB\xDB",
         {{0, 100, 2}, {7, 85, 2}, {8, 100, 0}, {0, 101, 0}}},
        {"escaped bar and backslash are text", "|c02|@" + xy(0, 0) + "\\|\\\\\xDB", {{16, 0, 2}, {23, 7, 2}}},
        {"a command line carried on past its end", "|c02|L" + xy(0, 0) + "\\\r\n" + xy(10, 0), {{0, 0, 2}, {10, 0, 2}}},
        {"button in its style's surface and bevel",
         "|1B" + m(0) + m(0) + m(2) + m(512, 4) + m(2) + m(15) + m(0) + m(15) + m(8) + m(7) + m(0) + m(0) + m(0) +
             m(0) + "000000|1U" + xy(100, 100) + xy(140, 120) + "000" + "0" + "<>OK<>",
         {{101, 101, 7}, {139, 119, 7}, {100, 98, 15}, {142, 110, 8}, {143, 110, 0}}},
        {"mouse fields draw nothing",
         "|1M" + m(0) + xy(0, 0) + xy(50, 50) + "1" + "0" + "00000" + "go",
         {{0, 0, 0}, {25, 25, 0}, {50, 50, 0}}},
        {"get and put an image",
         "|c0C|X" + xy(0, 0) + "|X" + xy(1, 1) + "|1C" + xy(0, 0) + xy(1, 1) + "0|1P" + xy(100, 100) + m(0) + "0",
         {{100, 100, 12}, {101, 101, 12}, {101, 100, 0}}},
        {"region text: a line each, within the region",
         "|c05|1T" + xy(10, 10) + xy(100, 25) + "00|1t0\xDB|1t0\xDB|1t0\xDB|1E",
         {{10, 10, 5}, {17, 17, 5}, {10, 18, 5}, {10, 26, 0}}},
        {"copy a region to another line",
         "|c06|X" + xy(5, 1) + "|1G" + xy(0, 0) + xy(9, 1) + m(0) + m(50),
         {{5, 51, 6}, {5, 1, 6}, {5, 50, 0}}},
        {"nothing after no-more", "|c0F|X" + xy(1, 1) + "|#|X" + xy(2, 2), {{1, 1, 15}, {2, 2, 0}}},
        {"parameters cut short draw nothing", "|c0F|L" + xy(0, 0) + "0", {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        draw("!" + c.line + "\r\n");
        for (const Pixel& p : c.want) EXPECT_EQ(pixels.at(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST(Rip, PaletteOfTheSixtyFourColours) {
    draw("!|*\r\n");
    EXPECT_EQ(pixels.palette[6].g, 0x55);  // the EGA's brown, 20 of the 64
    std::string all = "!|Q";
    for (int i = 0; i < 16; ++i) all += m(63 - i);
    draw(all + "|a" + m(3) + m(0x24) + "\r\n");
    EXPECT_EQ(pixels.palette[0].r, 0xFF);
    EXPECT_EQ(pixels.palette[0].b, 0xFF);
    EXPECT_EQ(pixels.palette[1].b, 0x55);  // 62: blue at one third only
    // 0x24: red at two thirds and one third, nothing else.
    EXPECT_EQ(pixels.palette[3].r, 0xFF);
    EXPECT_EQ(pixels.palette[3].g, 0);
    EXPECT_EQ(pixels.palette[3].b, 0);
}

TEST(Rip, StrokedFontsDrawWithinTheirLineAndMoveOn) {
    for (int font = 1; font <= 4; ++font) {
        draw("!|Y" + m(font) + m(0) + m(4) + m(0) + "|c0F|@" + xy(100, 100) + "HI|X" + xy(600, 10) + "\r\n");
        int drawn = 0, above = 0, right = 0;
        for (int y = 0; y < platform::PixelCanvas::height; ++y)
            for (int x = 0; x < 500; ++x)
                if (pixels.at(x, y)) {
                    ++drawn;
                    if (y < 100) ++above;
                    if (x > 200) ++right;
                }
        EXPECT_GT(drawn, 30) << font;
        EXPECT_EQ(above, 0) << font;
        EXPECT_EQ(right, 0) << font;
    }
}

TEST(Rip, TextBetweenCommandLinesInTheTextWindow) {
    const Case cases[] = {
        {"in the text colours from the window's corner", "\xDB\x1b[31m\xDB", {{0, 0, 7}, {7, 7, 7}, {8, 0, 4}}},
        {"line ends start the next row", "\xDB\r\n\xDB", {{0, 8, 7}, {8, 8, 0}}},
        {"a text window of 8x14 cells",
         "!|w" + m(2) + m(1) + m(10) + m(5) + "1" + "2\r\n\x1b[42m \xDB\x1b[2C\xDB",
         {{16, 14, 2}, {24, 14, 7}, {24, 27, 7}, {48, 14, 7}, {32, 14, 0}, {24, 28, 0}}},
        {"the cursor moved by a command", "!|g" + xy(2, 1) + "\r\n\xDB", {{16, 8, 7}, {0, 0, 0}}},
        {"a '!' without a '|' is text", "!\xDB", {{8, 0, 7}}},
        {"^A starts a command line within a line",
         "\xDB\x01|c02|X" + xy(300, 300) + "\r\n\xDB",
         {{0, 0, 7}, {300, 300, 2}, {8, 0, 7}, {0, 8, 0}}},  // its line end is the command line's
        {"a RIP terminal's query shows nothing", "\x1b[!\xDB", {{0, 0, 7}, {8, 0, 0}}},
        {"a screen of text scrolls the window", std::string(43, '\n') + "\xDB" + "\n", {{0, 41 * 8, 7}}},
    };
    for (const Case& c : cases) {
        draw(c.line);
        for (const Pixel& p : c.want) EXPECT_EQ(pixels.at(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST(Rip, HostileCommandsStayOnTheCanvas) {
    // Coordinates past every edge, huge radii and counts, a fill of the
    // whole screen in a pattern, an endless line: all clipped and bounded.
    const std::string zz = m(1295) + m(1295);
    std::string file = "!|L" + zz + xy(0, 0) + "|C" + zz + m(1295) + "|o" + zz + m(1295) + m(1295) + "|Z" + zz + zz +
                       zz + zz + m(1295) + "|P" + m(1295) + zz + "|S" + m(11) + m(3) + "|F" + xy(1, 1) + m(15) + "|v" +
                       zz + zz + "|X" + xy(0, 0) + "|1P" + zz + m(4) + "0" + "|w" + zz + zz + "99" + "|g" + zz + "\r\n";
    file += std::string(3000, 'x') + "\x1b[999;999H\x1b[99999999999m\x1b[";
    file += "\r\n!|" + std::string(70000, 'L');
    draw(file);
    EXPECT_TRUE(pixels.used);
}

TEST(Rip, Detection) {
    using engine::Format;
    struct DetectCase {
        const char* what;
        std::string data;
        const char* name;
        std::string record;  // a SAUCE record's data and file type, if any
        Format want;
    };
    const std::string rip = "!|*|c0F|L00000A0A\r\n";
    const DetectCase cases[] = {
        {".rip with command lines", rip, "a.rip", "", Format::rip},
        {".RIP after a line of text", "\x1b[2J\r\n" + rip, "A.RIP", "", Format::rip},
        {".rip of plain ANSI", "\x1b[1;31mhello |c0F", "a.rip", "", Format::ansi},
        {"command lines under another name", rip, "a.ans", "", Format::ansi},
        {"a RIPscrip record", rip, "a.ans", "\x01\x03", Format::rip},
        {"a RIPscrip record on plain text", "hello", "a.txt", "\x01\x03", Format::ansi},
    };
    for (const DetectCase& c : cases) {
        platform::Sauce s;
        if (!c.record.empty()) {
            s.present = true;
            s.data_type = static_cast<std::uint8_t>(c.record[0]);
            s.file_type = static_cast<std::uint8_t>(c.record[1]);
        }
        const auto* d = reinterpret_cast<const std::uint8_t*>(c.data.data());
        EXPECT_EQ(engine::detect_format(s, d, c.data.size(), c.name), c.want) << c.what;
    }
    Format f{};
    ASSERT_TRUE(engine::format_by_name("RIP", f));
    EXPECT_EQ(f, Format::rip);
}

TEST(Rip, TheViewerShowsThePixelsAndATextFileAfterHasNone) {
    zrk_test::Session s;
    std::vector<std::uint8_t> seen(3, 99);
    bool graphics = false;
    s.also_on_block([&] {
        if (!s.plat.graphics_mode() || graphics) return;
        graphics = true;
        // Line 175 of 350 is the screen's line 240 of 480.
        seen = {s.plat.graphics()[240 * platform::gfx_width + 320], s.plat.graphics()[0],
                static_cast<std::uint8_t>(s.plat.look().palette[4].r)};
    });
    s.view_path(
        s.dir.file("a.rip", "!|Q" + std::string(32, '0') + "|a" + m(4) + m(63) + "|c04|X" + xy(320, 175) + "\r\n"));
    EXPECT_TRUE(graphics);
    EXPECT_EQ(engine::feed.format, engine::Format::rip);
    EXPECT_EQ(seen[0], 4);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 0xFF);  // the picture's own palette
    s.view_path(s.dir.file("b.ans", "text"));
    EXPECT_FALSE(pixels.used);
}

// In a slideshow a picture in pixels stays its seconds, Space pausing it
// and Esc ending the show, as a text picture does.
TEST(Rip, ASlideshowGivesThePictureItsTime) {
    zrk_test::TempDir t;
    t.file("a.rip", "!|c0F|X" + xy(1, 1) + "\r\n");
    t.file("b.ans", "B");
    const struct {
        const char* keys;
        long end_ms;
    } cases[] = {
        {"", 2000 + 2000},
        {"@500 space @3000 space", 3000 + 1500 + 2000},
        {"@500 esc", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        zrk_test::Session s(c.keys);
        EXPECT_EQ(s.run({"-S", "2", t.path()}), 0);
        EXPECT_NEAR(s.plat.now_ms(), c.end_ms, 40);
    }
}

TEST(Rip, ExportWritesTheCanvasAsItsOwnPng) {
    zrk_test::TempDir dir;
    const std::string in = dir.file("a.rip", "!|c0E|X" + xy(639, 349) + "|c01|X" + xy(0, 0) + "\r\n");
    auto run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-o", dir.path() + "/a.png", in});
    ASSERT_EQ(run.code, 0) << run.err;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path() + "/a.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 350u);
    EXPECT_EQ(rgb[2], 0xAA);               // blue at the corner
    EXPECT_EQ(rgb[rgb.size() - 3], 0xFF);  // yellow at the other
    EXPECT_EQ(rgb[rgb.size() - 1], 0x55);
    run = zrk_test::run_program(ZRK_EXPORT_BIN, {"--fit", "64", "-o", dir.path() + "/t.png", in});
    EXPECT_EQ(run.code, 0) << run.err;
    run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "utf8", "-o", dir.path() + "/a.txt", in});
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.err.find("drawn in pixels"), std::string::npos) << run.err;
}

}  // namespace
