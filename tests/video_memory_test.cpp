// SPDX-License-Identifier: GPL-2.0-or-later
// The text video memory behind its row table: scrolls, block moves and the
// flat view must behave as the adapter's flat memory would, whatever order
// the rows have been turned into.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "frontends/headless/headless.h"

namespace {

using platform::Cell;
using platform::video_cells;
using platform::video_cols;
using Flat = std::array<Cell, video_cells>;

// The scroll-window-up service on flat memory, written the plain way.
void flat_scroll(Flat& m, int n, std::uint8_t attr, int top, int left, int bottom, int right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, platform::video_rows - 1);
    right = std::min(right, video_cols - 1);
    if (top > bottom || left > right) return;
    if (n <= 0 || n > bottom - top) n = bottom - top + 1;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            m[r * video_cols + c] = r + n <= bottom ? m[(r + n) * video_cols + c] : Cell{0x20, attr};
}

// Every cell different, so a row out of place shows.
void fill_distinct(platform::Platform& p, Flat& m) {
    for (int i = 0; i < video_cells; ++i) m[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 256)};
    p.write_video(0, m.data(), video_cells);
}

Flat flat_of(const platform::Platform& p) {
    Flat f;
    p.copy_video(f.data());
    return f;
}

TEST(VideoMemory, ScrollsAsFlatMemoryWould) {
    struct Case {
        int n, top, left, bottom, right;
    };
    // Full-width windows (the row table turns), part-width ones (cells
    // move), whole-window blanks and windows reaching past the memory.
    const Case cases[] = {
        {1, 0, 0, 24, 79}, {3, 0, 0, 24, 79},   {24, 0, 0, 24, 79}, {0, 0, 0, 24, 79},   {25, 0, 0, 24, 79},
        {1, 0, 0, 49, 79}, {7, 5, 0, 42, 79},   {1, 10, 0, 10, 79}, {2, 3, 10, 20, 60},  {1, 0, 0, 24, 78},
        {0, 4, 1, 9, 79},  {1, -3, -2, 60, 99}, {2, 30, 0, 20, 79}, {255, 0, 0, 49, 79}, {1, 49, 79, 49, 79},
    };
    platform::Headless p(platform::HeadlessConfig::inside_process());
    Flat model;
    fill_distinct(p, model);
    // One after another, so later cases start from rows the earlier ones
    // have turned.
    for (const Case& c : cases) {
        p.scroll_up(c.n, 0x1E, c.top, c.left, c.bottom, c.right);
        flat_scroll(model, c.n, 0x1E, c.top, c.left, c.bottom, c.right);
        const std::string where = "n=" + std::to_string(c.n) + " rows " + std::to_string(c.top) + ".." +
                                  std::to_string(c.bottom) + " cols " + std::to_string(c.left) + ".." +
                                  std::to_string(c.right);
        const Flat shown = flat_of(p);
        for (int i = 0; i < video_cells; ++i) {
            ASSERT_EQ(shown[i].ch, model[i].ch) << where << ", cell " << i;
            ASSERT_EQ(shown[i].attr, model[i].attr) << where << ", cell " << i;
            ASSERT_EQ(&p.video_cell(i), p.video_row(i / video_cols) + i % video_cols) << where;
        }
    }
}

TEST(VideoMemory, BlockMovesRunFromRowToRowAndStopAtTheEnd) {
    platform::Headless p(platform::HeadlessConfig::inside_process());
    Flat model;
    fill_distinct(p, model);
    p.scroll_up(9, 0x07, 0, 0, 24, 79);  // rows out of their first order
    flat_scroll(model, 9, 0x07, 0, 0, 24, 79);

    std::array<Cell, 300> block;
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = Cell{static_cast<std::uint8_t>('a' + i % 26), 0x4F};
    struct Case {
        int at, n;
    };
    // Across rows, before the start, past the end, and nothing at all.
    for (const Case c : {Case{70, 200}, Case{-50, 120}, Case{video_cells - 40, 300}, Case{100, 0}, Case{-400, 300}}) {
        p.write_video(c.at, block.data(), c.n);
        for (int k = 0; k < c.n; ++k)
            if (c.at + k >= 0 && c.at + k < video_cells) model[c.at + k] = block[k];
        const Flat shown = flat_of(p);
        for (int i = 0; i < video_cells; ++i)
            ASSERT_TRUE(shown[i].ch == model[i].ch && shown[i].attr == model[i].attr)
                << "at " << c.at << ", cell " << i;
    }
}

TEST(VideoMemory, ModeSwitchBlanksEveryRow) {
    platform::Headless p(platform::HeadlessConfig::inside_process());
    Flat model;
    fill_distinct(p, model);
    p.scroll_up(5, 0x70, 0, 0, 42, 79);
    p.set_text_mode(43);
    for (int i = 0; i < video_cells; ++i) {
        ASSERT_EQ(p.video_cell(i).ch, 0x20) << i;
        ASSERT_EQ(p.video_cell(i).attr, 0x07) << i;
    }
}

}  // namespace
