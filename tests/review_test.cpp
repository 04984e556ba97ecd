// SPDX-License-Identifier: GPL-2.0-or-later
// The back-scroll viewer and the miniature overview, driven through a whole
// file view over the headless front end. Keys come after "@1": loading takes
// no time on the virtual clock, so anything earlier is read while loading.
#include "review/review.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/screen.h"
#include "platform/keys.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace {

using zrk_test::Session;
using zrk_test::Snapshot;

// Lines "1" to "n": each row of a page names its scrollback line.
std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + (i < n ? "\r\n" : "");
    return s;
}

// Every visible row shows line top + r - 1, blank below the picture.
void expect_page(const Snapshot& s, int top, int lines, const std::string& where) {
    for (int r = 1; r <= s.rows; ++r) {
        const int line = top + r - 1;
        ASSERT_EQ(s.row_text(r), line <= lines ? std::to_string(line) : "") << where << ", row " << r;
    }
}

bool screen_blank(const platform::Platform& p) {
    for (int i = 0; i < platform::video_cells; ++i)
        if (p.video_cell(i).ch != 0x20) return false;
    return true;
}

struct PagingCase {
    const char* name;
    int lines;
    int hires;
    const char* keys;
    std::vector<int> tops;  // line on row 1 at each key read
    std::vector<int> rows;  // rows of the mode at each key read
};

TEST(Review, PagesClampsAndSwitchesModes) {
    const PagingCase cases[] = {
        {"never scrolled, 25 rows", 3, 50, "@1 up down pgup pgdn", {1, 1, 1, 1, 1}, {25, 25, 25, 25, 25}},
        {"never scrolled, 50 rows", 3, 50, "@1 kp+ up down pgdn", {1, 1, 1, 1, 1}, {25, 50, 50, 50, 50}},
        {"scroll_max 100, kp+ then pgup", 124, 50, "@1 kp+ pgup", {100, 75, 28}, {25, 50, 50}},
        {"clamped at line 1",
         124,
         50,
         "@1 pgup pgup pgup pgup pgup up",
         {100, 78, 56, 34, 12, 1, 1},
         {25, 25, 25, 25, 25, 25, 25}},
        {"clamped at the last page",
         124,
         50,
         "@1 pgup pgup pgdn pgdn down",
         {100, 78, 56, 78, 100, 100},
         {25, 25, 25, 25, 25, 25}},
        {"back to 25 rows keeps the top line", 124, 50, "@1 kp+ pgup kp-", {100, 75, 28, 28}, {25, 50, 50, 25}},
        {"kp- in 25 rows keeps the page", 124, 50, "@1 up kp-", {100, 99, 99}, {25, 25, 25}},
        {"43 rows step 40", 124, 43, "@1 kp+ pgup kp+", {100, 82, 42, 42}, {25, 43, 43, 43}},
        {"unusable hires_lines keeps 25 rows", 124, 30, "@1 kp+ up", {100, 100, 99}, {25, 25, 25}},
    };
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.keys);
        engine::options.hires_lines = static_cast<std::int16_t>(c.hires);
        s.view(numbered_lines(c.lines));
        // The last read is the script's end, an Esc, which leaves.
        ASSERT_EQ(s.blocks.size(), c.tops.size());
        for (std::size_t i = 0; i < c.tops.size(); ++i) {
            EXPECT_EQ(s.blocks[i].rows, c.rows[i]) << "key read " << i;
            EXPECT_TRUE(s.blocks[i].cursor_hidden) << "key read " << i;
            expect_page(s.blocks[i], c.tops[i], c.lines, "key read " + std::to_string(i));
        }
        EXPECT_EQ(s.plat.text_rows(), 25);
        EXPECT_TRUE(s.plat.cursor_hidden());
        EXPECT_TRUE(screen_blank(s.plat)) << "leaving sets the 25-row mode, which clears the screen";
    }
}

TEST(Review, WhatAStepCannotDoAtThePicturesEndsMovesTheView) {
    // The page moves as before; the part of a step beyond the first or the
    // last page goes to the device, for a terminal shorter than the mode.
    const struct {
        int lines;
        const char* keys;
        const char* log;
    } cases[] = {
        {124, "@1 up pgup", "bottom"},  // the page moves: nothing for the view
        {124, "@1 down", "bottom pan 1"},
        {124, "@1 pgdn", "bottom pan 22"},
        {124, "@1 pgup pgup pgup pgup pgup up", "bottom pan -11 pan -1"},  // 12 -> 1 of 22, then line 1
        {124, "@1 kp+ pgdn kp-", "bottom pan 47"},                         // a mode switch itself moves nothing
        {3, "@1 kp+ up down", "bottom pan -1 pan 1"},
        {124, "@1 right right left", "bottom across 8 across 8 across -8"},  // across: always the device's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session s(c.keys);
        s.view(numbered_lines(c.lines));
        EXPECT_EQ(s.plat.view_log, c.log);
    }
}

TEST(Review, KeysThatMoveNothingDrawThePageAgain) {
    Session s("@1 home end left right kp5 kp- up");
    // Spoil the screen and the cursor at every read: only a redraw mends row 1.
    s.also_on_block([&] {
        s.plat.video_cell(0) = {'#', 0x4F};
        s.plat.video_cell(29 * platform::video_cols) = {'#', 0x4F};  // row 30, not shown in 25 rows
        s.plat.set_cursor_shape(6, 7);
    });
    s.view(numbered_lines(124));
    ASSERT_EQ(s.blocks.size(), 8u);
    const int tops[] = {100, 1, 100, 100, 100, 100, 100, 99};  // Home to the first line, End back to the last page
    for (std::size_t i = 0; i < s.blocks.size(); ++i) expect_page(s.blocks[i], tops[i], 124, std::to_string(i));
    // After kp- in 25 rows: the cursor hidden again, and no mode set (row 30 kept).
    EXPECT_TRUE(s.blocks[6].cursor_hidden);
    EXPECT_EQ(s.blocks[6].at(30, 1).ch, '#');
    EXPECT_EQ(s.blocks[6].rows, 25);
}

// Home and End, the status line, n and N over the menu's search text, and w
// showing the picture again at another width.
TEST(Review, FindsItsWay) {
    const std::string wide = std::string(100, 'w') + "\r\n";
    const struct {
        const char* name;
        std::string art;
        const char* keys;
        const char* find;
        std::vector<int> tops;
        std::vector<int> cols;
    } cases[] = {
        {"home and end", numbered_lines(124), "@1 home down end", "", {100, 1, 2, 100}, {80, 80, 80, 80}},
        {"the status line takes a row", numbered_lines(124), "@1 s end s", "", {100, 101, 101, 100}, {80, 80, 80, 80}},
        {"n and N step through matches, wrapping nowhere",
         numbered_lines(124),
         "@1 home n n n N",
         "12",
         {100, 1, 12, 100, 100, 100},  // 12, 112, 120 (the last page), 112
         {80, 80, 80, 80, 80, 80}},
        // Keys read while a file loads are dropped: each w comes after the last load.
        {"w: 132, 160, back to 80", wide, "@1 w @2 w @3 w", "", {1, 1, 1, 1}, {80, 132, 160, 80}},
        {"W types a width; Esc and a width out of range change nothing",
         wide,
         "@1 W type:1 esc W type:50 enter type:0 bs type:100 enter",
         "",
         std::vector<int>(14, 1),
         {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.keys);
        std::vector<int> cols;
        s.also_on_block([&] { cols.push_back(engine::screen.cols); });
        std::snprintf(review::pager.find_text, sizeof review::pager.find_text, "%s", c.find);
        s.view(c.art);
        std::vector<int> tops;
        for (const Snapshot& b : s.blocks) tops.push_back(c.art == wide ? 1 : std::stoi("0" + b.row_text(1)));
        EXPECT_EQ(tops, c.tops);
        EXPECT_EQ(cols, c.cols);
    }
    // What the status line says, on the bottom row.
    Session s("@1 s");
    s.view(numbered_lines(30));
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].row_text(25).substr(0, 41), "view.ans  lines 7-30 of 30  80 cols  ansi");
    EXPECT_EQ(s.blocks[1].row_text(24), "30");
    EXPECT_EQ(s.blocks[1].at(25, 1).attr, 0x70);
    // A match shows in colours of its own.
    Session m("@1 n");
    std::snprintf(review::pager.find_text, sizeof review::pager.find_text, "%s", "B");
    m.view("\x1b[1;34maBc\r\n");
    ASSERT_EQ(m.blocks.size(), 2u);
    EXPECT_EQ(m.blocks[1].at(1, 1).attr, 0x09);
    EXPECT_EQ(m.blocks[1].at(1, 2).attr, 0x30);
    EXPECT_EQ(m.blocks[1].at(1, 3).attr, 0x09);
}

TEST(Review, EveryOtherKeyLeaves) {
    // Each script ends in "down": reads counts the key reads before leaving.
    const struct {
        const char* keys;
        std::size_t reads;
    } cases[] =
        {
            {"@1 esc", 1},  {"@1 enter", 1}, {"@1 space", 1}, {"@1 ins", 1}, {"@1 del", 1},
            {"@1 f10", 1},  {"@1 f12", 1},   {"@1 a", 1},     {"@1 bs", 1},  {"@1 home", 3},
            {"@1 pgdn", 3}, {"@1 kp5", 3},   {"esc esc", 2},  // the first Esc stops the load (a read too); the next
                                                              // leaves at once
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session s(std::string(c.keys) + " down");
        s.view(numbered_lines(124));
        EXPECT_EQ(s.blocks.size(), c.reads);
        EXPECT_EQ(s.plat.text_rows(), 25);
        EXPECT_TRUE(s.plat.cursor_hidden());
    }
}

TEST(Review, LeavesThe50RowModeThrough25Rows) {
    Session s("@1 kp+ esc");
    s.view(numbered_lines(124));
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].rows, 50);
    EXPECT_EQ(s.plat.text_rows(), 25);
    EXPECT_EQ(engine::screen.screen_rows, 25);
    EXPECT_TRUE(screen_blank(s.plat));
}

// Colours of the expected blocks, by letter.
int colour(char c) {
    switch (c) {
        case 'B': return 1;   // blue
        case 'G': return 2;   // green
        case 'R': return 4;   // red
        case 'Y': return 14;  // yellow
        case 'W': return 15;  // white
        default: return 0;
    }
}

struct Block {
    int x, y;
    const char* rows[4];  // top to bottom, two pixels each
};

void expect_pixels(const Snapshot& s, const std::vector<Block>& blocks) {
    std::vector<int> want(platform::gfx_width * platform::gfx_height, 0);
    for (const Block& b : blocks)
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 2; ++dx) want[(b.y + dy) * platform::gfx_width + b.x + dx] = colour(b.rows[dy][dx]);
    int wrong = 0;
    for (int y = 0; y < platform::gfx_height; ++y)
        for (int x = 0; x < platform::gfx_width; ++x)
            if (s.pixel(x, y) != want[y * platform::gfx_width + x] && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << s.pixel(x, y) << ", not "
                              << want[y * platform::gfx_width + x];
    EXPECT_EQ(wrong, 0);
}

TEST(Overview, DrawsTheKnownPicturePixelByPixel) {
    std::string picture =
        "\x1b[1;33;44m\xdb\xdc\xdf\xdd\xde"      // blocks in yellow on blue
        "\x1b[0;44m \x1b[0;5m "                  // space on blue, blinking space on black
        "\x1b[0;1;37mA"                          // a character on black
        "\x1b[0;5;44m "                          // blink takes nothing from the background
        "\x1b[0m\x1b[1;80H\x1b[32m\xdb\x1b[0m";  // column 80, which wraps to line 2
    for (int line = 2; line < 121; ++line) picture += "\r\n";
    picture += "\x1b[31m\xdb\x1b[0m";  // line 121: top of the second strip
    for (int line = 121; line < 130; ++line) picture += "\r\n";

    Session s("@1 kp+ kp+ up esc");
    // A cell below the picture's last line (130) must stay undrawn.
    s.also_on_block([&] { engine::scrollback_cell(131, 1) = {0xDB, 0x0F}; });
    s.view(picture);
    ASSERT_EQ(engine::screen.scroll_max, 106);
    ASSERT_EQ(s.blocks.size(), 4u);
    ASSERT_TRUE(s.blocks[2].graphics);
    expect_pixels(s.blocks[2], {
                                   {0, 0, {"YY", "YY", "YY", "YY"}},    // full block
                                   {2, 0, {"BB", "BB", "YY", "YY"}},    // lower half
                                   {4, 0, {"YY", "YY", "BB", "BB"}},    // upper half
                                   {6, 0, {"YB", "YB", "YB", "YB"}},    // left half
                                   {8, 0, {"BY", "BY", "BY", "BY"}},    // right half
                                   {10, 0, {"BB", "BB", "BB", "BB"}},   // space on blue
                                   {14, 0, {"..", "WW", "W.", ".."}},   // 'A' on black
                                   {16, 0, {"BB", "BB", "BB", "BB"}},   // blinking space on blue
                                   {158, 0, {"GG", "GG", "GG", "GG"}},  // column 80
                                   {160, 0, {"RR", "RR", "RR", "RR"}},  // line 121
                               });
    // The arrow that ended the overview moves nothing and leaves no byte behind.
    EXPECT_EQ(s.blocks[3].rows, 50);
    EXPECT_FALSE(s.blocks[3].graphics);
    for (int r = 1; r <= 50; ++r) EXPECT_EQ(s.blocks[3].row_text(r), s.blocks[1].row_text(r)) << "row " << r;
    EXPECT_FALSE(s.plat.char_pending());
}

TEST(Overview, WithICEColoursBit7IsTheBrightBackground) {
    Session s("@1 kp+ kp+ esc");
    s.view("\x1b[?33h\x1b[0;5;44m \x1b[0;5;1;33;40m\xdc");
    ASSERT_EQ(s.blocks.size(), 4u);  // 25 rows, 50 rows, the overview, 50 rows
    ASSERT_TRUE(s.blocks[2].graphics);
    EXPECT_EQ(s.blocks[2].pixel(0, 0), 9);  // bright blue
    EXPECT_EQ(s.blocks[2].pixel(2, 0), 8);  // dark grey over the yellow half
    EXPECT_EQ(s.blocks[2].pixel(2, 3), 14);
}

TEST(Overview, CellCoversItsBackgroundToo) {
    Session s;
    s.plat.graphics_open();
    for (int y = 20; y < 24; ++y)
        for (int x = 10; x < 12; ++x) s.plat.put_pixel(x, y, 5);
    review::draw_cell('A', 10, 20, 15, 0);
    const char* want[4] = {"..", "WW", "W.", ".."};
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            EXPECT_EQ(s.plat.graphics()[(20 + dy) * platform::gfx_width + 10 + dx], colour(want[dy][dx]))
                << dx << ", " << dy;
}

TEST(Overview, WaitsForAKeyOfItsOwn) {
    // The arrow read as the one-character file ends leaves its scan code
    // pending; the overview must still wait for a keystroke of its own.
    Session s("up @1 kp+ kp+ x esc");
    s.view("A");
    ASSERT_EQ(s.blocks.size(), 5u);  // the arrow, the review, 50 rows, the overview, 50 rows
    EXPECT_TRUE(s.blocks[3].graphics);
    EXPECT_EQ(s.blocks[4].rows, 50);
    EXPECT_FALSE(s.plat.char_pending());
}

}  // namespace
