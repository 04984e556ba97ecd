// SPDX-License-Identifier: GPL-2.0-or-later
// The art of today: exact colours (SGR 38/48, ESC[...t) beside the cells,
// UTF-8 text and its detection, and how the window, the export and the
// terminal draw them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "frontends/export/render.h"
#include "platform/cp437.h"
#include "platform/extra.h"
#include "platform/nearest_vga.h"
#include "platform/unicode.h"
#include "platform/vga/raster.h"
#include "platform/vga/unifont.h"
#include "support/capture.h"
#include "support/harness.h"
#include "support/invariants.h"

namespace {

using platform::Cell;
using platform::exact_rgb;
using platform::Extra;
using zrk_test::Session;

// The cell of line 1 at col with its Extra, after the session's view.
struct Seen {
    Cell cell;
    Extra extra;
};
// The line and column count from 1. The extra is read only when the screen holds extras at all. A
// classic file gets an empty Extra, so its colours and character compare equal to 0.
Seen seen(int col, int line = 1) {
    const Cell c = engine::scrollback_cell(line, col);
    return {c, engine::screen.extras ? engine::scrollback_extra(line, col) : Extra{}};
}

// One sequence and what the X after it must look like.
struct SgrCase {
    const char* input;  // shows "X" last
    // The background is in the high four bits and the foreground in the low four: 0x2C is green
    // behind bright red, the red brightened by the bold that comes with 31.
    std::uint8_t attr;  // of the X
    // Zero expects no exact colour on that side, so the attribute alone decides it.
    std::uint32_t fg, bg;
};

// Every form ends on an X, whose attribute holds the nearest VGA colours and
// whose Extra the exact ones.
const SgrCase sgr_cases[] = {
    {"\x1b[38;5;196mX", 0x04, exact_rgb(255, 0, 0), 0},
    {"\x1b[48;5;21mX", 0x17, 0, exact_rgb(0, 0, 255)},
    {"\x1b[38;5;9mX", 0x0C, exact_rgb(0xFF, 0x55, 0x55), 0},  // the 16 are the VGA's
    {"\x1b[38;5;244mX", 0x07, exact_rgb(128, 128, 128), 0},
    {"\x1b[38;2;84;84;252mX", 0x09, exact_rgb(84, 84, 252), 0},
    {"\x1b[1;31;48;2;0;170;0mX", 0x2C, 0, exact_rgb(0, 170, 0)},
    {"\x1b[38:2::10:20:30mX", 0x00, exact_rgb(10, 20, 30), 0},
    {"\x1b[38:5:46mX", 0x02, exact_rgb(0, 255, 0), 0},
    {"\x1b[1;255;255;85tX", 0x0E, exact_rgb(255, 255, 85), 0},
    {"\x1b[0;84;84;252tX", 0x17, 0, exact_rgb(84, 84, 252)},  // no iCE: the nearest of 8
    // A palette colour ends the exact one, with the file's own bold state.
    {"\x1b[1;255;0;0t\x1b[30mX", 0x00, 0, 0},
    {"\x1b[1m\x1b[1;0;0;0t\x1b[31mX", 0x0C, 0, 0},
    {"\x1b[38;5;196m\x1b[39mX", 0x07, 0, 0},
    {"\x1b[48;5;196m\x1b[0mX", 0x07, 0, 0},
    // Cut or malformed lists are consumed whole, their numbers never read
    // as attributes of their own (5 would blink, 1 would brighten).
    {"\x1b[38;5mX", 0x07, 0, 0},
    {"\x1b[38;5;256;1mX", 0x0F, 0, 0},
    {"\x1b[38;2;1;5mX", 0x07, 0, 0},
    {"\x1b[38;2;300;5;5mX", 0x07, 0, 0},
    {"\x1b[38;7;5;1mX", 0x07, 0, 0},
    {"\x1b[38mX", 0x07, 0, 0},
    {"\x1b[2;1;2;3tX", 0x07, 0, 0},
    // The bright colours: exact VGA ones, the background bright without iCE.
    {"\x1b[91mX", 0x0C, exact_rgb(0xFF, 0x55, 0x55), 0},
    {"\x1b[104mX", 0x17, 0, exact_rgb(0x55, 0x55, 0xFF)},
    {"\x1b[5;107m\x1b[49mX", 0x87, 0, 0},
};

TEST(ExactColours, SgrFormsTheirCellsAndColours) {
    for (const auto& c : sgr_cases) {
        // A new session for each form, so that no colour or bold state reaches the next one.
        Session s;
        s.view(c.input);
        // A sequence takes no cells, so X must stand in column 1. Had part of a malformed list
        // leaked out as text, another character would be there.
        const Seen x = seen(1);
        // PrintToString shows ESC as an escape, so a failure names its case without the sequence
        // acting on the terminal.
        EXPECT_EQ(x.cell.ch, 'X') << testing::PrintToString(c.input);
        EXPECT_EQ(x.cell.attr, c.attr) << testing::PrintToString(c.input);
        EXPECT_EQ(x.extra.fg, c.fg) << testing::PrintToString(c.input);
        EXPECT_EQ(x.extra.bg, c.bg) << testing::PrintToString(c.input);
    }
}

// Every cell's attribute holds the nearest VGA colours of its exact ones,
// across the colour cube, whichever path drew it.
TEST(ExactColours, TheNearestVgaColours) {
    std::string art;
    std::vector<platform::Rgb> colours;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                art += "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + ";48;2;" +
                       std::to_string(b) + ";" + std::to_string(r) + ";" + std::to_string(g) + "mX";
                colours.push_back(
                    {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
            }
    Session s;
    s.view(art);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const platform::Rgb c = colours[i];
        const int line = static_cast<int>(i / 80) + 1, col = static_cast<int>(i % 80) + 1;
        const int fg = platform::nearest_vga(c.r, c.g, c.b, 16), bg = platform::nearest_vga(c.b, c.r, c.g, 8);
        ASSERT_EQ(engine::scrollback_cell(line, col).attr, bg << 4 | fg) << i;
    }
}

// The vector form against the plain rule, on a grid through the whole cube
// (its faces included) and on the points halfway between palette
// channels, where ties go to the lower index.
TEST(ExactColours, VectorNearestAgreesWithThePlainRule) {
    const auto check = [](int r, int g, int b) {
        const platform::NearestVga n = platform::nearest_vga_pair(platform::exact_rgb(r, g, b));
        return n.of16 == platform::nearest_vga(r, g, b, 16) && n.of8 == platform::nearest_vga(r, g, b, 8);
    };
    int wrong = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) wrong += !check(r, g, b);
    const int halfway[] = {0, 42, 43, 85, 127, 128, 170, 212, 213, 255};
    for (const int r : halfway)
        for (const int g : halfway)
            for (const int b : halfway) wrong += !check(r, g, b);
    EXPECT_EQ(wrong, 0);
}

TEST(ExactColours, ClassicFilesKeepNothingBeside) {
    Session s;
    s.view("\x1b[1;31mA\x1b[0;44mB\x1b[2J\x1b[5;5Hlong text with no exact colour\r\n");
    EXPECT_FALSE(engine::screen.extras);
    EXPECT_FALSE(s.plat.extras_used());
}

TEST(ExactColours, BackgroundFillsAndScrollsKeepThem) {
    Session s;
    std::uint32_t shown = 0;  // in the review
    // Only the first nonzero colour is kept, so a later call cannot overwrite what was seen. Both
    // indices count from 0 here: the 25th row and the 80th column.
    s.also_on_block([&] {
        if (!shown) shown = s.plat.extra_row(24)[79].bg;
    });
    s.view("\x1b[48;2;1;2;3m\x1b[K" + std::string(30, '\n') + "X");
    EXPECT_EQ(seen(80, 31).extra.bg, exact_rgb(1, 2, 3)) << "a line the scroll brought in";
    EXPECT_EQ(shown, exact_rgb(1, 2, 3)) << "its row on the screen";
    EXPECT_EQ(seen(80, 1).extra.bg, exact_rgb(1, 2, 3)) << "erased to the end of the line";
}

TEST(ExactColours, TheOverviewDrawsThem) {
    Session s("@1 kp+ kp+ esc");
    std::vector<std::uint32_t> exact;
    // The pixels are copied out during the call, because the test compares them after the view has
    // ended. A later call in graphics mode replaces the copy.
    s.also_on_block([&] {
        if (s.plat.graphics_mode() && s.plat.graphics_exact())
            exact.assign(s.plat.graphics_exact(), s.plat.graphics_exact() + platform::gfx_width * platform::gfx_height);
    });
    // CP437 0xDC is the lower half block, which shows both exact colours in one cell. The full
    // block after the reset has neither.
    s.view("\x1b[48;2;1;2;3;38;2;200;100;50m\xdc\x1b[0m\xdb");
    // Stops here if no exact pixels were captured, as the lines below index the vector.
    ASSERT_FALSE(exact.empty());
    EXPECT_EQ(exact[0], exact_rgb(1, 2, 3)) << "the upper half: background";
    // Pixel 1 of row 3 is still in the first cell; pixel 2 already belongs to the second.
    EXPECT_EQ(exact[3 * platform::gfx_width + 1], exact_rgb(200, 100, 50)) << "the lower half: foreground";
    EXPECT_EQ(exact[2], 0u) << "a classic cell keeps its palette colour";
}

// ---- UTF-8 -------------------------------------------------------------------

TEST(Utf8, Detection) {
    const platform::Sauce none{};
    platform::Sauce ibm{};
    ibm.present = true;
    std::snprintf(ibm.font, sizeof ibm.font, "IBM VGA");
    platform::Sauce amiga = ibm;
    std::snprintf(amiga.font, sizeof amiga.font, "Amiga Topaz 2+");
    const struct {
        std::string bytes;
        bool more;
        const platform::Sauce& sauce;
        bool utf8;
    } cases[] = {
        {"plain ASCII", false, none, false},
        {"box \xE2\x94\x80 and \xE2\xA0\xBF", false, none, true},
        {"\xC4\xC4\xB3 CP437 lines", false, none, false},
        {"\xE2\x94\x80 then CP437 \xDB", false, none, false},
        {"\xE2\x94\x80 asked for a PC font", false, ibm, false},
        {"\xC3\xA9 asked for an Amiga font", false, amiga, false},
        {"over-long \xC0\xAF", false, none, false},
        {"a surrogate \xED\xA0\x80", false, none, false},
        {"\xE2\x94\x80 cut \xE2\x94", true, none, true},
        {"\xE2\x94\x80 cut at the file's end \xE2\x94", false, none, false},
        {"\xE2\x94\x80 then the record \x1A\xDB\xB0", false, none, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::text_is_utf8(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), c.more,
                                       c.sauce),
                  c.utf8)
            << testing::PrintToString(c.bytes);
}

// A file exactly one read window long, UTF-8 from its start: a character cut
// by its last byte is CP437 text's end, and only more of the file makes it
// a character cut by the window.
TEST(Utf8, ACharacterCutAtTheVeryEnd) {
    const std::string start = "\xE2\x94\x80 ";
    const std::string cut = start + std::string(engine::window_size - start.size() - 1, 'x') + "\xE2";
    const struct {
        const char* what;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"cut at the file's end", cut, false},
        {"the character ends after the window", cut + "\x94\x80", true},
        {"a whole window of UTF-8", start + std::string(engine::window_size - start.size(), 'x'), true},
    };
    for (const auto& c : cases) {
        Session s;
        s.view(c.bytes);
        EXPECT_EQ(engine::feed.utf8, c.utf8) << c.what;
        EXPECT_EQ(engine::scrollback_cell(1, 1).ch, c.utf8 ? 0xC4 : 0xE2) << c.what << ": the box line's first cell";
        const std::string listed = zrk_test::run_program(ZRK_EXPORT_BIN, {"-s", s.dir.file("w.ans", c.bytes)}).out;
        EXPECT_NE(listed.find(c.utf8 ? "text: UTF-8" : "text: CP437"), std::string::npos) << c.what;
    }
}

TEST(Utf8, TheRealCorpusIsCp437) {
    const std::filesystem::path corpus = ZRK_CORPUS_DIR;
    // A checkout without the corpus skips the test and does not fail it.
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!e.is_regular_file() || e.path().filename() == "LICENSE") continue;
        const std::string bytes = zrk_test::read_file(e.path().string());
        // Only the first window is judged. When the file is longer, the flag below says that more
        // follows, so a character split by the window's edge is not held against it.
        const std::size_t n = std::min<std::size_t>(bytes.size(), engine::window_size);
        EXPECT_FALSE(engine::text_is_utf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), n, bytes.size() > n,
                                          platform::Sauce{}))
            << e.path();
        ++files;
    }
    // Without this count an empty directory would pass, as the loop would check nothing.
    EXPECT_GT(files, 0);
}

TEST(Utf8, CharactersGoToTheirCells) {
    Session s;
    // Box drawing and a half block CP437 has; braille, a sextant and a wide
    // ideograph it has not; a bidi override and a combining accent.
    s.view(
        "\xE2\x94\x80\xE2\x96\x80\xE2\xA0\xBF\xF0\x9F\xAC\x80\xE4\xB8\xAD|\xE2\x80\xAE"
        "a\xCC\x81");
    EXPECT_TRUE(engine::feed.utf8);
    EXPECT_EQ(seen(1).cell.ch, 0xC4);
    EXPECT_EQ(seen(1).extra.ch, 0u);
    EXPECT_EQ(seen(2).cell.ch, 0xDF);
    EXPECT_EQ(seen(3).extra.ch, U'\u2800' + 0x3F);
    EXPECT_EQ(seen(4).extra.ch, U'\U0001FB00');
    EXPECT_EQ(seen(5).extra.ch, U'\u4E2D');
    EXPECT_EQ(seen(6).extra.ch, platform::wide_tail);
    EXPECT_EQ(seen(7).cell.ch, '|');
    EXPECT_EQ(seen(8).extra.ch, platform::utf8_broken) << "the bidi control";
    EXPECT_EQ(seen(9).cell.ch, 0xA0) << "a and the accent: a acute";
    EXPECT_EQ(seen(10).cell.ch, ' ') << "the accent takes no cell";
}

// Widths as the Unicode data gives them, at the edges of its ranges and
// where hand-made tables went wrong.
TEST(Utf8, CellsOfACharacterFromTheUnicodeData) {
    struct Case {
        char32_t cp;
        int cells;
    };
    for (const Case c : {
             Case{U'\u00AD', 1},     Case{U'\u0301', 0},     Case{U'\u0903', 1},     Case{U'\u0E31', 0},
             Case{U'\u1160', 0},     Case{U'\u1100', 2},     Case{U'\u200B', 0},     Case{U'\u231A', 2},
             Case{U'\u4DBF', 2},     Case{U'\u4DC0', 1},     Case{U'\u9FFF', 2},     Case{U'\uAC00', 2},
             Case{U'\uD7A3', 2},     Case{U'\uD7A4', 1},     Case{U'\uFE0F', 0},     Case{U'\uFF21', 2},
             Case{U'\uFF61', 1},     Case{U'\U0001F600', 2}, Case{U'\U0001F1E6', 1}, Case{U'\U0003FFFD', 2},
             Case{U'\U000E0001', 0}, Case{U'\u0378', 1},
         })
        EXPECT_EQ(platform::unicode_width(c.cp), c.cells) << std::hex << static_cast<unsigned>(c.cp);
}

// A combining mark joins the cell before it: composed where Unicode has the
// character, in CP437 where it has a code, else as another character.
TEST(Utf8, MarksJoinTheCellBeforeThem) {
    struct Case {
        const char* text;
        std::uint8_t ch;  // cell 1
        char32_t extra;
        std::uint8_t next;  // cell 2
    };
    for (const Case c : {
             Case{"e\xCC\x81!", 0x82, 0, '!'},                    // e acute
             Case{"x\xCC\x81!", 'x', 0, '!'},                     // no such character: the mark adds nothing
             Case{"e\xCC\xA8!", '?', U'\u0119', '!'},             // e ogonek, beyond CP437
             Case{"\xC3\xA9\xCC\x81!", 0x82, 0, '!'},             // e acute has no acute of its own
             Case{"A\xCC\x8A\xCC\x81!", '?', U'\u01FA', '!'},     // A ring, then A ring acute
             Case{"\xE4\xB8\xAD\xCC\x81!", '?', U'\u4E2D', ' '},  // behind a wide character's half
         }) {
        Session s;
        s.view(c.text);
        EXPECT_EQ(seen(1).extra.ch, c.extra) << c.text;
        if (!c.extra) {
            EXPECT_EQ(seen(1).cell.ch, c.ch) << c.text;
        }
        EXPECT_EQ(seen(2).cell.ch, c.next) << c.text;
    }
}

TEST(Utf8, ForcedEitherWay) {
    {
        Session s;
        engine::options.text = engine::Options::Text::cp437;
        s.view("\xE2\x94\x80");
        EXPECT_FALSE(engine::feed.utf8);
        // The three bytes of one box character stay three CP437 characters.
        EXPECT_EQ(s.buffer_text(1), "\xE2\x94\x80");
    }
    {
        Session s;
        engine::options.text = engine::Options::Text::utf8;
        // 0xDB opens a two-byte sequence, but a space cannot continue it. The broken byte takes
        // one cell and the space keeps its own, so the o is in column 3.
        s.view("\xDB ok");
        EXPECT_TRUE(engine::feed.utf8);
        EXPECT_EQ(seen(1).extra.ch, platform::utf8_broken);
        EXPECT_EQ(seen(2).cell.ch, ' ');
        EXPECT_EQ(seen(3).cell.ch, 'o');
    }
}

// UTF-8 text was made for today's terminals, and is read by their rules:
// the wrap at the last column waits for the next character, ESC[m and empty
// fields reset. The same bytes as CP437 keep the classic rules.
TEST(Utf8, TerminalRules) {
    const std::string full(80, 'a');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
        int attr;  // of the text at the end
    } cases[] = {
        {"a full line and its CR LF", full + "\r\nb\r\n", {full, "b", ""}, 0x07},
        {"a full line and its LF", full + "\nb", {full, "b"}, 0x07},
        {"the next character wraps", full + "\x1b[31mb", {full, "b"}, 0x04},
        {"a cursor move ends the hold", full + "\x1b[2Db", {std::string(77, 'a') + "baa", ""}, 0x07},
        {"a wide character in the last two columns",
         std::string(78, 'a') + "\xE4\xB8\xAD"
                                "b",
         {std::string(78, 'a') + "?", "b"},
         0x07},
        {"the bottom row scrolls only for the next character", "\x1b[25;1H" + full, {""}, 0x07},
        {"ESC[m resets", "\x1b[1;31m\x1b[mx", {"x"}, 0x07},
        {"an empty field is 0", "\x1b[1;31m\x1b[;32mx", {"x"}, 0x02},
        {"and after a last ';'", "\x1b[1;31;mx", {"x"}, 0x07},
        {"0m as before", "\x1b[38;5;196;44m\x1b[0mx", {"x"}, 0x07},
        {"reverse video", "\x1b[1;32;44;7mx", {"x"}, 0x21},  // blue on the nearest of 8 to bright green
        {"reverse video ended", "\x1b[32;7m\x1b[27mx", {"x"}, 0x02},
    };
    for (const auto& c : cases) {
        Session s;
        engine::options.text = engine::Options::Text::utf8;
        s.view(c.bytes);
        ASSERT_FALSE(s.blocks.empty()) << c.what;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(s.blocks[0].row_text(static_cast<int>(r) + 1), c.rows[r]) << c.what << " row " << r + 1;
        EXPECT_EQ(engine::screen.text_attr, c.attr) << c.what;
        EXPECT_EQ(engine::screen.scroll_max, 1) << c.what;
    }
    // As CP437 the full line wraps at once, ESC[m changes nothing and an
    // empty field is 1.
    Session s;
    s.view(full + "\r\nb\x1b[1;31m\x1b[m\x1b[;32m");
    EXPECT_EQ(s.blocks.at(0).row_text(2), "");
    EXPECT_EQ(s.blocks[0].row_text(3), "b");
    EXPECT_EQ(engine::screen.text_attr, 0x0A);
}

// ---- drawing -----------------------------------------------------------------

// A unifont glyph's pixel, as the window and the export draw a cell of it.
bool glyph_pixel(char32_t cp, int x, int y) {
    const auto g = platform::unifont::glyph(cp);
    // Each glyph line is read in halves of eight pixels, the leftmost in the top bit. For x = 10
    // this is the right half with mask 0x20.
    return (platform::unifont::line(g, y, x >= 8) & (0x80u >> (x % 8))) != 0;
}

// Cell 0: '#' in an exact orange on an exact teal; cell 1: braille; cells
// 2-3: a wide ideograph.
struct ModernCells {
    std::vector<Cell> cells = std::vector<Cell>(80, Cell{0x20, 0x07});
    std::vector<Extra> extras = std::vector<Extra>(80);
    ModernCells() {
        cells[0] = {'#', 0x3C};
        // These differ from the colours of attribute 0x3C, so drawing from the attribute would
        // show. The last member, 0, leaves the character to the cell.
        extras[0] = {exact_rgb(255, 128, 0), exact_rgb(0, 128, 128), 0};
        // The cell keeps a question mark, so a drawing that ignored the extra would not match the
        // braille glyph.
        cells[1] = {'?', 0x07};
        extras[1].ch = 0x28FF;
        cells[2] = {'?', 0x07};
        extras[2].ch = 0x4E2D;
        extras[3].ch = platform::wide_tail;
    }
};

TEST(ModernDrawing, WindowDrawsExactColoursAndUnifontGlyphs) {
    ModernCells m;
    std::vector<Cell> video(platform::video_cells, Cell{0x20, 0x07});
    std::vector<Extra> extras(platform::video_cells);
    std::copy(m.cells.begin(), m.cells.end(), video.begin());
    std::copy(m.extras.begin(), m.extras.end(), extras.begin());
    platform::raster::TextState state;
    state.cursor_start = 0x20;
    auto frame = std::make_unique<platform::raster::Frame>();
    platform::raster::draw_text(video.data(), state, *frame, extras.data());
    // Cells are nine pixels wide, so column 2 starts at pixel 18. The mask drops the top byte and
    // leaves 0xRRGGBB.
    const auto px = [&](int col, int x, int y) { return frame->at(col * 9 + x, y) & 0xFFFFFF; };
    // '#' in the VGA font: its top line is blank, a middle line has ink.
    EXPECT_EQ(px(0, 0, 0), 0x008080u);
    bool orange = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) orange |= px(0, x, y) == 0xFF8000u;
    EXPECT_TRUE(orange);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Braille fills one cell, so only the first eight pixels are compared; the ideograph
            // is compared over all sixteen.
            if (x < 8) {
                ASSERT_EQ(px(1, x, y) == 0xAAAAAA, glyph_pixel(0x28FF, x, y)) << x << "," << y;
            }
            // Pixels 8 to 15 go to column 3. This steps over the ninth pixel of column 2, which
            // the glyph does not define.
            const int col = 2 + x / 8;
            ASSERT_EQ(px(col, x % 8, y) == 0xAAAAAA, glyph_pixel(0x4E2D, x, y)) << x << "," << y;
        }
}

std::vector<std::uint32_t> decode_rgb(const std::string& png, int& width, int& height, int& colour_type) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The colour type is read from the file itself, since the decoder converts every image to RGB.
    // It follows the 8-byte signature, 8 bytes of chunk header, width, height and bit depth: 8 + 8
    // + 4 + 4 + 1 = 25.
    colour_type = static_cast<std::uint8_t>(png[25]);
    // Set after the header is read, which fills in the image, and before the buffer is sized,
    // which depends on the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<std::uint32_t> rgb(bytes.size() / 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2];
    return rgb;
}

using zrk_test::capture;

TEST(ModernDrawing, ExportDrawsAndWritesThem) {
    ModernCells m;
    // The picture holds pointers into m, which must outlive it: 80 columns, one row.
    exporter::Picture p{m.cells.data(), 80, 1, nullptr, m.extras.data()};
    int w = 0, h = 0, type = 0;
    const auto rgb = decode_rgb(
        capture([&](std::FILE* f) { return exporter::write_png_picture(f, p, false, 9, nullptr); }), w, h, type);
    EXPECT_EQ(type, PNG_COLOR_TYPE_RGB);
    // 80 cells of nine pixels. The index below relies on this width, so a wrong one stops the
    // test.
    ASSERT_EQ(w, 720);
    EXPECT_EQ(rgb[0], 0x008080u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(rgb[static_cast<std::size_t>(y * w + 18 + x / 8 * 9 + x % 8)] == 0xAAAAAA,
                      glyph_pixel(0x4E2D, x, y));
    // Without extras the same cells are the classic indexed PNG.
    p.extras = nullptr;
    decode_rgb(capture([&](std::FILE* f) { return exporter::write_png_picture(f, p, false, 9, nullptr); }), w, h, type);
    EXPECT_EQ(type, PNG_COLOR_TYPE_PALETTE);

    p.extras = m.extras.data();
    const std::string utf8 = capture([&](std::FILE* f) { return exporter::write_utf8_picture(f, p, false); });
    // Both glyphs share grey on black, so one sequence serves them. The tail cell writes nothing,
    // and the 76 blanks after it are dropped.
    EXPECT_EQ(utf8,
              "\x1b[38;2;255;128;0;48;2;0;128;128m#\x1b[38;2;170;170;170;48;2;0;0;0m\xE2\xA3\xBF\xE4\xB8\xAD\x1b[0m\n");
    EXPECT_EQ(capture([&](std::FILE* f) { return exporter::write_text_picture(f, p); }), "#\xE2\xA3\xBF\xE4\xB8\xAD\n");
}

}  // namespace
