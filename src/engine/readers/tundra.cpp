// SPDX-License-Identifier: GPL-2.0-or-later
// TundraDraw: byte 24 and "TUNDRA24", then characters at 80 columns (or
// the width its SAUCE record gives) and
// commands among them: 1 moves to a row and column (32-bit, high byte
// first), 2, 4 and 6 set the foreground, the background or both to a 24-bit
// colour and give the character drawn in them. Each colour is kept exactly
// beside the cell, whose attribute holds the nearest of the 16.
#include <cstring>

#include "engine/readers/binary.h"

namespace engine::readers {

namespace {

constexpr std::size_t header_size = 9;

int nearest(const std::uint8_t* rgb) { return platform::nearest_vga(rgb[0], rgb[1], rgb[2], 16); }
std::uint32_t exact(const std::uint8_t* rgb) { return platform::exact_rgb(rgb[0], rgb[1], rgb[2]); }

// Calls put(row, col, cell, extra) for each character in order, extra its
// exact colours; returns the number of rows the characters reach.
template <class Put>
long decode(const std::uint8_t* p, const std::uint8_t* end, long width, Put put) {
    long row = 0, col = 0, rows = 0;
    int fg = 7, bg = 0;
    Extra colours;  // none until a command gives one
    while (p < end) {
        if (col == width) {
            col = 0;
            ++row;
        }
        std::uint8_t ch = *p;
        const auto left = end - p;
        if (ch == 1) {
            if (left < 9) break;
            row = be32(p + 1);
            col = be32(p + 5);
            p += 9;
            continue;
        }
        if (ch == 2 || ch == 4) {
            if (left < 6) break;
            (ch == 2 ? fg : bg) = nearest(p + 3);
            (ch == 2 ? colours.fg : colours.bg) = exact(p + 3);
            ch = p[1];
            p += 6;
        } else if (ch == 6) {
            if (left < 10) break;
            fg = nearest(p + 3);
            bg = nearest(p + 7);
            colours.fg = exact(p + 3);
            colours.bg = exact(p + 7);
            ch = p[1];
            p += 10;
        } else {
            ++p;
        }
        if (row >= scrollback_lines) return scrollback_lines + 1;  // cut where it stands
        put(row, col, Cell{ch, static_cast<std::uint8_t>(bg << 4 | fg)}, colours);
        if (col < width && row + 1 > rows) rows = row + 1;
        ++col;
    }
    return rows;
}

}  // namespace

PictureSize read_tundra(const std::uint8_t* data, std::size_t n, int width) {
    if (width < 1) width = 80;
    if (n < header_size || data[0] != 24 || std::memcmp(data + 1, "TUNDRA24", 8) != 0) {
        note("TundraDraw header is missing");
        return {};
    }
    platform::pc().set_blink_enabled(false);  // backgrounds of all 16 colours
    const std::uint8_t* const end = data + n;
    bool coloured = false;
    const long rows =
        decode(data + header_size, end, width, [&](long, long, Cell, const Extra& e) { coloured |= e.fg || e.bg; });
    const Canvas c = begin_picture(width, rows);
    if (coloured) use_extras();  // else the attribute says it all
    decode(data + header_size, end, width,
           [&](long row, long col, Cell cell, const Extra& e) { c.put(row, col, cell, e); });
    return finish_picture(c);
}

}  // namespace engine::readers
