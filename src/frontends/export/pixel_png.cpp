// SPDX-License-Identifier: GPL-2.0-or-later
// A picture in pixels as a PNG, through the export's own PNG writer.
#include "frontends/export/pixel_png.h"

#include <algorithm>
#include <cstring>

namespace exporter {

using platform::png_begin;
using platform::png_end;
using platform::png_put_row;
using platform::png_repeat_row;
using platform::png_row;
using platform::PngHeader;
using platform::PngTextChunk;

bool write_pixel_png(std::FILE* out, const platform::PixelCanvas& canvas, const Resize& resize,
                     const PngTextChunk* text, int n_text) {
    if (!out) return false;
    constexpr int w = platform::PixelCanvas::width, h = platform::PixelCanvas::height;
    static_assert(w % 2 == 0, "two pixels a byte at 4 bits");
    if (resize.fit_width > 0)
        // Into the thumbnail as a text picture goes: its palette's 16 colours,
        // 4 bits a pixel, averaged in linear light within the box.
        return write_fitted_png(out, resize, [&canvas](RowTarget& to) {
            PngHeader header;
            header.width = w;
            header.height = h;
            header.depth = 4;
            header.palette = canvas.palette.data();
            header.palette_size = 16;
            to.begin(header);
            for (int y = 0; y < h; ++y) {
                std::uint8_t* row = to.row();
                for (int x = 0; x < w; x += 2)
                    row[x / 2] = static_cast<std::uint8_t>((canvas.at(x, y) & 15) << 4 | (canvas.at(x + 1, y) & 15));
                to.put();
            }
            return true;
        });
    const int scale = std::clamp(resize.scale, 1, 4);
    PngHeader header;
    header.width = static_cast<std::uint32_t>(w * scale);
    header.height = static_cast<std::uint32_t>(h * scale);
    header.palette = canvas.palette.data();
    header.palette_size = 16;
    png_begin(out, header, text, n_text, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = png_row();
        for (int x = 0; x < w; ++x) std::memset(row + x * scale, canvas.at(x, y) & 15, static_cast<std::size_t>(scale));
        png_put_row();
        for (int k = 1; k < scale; ++k) png_repeat_row();
    }
    return png_end();
}

}  // namespace exporter
