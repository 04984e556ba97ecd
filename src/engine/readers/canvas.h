// SPDX-License-Identifier: GPL-2.0-or-later
// What the binary readers share: the canvas a picture of known size is
// drawn into, and the notes about a broken file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/readers/readers.h"
#include "engine/screen.h"

namespace engine::readers {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A note about the file, on the same way as the interpreter's.
void note(const char* text);

// The picture being drawn: its size as the file gives it and as the canvas
// holds it (at most max_cols columns and scrollback_lines lines).
struct Canvas {
    int file_cols = 0, file_lines = 0;
    int cols = 0, lines = 0;
    // Cell (line, col), both from 0; outside the picture it is dropped.
    void put(long line, long col, Cell cell) const {
        if (line >= 0 && line < lines && col >= 0 && col < cols) scrollback_cell(int(line) + 1, int(col) + 1) = cell;
    }
    // The same with the cell's exact colours, kept where the picture has
    // room for them (use_extras).
    void put(long line, long col, Cell cell, const Extra& extra) const {
        if (line < 0 || line >= lines || col < 0 || col >= cols) return;
        scrollback_cell(int(line) + 1, int(col) + 1) = cell;
        if (screen.extras) store_extra(int(line) + 1, int(col) + 1, extra);
    }
    // count cells of one kind from cell number `first` on, in a picture
    // `width` wide: a line at a time, so a run's cost is its lines, not
    // its cells, however much of it falls outside the canvas.
    void fill(std::size_t first, std::size_t count, Cell cell, long width) const {
        while (count > 0) {
            const long line = static_cast<long>(first / static_cast<std::size_t>(width));
            const long col = static_cast<long>(first % static_cast<std::size_t>(width));
            if (line >= lines) return;
            const std::size_t step = std::min<std::size_t>(count, static_cast<std::size_t>(width - col));
            if (col < cols)
                platform::fill_cells(&scrollback_cell(int(line) + 1, int(col) + 1),
                                     static_cast<int>(std::min<long>(col + static_cast<long>(step), cols) - col), cell);
            first += step;
            count -= step;
        }
    }
};

// Sets the canvas's width and blanks the lines the picture takes, saying
// so when it is cut to the canvas.
Canvas begin_picture(long file_cols, long file_lines);
// The review opens on the picture's last screen, which video memory shows.
PictureSize finish_picture(const Canvas& c);

// The 16 colours of a VGA palette stored as 6-bit triplets.
void read_palette(const std::uint8_t* rgb, platform::Look& look);
// count glyphs of height rows each, one byte a row.
void read_font(const std::uint8_t* rows, int count, int height, platform::Look& look);

// Where a home computer's screen of `rows` lines stands on the picture it
// prints, which grows below it as the screen scrolls.
struct ScreenOnPicture {
    long top = 0;  // the screen's first line in the picture
    int row = 0;   // the cursor's, on the screen
    bool cut = false;
    // Down a line; past the last the screen moves down the picture, which
    // keeps the line that left it. True when the picture has taken a new
    // line; at the buffer's last line it is cut instead.
    bool next_line(int rows) {
        if (row < rows - 1) {
            ++row;
            return false;
        }
        if (top + rows >= scrollback_lines) {
            cut = true;
            return false;
        }
        ++top;
        return true;
    }
};

}  // namespace engine::readers
