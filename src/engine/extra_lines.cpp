// SPDX-License-Identifier: GPL-2.0-or-later
// The back-scroll buffer's Extras, kept per line and only where a line uses them.
#include <algorithm>
#include <cstdint>

#include "engine/extra_row.h"
#include "engine/screen.h"
#include "platform/cp437.h"
#include "platform/pages.h"

namespace engine {

namespace {

// A line gets a colour row at its first exact colour and a character row at
// its first character CP437 does not have, each once per picture. Rows are
// handed out in order from blocks reserved once, so the memory taken grows
// with the lines that use them, and a picture's rows are given back at the
// next. A colour row is two 24-bit colours a cell, then two bits a cell
// saying which of them is set (0x000000 is a colour like any other); a
// character row is a 24-bit code a cell, 0 for the cell's CP437 character.
constexpr std::size_t colour_row_max = std::size_t{max_cols} * 6 + max_cols / 4;
constexpr std::size_t char_row_max = std::size_t{max_cols} * 3;
static_assert(scrollback_lines <= UINT16_MAX, "a line's row number fits its slot");

struct Blocks {
    std::uint16_t* colour_slot = nullptr;  // per line from 0: its colour row + 1, 0 for none
    std::uint16_t* char_slot = nullptr;
    std::uint8_t* colour_rows = nullptr;
    std::uint8_t* char_rows = nullptr;
};
Blocks blocks;  // reserved at the first picture that needs them, kept to the end

struct ExtraLines {
    int stride = 0;  // cells a row: the canvas's width at the picture's first row
    int colour_rows = 0, char_rows = 0;
};
ExtraLines lines;

std::size_t colour_row_bytes() { return std::size_t(lines.stride) * 6 + (std::size_t(lines.stride) + 3) / 4; }
std::size_t char_row_bytes() { return std::size_t(lines.stride) * 3; }

std::uint8_t* colour_row(int line) {
    const unsigned slot = blocks.colour_slot[line - 1];
    return slot ? blocks.colour_rows + (slot - 1) * colour_row_bytes() : nullptr;
}
std::uint8_t* char_row(int line) {
    const unsigned slot = blocks.char_slot[line - 1];
    return slot ? blocks.char_rows + (slot - 1) * char_row_bytes() : nullptr;
}

// The rows of a picture are sized at the canvas's width as the first is
// taken; set_canvas_width starts them afresh when the width changes.
void take_stride() {
    if (!lines.stride) lines.stride = screen.cols;
}
std::uint8_t* new_colour_row(int line) {
    take_stride();
    blocks.colour_slot[line - 1] = static_cast<std::uint16_t>(++lines.colour_rows);
    ++extra_rows_made;
    return colour_row(line);
}
std::uint8_t* new_char_row(int line) {
    take_stride();
    blocks.char_slot[line - 1] = static_cast<std::uint16_t>(++lines.char_rows);
    ++extra_rows_made;
    return char_row(line);
}

void put_colours(std::uint8_t* row, int i, const Extra& e) { put_row_colours(row, lines.stride, i, e); }
void get_colours(const std::uint8_t* row, int i, Extra& e) {
    const std::uint8_t* at = row + std::size_t(i) * 6;
    const int set = row[std::size_t(lines.stride) * 6 + std::size_t(i) / 4] >> (i % 4 * 2);
    e.fg = set & 1 ? platform::exact_rgb(at[0], at[1], at[2]) : 0;
    e.bg = set & 2 ? platform::exact_rgb(at[3], at[4], at[5]) : 0;
}

void put_code(std::uint8_t* row, int i, char32_t ch) { put_row_code(row, i, ch); }
char32_t get_code(const std::uint8_t* row, int i) {
    const std::uint8_t* at = row + std::size_t(i) * 3;
    const std::uint32_t code = at[0] | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16;
    return code == code_wide_tail ? platform::wide_tail : code;
}

// Columns outside the canvas, or lines outside the buffer, are never kept.
// Rows of another width (the canvas reset without set_canvas_width) are
// the last picture's: dropped, never read at the wrong stride.
bool inside(int line, int col) {
    if (lines.stride && lines.stride != screen.cols) clear_extra_lines();
    return line >= 1 && line <= scrollback_lines && col >= 1 && col <= screen.cols;
}

}  // namespace

bool reserve_extra_lines() {
    if (blocks.char_rows) return true;
    const std::size_t slots = std::size_t{scrollback_lines} * sizeof(std::uint16_t);
    Blocks b;
    b.colour_slot = static_cast<std::uint16_t*>(platform::reserve_pages(slots));
    b.char_slot = static_cast<std::uint16_t*>(platform::reserve_pages(slots));
    b.colour_rows = static_cast<std::uint8_t*>(platform::reserve_pages(scrollback_lines * colour_row_max));
    b.char_rows = static_cast<std::uint8_t*>(platform::reserve_pages(scrollback_lines * char_row_max));
    if (!b.colour_slot || !b.char_slot || !b.colour_rows || !b.char_rows) {
        platform::release_pages(b.colour_slot, slots);
        platform::release_pages(b.char_slot, slots);
        platform::release_pages(b.colour_rows, scrollback_lines * colour_row_max);
        platform::release_pages(b.char_rows, scrollback_lines * char_row_max);
        return false;
    }
    blocks = b;
    return true;
}

void clear_extra_lines() {
    if (lines.colour_rows || lines.char_rows) {
        const std::size_t slots = std::size_t{scrollback_lines} * sizeof(std::uint16_t);
        platform::zero_pages(blocks.colour_slot, slots);
        platform::zero_pages(blocks.char_slot, slots);
        platform::zero_pages(blocks.colour_rows, std::size_t(lines.colour_rows) * colour_row_bytes());
        platform::zero_pages(blocks.char_rows, std::size_t(lines.char_rows) * char_row_bytes());
    }
    lines = ExtraLines{};
    ++extra_rows_made;
}

int extra_line_rows() { return lines.colour_rows + lines.char_rows; }

const Extra scrollback_extra(int line, int col) {
    Extra e;
    if (!screen.extras || !inside(line, col)) return e;
    if (const std::uint8_t* row = colour_row(line)) get_colours(row, col - 1, e);
    if (const std::uint8_t* row = char_row(line)) e.ch = get_code(row, col - 1);
    return e;
}

void store_extra(int line, int col, const Extra& e) {
    if (!screen.extras || !inside(line, col)) return;
    std::uint8_t* colours = colour_row(line);
    if (!colours && (e.fg | e.bg)) colours = new_colour_row(line);
    if (colours) put_colours(colours, col - 1, e);
    std::uint8_t* chars = char_row(line);
    if (!chars && e.ch) chars = new_char_row(line);
    if (chars) put_code(chars, col - 1, e.ch);
}

ExtraRow extra_row(int line) {
    if (!screen.extras || !inside(line, 1)) return {nullptr, nullptr, line, 0, extra_rows_made};
    return {colour_row(line), char_row(line), line, screen.cols, extra_rows_made};
}

std::uint8_t* take_colour_row(int line) {
    if (!screen.extras || !inside(line, 1)) return nullptr;
    std::uint8_t* const row = colour_row(line);
    return row ? row : new_colour_row(line);
}

std::uint8_t* take_char_row(int line) {
    if (!screen.extras || !inside(line, 1)) return nullptr;
    std::uint8_t* const row = char_row(line);
    return row ? row : new_char_row(line);
}

void fill_extras(int line, int col, int n, const Extra& e) {
    if (!screen.extras || n < 1 || !inside(line, col)) return;
    n = std::min(n, screen.cols - col + 1);
    std::uint8_t* colours = colour_row(line);
    if (!colours && (e.fg | e.bg)) colours = new_colour_row(line);
    if (colours)
        for (int i = col - 1; i < col - 1 + n; ++i) put_colours(colours, i, e);
    std::uint8_t* chars = char_row(line);
    if (!chars && e.ch) chars = new_char_row(line);
    if (chars)
        for (int i = col - 1; i < col - 1 + n; ++i) put_code(chars, i, e.ch);
}

const Extra* scrollback_extra_line(int line, Extra* room) {
    if (!screen.extras || !inside(line, 1)) return nullptr;
    const std::uint8_t* colours = colour_row(line);
    const std::uint8_t* chars = char_row(line);
    if (!colours && !chars) return nullptr;
    for (int i = 0; i < screen.cols; ++i) {
        Extra e;
        if (colours) get_colours(colours, i, e);
        if (chars) e.ch = get_code(chars, i);
        room[i] = e;
    }
    return room;
}

void copy_extra_line(int line, Extra* out) {
    if (!scrollback_extra_line(line, out)) std::fill_n(out, screen.cols, Extra{});
}

}  // namespace engine
