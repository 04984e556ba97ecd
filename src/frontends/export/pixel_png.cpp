// SPDX-License-Identifier: GPL-2.0-or-later
// A picture in pixels as a PNG, through the export's own PNG writer.
#include "frontends/export/pixel_png.h"

#include <algorithm>
#include <cstring>

#include "platform/linear_light.h"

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
    if (resize.fit_width > 0) {
        // Within the box, its shape kept, never enlarged.
        const int box_h = resize.fit_height > 0 ? resize.fit_height : resize.fit_width;
        int tw = std::min(resize.fit_width, w);
        int th = std::max(1, h * tw / w);
        if (th > box_h) {
            th = std::min(box_h, h);
            tw = std::max(1, w * th / h);
        }
        PngHeader header;
        header.width = static_cast<std::uint32_t>(tw);
        header.height = static_cast<std::uint32_t>(th);
        header.rgb = true;
        png_begin(out, header, text, n_text, 0);
        for (int ty = 0; ty < th; ++ty) {
            const int y0 = ty * h / th, y1 = std::max(y0 + 1, (ty + 1) * h / th);
            std::uint8_t* row = png_row();
            for (int tx = 0; tx < tw; ++tx) {
                const int x0 = tx * w / tw, x1 = std::max(x0 + 1, (tx + 1) * w / tw);
                long r = 0, g = 0, b = 0, n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        // Averaged in linear light, as the eye sees them from afar.
                        const platform::Rgb c = canvas.rgb(x, y);
                        r += platform::srgb_linear[c.r];
                        g += platform::srgb_linear[c.g];
                        b += platform::srgb_linear[c.b];
                        ++n;
                    }
                row[3 * tx] = platform::to_srgb(static_cast<std::uint32_t>(r / n));
                row[3 * tx + 1] = platform::to_srgb(static_cast<std::uint32_t>(g / n));
                row[3 * tx + 2] = platform::to_srgb(static_cast<std::uint32_t>(b / n));
            }
            png_put_row();
        }
        return png_end();
    }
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
