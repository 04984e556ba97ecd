// SPDX-License-Identifier: GPL-2.0-or-later
// The home computers' text formats: PETSCII streams as a C64 prints them, their detection, their look and their export.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "platform/inflate.h"
#include "platform/petscii.h"
#include "platform/zstd.h"
#include "support/harness.h"

namespace {

using platform::Cell;
using zrk_test::Session;

Cell cell(int line, int col) { return engine::scrollback_cell(line, col); }

// A PETSCII stream with its control codes by name: {CLR}, {RED}...
std::string petscii(const std::string& text) {
    static constexpr struct {
        const char* name;
        char code;
    } codes[] = {{"{CLR}", '\x93'}, {"{HOME}", '\x13'},  {"{RVS}", '\x12'},    {"{OFF}", '\x92'},
                 {"{RED}", '\x1c'}, {"{WHITE}", '\x05'}, {"{YELLOW}", '\x9e'}, {"{DOWN}", '\x11'},
                 {"{UP}", '\x91'},  {"{LEFT}", '\x9d'},  {"{RIGHT}", '\x1d'},  {"{DEL}", '\x14'},
                 {"{INS}", '\x94'}, {"{CR}", '\r'},      {"{LOWER}", '\x0e'},  {"{BELL}", '\x07'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool named = false;
        for (const auto& c : codes)
            if (text.compare(i, std::strlen(c.name), c.name) == 0) {
                out += c.code;
                i += std::strlen(c.name);
                named = true;
                break;
            }
        if (!named) out += text[i++];
    }
    return out;
}

// The look the review began with.
struct Read {
    engine::Format format = engine::Format::ansi;
    engine::PictureSize size;
    platform::Look look;
    int cols = 0;
};

Read read(Session& s, const std::string& name, const std::string& data) {
    static Read r;
    r = Read{};
    bool first = true;
    s.also_on_block([&s, first]() mutable {
        if (!first) return;
        first = false;
        r.look = s.plat.look();
    });
    s.view_path(s.dir.file(name, data));
    r.format = engine::feed.format;
    r.size = engine::feed.picture;
    r.cols = engine::screen.cols;
    return r;
}

// ---- PETSCII -------------------------------------------------------------------

TEST(Petscii, TheScreenEditorsCodes) {
    struct Case {
        const char* what;
        std::string seq;
        int line, col;  // from 1
        int ch, attr;
    };
    const Case cases[] = {
        {"letters are screen codes 1..26", "{CLR}AB", 1, 2, 0x02, 14},
        {"a colour code", "{CLR}{RED}A", 1, 1, 0x01, 2},
        {"reverse takes the second half of the font", "{CLR}{RVS}A", 1, 1, 0x81, 14},
        {"return ends reverse", "{CLR}{RVS}{CR}A", 2, 1, 0x01, 14},
        {"graphics from 0xC0 and 0xA0", "{CLR}\xc1\xa6", 1, 2, 0x66, 14},
        {"cursor down and right", "{CLR}{DOWN}{RIGHT}A", 2, 2, 0x01, 14},
        {"cursor left at the line's start is the line above's end", "{CLR}{DOWN}{LEFT}A", 1, 40, 0x01, 14},
        {"up stops at the top", "{CLR}{UP}{UP}A", 1, 1, 0x01, 14},
        {"home", "{CLR}AB{HOME}C", 1, 1, 0x03, 14},
        {"clear blanks the screen", "AB{CLR}C", 1, 2, 0x20, 14},
        {"the 41st character wraps", "{CLR}" + std::string(40, 'A') + "B", 2, 1, 0x02, 14},
        {"delete pulls the line left", "{CLR}ABC{LEFT}{DEL}", 1, 2, 0x03, 14},
        {"insert opens a blank", "{CLR}AB{LEFT}{INS}", 1, 3, 0x02, 14},
        {"line feeds and bells do nothing", "{CLR}\n{BELL}A", 1, 1, 0x01, 14},
        {"pi", "{CLR}\xff", 1, 1, 0x5E, 14},
    };
    for (const Case& c : cases) {
        Session s;
        engine::options.format = engine::Format::petscii;  // too few codes to be found without
        const Read r = read(s, "pic.seq", petscii(c.seq));
        ASSERT_EQ(r.format, engine::Format::petscii) << c.what;
        EXPECT_EQ(cell(c.line, c.col).ch, c.ch) << c.what;
        EXPECT_EQ(cell(c.line, c.col).attr, c.attr) << c.what;
        EXPECT_EQ(r.size.cols, 40) << c.what;
        EXPECT_EQ(r.size.lines, 25) << c.what;
    }
}

TEST(Petscii, ScrollingKeepsThePictureAndTheLastCharacterSetShows) {
    Session s;
    engine::options.format = engine::Format::petscii;
    // 30 lines: the screen scrolled five times.
    std::string seq = "{CLR}{WHITE}TOP";
    for (int i = 0; i < 29; ++i) seq += "{CR}";
    const Read r = read(s, "long.seq", petscii(seq + "{YELLOW}END{LOWER}"));
    EXPECT_EQ(r.size.lines, 30);
    EXPECT_EQ(cell(1, 1).ch, 0x14);   // T
    EXPECT_EQ(cell(1, 1).attr, 1);    // white
    EXPECT_EQ(cell(30, 1).ch, 0x05);  // E
    EXPECT_EQ(cell(30, 1).attr, 7);   // yellow
    EXPECT_EQ(r.look.builtin, platform::BuiltinFont::c64_lower);
    EXPECT_EQ(r.look.letter_spacing, 8);
    EXPECT_FALSE(r.look.own_font);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(r.look.palette[i].r, platform::c64::palette[i].r) << i;
        EXPECT_EQ(r.look.palette[i].b, platform::c64::palette[i].b) << i;
    }
}

TEST(Petscii, DetectedOnlyByItsOwnEvidence) {
    struct Case {
        const char* name;
        std::string data;
        engine::Format format;
    };
    using F = engine::Format;
    const Case cases[] = {
        {"art.seq", "\x93\x05HELLO\x1c\x12 \x92\r", F::petscii},
        {"ART.SEQ", "\x93\x9e\x12    \x92\x0dWORLD", F::petscii},
        {"plain.seq", "A plain text about sequences.\r\nTwo lines.\r\n", F::ansi},
        {"ansi.seq", "\x1b[2J\x1b[31mred\x05\x1c\x1e\x1f\r\n", F::ansi},
        // CP437 letters sit where PETSCII has its colours, with CR LF lines.
        {"cp437.seq", "Caf\x82 cr\x8ame \x81\x9a\x90\x95\r\nd\x82j\x85 vu\r\n", F::ansi},
        {"art.txt", "\x93\x05HELLO\x1c\x12 \x92\r", F::ansi},
        {"one.seq",
         "\x93"
         "A",
         F::ansi},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(read(s, c.name, c.data).format, c.format) << c.name;
    }
    // A record naming a C64 font says so whatever the name.
    std::string record = "\x1aSAUCE00" + std::string(75, ' ') + "20261224" + std::string(4, '\0');
    record += std::string("\x01\x00\x28\x00\x19\x00\x00\x00\x00\x00\x00\x00", 12);
    std::string font = "C64 PETSCII unshifted";
    font.resize(22, '\0');
    record += font;
    {
        Session s;
        const Read r = read(s, "art.txt",
                            "\x93"
                            "A" +
                                record);
        EXPECT_EQ(r.format, F::petscii);
        EXPECT_EQ(cell(1, 1).ch, 0x01);
        EXPECT_EQ(r.look.builtin, platform::BuiltinFont::c64_upper);
    }
    // ANSI under such a record is ANSI, drawn in the font.
    {
        Session s;
        const Read r = read(s, "art.ans", "\033[31m\x01" + record);
        EXPECT_EQ(r.format, F::ansi);
        EXPECT_EQ(cell(1, 1).ch, 0x01);
        EXPECT_EQ(r.look.builtin, platform::BuiltinFont::c64_upper);
        EXPECT_EQ(r.look.letter_spacing, 8);
    }
    // -T forces it.
    {
        Session s;
        engine::options.format = F::petscii;
        const Read r = read(s, "a.txt", "A");
        EXPECT_EQ(r.format, F::petscii);
        EXPECT_EQ(cell(1, 1).ch, 0x01);
    }
}

TEST(Petscii, TheOverviewShowsTheC64sCharacters) {
    Session s("@1 kp+ kp+ esc");
    engine::options.format = engine::Format::petscii;
    // A reversed space in red, a reversed A, a block graphic.
    s.view(petscii("{CLR}{RED}{RVS} A{OFF}\xa2"));
    ASSERT_EQ(s.blocks.size(), 4u);  // 25 rows, 50 rows, the overview, 50 rows
    ASSERT_TRUE(s.blocks[2].graphics);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(s.blocks[2].pixel(x, y), 2) << x << "," << y;
    int lit = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) lit += s.blocks[2].pixel(x, y) == 2;
    EXPECT_GE(lit, 4) << "a reversed letter is mostly lit";
    EXPECT_EQ(s.blocks[2].pixel(4, 0), 0) << "the lower half block";
    EXPECT_EQ(s.blocks[2].pixel(4, 3), 2);
}

// ---- VT52 --------------------------------------------------------------------------

TEST(Vt52, TheAtariConsolesEscapes) {
    struct Case {
        const char* what;
        std::string text;
        int line, col;  // from 1
        int ch, attr;
    };
    // Black (3) on white (0), the medium resolution's 80 columns.
    const Case cases[] = {
        {"text", "AB", 1, 2, 'B', 0x03},
        {"position: row and column plus 32", "\033Y\042\045X", 3, 6, 'X', 0x03},
        {"colours, two bits of them in 80 columns", "\033b\001\033c\002X", 1, 1, 'X', 0x21},
        {"reverse swaps them", "\033pX", 1, 1, 'X', 0x30},
        {"up, down, right, left", "\033B\033B\033C\033C\033D\033AX", 2, 2, 'X', 0x03},
        {"home", "AB\033HX", 1, 1, 'X', 0x03},
        {"clear and home", "AB\033EX", 1, 2, ' ', 0x03},
        {"erase to the line's end", "ABC\033D\033D\033K", 1, 2, ' ', 0x03},
        {"erase the line's start, the cursor's cell too", "ABCD\033D\033D\033o", 1, 3, ' ', 0x03},
        {"what is after it stays", "ABCD\033D\033D\033o", 1, 4, 'D', 0x03},
        {"erase the screen's rest", "A\r\nB\033H\033C\033J", 2, 1, ' ', 0x03},
        {"insert a line", "A\033L", 2, 1, 'A', 0x03},
        {"save and restore", "\033jA\033Y\045\045\033kB", 1, 1, 'B', 0x03},
        {"CR, LF without CR, tab, backspace", "AB\rC\n\tX\bY", 2, 9, 'Y', 0x03},
        {"the 81st character wraps", std::string(80, 'A') + "B", 2, 1, 'B', 0x03},
        {"or, after ESC w, stays at the last column", "\033w" + std::string(80, 'A') + "B", 1, 80, 'B', 0x03},
    };
    for (const Case& c : cases) {
        Session s;
        const Read r = read(s, "art.vt52", "\033e" + c.text);  // a cursor escape for the detection
        ASSERT_EQ(r.format, engine::Format::vt52) << c.what;
        EXPECT_EQ(cell(c.line, c.col).ch, c.ch) << c.what;
        EXPECT_EQ(cell(c.line, c.col).attr, c.attr) << c.what;
        EXPECT_EQ(r.size.cols, 80) << c.what;
    }
}

TEST(Vt52, FortyColumnsForSixteenColoursAndTheStsPalette) {
    struct Case {
        std::string text;
        int cols;
    };
    for (const Case& c :
         {Case{"\033b\011red", 40}, Case{"\033b\011\033Y\040\120far right", 80}, Case{"\033b\002green", 80}}) {
        Session s;
        const Read r = read(s, "art.vt52", c.text);
        ASSERT_EQ(r.format, engine::Format::vt52) << c.text;
        EXPECT_EQ(r.size.cols, c.cols) << c.text;
        EXPECT_EQ(r.look.letter_spacing, 8);
        EXPECT_EQ(r.look.builtin, platform::BuiltinFont::vga8);
        const platform::Rgb white = r.look.palette[0], black = r.look.palette[c.cols == 40 ? 15 : 3];
        EXPECT_EQ(white.r + white.g + white.b, 3 * 255) << c.text;
        EXPECT_EQ(black.r + black.g + black.b, 0) << c.text;
    }
    // The ST's own letters where CP437 has others: o slash, alef.
    Session s;
    read(s, "art.vt52", "\033e\263\302\236");
    EXPECT_EQ(engine::scrollback_extra(1, 1).ch, U'\u00F8');
    EXPECT_EQ(engine::scrollback_extra(1, 2).ch, U'\u05D0');
    EXPECT_EQ(cell(1, 3).ch, 0x9E);  // the same as CP437's
}

TEST(Vt52, DetectedOnlyByItsOwnEvidence) {
    struct Case {
        const char* name;
        std::string data;
        engine::Format format;
    };
    using F = engine::Format;
    for (const Case& c : {Case{"a.vt52", "\033Y\040\040hi", F::vt52}, Case{"A.VT52", "\033Ehi", F::vt52},
                          Case{"a.vt52", "\033[2Jhi\033E", F::ansi}, Case{"a.vt52", "plain text\r\n", F::ansi},
                          Case{"a.txt", "\033Y\040\040hi", F::ansi}}) {
        Session s;
        EXPECT_EQ(read(s, c.name, c.data).format, c.format) << c.name << " " << testing::PrintToString(c.data);
    }
    Session s;
    engine::options.format = F::vt52;
    EXPECT_EQ(read(s, "a.txt", "plain").format, F::vt52);
}

// ---- IcyDraw ---------------------------------------------------------------------

std::string le16s(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string le32s(long v) { return le16s(static_cast<int>(v & 0xFFFF)) + le16s(static_cast<int>(v >> 16 & 0xFFFF)); }
std::string be32s(unsigned long v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v & 0xFF)};
}
std::string zlib(const std::string& data, int level) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              level);
    out.resize(size);
    return out;
}
std::string base64(const std::string& in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(in[i]) << 16 |
                                (i + 1 < in.size() ? static_cast<std::uint8_t>(in[i + 1]) << 8 : 0) |
                                (i + 2 < in.size() ? static_cast<std::uint8_t>(in[i + 2]) : 0);
        const std::size_t left = in.size() - i;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += left > 1 ? alphabet[v >> 6 & 63] : '=';
        out += left > 2 ? alphabet[v & 63] : '=';
    }
    return out;
}
std::string chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32s(data.size()) + body +
           be32s(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}
// A document's record as IcyDraw's first layout stores it: Base64 in a
// compressed text chunk.
std::string icy_record(const std::string& keyword, const std::string& payload) {
    return chunk("zTXt", keyword + std::string(1, '\0') + std::string(1, '\0') + zlib(base64(payload), 9));
}
std::string icy_png(const std::string& records) {
    const std::string ihdr = be32s(1) + be32s(1) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + records + chunk("IEND", "");
}
std::string icy_header(int width, int height) {
    return le16s(0) + le32s(0) + le16s(0) + std::string(3, '\0') + le32s(width) + le32s(height);
}
std::string icy_layer(int x, int y, int width, int height, bool visible, const std::string& cells) {
    return le32s(5) + "Layer" + std::string(1, '\0') + std::string(4, '\0') + std::string(1, '\0') +
           std::string(4, '\0') + le32s(visible ? 1 : 0) + std::string(1, '\0') + le32s(x) + le32s(y) + le32s(width) +
           le32s(height) + le16s(0) + std::string(8, '\0') + cells;
}
std::string short_cell(char ch, int fg, int bg) {
    return le16s(0x4000) + std::string{ch, static_cast<char>(fg), static_cast<char>(bg), 0};
}
std::string long_cell(long ch, unsigned long fg, unsigned long bg, int ext) {
    return le16s(0) + le32s(ch) + le32s(static_cast<long>(fg)) + le32s(static_cast<long>(bg)) +
           std::string{0, static_cast<char>(ext)};
}
const std::string empty_cell = le16s(0x8000), end_of_line = le16s(0xC000);

TEST(Inflate, StoredFixedAndDynamicBlocks) {
    std::string data;
    for (int i = 0; i < 70000; ++i) data += static_cast<char>((i * 7 + i / 300) % 251);
    for (int level : {0, 1, 9}) {
        std::vector<std::uint8_t> out;
        const std::string z = zlib(data, level);
        ASSERT_TRUE(platform::zlib_inflate(reinterpret_cast<const std::uint8_t*>(z.data()), z.size(), out, 1 << 20))
            << level;
        EXPECT_EQ(std::string(out.begin(), out.end()), data) << level;
        EXPECT_FALSE(
            platform::zlib_inflate(reinterpret_cast<const std::uint8_t*>(z.data()), z.size() / 2, out, 1 << 20))
            << "cut in half, level " << level;
        EXPECT_FALSE(platform::zlib_inflate(reinterpret_cast<const std::uint8_t*>(z.data()), z.size(), out, 1000))
            << "past the limit, level " << level;
    }
}

TEST(Icy, LayersFontAndPaletteAsAnXBin) {
    std::string palette = "ICE Palette\n#Colors: 16\n";
    const char* colours[16] = {"000000", "FF0000", "00FF00", "AA5500", "0000AA", "AA00AA", "00AAAA", "AAAAAA",
                               "555555", "FF5555", "55FF55", "FFFF55", "5555FF", "FF55FF", "55FFFF", "FFFFFF"};
    for (const char* c : colours) palette += std::string(c) + "\n";
    std::string psf2 =
        le32s(0x864AB572) + le32s(0) + le32s(32) + le32s(0) + le32s(256) + le32s(8) + le32s(8) + le32s(8);
    std::string glyphs(256 * 8, '\0');
    glyphs['A' * 8] = static_cast<char>(0xFF);
    const std::string records =
        icy_record("ICED", icy_header(3, 2)) + icy_record("PALETTE", palette) +
        icy_record("FONT_0", le32s(4) + "Mine" + psf2 + glyphs) +
        // Line 1: A in colour 1 on 2, an empty cell, B in an exact colour.
        icy_record("LAYER_0",
                   icy_layer(0, 0, 3, 2, true, short_cell('A', 1, 2) + empty_cell + long_cell('B', 0x123456, 4, 1))) +
        // Line 2, continued: a line ended at once.
        icy_record("LAYER_0~1", end_of_line) +
        // On top: C at (1,1) over whatever background is below; a hidden layer shows nothing.
        icy_record("LAYER_1", icy_layer(1, 1, 1, 1, true, long_cell(0x2591, 3, 0x80000000UL, 0))) +
        icy_record("LAYER_2", icy_layer(0, 0, 1, 1, false, short_cell('Z', 5, 5))) + icy_record("END", "");
    Session s;
    const Read r = read(s, "art.icy", icy_png(records));
    ASSERT_EQ(r.format, engine::Format::icy);
    EXPECT_EQ(r.size.cols, 3);
    EXPECT_EQ(r.size.lines, 2);
    EXPECT_EQ(cell(1, 1).ch, 'A');
    EXPECT_EQ(cell(1, 1).attr, 0x21);
    EXPECT_EQ(cell(1, 2).ch, ' ') << "an empty cell";
    EXPECT_EQ(cell(1, 3).ch, 'B');
    EXPECT_EQ(engine::scrollback_extra(1, 3).fg, 0x01123456u);
    EXPECT_EQ(cell(1, 3).attr >> 4, 4);
    EXPECT_EQ(cell(2, 2).ch, 0xB0) << "a light shade, in CP437";
    EXPECT_EQ(cell(2, 2).attr, 0x03);
    EXPECT_TRUE(r.look.own_font);
    EXPECT_EQ(r.look.font_height, 8);
    EXPECT_EQ(r.look.glyphs['A' * 8], 0xFF);
    EXPECT_EQ(r.look.palette[1].r, 0xFF);
    EXPECT_EQ(r.look.palette[1].g, 0);
    EXPECT_EQ(r.look.letter_spacing, 8);
}

TEST(Icy, DetectedByItsPngAndItsChunksOnly) {
    const std::string doc = icy_png(icy_record("ICED", icy_header(1, 1)) +
                                    icy_record("LAYER_0", icy_layer(0, 0, 1, 1, true, short_cell('Q', 7, 0))));
    const std::string plain_png = icy_png("");
    struct Case {
        const char* name;
        std::string data;
        engine::Format format;
    };
    using F = engine::Format;
    for (const Case& c : {Case{"a.icy", doc, F::icy}, Case{"a.png", doc, F::icy}, Case{"a.icy", plain_png, F::icy},
                          Case{"a.png", plain_png, F::ansi}, Case{"a.icy", "not a PNG", F::ansi}}) {
        Session s;
        EXPECT_EQ(read(s, c.name, c.data).format, c.format) << c.name;
    }
    // A PNG without the document, or of the newer layout, is named and left blank.
    for (const std::string& png : {plain_png, icy_png(chunk("icYD", std::string("\x01\x04\x00ICED", 7)))}) {
        Session s;
        read(s, "a.icy", png);
        EXPECT_NE(s.plat.out.find("IcyDraw file"), std::string::npos) << s.plat.out;
    }
    // A header larger than the canvas is cut to it.
    {
        Session s;
        const Read r = read(s, "huge.icy", icy_png(icy_record("ICED", icy_header(100000, 2))));
        EXPECT_EQ(r.size.cols, 1024);
        EXPECT_NE(s.plat.out.find("Picture cut at 1024 columns"), std::string::npos);
    }
    // Broken compressed text is skipped, the rest read.
    std::string broken = icy_record("ICED", icy_header(1, 1)) +
                         chunk("zTXt", std::string("LAYER_0\0\0\x78\x9c\xff", 11)) +
                         icy_record("LAYER_0", icy_layer(0, 0, 1, 1, true, short_cell('Q', 7, 0)));
    Session s;
    read(s, "a.icy", icy_png(broken));
    EXPECT_EQ(cell(1, 1).ch, 'Q');
}

// ---- IcyDraw, today's layout: icYD records ------------------------------------------

// Zstandard as the editor writes its records (level 3), through the
// library the viewer loads; empty where it is not installed.
std::string zstd(const std::string& data) {
    static void* lib = dlopen("libzstd.so.1", RTLD_NOW | RTLD_LOCAL);
    using Bound = std::size_t (*)(std::size_t);
    using Compress = std::size_t (*)(void*, std::size_t, const void*, std::size_t, int);
    if (!lib) return {};
    const auto bound = reinterpret_cast<Bound>(dlsym(lib, "ZSTD_compressBound"));
    const auto compress = reinterpret_cast<Compress>(dlsym(lib, "ZSTD_compress"));
    std::string out(bound(data.size()), '\0');
    out.resize(compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}
std::string icyd(const std::string& keyword, const std::string& data) {
    return chunk("icYD", std::string(1, '\1') + le16s(static_cast<int>(keyword.size())) + keyword +
                             le32s(static_cast<long>(data.size())) + data);
}
// The header: version 1, its compression, the modes, the size, an 8x16 font.
std::string iced(int width, int height, int compression) {
    return le16s(1) + std::string{static_cast<char>(compression), 0, 0} + le16s(0) + std::string(2, '\0') +
           le32s(width) + le32s(height) + std::string{8, 16};
}
// Colours as tagged: 0 none, 1..16 the first 16, 17 xterm's, 18 RGB, 19 the document's palette.
std::string pal(int i) { return std::string(1, static_cast<char>(i + 1)); }
const std::string no_colour(1, '\0');
std::string cell2(char32_t ch, const std::string& fg, const std::string& bg, int style = 0) {
    return le32s(static_cast<long>(ch)) + fg + bg + std::string(1, '\0') + le16s(style);
}
std::string layer2(int x, int y, int width, int height, int mode, bool visible, const std::string& cells) {
    return le32s(3) + "Top" + std::string(1, static_cast<char>(mode)) + std::string(4, '\0') + le32s(visible ? 1 : 0) +
           le32s(x) + le32s(y) + le32s(width) + le32s(height) + cells;
}
// A record's data as a document of the given compression stores it.
std::string packed(const std::string& data, int compression) { return compression == 2 ? zstd(data) : data; }

TEST(IcyRecords, CellsColoursAndModesOverTheLayerBelow) {
    // 21 colours: the 16 of the attribute, then the document's own.
    std::string palette = "ICE Palette\n";
    for (int i = 0; i < 20; ++i) palette += "0000" + std::string(i < 16 ? "00" : "11") + "\n";
    palette += "123456\n";
    struct Case {
        const char* what;
        std::string cell;
        int mode;
        bool visible;
        int ch, attr;
        std::uint32_t fg, bg;  // exact colours beside the attribute, 0 for none
    } cases[] = {
        {"palette colours", cell2('A', pal(4), pal(2)), 0, true, 'A', 0x24, 0, 0},
        {"bold brightens", cell2('A', pal(1), pal(0), 1), 0, true, 'A', 0x09, 0, 0},
        {"RGB", cell2('A', "\x12\x12\x34\x56", pal(3)), 0, true, 'A', 0x37, 0x01123456u, 0},
        {"xterm's 256", cell2('A', pal(7), std::string("\x11\xC4", 2)), 0, true, 'A', 0x17, 0, 0x01FF0000u},
        {"the document's palette", cell2('A', std::string("\x13\x14", 2), pal(0)), 0, true, 'A', 0x04, 0x01123456u, 0},
        {"a code beyond CP437's bytes", cell2(0x2591, pal(3), pal(0)), 0, true, 0xB0, 0x03, 0, 0},
        {"no background: the one below", cell2('Z', pal(4), no_colour), 0, true, 'Z', 0x14, 0, 0},
        {"a blank in no colour: the character below", cell2(' ', no_colour, pal(4)), 0, true, 'b', 0x47, 0, 0},
        {"nothing at all", cell2(' ', no_colour, no_colour), 0, true, 'b', 0x17, 0, 0},
        {"characters only", cell2('A', pal(4), pal(2)), 1, true, 'A', 0x17, 0, 0},
        {"colours only", cell2('A', pal(4), pal(2)), 2, true, 'b', 0x24, 0, 0},
        {"a hidden layer", cell2('A', pal(4), pal(2)), 0, false, 'b', 0x17, 0, 0},
    };
    for (const Case& c : cases) {
        Session s;
        const std::string doc =
            icyd("ICED", iced(2, 1, 0)) + icyd("PALETTE", palette) +
            icyd("LAYER", layer2(0, 0, 2, 1, 0, true, cell2('b', pal(7), pal(1)).append(cell2('b', pal(7), pal(1))))) +
            icyd("LAYER", layer2(0, 0, 1, 1, c.mode, c.visible, c.cell)) + icyd("END", "");
        const Read r = read(s, "a.icy", icy_png(doc));
        ASSERT_EQ(r.format, engine::Format::icy) << c.what;
        EXPECT_EQ(cell(1, 1).ch, c.ch) << c.what;
        EXPECT_EQ(cell(1, 1).attr, c.attr) << c.what;
        const platform::Extra e = engine::screen.extras ? engine::scrollback_extra(1, 1) : platform::Extra{};
        EXPECT_EQ(e.fg, c.fg) << c.what;
        EXPECT_EQ(e.bg, c.bg) << c.what;
        EXPECT_EQ(cell(1, 2).ch, 'b') << c.what << ": the cell beside";
    }
}

TEST(IcyRecords, SizeFontPaletteAndLayersStoredOrCompressed) {
    std::string palette = "ICE Palette\n";
    for (int i = 0; i < 16; ++i) palette += (i == 1 ? "FF8000" : "000000") + std::string("\n");
    const std::string psf2 =
        le32s(0x864AB572) + le32s(0) + le32s(32) + le32s(0) + le32s(256) + le32s(8) + le32s(8) + le32s(8);
    std::string glyphs(256 * 8, '\0');
    glyphs['A' * 8] = static_cast<char>(0xFF);
    std::string base;
    for (int i = 0; i < 6; ++i) base += cell2(static_cast<char32_t>('a' + i), pal(7), pal(0));
    for (int compression : {0, 2}) {
        if (compression == 2 && !platform::zstd_available()) {
            ADD_FAILURE() << "libzstd is needed by the tests";
            continue;
        }
        const std::string doc =
            icyd("ICED", iced(3, 2, compression)) + icyd("PALETTE", packed(palette, compression)) +
            icyd("FONT", packed(std::string(1, '\0') + le32s(4) + "Mine" + psf2 + glyphs, compression)) +
            icyd("LAYER", packed(layer2(0, 0, 3, 2, 0, true, base), compression)) +
            // Placed at its offset, partly outside the picture.
            icyd("LAYER", packed(layer2(2, 1, 2, 1, 0, true, cell2('X', pal(1), pal(2)) + cell2('Y', pal(1), pal(2))),
                                 compression)) +
            icyd("END", "") +
            icyd("LAYER", packed(layer2(0, 0, 1, 1, 0, true, cell2('!', pal(1), pal(1))), compression));
        Session s;
        const Read r = read(s, "a.icy", icy_png(doc));
        ASSERT_EQ(r.format, engine::Format::icy);
        EXPECT_EQ(r.size.cols, 3) << compression;
        EXPECT_EQ(r.size.lines, 2) << compression;
        EXPECT_EQ(cell(1, 1).ch, 'a') << "nothing after END, " << compression;
        EXPECT_EQ(cell(2, 2).ch, 'e') << compression;
        EXPECT_EQ(cell(2, 3).ch, 'X') << compression;
        EXPECT_EQ(cell(2, 3).attr, 0x21) << compression;
        EXPECT_TRUE(r.look.own_font) << compression;
        EXPECT_EQ(r.look.font_height, 8) << compression;
        EXPECT_EQ(r.look.glyphs['A' * 8], 0xFF) << compression;
        EXPECT_EQ(r.look.palette[1].r, 0xFF) << compression;
        EXPECT_EQ(r.look.palette[1].g, 0x80) << compression;
        EXPECT_EQ(r.look.letter_spacing, 8) << compression;
        EXPECT_EQ(s.plat.out.find("IcyDraw"), std::string::npos) << s.plat.out;
    }
}

TEST(IcyRecords, DamagedAndForgedRecordsRefused) {
    const std::string good = icyd("LAYER", layer2(0, 0, 1, 1, 0, true, cell2('Q', pal(7), pal(0))));
    const std::string layer = layer2(0, 0, 1, 1, 0, true, cell2('Q', pal(7), pal(0)));
    const std::string z = zstd(layer);
    // Blocks of 128 KiB of one byte, each four bytes long: past 64 MiB from 2 KiB.
    std::string bomb("\x28\xB5\x2F\xFD\x00\x38", 6);
    for (int i = 0; i < 520; ++i) bomb += std::string("\x02\x00\x10\x20", 4);
    bomb += std::string("\x03\x00\x10\x20", 4);  // the last block
    // A frame that claims a window of 1 TiB.
    const std::string huge_window =
        std::string("\x28\xB5\x2F\xFD\xE0", 5) + le32s(0) + le32s(0x100) + std::string("\x01\x00\x00", 3);
    struct Case {
        const char* what;
        std::string records;
        int ch;
        const char* said;
    } cases[] = {
        {"a record longer than its chunk",
         icyd("ICED", iced(1, 1, 0)) + chunk("icYD", std::string("\x01\x05\x00LAYER\xFF\xFF\x00\x00", 12)) + good, 'Q',
         "damaged records"},
        {"a forged size: the cells it holds",
         icyd("ICED", iced(1, 1, 0)) +
             icyd("LAYER", layer2(0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, true, cell2('X', pal(7), pal(0)))),
         'X', nullptr},
        {"a layer cut short",
         icyd("ICED", iced(2, 1, 0)) +
             icyd("LAYER", layer2(0, 0, 2, 1, 0, true, cell2('R', pal(7), pal(0)) + "\x51\x00")),
         'R', nullptr},
        {"an unknown colour tag",
         icyd("ICED", iced(1, 1, 0)) + icyd("LAYER", layer2(0, 0, 1, 1, 0, true, cell2('X', "\x30", pal(0)))), ' ',
         nullptr},
        {"a frame cut in half",
         icyd("ICED", iced(1, 1, 2)) + icyd("LAYER", z.substr(0, z.size() / 2)) + icyd("LAYER", z), 'Q',
         "damaged records"},
        {"a window past the bound", icyd("ICED", iced(1, 1, 2)) + icyd("LAYER", huge_window) + icyd("LAYER", z), 'Q',
         "damaged records"},
        {"more than 64 MiB unpacked", icyd("ICED", iced(1, 1, 2)) + icyd("PALETTE", bomb) + icyd("LAYER", z), ' ',
         "more than 64 MiB"},
        {"an unknown compression", icyd("ICED", iced(1, 1, 7)) + good, ' ', "compressed in a way"},
        {"a header of a later version",
         chunk("icYD", std::string("\x01\x04\x00ICED\x13\x00\x00\x00", 11) + le16s(9) + std::string(17, '\0')) + good,
         ' ', "newer layout"},
        {"records before the header", good + icyd("ICED", iced(1, 1, 0)), ' ', nullptr},
    };
    for (const Case& c : cases) {
        if (!platform::zstd_available() && c.records.find("\x28\xB5\x2F\xFD") != std::string::npos) continue;
        Session s;
        const Read r = read(s, "a.icy", icy_png(c.records));
        EXPECT_EQ(r.format, engine::Format::icy) << c.what;
        if (r.size.cols > 0) {
            EXPECT_EQ(cell(1, 1).ch, c.ch) << c.what;
        }
        if (c.said) {
            EXPECT_NE(s.plat.out.find(c.said), std::string::npos) << c.what << ": " << s.plat.out;
        }
    }
}

#ifdef ZRK_EXPORT_BIN
struct Png {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const {
        const std::size_t i = static_cast<std::size_t>(y * width + x) * 3;
        return static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

Png read_png(const std::string& path) {
    Png p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "no PNG at " << path;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr));
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

TEST(Petscii, ExportedInTheC64sFontPaletteAndCharacters) {
    zrk_test::TempDir dir;
    // A reversed space in red, then "hi" in the lower-case set.
    const std::string file = dir.file("art.seq", "\x93\x1c\x12 \x92\x05HI\x0e");
    const zrk_test::Process p = zrk_test::run_program(ZRK_EXPORT_BIN, {file}, {}, "");
    ASSERT_EQ(p.code, 0) << p.err;
    const Png img = read_png(file + ".png");
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    const auto colour = [](int i) {
        const platform::Rgb c = platform::c64::palette[static_cast<std::size_t>(i)];
        return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(img.at(x, y), colour(2)) << x << "," << y;
    int white = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) white += img.at(x, y) == colour(1);
    EXPECT_GT(white, 8);
    const zrk_test::Process text = zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "text", file}, {}, "");
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "\u2588hi");
}
#endif

}  // namespace
