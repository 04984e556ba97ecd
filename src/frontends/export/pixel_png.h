// SPDX-License-Identifier: GPL-2.0-or-later
// A picture in pixels (the pixel canvas) as a PNG: its own pixels, scaled up, or a thumbnail.
#pragma once

#include <cstdio>

#include "frontends/export/thumbnail.h"
#include "platform/pixels.h"
#include "platform/png/png_out.h"

namespace exporter {

// A 16-colour indexed PNG of the canvas in its palette, each pixel
// resize.scale times as wide and high, text (n of them, may be null) in its
// chunks; with resize.fit_width, a thumbnail within the box as a text
// picture's is, without text. False when writing fails.
bool write_pixel_png(std::FILE* out, const platform::PixelCanvas& canvas, const Resize& resize,
                     const platform::PngTextChunk* text, int n_text);

}  // namespace exporter
