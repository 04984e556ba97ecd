// SPDX-License-Identifier: GPL-2.0-or-later
// The back-scroll buffer's Extras kept per line: values kept exactly, rows taken only where used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/screen.h"
#include "platform/cp437.h"
#include "platform/extra.h"
#include "support/harness.h"

namespace {

using platform::exact_rgb;
using platform::Extra;
using zrk_test::Session;

// Values that sit at the edges of the packing: exact black is a colour, not
// "none"; the highest code point, the wide character's tail and the
// replacement character share the code's 24 bits.
const Extra values[] = {
    {exact_rgb(0, 0, 0), 0, 0},
    {0, exact_rgb(0, 0, 0), 0},
    {exact_rgb(255, 255, 255), exact_rgb(1, 2, 3), 0},
    {0, 0, U'\U0010FFFF'},
    {0, 0, platform::wide_tail},
    {exact_rgb(9, 8, 7), 0, platform::utf8_broken},
    {0, exact_rgb(0xAB, 0xCD, 0xEF), U'\u4E2D'},
};

TEST(ExtraLines, EveryValueKeptAndItsNeighboursLeftAlone) {
    Session s;
    s.view("\x1b[38;5;1mX");  // the picture keeps extras from here on
    ASSERT_TRUE(engine::screen.extras);
    for (const int width : {1024, 80}) {
        engine::set_canvas_width(width);
        EXPECT_EQ(engine::extra_line_rows(), 0) << "a new width starts the lines afresh";
        // Each value at neighbouring columns (so a cell's bits never spill
        // into the next one's), and once more at the last column.
        std::vector<Extra> want(static_cast<std::size_t>(width) + 1);
        int col = 1;
        for (const Extra& v : values) want[static_cast<std::size_t>(col++)] = v;
        want[static_cast<std::size_t>(width)] = values[2];
        for (int c = 1; c <= width; ++c)
            if (want[static_cast<std::size_t>(c)] != Extra{})
                engine::store_extra(7, c, want[static_cast<std::size_t>(c)]);
        // A fill over part of them: none from column 3 for two cells.
        engine::fill_extras(7, 3, 2, Extra{});
        want[3] = want[4] = Extra{};
        std::vector<Extra> room(static_cast<std::size_t>(engine::max_cols));
        const Extra* line = engine::scrollback_extra_line(7, room.data());
        ASSERT_NE(line, nullptr);
        for (int c = 1; c <= width; ++c) {
            EXPECT_EQ(engine::scrollback_extra(7, c), want[static_cast<std::size_t>(c)]) << width << " col " << c;
            EXPECT_EQ(line[c - 1], want[static_cast<std::size_t>(c)]) << width << " col " << c;
        }
        EXPECT_EQ(engine::scrollback_extra_line(6, room.data()), nullptr);
        EXPECT_EQ(engine::scrollback_extra(8, 1), Extra{});
        // Outside the canvas nothing is kept or read.
        engine::store_extra(7, width + 1, values[0]);
        engine::store_extra(engine::scrollback_lines + 1, 1, values[0]);
        EXPECT_EQ(engine::scrollback_extra(7, width + 1), Extra{});
        engine::store_extra(9, width, Extra{0, 0, 0x110000});
        EXPECT_EQ(engine::scrollback_extra(9, width).ch, platform::utf8_broken) << "beyond Unicode";
        EXPECT_EQ(engine::extra_line_rows(), 3);
    }
}

TEST(ExtraLines, OnlyTheLinesThatUseThemTakeRows) {
    Session s;
    std::string art = "\x1b[38;2;1;2;3mA\x1b[0m\r\n";
    for (int i = 0; i < 200; ++i) art += "\x1b[1;33mclassic line, scrolled through\r\n";
    art += "\x1b[48;5;21m\x1b[K\x1b[0mB\r\n";  // line 202, erased in an exact colour
    for (int i = 0; i < 100; ++i) art += "more\r\n";
    s.view(art);
    EXPECT_EQ(engine::extra_line_rows(), 2);
    EXPECT_EQ(engine::scrollback_extra(1, 1).fg, exact_rgb(1, 2, 3));
    EXPECT_EQ(engine::scrollback_extra(1, 2), Extra{});
    EXPECT_EQ(engine::scrollback_extra(100, 1), Extra{});
    EXPECT_EQ(engine::scrollback_extra(202, 1), Extra{}) << "written after the reset";
    EXPECT_EQ(engine::scrollback_extra(202, 80).bg, exact_rgb(0, 0, 255));

    // The next picture starts with none, and takes rows for its own lines only.
    s.view("classic\r\nart\r\n");
    EXPECT_FALSE(engine::screen.extras);
    EXPECT_EQ(engine::extra_line_rows(), 0);
    s.view("\r\n\x1b[38;5;196mC");
    EXPECT_EQ(engine::extra_line_rows(), 1);
    EXPECT_EQ(engine::scrollback_extra(1, 1), Extra{});
    EXPECT_EQ(engine::scrollback_extra(2, 1).fg, exact_rgb(255, 0, 0));
    EXPECT_EQ(engine::scrollback_extra(202, 80), Extra{});
}

}  // namespace
