// SPDX-License-Identifier: GPL-2.0-or-later
// Glyphs for the characters CP437 does not have, from GNU Unifont: 16
// lines, 8 pixels wide, or 16 for the wide characters.
#pragma once

#include <cstdint>

namespace platform::unifont {

struct Glyph {
    const std::uint8_t* rows;  // 16 lines of 1 byte, or of 2 (left half first) when wide
    bool wide;
};

// The glyph of cp; the font's replacement character where it has none.
Glyph glyph(char32_t cp);

// Line y (0..15) of a glyph as the 8 pixels of one cell: the left or the
// right half of a wide one.
inline std::uint8_t line(const Glyph& g, int y, bool right_half) {
    return g.wide ? g.rows[2 * y + (right_half ? 1 : 0)] : right_half ? 0 : g.rows[y];
}

// The block shapes carry their eighth column into the VGA's ninth, as
// CP437's line-drawing characters do.
constexpr bool repeats_column(char32_t cp) {
    return (cp >= 0x2500 && cp <= 0x259F) || (cp >= 0x1FB00 && cp <= 0x1FBFF);
}

}  // namespace platform::unifont
