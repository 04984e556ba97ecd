// SPDX-License-Identifier: GPL-2.0-or-later
// The stroked fonts of RIPscrip's text, from the Hershey fonts built into a table at build time.
#pragma once

#include <cstdint>

namespace engine::hershey {

// A coordinate pair whose x is pen_up lifts the pen before the next one.
inline constexpr std::int8_t pen_up = -128;
// Glyph coordinates run from about -16 (the tallest tops) down; the text's
// top is drawn at this distance above the glyphs' 0.
inline constexpr int ascent = 16;

struct Glyph {
    std::int8_t left, right;  // the glyph's extent, its advance from left to right
    std::uint16_t count;      // coordinate pairs
    std::uint32_t first;      // index of its first pair in the table
};

// Character ch of stroked font 1..4 (triplex, small, sans-serif, gothic);
// nullptr for a character the font has not.
const Glyph* glyph(int font, std::uint8_t ch);
// Pair i of a glyph: x, y.
const std::int8_t* vertex(const Glyph* g, int i);

}  // namespace engine::hershey
