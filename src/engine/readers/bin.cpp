// SPDX-License-Identifier: GPL-2.0-or-later
// BIN: character and attribute pairs, a line of the picture after another.
#include "engine/readers/binary.h"

namespace engine::readers {

PictureSize read_bin(const std::uint8_t* data, std::size_t n, int width) {
    if (width < 1) width = 160;
    const std::size_t cells = n / 2;
    const Canvas c = begin_picture(width, static_cast<long>((cells + width - 1) / width));
    for (std::size_t i = 0; i < cells; ++i)
        c.put(static_cast<long>(i / width), static_cast<long>(i % width), Cell{data[2 * i], data[2 * i + 1]});
    if (n % 2) note("BIN data ends in half a cell");
    return finish_picture(c);
}

}  // namespace engine::readers
