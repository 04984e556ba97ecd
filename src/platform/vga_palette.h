// SPDX-License-Identifier: GPL-2.0-or-later
// The 16 colours of the VGA text palette, numbered as attributes are.
#pragma once

#include <cstdint>

namespace platform {

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr Rgb vga_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The background colour of attribute attr: bits 4-6, and with iCE colours
// (blinking off) bit 7 as its brightness.
constexpr int background_of(std::uint8_t attr, bool ice) { return (attr >> 4) & (ice ? 0x0F : 0x07); }

// The index among the first count (8 or 16) palette entries nearest to
// (r, g, b) by squared RGB distance; components are held to 0..255 and ties
// go to the lower index.
constexpr int nearest_vga(int r, int g, int b, int count) {
    const auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    r = clamp(r);
    g = clamp(g);
    b = clamp(b);
    if (count < 1) count = 1;
    if (count > 16) count = 16;
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < count; ++i) {
        const long dr = r - vga_palette[i].r, dg = g - vga_palette[i].g, db = b - vga_palette[i].b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

}  // namespace platform
