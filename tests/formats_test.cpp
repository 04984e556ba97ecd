// SPDX-License-Identifier: GPL-2.0-or-later
// The scene's other formats: each reader on a small file built here, read
// through view_file as the viewer reads it, its cells, colours, size, font
// and palette checked where the review starts; which format a file is
// found to be; -T in the viewer and the export; the export of a picture in
// its own look.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "platform/vga/raster.h"
#include "support/harness.h"

namespace {

using platform::Cell;
using zrk_test::Session;

std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string be32(long v) {
    return std::string{static_cast<char>(v >> 24 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                       static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// A SAUCE record after the end-of-file mark.
std::string sauce(int data_type, int file_type, int tinfo1 = 0, int flags = 0, const std::string& font = "") {
    std::string r = "\x1aSAUCE00" + std::string(35 + 20 + 20, ' ') + "20261224" + std::string(4, '\0');
    r += bytes({data_type, file_type}) + le16(tinfo1) + std::string(6, '\0');
    r += bytes({0, flags});
    std::string f = font;
    f.resize(22, '\0');
    return r + f;
}

// What the viewer had when the review began: the file is read, the review
// waits for its first key and the script has none.
struct Read {
    int cols = 0;  // the canvas
    engine::PictureSize size;
    engine::Format format = engine::Format::ansi;
    platform::Look look;
    bool ice = false;
    std::string out;  // the notes
    int scroll_max = 0;
    std::array<std::uint8_t, 25> first_chars{};  // of each row the review first showed
};

Read read_file(Session& s, const std::string& name, const std::string& data) {
    static Read r;
    r = Read{};
    bool first = true;
    // The review's first key read: the look is still the file's.
    s.also_on_block([&s, first]() mutable {
        if (!first) return;
        first = false;
        r.look = s.plat.look();
        r.ice = !s.plat.blink_enabled();
        for (int row = 0; row < 25; ++row) r.first_chars[static_cast<std::size_t>(row)] = s.plat.video_row(row)[0].ch;
    });
    s.view_path(s.dir.file(name, data));
    r.cols = engine::screen.cols;
    r.size = engine::feed.picture;
    r.format = engine::feed.format;
    r.out = s.plat.out;
    r.scroll_max = engine::screen.scroll_max;
    return r;
}

Cell cell(int line, int col) { return engine::scrollback_cell(line, col); }

void expect_cell(int line, int col, int ch, int attr, const std::string& what) {
    const Cell c = cell(line, col);
    EXPECT_EQ(c.ch, ch) << what << " at " << line << "," << col;
    EXPECT_EQ(c.attr, attr) << what << " at " << line << "," << col;
}

// ---- XBin ----------------------------------------------------------------------

std::string xbin_header(int width, int height, int font_height, int flags) {
    return "XBIN\x1a" + le16(width) + le16(height) + bytes({font_height, flags});
}

struct XbinCase {
    const char* what;
    std::string file;
    int cols, lines;
    std::vector<std::array<int, 4>> cells;  // line, col, ch, attr
    const char* note;
};

TEST(XBin, CellsOfEveryRunKindAndTheFlags) {
    // 3 x 3 in runs: both kinds of single value, both-the-same across the
    // line end, then plain pairs.
    const std::string runs = bytes({0x41, 'A', 0x1F, 0x2E}) +      // char run: A in 1F, 2E
                             bytes({0x81, 0x4C, 'x', 'y'}) +       // attr run: x y in 4C
                             bytes({0xC2, 0xDB, 0x0A}) +           // both: three full blocks
                             bytes({0x01, 'p', 0x70, 'q', 0x07});  // plain: p in 70, q in 07
    const XbinCase cases[] = {
        {"raw",
         xbin_header(2, 2, 16, 0) + "a\x01"
                                    "b\x02"
                                    "c\x03"
                                    "d\x04",
         2,
         2,
         {{1, 1, 'a', 1}, {1, 2, 'b', 2}, {2, 1, 'c', 3}, {2, 2, 'd', 4}},
         ""},
        {"compressed",
         xbin_header(3, 3, 16, 4) + runs,
         3,
         3,
         {{1, 1, 'A', 0x1F},
          {1, 2, 'A', 0x2E},
          {1, 3, 'x', 0x4C},
          {2, 1, 'y', 0x4C},
          {2, 2, 0xDB, 0x0A},
          {2, 3, 0xDB, 0x0A},
          {3, 1, 0xDB, 0x0A},
          {3, 2, 'p', 0x70},
          {3, 3, 'q', 0x07}},
         ""},
        {"a run past the last cell",
         xbin_header(2, 1, 16, 4) + bytes({0xC9, 'z', 0x1E}),
         2,
         1,
         {{1, 1, 'z', 0x1E}, {1, 2, 'z', 0x1E}},
         ""},
        {"cut short",
         xbin_header(4, 1, 16, 4) + bytes({0x03, 'a', 1, 'b', 2}),
         4,
         1,
         {{1, 1, 'a', 1}, {1, 2, 'b', 2}, {1, 3, ' ', 7}},
         "XBin data ends after 2 cells"},
        {"cut short: the lines the data reaches",
         xbin_header(2, 9, 16, 0) + "a\x01"
                                    "b\x02"
                                    "c\x03",
         2,
         2,
         {{2, 1, 'c', 3}, {2, 2, ' ', 7}},
         "XBin data ends after 3 cells"},
        {"width 0", xbin_header(0, 5, 16, 0) + "ab", 0, 0, {}, "XBin header gives width 0"},
        {"height 0", xbin_header(5, 0, 16, 0) + "ab", 0, 0, {}, "XBin header gives height 0"},
        {"font height 40",
         xbin_header(1, 1, 40, 2) + std::string(40 * 256, '\0') + "ab",
         0,
         0,
         {},
         "XBin header gives font height 40"},
        {"no room for the palette", xbin_header(1, 1, 16, 1) + "ab", 0, 0, {}, "XBin palette is cut short"},
        {"no header", "XBIM\x1a" + std::string(10, '\0'), 0, 0, {}, "XBin header is missing"},
        {"half a header", "XBIN\x1a\x01", 0, 0, {}, "XBin header is cut short"},
    };
    for (const XbinCase& c : cases) {
        Session s;
        const Read r = read_file(s, "pic.xb", c.file);
        EXPECT_EQ(r.format, engine::Format::xbin) << c.what;
        EXPECT_EQ(r.size.cols, c.cols) << c.what;
        EXPECT_EQ(r.size.lines, c.lines) << c.what;
        for (const auto& e : c.cells) expect_cell(e[0], e[1], e[2], e[3], c.what);
        EXPECT_EQ(r.out, c.note) << c.what;
    }
}

TEST(XBin, PaletteFontAndFlagsMakeTheLook) {
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += bytes({63 - i, i * 4, 32});
    std::string font;  // 8 lines a glyph: glyph g is g in every row
    for (int g = 0; g < 512; ++g) font += std::string(8, static_cast<char>(g & 0xFF));

    {
        Session s;
        const Read r = read_file(s, "pic.xbin", xbin_header(1, 1, 8, 1 | 2 | 8 | 16) + palette + font + "A\x0B");
        EXPECT_EQ(r.look.palette[0].r, 255);
        EXPECT_EQ(r.look.palette[1].r, platform::dac_to_8bit(62));
        EXPECT_EQ(r.look.palette[1].g, platform::dac_to_8bit(4));
        EXPECT_EQ(r.look.palette[15].b, platform::dac_to_8bit(32));
        EXPECT_TRUE(r.look.own_font);
        EXPECT_EQ(r.look.font_height, 8);
        EXPECT_TRUE(r.look.chars512);
        EXPECT_EQ(r.look.glyphs[0x41 * 8 + 3], 0x41);
        EXPECT_EQ(r.look.glyphs[(256 + 0x41) * 8 + 7], 0x41);
        EXPECT_TRUE(r.ice);  // non-blink
        expect_cell(1, 1, 'A', 0x0B, "512 characters");
    }

    // Without the flags the look is the VGA's.
    Session plain;
    const Read p = read_file(plain, "pic.xb", xbin_header(1, 1, 16, 0) + "A\x8B");
    EXPECT_FALSE(p.look.own_font);
    EXPECT_EQ(p.look.palette[1].b, 0xAA);
    EXPECT_FALSE(p.ice);
}

// ---- BIN, ADF, IDF, TundraDraw ---------------------------------------------------

TEST(Bin, WidthFromTheRecordElse160) {
    struct Case {
        const char* what;
        std::string file;
        int cols, lines;
        const char* note;
    };
    std::string cells;
    for (int i = 0; i < 6; ++i) cells += bytes({'a' + i, 0x10 + i});
    const Case cases[] = {
        {"record: 4 columns", cells + sauce(5, 2), 4, 2, ""},
        {"no record", cells, 160, 1, ""},
        {"half a cell", cells + "z", 160, 1, "BIN data ends in half a cell"},
        {"record: 1024 columns", cells + sauce(5, 0), 160, 1, ""},
        {"record: ASCII, 6 columns", cells + sauce(1, 0, 6), 6, 1, ""},
    };
    for (const Case& c : cases) {
        Session s;
        const Read r = read_file(s, "pic.BIN", c.file);
        EXPECT_EQ(r.format, engine::Format::bin) << c.what;
        EXPECT_EQ(r.size.cols, c.cols) << c.what;
        EXPECT_EQ(r.size.lines, c.lines) << c.what;
        EXPECT_EQ(r.cols, std::max(80, c.cols)) << c.what;
        EXPECT_EQ(r.out, c.note) << c.what;
        expect_cell(1, 1, 'a', 0x10, c.what);
        if (c.cols == 4) {
            expect_cell(1, 4, 'd', 0x13, c.what);
            expect_cell(2, 1, 'e', 0x14, c.what);
            expect_cell(2, 5, ' ', 0x07, c.what);  // beyond the picture: blank
        } else {
            expect_cell(1, 6, 'f', 0x15, c.what);
        }
    }
}

TEST(Bin, ALongPictureOpensTheReviewOnItsLastScreen) {
    std::string cells;
    for (int line = 0; line < 60; ++line) cells += bytes({'0' + line % 10, 7}) + std::string(158, '\0');
    Session s;
    const Read r = read_file(s, "long.bin", cells + sauce(5, 40));
    EXPECT_EQ(r.size.lines, 60);
    EXPECT_EQ(r.scroll_max, 60 - 25 + 1);
    EXPECT_EQ(engine::last_line(), 60);
    // Video memory shows the last screen.
    EXPECT_EQ(r.first_chars[24], '0' + 59 % 10);
    EXPECT_EQ(r.first_chars[0], '0' + 35 % 10);
}

TEST(Adf, TheSixteenEgaEntriesOfItsPaletteAndItsFont) {
    std::string palette(64 * 3, '\0');
    palette[20 * 3] = 42;  // brown's entry
    palette[56 * 3 + 2] = 21;
    palette[6 * 3] = 63;  // not one the text shows
    std::string font(4096, '\0');
    font[0x41 * 16] = static_cast<char>(0x81);
    std::string cells;
    for (int i = 0; i < 81; ++i) cells += bytes({'a' + i % 26, i});
    Session s;
    const Read r = read_file(s, "pic.adf", bytes({1}) + palette + font + cells + sauce(0, 0));
    EXPECT_EQ(r.format, engine::Format::adf);
    EXPECT_EQ(r.size.cols, 80);
    EXPECT_EQ(r.size.lines, 2);
    EXPECT_EQ(r.look.palette[6].r, platform::dac_to_8bit(42));
    EXPECT_EQ(r.look.palette[8].b, platform::dac_to_8bit(21));
    EXPECT_TRUE(r.look.own_font);
    EXPECT_EQ(r.look.font_height, 16);
    EXPECT_EQ(r.look.glyphs[0x41 * 16], 0x81);
    EXPECT_TRUE(r.ice);
    expect_cell(1, 80, 'a' + 79 % 26, 79, "ADF");
    expect_cell(2, 1, 'a' + 80 % 26, 80, "ADF");

    Session cut;
    EXPECT_EQ(read_file(cut, "cut.adf", bytes({1}) + palette).out, "ADF file is cut short before its cells");
}

TEST(Idf, RunsThenTheFontAndPaletteAtTheEnd) {
    std::string font(4096, '\0');
    font[0x42 * 16 + 1] = 0x3C;
    std::string palette(48, '\0');
    palette[3 * 4 + 1] = 63;
    const std::string header =
        "\x04"
        "1.4" +
        le16(0) + le16(0) + le16(3) + le16(1);
    const std::string data = "a\x01" + bytes({1, 0}) + le16(5) + "B\x4F" + "c\x02";
    Session s;
    const Read r = read_file(s, "pic.idf", header + data + font + palette);
    EXPECT_EQ(r.format, engine::Format::idf);
    EXPECT_EQ(r.size.cols, 4);
    EXPECT_EQ(r.size.lines, 2);
    expect_cell(1, 1, 'a', 0x01, "IDF");
    for (int col = 2; col <= 4; ++col) expect_cell(1, col, 'B', 0x4F, "IDF run");
    expect_cell(2, 1, 'B', 0x4F, "IDF run");
    expect_cell(2, 2, 'B', 0x4F, "IDF run");
    expect_cell(2, 3, 'c', 0x02, "IDF");
    EXPECT_EQ(r.look.glyphs[0x42 * 16 + 1], 0x3C);
    EXPECT_EQ(r.look.palette[4].g, 255);
    EXPECT_TRUE(r.ice);

    Session cut;
    EXPECT_EQ(read_file(cut, "cut.idf", header + data).out, "IDF file is cut short");
}

TEST(Tundra, PositionsAndColoursExactBesideTheNearestOfTheSixteen) {
    const std::string file = "\x18TUNDRA24" + std::string("a") +                              // grey on black at 0,0
                             bytes({2, 'b', 0, 0xFF, 0x50, 0x50}) +                           // light red
                             bytes({4, 'c', 0, 0x00, 0x00, 0xB0}) +                           // on blue
                             bytes({1}) + be32(3) + be32(78) +                                // row 3, column 78
                             bytes({6, 'd', 0, 0xFF, 0xFF, 0xFF, 0, 0xAA, 0x55, 0}) + "ef" +  // wraps
                             sauce(1, 8);
    Session s;
    const Read r = read_file(s, "pic.tnd", file);
    EXPECT_EQ(r.format, engine::Format::tnd);
    EXPECT_EQ(r.size.cols, 80);
    EXPECT_EQ(r.size.lines, 5);
    expect_cell(1, 1, 'a', 0x07, "Tundra");
    expect_cell(1, 2, 'b', 0x0C, "Tundra");
    expect_cell(1, 3, 'c', 0x1C, "Tundra");
    expect_cell(4, 79, 'd', 0x6F, "Tundra");
    expect_cell(4, 80, 'e', 0x6F, "Tundra");
    expect_cell(5, 1, 'f', 0x6F, "Tundra");
    EXPECT_TRUE(r.ice);
    // The colours themselves beside the cells; none before the first.
    ASSERT_TRUE(engine::screen.extras);
    EXPECT_EQ(engine::scrollback_extra(1, 1), platform::Extra{});
    EXPECT_EQ(engine::scrollback_extra(1, 2).fg, platform::exact_rgb(0xFF, 0x50, 0x50));
    EXPECT_EQ(engine::scrollback_extra(1, 3).bg, platform::exact_rgb(0x00, 0x00, 0xB0));
    EXPECT_EQ(engine::scrollback_extra(5, 1).fg, platform::exact_rgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(engine::scrollback_extra(5, 1).bg, platform::exact_rgb(0xAA, 0x55, 0x00));
}

TEST(Tundra, WidthFromTheRecord) {
    // 100 characters at 200 columns are one line; at 80 they would be two.
    Session s;
    const Read r = read_file(
        s, "wide.tnd", "\x18TUNDRA24" + std::string(100, 'w') + "\x01" + be32(0) + be32(199) + "e" + sauce(1, 8, 200));
    EXPECT_EQ(r.size.cols, 200);
    EXPECT_EQ(r.size.lines, 1);
    expect_cell(1, 100, 'w', 0x07, "Tundra at 200");
    expect_cell(1, 200, 'e', 0x07, "Tundra at 200");
}

TEST(Idf, EndsAtItsLastLineUnlessDrawnBeyond) {
    const std::string tail = std::string(4096, '\0') + std::string(48, '\0');
    const auto header = [](int y2) {
        return "\x04"
               "1.4" +
               le16(0) + le16(0) + le16(1) + le16(y2);
    };
    const std::string drawn = "ab" + bytes({'c', 0x10});
    const std::string blank = bytes({' ', 0x07, 0, 0x0F});
    struct Case {
        const char* what;
        std::string file;
        int lines;
    };
    const Case cases[] = {
        {"blank page after line 1", header(0) + drawn + blank + blank + blank, 1},
        {"a blank line the header counts", header(1) + drawn + blank + blank, 2},
        {"drawn beyond the header's last line", header(0) + drawn + blank + drawn, 3},
        {"a background is drawn", header(0) + drawn + bytes({' ', 0x10, ' ', 0x07}), 2},
    };
    for (const Case& c : cases) {
        Session s;
        const Read r = read_file(s, "pic.idf", c.file + tail);
        EXPECT_EQ(r.size.lines, c.lines) << c.what;
        EXPECT_EQ(r.look.letter_spacing, 8) << c.what;
    }
}

TEST(Detection, BinaryArtUnderAPlainTextRecord) {
    // 91 lines of ADF, more than the first read, under the ASCII record an
    // editor gave it.
    std::string cells;
    for (int line = 0; line < 91; ++line) cells += bytes({'0' + line % 10, 0x1E}) + std::string(158, '\0');
    const std::string adf = bytes({1}) + std::string(192, '\0') + std::string(4096, '\0') + cells;
    Session s;
    const Read r = read_file(s, "US-NCPL1.ADF", adf + sauce(1, 0));
    EXPECT_EQ(r.format, engine::Format::adf);
    EXPECT_EQ(r.size.lines, 91);
    EXPECT_EQ(r.look.letter_spacing, 8);
    expect_cell(91, 1, '0', 0x1E, "ADF's last line");

    // Text named as BIN that does not fit one is read as text, whole, its
    // lines beyond the first read too.
    std::string text;
    for (int line = 0; line < 400; ++line) text += "line " + std::to_string(line) + "\r\n";
    Session t;
    const Read tr = read_file(t, "notes.bin", text + sauce(1, 1));
    EXPECT_EQ(tr.format, engine::Format::ansi);
    EXPECT_EQ(engine::last_line(), 401);
    expect_cell(400, 1, 'l', 0x07, "the text's last line");
    expect_cell(400, 8, '9', 0x07, "the text's last line");
}

// ---- BBS codes -----------------------------------------------------------------

struct BbsCase {
    const char* name;  // the file's name, which picks the format
    std::string text;
    std::vector<std::array<int, 4>> cells;  // line, col, ch, attr
};

TEST(BbsCodes, EachFormatsCodesAsTheirColoursAndMoves) {
    const BbsCase cases[] = {
        {"a.pcb",
         "@X1FHi@X8cA@X0@Y",
         {{1, 1, 'H', 0x1F}, {1, 2, 'i', 0x1F}, {1, 3, 'A', 0x8C}, {1, 4, '@', 0x8C}, {1, 5, 'X', 0x8C}}},
        {"b.pcb", "abc@CLS@x@POS:10@y\x1b[1;32mz", {{1, 1, 'x', 0x07}, {1, 10, 'y', 0x07}, {1, 11, 'z', 0x0A}}},
        {"c.pcb", "@POS:5x@POS:@", {{1, 1, '@', 7}, {1, 7, 'x', 7}}},
        {"a.avt",
         "\x16\x01\x1e"
         "A\x19Z\x03\x16\x02"
         "B\x16\x08\x03\x05"
         "C\x16\x05"
         "D",
         {{1, 1, 'A', 0x1E},
          {1, 2, 'Z', 0x1E},
          {1, 4, 'Z', 0x1E},
          {1, 5, 'B', 0x9E},
          {3, 5, 'D', 0x9E},
          {3, 6, ' ', 0x07}}},
        {"b.avt", "xy\x0cz", {{1, 1, 'z', 0x03}, {1, 2, ' ', 0x03}}},
        {"a.msg",
         "\x01"
         "r\x01"
         "hA\x01"
         "4B\x01"
         "nC\x01"
         "iD\x01\x01\x01"
         "A",
         {{1, 1, 'A', 0x0C}, {1, 2, 'B', 0x1C}, {1, 3, 'C', 0x07}, {1, 4, 'D', 0x87}, {1, 5, 0x01, 0x87}}},
        {"b.msg", "ab\x01[c\x01Lq", {{1, 1, 'q', 0x07}}},
        // Cursor right by the code less 0x7F; a tab to the next multiple of 8.
        {"c.msg",
         "a\x01\x85"
         "b\tc",
         {{1, 2, ' ', 0x07}, {1, 8, 'b', 0x07}, {1, 17, 'c', 0x07}}},
        // Push and pop; "normal" if bright, blinking or on a background.
        {"d.msg",
         "\x01r\x01h\x01+\x01"
         "bX\x01-Y\x01-Z\x01"
         "4\x01_W",
         {{1, 1, 'X', 0x09}, {1, 2, 'Y', 0x0C}, {1, 3, 'Z', 0x07}, {1, 4, 'W', 0x07}}},
        // A new line only where one has begun; ^AZ ends the text.
        {"e.msg", "\x01/ab\x01/\x01/c\x01Zd", {{1, 1, 'a', 0x07}, {2, 1, 'c', 0x07}, {2, 2, ' ', 0x07}}},
        {"f.msg", "ab@CLS@c@NOTAMACRO@", {{1, 1, 'c', 0x07}, {1, 2, '@', 0x07}}},
        // Clear to the end of the screen; ^A` before a character marks it.
        {"g.msg",
         "top\r\nline\r\nrow\x1b[2;2H\x01Jb\x01`x\x01'h",
         {{1, 1, 'h', 0x07},
          {1, 2, 'o', 0x07},
          {2, 1, 'l', 0x07},
          {2, 2, 'b', 0x07},
          {2, 3, 'x', 0x07},
          {2, 4, ' ', 0x07},
          {3, 1, ' ', 0x07}}},
        {"d.pcb",
         "\tx\ty@USER@!@PAUSE@?@user:20@.",
         {{1, 9, 'x', 0x07}, {1, 17, 'y', 0x07}, {1, 18, '!', 0x07}, {1, 19, '?', 0x07}, {1, 20, '.', 0x07}}},
    };
    for (const BbsCase& c : cases) {
        Session s;
        read_file(s, c.name, c.text);
        for (const auto& e : c.cells) expect_cell(e[0], e[1], e[2], e[3], c.name + std::string(": ") + c.text);
    }
}

TEST(BbsCodes, PipeAndWwivCodesAskedForWithT) {
    struct Case {
        const char* format;
        std::string text;
        std::vector<std::array<int, 4>> cells;
    };
    const Case cases[] = {
        {"pipe", "|12a|17b|01c|24d|7e", {{1, 1, 'a', 0x0C}, {1, 2, 'b', 0x1C}, {1, 3, 'c', 0x11}, {1, 4, '|', 0x11}}},
        {"wwiv",
         "\x03"
         "1a\x03"
         "6b\x03"
         "xc",
         {{1, 1, 'a', 0x0B}, {1, 2, 'b', 0x0C}, {1, 3, 0x03, 0x0C}}},
        {"ansi",
         "|12a\x03"
         "1@X1F",
         {{1, 1, '|', 7}, {1, 4, 'a', 7}, {1, 5, 0x03, 7}, {1, 7, '@', 7}}},
    };
    for (const Case& c : cases) {
        Session s;
        const std::string path = s.dir.file("codes.txt", c.text);
        s.run({"-T", c.format, path});
        // The viewer has ended and released the buffer: 80 columns of it.
        for (const auto& e : c.cells) {
            EXPECT_EQ(s.buffer_cell(e[0], e[1]).ch, e[2]) << c.format << " " << e[1];
            EXPECT_EQ(s.buffer_cell(e[0], e[1]).attr, e[3]) << c.format << " " << e[1];
        }
    }
}

TEST(BbsCodes, FoundInATextNothingNames) {
    struct Case {
        const char* what;
        std::string text;
        engine::Format format;
        std::vector<std::array<int, 4>> cells;
    };
    const Case cases[] = {
        {"pipe codes",
         "|12a|17b|01c\td|07@USER@e",
         engine::Format::pipe,
         {{1, 1, 'a', 0x0C}, {1, 2, 'b', 0x1C}, {1, 3, 'c', 0x11}, {1, 9, 'd', 0x11}, {1, 10, 'e', 0x17}}},
        {"heart codes",
         "\x03"
         "1a\x03"
         "2b\x03"
         "3c\x03"
         "4d",
         engine::Format::wwiv,
         {{1, 1, 'a', 0x0B}, {1, 4, 'd', 0x1F}}},
        {"one pipe code in a text",
         "Total |07 items\t@USER@",
         engine::Format::ansi,
         {{1, 7, '|', 0x07}, {1, 16, '\t', 0x07}, {1, 17, '@', 0x07}}},
    };
    for (const Case& c : cases) {
        Session s;
        const Read r = read_file(s, "menu.ans", c.text);
        EXPECT_EQ(r.format, c.format) << c.what;
        for (const auto& e : c.cells) expect_cell(e[0], e[1], e[2], e[3], c.what);
    }
}

// ---- which format ----------------------------------------------------------------

TEST(Detection, RecordThenHeaderThenNameElseAnsi) {
    using engine::Format;
    struct Case {
        const char* what;
        std::string head;  // also the record, when it ends the file
        const char* name;
        Format want;
    };
    const std::string xbin = "XBIN\x1a" + std::string(6, '\0');
    const std::string tundra = "\x18TUNDRA24";
    std::string pipes, hearts, ctrla;
    for (int i = 0; i < 8; ++i) {
        pipes += "|0" + std::to_string(i) + "word ";
        hearts += "\x03" + std::to_string(i) + "word ";
        ctrla += std::string("\x01") + "KRGYBMCW"[i] + "word ";
    }
    const std::string font(4096, '\x18');
    const std::string adf = "\x01" + std::string(192, '\x2A') + font + std::string(160, '\x07');
    const std::string idf =
        "\x04"
        "1.4" +
        le16(0) + le16(0) + le16(79) + le16(0) + std::string(160, '\x07') + font + std::string(48, '\x15');
    std::string bin;
    for (int i = 0; i < 160; ++i) bin += bytes({'a', 0x1F});
    const Case cases[] = {
        {"plain text", "hello", "a.ans", Format::ansi},
        {"no name", "hello", nullptr, Format::ansi},
        {"XBin header", xbin, "a.ans", Format::xbin},
        {"TundraDraw header", tundra, "a.bin", Format::tnd},
        {"record: binary text, an XBin header", xbin + sauce(5, 40), "a.bin", Format::xbin},
        {"record: binary text, named ADF", "x" + sauce(5, 40), "a.adf", Format::adf},
        {"record: binary text, named PCBoard", "x" + sauce(5, 40), "a.pcb", Format::bin},
        {"record: binary text, named ANSI", "x" + sauce(5, 40), "a.ans", Format::bin},
        {"record: XBin over the name", "x" + sauce(6, 0), "a.idf", Format::xbin},
        {"record: XBin", "x" + sauce(6, 0), "a.ans", Format::xbin},
        {"record: PCBoard", "x" + sauce(1, 4), "a.ans", Format::pcboard},
        {"record: Avatar", "x" + sauce(1, 5), "a.ans", Format::avatar},
        {"record: TundraDraw", "x" + sauce(1, 8), "a.ans", Format::tnd},
        {"record: ANSI, header XBin", xbin + sauce(1, 1), "a.ans", Format::xbin},
        {"record: ANSI, name .pcb", "x" + sauce(1, 1), "a.PCB", Format::pcboard},
        {"record: ANSI, name .bin", "x" + sauce(1, 1), "a.bin", Format::ansi},
        {"record: RIP", "x" + sauce(1, 3), "a.pcb", Format::ansi},
        {"name .bin", "x", "dir.x/a.bin", Format::bin},
        {"name .xb", "x", "a.xb", Format::xbin},
        {"name .adf", "x", "a.adf", Format::adf},
        {"name .idf", "x", "a.Idf", Format::idf},
        {"name .tnd", "x", "a.tnd", Format::tnd},
        {"name .avt", "x", "a.avt", Format::avatar},
        {"name .msg", "x", "a.msg", Format::ctrla},
        {"a dot in the directory only", "x", "d.bin/file", Format::ansi},
        {"pipe-like content", "|05@X1F\x16\x01\x07", "a.txt", Format::ansi},
        {"name .pipe", "x", "a.pipe", Format::pipe},
        {"name .wwiv", "x", "a.wwiv", Format::wwiv},
        // Codes found in the text: often enough, and no ANSI sequence.
        {"pipe codes throughout", pipes, "a.ans", Format::pipe},
        {"pipe codes beside ANSI", pipes + "\x1b[0m", "a.ans", Format::ansi},
        {"pipe codes, too few for their text", "|07|15|01|02" + std::string(2000, 'x'), "a.ans", Format::ansi},
        {"heart codes", hearts, "a.txt", Format::wwiv},
        {"heart codes, named as Ctrl-A", hearts, "a.msg", Format::wwiv},
        {"Ctrl-A codes", ctrla, nullptr, Format::ctrla},
        {"@X codes under an ANSI record", "@X1Fa@X2Eb@X3Dc@X4Cd" + sauce(1, 1), "a.ans", Format::pcboard},
        {"codes under a RIP record", pipes + sauce(1, 3), "a.ans", Format::ansi},
        // A record of plain text on binary art: the layout decides.
        {"record: ASCII, an ADF", adf + sauce(1, 0), "a.adf", Format::adf},
        {"record: ANSI, an ADF's name on text", "hello\r\n" + sauce(1, 1), "a.adf", Format::ansi},
        {"record: ASCII, a palette out of range", "\x01" + std::string(192, 'A') + font + sauce(1, 0), "a.adf",
         Format::ansi},
        {"record: ASCII, an IDF", idf + sauce(1, 0), "a.IDF", Format::idf},
        {"record: ASCII, a BIN of whole lines", bin + sauce(1, 0), "a.bin", Format::bin},
        {"record: ASCII, 40 columns of BIN", bin + sauce(1, 0, 40), "a.bin", Format::bin},
        {"record: ASCII, BIN cells cut", bin.substr(2) + sauce(1, 0), "a.bin", Format::ansi},
        {"record: ANSI, text the size of a BIN", std::string(320, 'a') + sauce(1, 1), "a.bin", Format::ansi},
        {"record: ANSiMation on an ADF", adf + sauce(1, 2), "a.adf", Format::ansi},
    };
    for (const Case& c : cases) {
        platform::Sauce s;
        const auto* head = reinterpret_cast<const std::uint8_t*>(c.head.data());
        platform::parse_sauce(head, c.head.size(), s);
        // The viewer hands over the data before the record and its Ctrl-Z.
        const std::size_t n = s.present ? c.head.size() - 129 : c.head.size();
        EXPECT_EQ(engine::detect_format(s, head, n, c.name), c.want) << c.what;
    }
}

TEST(Detection, AnAnsiFileReadsAsItAlwaysHas) {
    // Bytes every BBS flavour would take as codes, in a file nothing names.
    const std::string text =
        "\x1b[1;31m@X1F|05\x01r\x03"
        "1\x16\x01\x1f\x19Z\x05\x0c"
        "end";
    std::vector<Cell> want;
    {
        Session named;
        read_file(named, "plain.ans", text);
        for (int col = 1; col <= 20; ++col) want.push_back(cell(1, col));
    }
    Session unnamed;
    EXPECT_EQ(want[0].ch, '@');
    EXPECT_EQ(want[0].attr, 0x0C);
    EXPECT_EQ(want[7].ch, 0x01);
    const Read r = read_file(unnamed, "plain", text);
    EXPECT_EQ(r.format, engine::Format::ansi);
    EXPECT_FALSE(r.look.own_font);
    for (int col = 1; col <= 20; ++col) {
        EXPECT_EQ(cell(1, col).ch, want[col - 1].ch) << col;
        EXPECT_EQ(cell(1, col).attr, want[col - 1].attr) << col;
    }
}

TEST(Detection, SauceFontNamesChooseTheBuildsFonts) {
    struct Case {
        const char* name;
        platform::BuiltinFont font;
        bool known;
    };
    using platform::BuiltinFont;
    const Case cases[] = {
        {"", BuiltinFont::mode, true},
        {"IBM VGA", BuiltinFont::vga16, true},
        {"IBM VGA 437", BuiltinFont::vga16, true},
        {"IBM VGA50", BuiltinFont::vga8, true},
        {"IBM EGA", BuiltinFont::vga14, true},
        {"IBM EGA43", BuiltinFont::vga8, true},
        {"IBM VGA 850", BuiltinFont::cp850_16, true},
        {"IBM EGA 865", BuiltinFont::cp865_14, true},
        {"IBM VGA 866", BuiltinFont::cp866_16, true},
        {"IBM VGA25G", BuiltinFont::vga25g, true},
        {"IBM VGA 737", BuiltinFont::cp737_16, true},
        {"IBM EGA43 775", BuiltinFont::cp775_8, true},
        {"IBM EGA 852", BuiltinFont::cp852_14, true},
        {"IBM VGA50 855", BuiltinFont::cp855_8, true},
        {"Amiga Topaz 2+", BuiltinFont::amiga, true},
        {"Topaz", BuiltinFont::amiga, true},
        {"amiga microknight+", BuiltinFont::amiga, true},
        {"mO'sOul", BuiltinFont::amiga, true},
        {"Amiga P0T-NOoDLE", BuiltinFont::amiga, true},
        {"Amiga", BuiltinFont::vga16, false},
        {"IBM VGA 720", BuiltinFont::vga16, false},
    };
    for (const Case& c : cases) {
        bool known = !c.known;
        EXPECT_EQ(platform::font_named(c.name, known), c.font) << c.name;
        EXPECT_EQ(known, c.known) << c.name;
    }
    // The record's font, spacing and aspect reach the look.
    {
        Session s;
        const Read r = read_file(s, "pic.ans", "x" + sauce(1, 1, 80, 2 << 1 | 2 << 3, "IBM EGA 850"));
        EXPECT_EQ(r.look.builtin, BuiltinFont::cp850_14);
        EXPECT_EQ(r.look.letter_spacing, 9);
        EXPECT_EQ(r.look.aspect, 2);
    }
    // An Amiga font has no ninth column, whatever the record says.
    {
        Session s;
        const Read r = read_file(s, "pic.ans", "x" + sauce(1, 1, 80, 2 << 1, "Amiga Topaz 1"));
        EXPECT_EQ(r.look.builtin, BuiltinFont::amiga);
        EXPECT_EQ(r.look.letter_spacing, 8);
    }
    // Which names are drawn in another font than their own.
    EXPECT_EQ(platform::font_note("IBM VGA 852"), nullptr);
    EXPECT_EQ(platform::font_note("Amiga Topaz 2"), nullptr);
    EXPECT_NE(platform::font_note("Amiga MicroKnight"), nullptr);
    EXPECT_NE(platform::font_note("IBM VGA 720"), nullptr);
    Session eight;
    const std::string path = eight.dir.file("pic.ans", "x" + sauce(1, 1, 80, 2 << 1));
    int spacing = 0;
    eight.also_on_block([&] {
        if (!spacing) spacing = eight.plat.look().letter_spacing;
    });
    eight.run({"-8", path});
    EXPECT_EQ(spacing, 8);
}

// ---- the window's raster in a file's look ----------------------------------------

TEST(LookRaster, OwnFontPaletteAndEightPixelCells) {
    static platform::Look look;
    look = platform::Look{};
    look.own_font = true;
    look.font_height = 4;
    look.chars512 = true;
    look.glyphs[0x41 * 4] = 0x80;
    look.glyphs[(256 + 0x41) * 4 + 1] = 0x01;
    look.palette[3] = {1, 2, 3};
    look.palette[5] = {9, 8, 7};
    std::vector<Cell> video(platform::video_cells, Cell{0x20, 0x07});
    video[0] = {0x41, 0x53};  // glyph A, foreground 3 on 5
    video[1] = {0x41, 0x5B};  // bit 3: the second 256 glyphs, still foreground 3
    platform::raster::TextState state;
    state.cursor_on = false;
    state.look = &look;
    state.cell_width = 8;
    static platform::raster::Frame frame;
    platform::raster::draw_text(video.data(), state, frame);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 25 * 4);
    EXPECT_EQ(frame.at(0, 0), 0xFF010203u);
    EXPECT_EQ(frame.at(1, 0), 0xFF090807u);
    EXPECT_EQ(frame.at(8 + 7, 1), 0xFF010203u);
    EXPECT_EQ(frame.at(8, 0), 0xFF090807u);
    // The review's 50 rows load the mode's own font.
    state.rows = 50;
    platform::raster::draw_text(video.data(), state, frame);
    EXPECT_EQ(frame.height, 50 * 8);
}

// ---- the export ------------------------------------------------------------------

struct Png {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> palette;  // PLTE, 3 bytes a colour
};

Png png_header(const std::string& path) {
    const std::string d = zrk_test::read_file(path);
    Png p;
    if (d.size() < 33) return p;
    auto be = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(d[at])) << 24 |
               static_cast<unsigned>(static_cast<std::uint8_t>(d[at + 1])) << 16 |
               static_cast<unsigned>(static_cast<std::uint8_t>(d[at + 2])) << 8 | static_cast<std::uint8_t>(d[at + 3]);
    };
    p.width = be(16);
    p.height = be(20);
    for (std::size_t at = 8; at + 8 <= d.size();) {
        const unsigned len = be(at);
        if (d.compare(at + 4, 4, "PLTE") == 0) p.palette.assign(d.begin() + at + 8, d.begin() + at + 8 + len);
        at += 12 + len;
    }
    return p;
}

TEST(FormatsExport, ThePictureAtItsOwnSizeInItsOwnLook) {
    zrk_test::TempDir dir;
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += bytes({i, 2 * i, 63});
    const std::string font(256 * 10, '\0');
    // 40 x 3, all black: an ANSI file would be trimmed to one line of 80.
    const std::string xb =
        dir.file("black.xb", xbin_header(40, 3, 10, 1 | 2) + palette + font + std::string(240, '\0'));
    struct Case {
        std::vector<std::string> args;
        unsigned width, height;
    };
    const Case cases[] = {
        {{}, 320, 30},
        {{"-9"}, 360, 30},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir.path() + "/out.png", xb});
        const auto run = zrk_test::run_program(ZRK_EXPORT_BIN, args);
        EXPECT_EQ(run.code, 0) << run.err;
        const Png p = png_header(dir.path() + "/out.png");
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        ASSERT_EQ(p.palette.size(), 48u);
        EXPECT_EQ(p.palette[3 * 5 + 1], platform::dac_to_8bit(10));
        EXPECT_EQ(p.palette[3 * 5 + 2], 255);
    }

    // A record's 8-pixel spacing and stretched aspect; -9 over the spacing.
    const std::string bin = dir.file("pic.bin", std::string(160, 'A') + sauce(5, 40, 0, 1 << 1 | 1 << 3));
    auto run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-o", dir.path() + "/bin.png", bin});
    EXPECT_EQ(run.code, 0) << run.err;
    Png p = png_header(dir.path() + "/bin.png");
    EXPECT_EQ(p.width, 640u);
    EXPECT_EQ(p.height, 16u * 6 / 5 + 1);  // 19.2 rows, rounded up
    run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-9", "-o", dir.path() + "/bin.png", bin});
    p = png_header(dir.path() + "/bin.png");
    EXPECT_EQ(p.width, 720u);
    EXPECT_EQ(p.height, (16u * 27 + 19) / 20);
}

// The PNG's pixels as 0xRRGGBB.
std::vector<std::uint32_t> png_pixels(const std::string& path, unsigned& width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return out;
    width = image.width;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        out.push_back(static_cast<std::uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return out;
}

TEST(FormatsExport, DrawsInTheFilesFontAnd512Characters) {
    zrk_test::TempDir dir;
    std::string palette(48, '\0');
    palette[3 * 1 + 0] = 63;  // colour 1 red
    palette[3 * 2 + 2] = 63;  // colour 2 blue
    std::string font(512 * 2, '\0');
    font['A' * 2] = static_cast<char>(0x80);              // first half: top left pixel
    font[(256 + 'A') * 2 + 1] = static_cast<char>(0x01);  // second half: bottom right
    const std::string xb = dir.file(
        "font.xb", xbin_header(2, 1, 2, 1 | 2 | 16) + palette + font + "A" + bytes({0x21}) + "A" + bytes({0x29}));
    const auto run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-8", "-o", dir.path() + "/font.png", xb});
    ASSERT_EQ(run.code, 0) << run.err;
    unsigned width = 0;
    const auto px = png_pixels(dir.path() + "/font.png", width);
    ASSERT_EQ(width, 16u);
    ASSERT_EQ(px.size(), 16u * 2);
    const std::uint32_t red = 0xFF0000, blue = 0x0000FF;
    EXPECT_EQ(px[0], red);  // A in colour 1 on 2
    EXPECT_EQ(px[1], blue);
    EXPECT_EQ(px[8], blue);       // bit 3: the second half's A, top row blank
    EXPECT_EQ(px[16 + 15], red);  // its bottom right, colour 1 without bit 3
}

TEST(FormatsExport, BadInputIsNamedAndSkipped) {
    zrk_test::TempDir dir;
    const std::string bad = dir.file("bad.xb", xbin_header(0, 5, 16, 0) + "ab");
    const auto run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "text", bad});
    EXPECT_NE(run.err.find("zrkview-export: " + bad + ": XBin header gives width 0"), std::string::npos) << run.err;
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
}

TEST(FormatsExport, TakesTheFormatFromTAndListsUnknownFonts) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("cells.ans", "H\x1fi\x4e" + std::string(156, '\0'));
    auto run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-T", "bin", "-f", "text", file});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 3), "Hi\n");
    run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-T", "gif", "-f", "text", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("unknown format 'gif'"), std::string::npos) << run.err;

    const std::string arabic = dir.file("arabic.ans", "x" + sauce(1, 1, 80, 0, "IBM VGA 720"));
    run = zrk_test::run_program(ZRK_EXPORT_BIN, {"-s", arabic});
    EXPECT_NE(run.out.find("font: IBM VGA 720 (not in this build: shown in IBM VGA, 8x16)"), std::string::npos)
        << run.out;

    // The font line names what is shown: a file's own font wins over the
    // record's name, unless -T reads the file as a format without one.
    const std::string cell = bytes({'x', 7});
    const std::string with_font = xbin_header(1, 1, 8, 2) + std::string(256 * 8, '\0') + cell;
    const struct {
        const char* what;
        const char* name;
        std::string file;
        std::vector<std::string> options;
        const char* line;
    } fonts[] = {
        {"an XBin's own font",
         "own.xb",
         with_font + sauce(6, 1, 0, 0, "Amiga Topaz 2+"),
         {},
         "font: Amiga Topaz 2+ (the file's own 8x8 font is used)\n"},
        {"an XBin's own font, no name",
         "own.xb",
         with_font + sauce(6, 1),
         {},
         "font: (the file's own 8x8 font is used)\n"},
        {"read as ANSI",
         "own.xb",
         with_font + sauce(6, 1, 0, 0, "IBM VGA 720"),
         {"-T", "ansi"},
         "font: IBM VGA 720 (not in this build: shown in IBM VGA, 8x16)\n"},
        {"an XBin without a font",
         "plain.xb",
         xbin_header(1, 1, 16, 0) + cell + sauce(6, 1, 0, 0, "IBM EGA"),
         {},
         "font: IBM EGA\n"},
        {"an ADF",
         "own.adf",
         bytes({1}) + std::string(64 * 3 + 256 * 16, '\0') + cell + sauce(5, 0, 0, 0, "IBM VGA"),
         {},
         "font: IBM VGA (the file's own 8x16 font is used)\n"},
    };
    for (const auto& c : fonts) {
        std::vector<std::string> args = c.options;
        args.push_back("-s");
        args.push_back(dir.file(c.name, c.file));
        run = zrk_test::run_program(ZRK_EXPORT_BIN, args);
        EXPECT_EQ(run.code, 0) << c.what;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << c.what << "\n" << run.out;
    }
}

}  // namespace
