// SPDX-License-Identifier: GPL-2.0-or-later
// The formats a file may be in, and the size a binary one gives its
// picture: what the options and the feed keep of the readers.
#pragma once

#include <cstdint>

namespace engine {

enum class Format : std::uint8_t {
    automatic,  // found from the file: its record, its header, its name
    ansi,
    bin,
    xbin,
    adf,
    idf,
    tnd,
    pcboard,
    avatar,
    ctrla,
    pipe,
    wwiv,
    petscii,
    vt52,
    icy,
    rip,  // RIPscrip: drawn onto the pixel canvas
};

// What a binary reader found: the picture's own size, which the export
// takes as it stands instead of trimming black lines. 0 for a text file.
struct PictureSize {
    int cols = 0, lines = 0;
};

}  // namespace engine
