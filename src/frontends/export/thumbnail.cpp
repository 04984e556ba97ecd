#include "frontends/export/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/png/png_out.h"

namespace exporter {

using platform::png_begin;
using platform::png_end;
using platform::png_put_row;
using platform::png_repeat_row;
using platform::png_row;
using platform::png_row_bytes;
using platform::PngTextChunk;

namespace {

// The picture's rows as drawn, in memory.
struct Drawn final : RowTarget {
    PngHeader header;
    platform::Rgb palette[16];
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> pixels;  // rows of row_bytes
    void begin(const PngHeader& h) override {
        header = h;
        std::copy_n(h.palette, std::min(h.palette_size, 16), palette);
        header.palette = palette;
        row_bytes = png_row_bytes(h);
        pixels.reserve(row_bytes * h.height + 16);
    }
    std::uint8_t* row() override {
        pixels.resize(pixels.size() + row_bytes + 16);
        return pixels.data() + pixels.size() - row_bytes - 16;
    }
    void put() override { pixels.resize(pixels.size() - 16); }
    void repeat() override {
        const std::size_t at = pixels.size();
        pixels.resize(at + row_bytes);
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at - row_bytes), row_bytes,
                    pixels.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Pixel x of row y: its palette index, or for RGB its first byte's offset.
    unsigned index(std::size_t x, std::size_t y) const {
        const std::uint8_t b = pixels[y * row_bytes + x / 2];
        return x % 2 ? b & 0xF : b >> 4;
    }
    platform::Rgb rgb(std::size_t x, std::size_t y) const {
        if (!header.rgb) return palette[index(x, y)];
        const std::uint8_t* p = &pixels[y * row_bytes + 3 * x];
        return {p[0], p[1], p[2]};
    }
};

// RGB pictures are indexed through a 6 x 6 x 6 cube of colours, as PNG
// readers commonly reduce them to a palette.
constexpr int cube_level(int v) { return (v * 5 + 130) >> 8; }

// Nearest neighbour by a whole factor: the indexes and the palette stay.
bool write_scaled(const Drawn& d, std::FILE* out, int scale) {
    const std::size_t w = d.header.width, h = d.header.height;
    const std::size_t s = static_cast<std::size_t>(scale), sw = w * s, sh = h * s;
    PngHeader to = d.header;
    to.width = static_cast<std::uint32_t>(sw);
    to.height = static_cast<std::uint32_t>(sh);
    to.srgb = true;
    to.rgb = false;
    platform::Rgb cube[216];
    if (d.header.rgb) {
        for (int i = 0; i < 216; ++i)
            cube[i] = {static_cast<std::uint8_t>(i / 36 * 51), static_cast<std::uint8_t>(i / 6 % 6 * 51),
                       static_cast<std::uint8_t>(i % 6 * 51)};
        to.palette = cube;
        to.palette_size = 216;
        to.depth = 8;
    }
    // Each source row once into the encoder, then repeated: the scaled
    // picture is never held whole.
    png_begin(out, to, nullptr, 0, 0);
    std::vector<std::uint8_t> line(sw);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < sw; ++x) {
            const std::size_t from = x / s;
            if (d.header.rgb) {
                const platform::Rgb c = d.rgb(from, y);
                line[x] = static_cast<std::uint8_t>(36 * cube_level(c.r) + 6 * cube_level(c.g) + cube_level(c.b));
            } else {
                line[x] = static_cast<std::uint8_t>(d.index(from, y));
            }
        }
        std::uint8_t* const row = png_row();
        if (to.depth == 8)
            std::copy(line.begin(), line.end(), row);
        else
            for (std::size_t x = 0; x < sw; ++x)
                row[x / 2] = static_cast<std::uint8_t>(x % 2 ? row[x / 2] | line[x] : line[x] << 4);
        png_put_row();
        for (std::size_t k = 1; k < s; ++k) png_repeat_row();
    }
    return png_end();
}

// Each pixel of the thumbnail the average of the source pixels it covers.
bool write_fitted(const Drawn& d, std::FILE* out, int fit_width) {
    const std::size_t w = d.header.width, h = d.header.height;
    const std::size_t tw = static_cast<std::size_t>(fit_width);
    const std::size_t th = std::max<std::size_t>(1, (h * tw + w / 2) / w);
    PngHeader to;
    to.width = static_cast<std::uint32_t>(tw);
    to.height = static_cast<std::uint32_t>(th);
    to.rgb = true;
    to.srgb = true;
    png_begin(out, to, nullptr, 0, 0);
    for (std::size_t ty = 0; ty < th; ++ty) {
        std::uint8_t* const row = png_row();
        const std::size_t y0 = ty * h / th, y1 = std::max(y0 + 1, (ty + 1) * h / th);
        for (std::size_t tx = 0; tx < tw; ++tx) {
            const std::size_t x0 = tx * w / tw, x1 = std::max(x0 + 1, (tx + 1) * w / tw);
            unsigned sum[3] = {0, 0, 0};
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = x0; x < x1; ++x) {
                    const platform::Rgb c = d.rgb(x, y);
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                }
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                row[tx * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
        png_put_row();
    }
    return png_end();
}

}  // namespace

bool write_resized_png(std::FILE* out, const Resize& resize, const Picture& picture, bool ice, int cell_width) {
    if (!out) return false;
    Drawn d;
    if (!draw_picture(picture, ice, cell_width, d)) return false;
    return resize.fit_width > 0 ? write_fitted(d, out, resize.fit_width)
                                : write_scaled(d, out, std::max(1, resize.scale));
}

}  // namespace exporter
