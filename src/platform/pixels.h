// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel canvas beside the text canvas: a picture drawn in pixels (an EGA screen of RIPscrip's) that the front ends
// and the export show instead of the cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/vga_palette.h"

namespace platform {

// 16 palette indexes a pixel, one byte each, in a fixed block: the EGA's
// 640x350 with its 16 of 64 colours.
struct PixelCanvas {
    static constexpr int width = 640, height = 350;
    bool used = false;  // the file drew a picture in pixels
    std::array<Rgb, 16> palette{};
    std::array<std::uint8_t, static_cast<std::size_t>(width) * height> index{};
    std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
    Rgb rgb(int x, int y) const { return palette[at(x, y) & 15]; }
};
inline PixelCanvas pixels;

// Colour n (0..63) of the EGA's 64: bits 0-2 blue, green, red at two thirds,
// bits 3-5 the same at one third.
constexpr Rgb ega_colour(int n) {
    const auto level = [n](int hi, int lo) {
        return static_cast<std::uint8_t>(((n >> hi) & 1) * 0xAA + ((n >> lo) & 1) * 0x55);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

}  // namespace platform
