// SPDX-License-Identifier: GPL-2.0-or-later
// The canvas the binary readers fill: a picture of known size written straight into the back-scroll buffer.
#include "engine/readers/canvas.h"

#include <algorithm>
#include <cstring>

#include "engine/feed.h"

namespace engine::readers {

using platform::pc;

void note(const char* text) { pc().write_out(text, std::strlen(text)); }

Canvas begin_picture(long file_cols, long file_lines) {
    Canvas c;
    c.file_cols = static_cast<int>(std::clamp<long>(file_cols, 0, 1L << 30));
    c.file_lines = static_cast<int>(std::clamp<long>(file_lines, 0, 1L << 30));
    set_canvas_width(std::min(c.file_cols, max_cols));
    c.cols = std::min(c.file_cols, static_cast<int>(screen.cols));
    c.lines = std::min(c.file_lines, scrollback_lines);
    if (c.file_cols > c.cols) note("Picture cut at 1024 columns");
    if (c.file_lines > c.lines) {
        note("Picture cut at 65535 lines");
        feed.cut = true;
    }
    // Lines a file before this one drew hold its cells still.
    // The review's high-resolution mode shows up to 50 of them.
    const int blank = std::min(std::max({c.lines, int(screen.screen_rows), platform::video_rows}), scrollback_lines);
    for (int line = 1; line <= blank; ++line)
        platform::fill_cells(&scrollback_cell(line, 1), screen.cols, Cell{0x20, 7});
    return c;
}

PictureSize finish_picture(const Canvas& c) {
    const int rows = screen.screen_rows;
    screen.scroll_max = std::max(1, c.lines - rows + 1);
    screen.scroll_top = screen.scroll_max;
    for (int r = 0; r < platform::video_rows; ++r) platform::fill_cells(pc().video_row(r), screen.cols, Cell{0x20, 7});
    for (int r = 0; r < rows && r < platform::video_rows; ++r) {
        std::memcpy(pc().video_row(r), &scrollback_cell(screen.scroll_top + r, 1),
                    sizeof(Cell) * static_cast<std::size_t>(screen.cols));
        if (screen.extras) copy_extra_line(screen.scroll_top + r, pc().extra_row(r));
    }
    screen.cursor_col = 1;
    screen.cursor_row = static_cast<std::int16_t>(std::clamp(c.lines - screen.scroll_top + 1, 1, int(rows)));
    return {c.cols, c.lines};
}

void read_palette(const std::uint8_t* rgb, platform::Look& look) {
    for (int i = 0; i < 16; ++i)
        look.palette[static_cast<std::size_t>(i)] = {platform::dac_to_8bit(rgb[3 * i]),
                                                     platform::dac_to_8bit(rgb[3 * i + 1]),
                                                     platform::dac_to_8bit(rgb[3 * i + 2])};
}

void read_font(const std::uint8_t* rows, int count, int height, platform::Look& look) {
    std::memcpy(look.glyphs.data(), rows, static_cast<std::size_t>(count) * static_cast<std::size_t>(height));
    look.own_font = true;
    look.font_height = height;
    look.chars512 = count == 512;
}

}  // namespace engine::readers
