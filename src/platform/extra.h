// SPDX-License-Identifier: GPL-2.0-or-later
// What a cell holds beyond its character and attribute, for the art of
// today: exact colours and characters CP437 does not have. Kept beside the
// cells, and only for a picture that uses them: the attribute byte still
// holds the nearest VGA colours, the character byte a CP437 stand-in, so
// every classic path reads a cell as before.
#pragma once

#include <cstdint>

#include "platform/vga_palette.h"

namespace platform {

// An exact colour is 0x01RRGGBB; 0 is "the attribute's own colour".
inline constexpr std::uint32_t exact_flag = 0x01000000;
constexpr std::uint32_t exact_rgb(int r, int g, int b) {
    return exact_flag | static_cast<std::uint32_t>(r & 0xFF) << 16 | static_cast<std::uint32_t>(g & 0xFF) << 8 |
           static_cast<std::uint32_t>(b & 0xFF);
}
constexpr Rgb rgb_of_exact(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

// The right half of a wide character, which the cell to its left holds.
inline constexpr char32_t wide_tail = 0xFFFFFFFF;

struct Extra {
    std::uint32_t fg = 0, bg = 0;  // exact colours, 0 where the attribute's
    char32_t ch = 0;               // 0: the cell's CP437 character; else a code point or wide_tail
    bool operator==(const Extra&) const = default;
};

// The colour a cell shows: its exact one, or the palette's.
constexpr Rgb shown_fg(std::uint32_t exact, int vga) { return exact ? rgb_of_exact(exact) : vga_palette[vga & 15]; }

// The xterm 256-colour table: the 16 system colours (here the VGA's, in
// ANSI order), the 6x6x6 cube and 24 greys.
constexpr Rgb xterm_colour(int n) {
    constexpr std::uint8_t ansi_to_vga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    constexpr std::uint8_t level[6] = {0, 95, 135, 175, 215, 255};
    if (n < 16) return vga_palette[ansi_to_vga[n & 15]];
    if (n < 232) {
        n -= 16;
        return {level[n / 36], level[n / 6 % 6], level[n % 6]};
    }
    const auto v = static_cast<std::uint8_t>(8 + 10 * (n - 232));
    return {v, v, v};
}

}  // namespace platform
