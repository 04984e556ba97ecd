// SPDX-License-Identifier: GPL-2.0-or-later
// A buffer line's Extras as a loop writing its cells holds them: the line's rows found once, each cell put in place.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/screen.h"
#include "platform/cp437.h"

namespace engine {

// A colour row is two 24-bit colours a cell, then two bits a cell saying
// which of them is set (0x000000 is a colour like any other); a character
// row is a 24-bit code a cell, 0 for the cell's CP437 character.
inline constexpr std::uint32_t code_wide_tail = 0xFFFFFF;  // code points end at 0x10FFFF

[[gnu::always_inline]] inline void put_row_colours(std::uint8_t* row, int stride, int i, const Extra& e) {
    // The six bytes R G B R G B as a word and a half: the foreground's
    // bytes in memory order and the background's red, then its green and
    // blue.
    static_assert(std::endian::native == std::endian::little);
    const std::uint32_t word = __builtin_bswap32(e.fg << 8) | (e.bg >> 16 & 0xFF) << 24;
    const auto half = __builtin_bswap16(static_cast<std::uint16_t>(e.bg));
    std::uint8_t* at = row + std::size_t(i) * 6;
    std::memcpy(at, &word, sizeof word);
    std::memcpy(at + 4, &half, sizeof half);
    std::uint8_t& set = row[std::size_t(stride) * 6 + std::size_t(i) / 4];
    const int shift = i % 4 * 2;
    const int bits = (e.fg != 0) | (e.bg != 0) << 1;
    set = static_cast<std::uint8_t>((set & ~(3 << shift)) | bits << shift);
}

[[gnu::always_inline]] inline void put_row_code(std::uint8_t* row, int i, char32_t ch) {
    // Nothing beyond Unicode is written here; were it, it shows as broken
    // rather than as whatever its low 24 bits name.
    const std::uint32_t code = ch == platform::wide_tail ? code_wide_tail
                               : ch > 0x10FFFF           ? static_cast<std::uint32_t>(platform::utf8_broken)
                                                         : static_cast<std::uint32_t>(ch);
    std::uint8_t* at = row + std::size_t(i) * 3;
    at[0] = static_cast<std::uint8_t>(code), at[1] = static_cast<std::uint8_t>(code >> 8);
    at[2] = static_cast<std::uint8_t>(code >> 16);
}

// Rows made or given back since the program started: a loop holding a
// line's rows looks again only when this has moved (another way of writing
// cells, an erase, may have made one meanwhile).
inline unsigned extra_rows_made = 0;

// The rows of a line, either null while the line has none; stride is the
// canvas's width, which every row of the picture has.
struct ExtraRow {
    std::uint8_t* colours = nullptr;
    std::uint8_t* chars = nullptr;
    int line = 0, stride = 0;
    unsigned made = 0;  // extra_rows_made when these were found
};

// The rows line (1..scrollback_lines) has, in a picture with extras.
ExtraRow extra_row(int line);
// The line's colour row, or its character row: the one it has, or a new one.
std::uint8_t* take_colour_row(int line);
std::uint8_t* take_char_row(int line);

// The row's line's rows found again, and the one e needs made.
[[gnu::noinline]] inline void renew_extra_row(ExtraRow& row, const Extra& e) {
    row = extra_row(row.line);
    if (!row.colours && (e.fg | e.bg)) row.colours = take_colour_row(row.line);
    if (!row.chars && e.ch) row.chars = take_char_row(row.line);
    row.made = extra_rows_made;
}

// store_extra at cell i (from 0) of the row's line.
[[gnu::always_inline]] inline void put_extra(ExtraRow& row, int i, const Extra& e) {
    if (row.made != extra_rows_made || (!row.colours && (e.fg | e.bg)) || (!row.chars && e.ch)) renew_extra_row(row, e);
    if (row.colours) put_row_colours(row.colours, row.stride, i, e);
    if (row.chars) put_row_code(row.chars, i, e.ch);
}

// fill_extras from cell i, n cells within the line.
inline void fill_extra(ExtraRow& row, int i, int n, const Extra& e) {
    for (const int end = i + n; i < end; ++i) put_extra(row, i, e);
}

}  // namespace engine
