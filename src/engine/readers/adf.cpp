// SPDX-License-Identifier: GPL-2.0-or-later
// ADF: a version byte, a 64-colour palette of which the 16 EGA registers'
// entries are the text colours, an 8x16 font, then the cells at 80 columns.
#include "engine/readers/binary.h"

namespace engine::readers {

namespace {

constexpr std::size_t palette_at = 1, font_at = palette_at + 64 * 3, cells_at = font_at + 256 * 16;
// The EGA palette registers' defaults: the entries of the 64 that the 16
// attribute colours show.
constexpr int ega_entry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

PictureSize read_adf(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    if (n < cells_at) {
        note("ADF file is cut short before its cells");
        return {};
    }
    std::uint8_t rgb[48];
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = data[palette_at + 3 * ega_entry[i] + k];
    read_palette(rgb, look);
    read_font(data + font_at, 256, 16, look);
    // The editor drew with bright backgrounds, never blinking.
    platform::pc().set_blink_enabled(false);
    return read_bin(data + cells_at, n - cells_at, 80);
}

}  // namespace engine::readers
