// PNGs at another size: whole pictures scaled up by a whole factor for
// high-density screens, and thumbnails of a picture's first screen for
// file managers.
#pragma once

#include <cstdio>

#include "frontends/export/render.h"

namespace exporter {

// A thumbnail shows the first screen: the 25 lines a PC showed first.
inline constexpr int thumbnail_lines = 25;

struct Resize {
    int scale = 1;      // each pixel as scale x scale, still 16 indexed colours
    int fit_width = 0;  // when > 0: this many pixels wide, the height in proportion, averaged into RGB
};

// The picture as write_png_picture draws it, written to out at the size
// resize asks for, without text chunks. False for bad arguments or when
// writing fails.
bool write_resized_png(std::FILE* out, const Resize& resize, const Picture& picture, bool ice, int cell_width);

}  // namespace exporter
