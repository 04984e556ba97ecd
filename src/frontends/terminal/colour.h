// SPDX-License-Identifier: GPL-2.0-or-later
// How the 16 VGA colours are spoken to a terminal of each colour depth.
#pragma once

#include <cstdint>

#include "platform/vga_palette.h"

namespace platform::terminal_colour {

enum class Depth { mono, ansi8, ansi16, cube256, direct };

// ANSI numbers of the VGA colours: the PC counts blue as 1, ANSI as 4.
inline constexpr std::uint8_t ansi_of_vga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

namespace detail {
inline constexpr int cube_level[6] = {0, 95, 135, 175, 215, 255};

constexpr int sq(int v) { return v * v; }

constexpr int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (sq(cube_level[i] - v) < sq(cube_level[best] - v)) best = i;
    return best;
}

// Nearest of the 6x6x6 cube (16..231) and the grey ramp (232..255); the
// first 16 entries are left out because themes redefine them.
constexpr std::uint8_t nearest_256(Rgb c) {
    const int r = nearest_level(c.r), g = nearest_level(c.g), b = nearest_level(c.b);
    const int cube_dist = sq(cube_level[r] - c.r) + sq(cube_level[g] - c.g) + sq(cube_level[b] - c.b);
    int best_grey = 0, grey_dist = 1 << 30;
    for (int i = 0; i < 24; ++i) {
        const int v = 8 + 10 * i;
        const int d = sq(v - c.r) + sq(v - c.g) + sq(v - c.b);
        if (d < grey_dist) grey_dist = d, best_grey = i;
    }
    return static_cast<std::uint8_t>(grey_dist < cube_dist ? 232 + best_grey : 16 + 36 * r + 6 * g + b);
}
}  // namespace detail

inline constexpr std::uint8_t xterm256_of_vga[16] = {
    detail::nearest_256(vga_palette[0]),  detail::nearest_256(vga_palette[1]),  detail::nearest_256(vga_palette[2]),
    detail::nearest_256(vga_palette[3]),  detail::nearest_256(vga_palette[4]),  detail::nearest_256(vga_palette[5]),
    detail::nearest_256(vga_palette[6]),  detail::nearest_256(vga_palette[7]),  detail::nearest_256(vga_palette[8]),
    detail::nearest_256(vga_palette[9]),  detail::nearest_256(vga_palette[10]), detail::nearest_256(vga_palette[11]),
    detail::nearest_256(vga_palette[12]), detail::nearest_256(vga_palette[13]), detail::nearest_256(vga_palette[14]),
    detail::nearest_256(vga_palette[15]),
};
static_assert(xterm256_of_vga[6] == 130, "brown is #AF5F00, not a yellow");

// A direct-colour value. Direct-colour terminfo sends values below 8 as the
// themed ANSI colours, so black is given as #010101.
constexpr int direct_of_vga(int c) {
    const Rgb rgb = vga_palette[c & 15];
    const int v = rgb.r << 16 | rgb.g << 8 | rgb.b;
    return v < 8 ? 0x010101 : v;
}

// Luminance in thousandths, for the monochrome rendering.
constexpr int luminance(int c) {
    const Rgb rgb = vga_palette[c & 15];
    return (299 * rgb.r + 587 * rgb.g + 114 * rgb.b) / 255;
}

}  // namespace platform::terminal_colour
