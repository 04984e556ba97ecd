// SPDX-License-Identifier: GPL-2.0-or-later
// IDF: a 12-byte header (its id, then the window x1, y1, x2, y2), the cells
// with runs, then an 8x16 font and the 16-colour palette at the end.
#include <algorithm>
#include <cstdio>

#include "engine/readers/binary.h"

namespace engine::readers {

namespace {

constexpr std::size_t header_size = 12, font_size = 256 * 16, palette_size = 48;

// Pairs of character and attribute; the pair 01 00 starts a run: a 16-bit
// count, then the pair repeated. Draws them where c is given, and stops
// after limit cells; returns the count.
std::size_t decode(const Canvas* c, long width, const std::uint8_t* p, const std::uint8_t* end, std::size_t limit) {
    std::size_t cell = 0;
    while (cell < limit && end - p >= 2) {
        if (p[0] == 1 && p[1] == 0) {
            if (end - p < 6) break;
            const std::size_t count = std::min<std::size_t>(le16(p + 2), limit - cell);
            if (c) c->fill(cell, count, {p[4], p[5]}, width);
            cell += count;
            p += 6;
        } else {
            if (c) c->put(static_cast<long>(cell / width), static_cast<long>(cell % width), {p[0], p[1]});
            ++cell;
            p += 2;
        }
    }
    return cell;
}

// A cell nothing shows in: a blank character on black.
bool blank(Cell cell) { return (cell.ch == 0 || cell.ch == 0x20 || cell.ch == 0xFF) && (cell.attr & 0xF0) == 0; }

}  // namespace

PictureSize read_idf(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    if (n < header_size + font_size + palette_size) {
        note("IDF file is cut short");
        return {};
    }
    const int x1 = le16(data + 4), y1 = le16(data + 6), x2 = le16(data + 8), y2 = le16(data + 10);
    if (x2 < x1) {
        note("IDF header gives a window with x2 before x1");
        return {};
    }
    const long width = x2 - x1 + 1;
    const std::uint8_t* cells = data + header_size;
    const std::uint8_t* end = data + n - font_size - palette_size;
    read_font(end, 256, 16, look);
    read_palette(end + font_size, look);
    platform::pc().set_blink_enabled(false);  // iCE colours: the format has no blink

    // Once to count the lines, once to draw them.
    const std::size_t limit = static_cast<std::size_t>(width) * scrollback_lines + 1;
    const std::size_t total = decode(nullptr, width, cells, end, limit);
    Canvas c = begin_picture(width, static_cast<long>((total + width - 1) / width));
    decode(&c, width, cells, end, limit);
    // The editor saves its whole page: blank lines past the header's last
    // line are the page's, not the picture's. Lines drawn there stay.
    const long own_lines = y2 >= y1 ? long{y2} - y1 + 1 : 0;
    while (c.lines > own_lines && c.lines > 1 &&
           std::all_of(&scrollback_cell(c.lines, 1), &scrollback_cell(c.lines, 1) + c.cols, blank))
        --c.lines;
    c.file_lines = std::min(c.file_lines, c.lines);
    return finish_picture(c);
}

}  // namespace engine::readers
