// SPDX-License-Identifier: GPL-2.0-or-later
// PNGs at another size: whole pictures scaled up by a whole factor for
// high-density screens, and thumbnails of a picture's first screen for
// file managers. Both take the picture's rows as they are drawn, so a
// picture of any size costs a few rows of memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "frontends/export/render.h"

namespace exporter {

// The most pixels a PNG may have unless --max-pixels says otherwise: any
// picture of 80 columns at its own size, none that would take minutes.
inline constexpr std::uint64_t default_max_pixels = 2'000'000'000;

// A thumbnail shows the first screen: the 25 lines a PC showed first.
inline constexpr int thumbnail_lines = 25;

struct Resize {
    int scale = 1;  // each pixel as scale x scale, still 16 indexed colours
    // When > 0: the first screen within fit_width x fit_height pixels, its
    // shape kept and never enlarged, averaged in linear light into RGB.
    int fit_width = 0, fit_height = 0;
};

// The size of the PNG write_resized_png (or, with no resize, write_png_picture)
// writes of the picture; false for bad arguments.
bool resized_size(const Picture& picture, int cell_width, const Resize& resize, std::uint64_t& width,
                  std::uint64_t& height);

// The picture as write_png_picture draws it, written to out at the size
// resize asks for, without text chunks; a thumbnail draws only the lines it
// shows. False for bad arguments or when writing fails.
bool write_resized_png(std::FILE* out, const Resize& resize, const Picture& picture, bool ice, int cell_width);

// What draw draws into the target it is given (its header, then its rows,
// as draw_picture draws a picture), written to out as a thumbnail within
// resize's box (fit_width > 0). False when drawing or writing fails.
bool write_fitted_png(std::FILE* out, const Resize& resize, const std::function<bool(RowTarget&)>& draw);

}  // namespace exporter
