// SPDX-License-Identifier: GPL-2.0-or-later
// PNGs at another size: scaled up by a whole factor, or a first screen fitted into a box.
#include "frontends/export/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/linear_light.h"
#include "platform/png/png_out.h"

namespace exporter {

using platform::png_begin;
using platform::png_end;
using platform::png_put_row;
using platform::png_repeat_row;
using platform::png_row;
using platform::png_row_bytes;
using platform::png_row_slack;

namespace {

// RGB pictures are indexed through a 6 x 6 x 6 cube of colours, as PNG
// readers commonly reduce them to a palette.
constexpr int cube_level(int v) { return (v * 5 + 130) >> 8; }

// Nearest neighbour by a whole factor: the indexes and the palette stay.
// Each row drawn goes into the encoder once, then is repeated there.
struct Scaled final : RowTarget {
    std::FILE* out = nullptr;
    std::size_t scale = 1;
    PngHeader from;
    platform::Rgb palette[16];
    platform::Rgb cube[216];
    std::vector<std::uint8_t> row_drawn;  // the source row, as drawn

    void begin(const PngHeader& h) override {
        from = h;
        std::copy_n(h.palette, std::min(h.palette_size, 16), palette);
        PngHeader to = h;
        to.width = h.width * static_cast<std::uint32_t>(scale);
        to.height = h.height * static_cast<std::uint32_t>(scale);
        to.srgb = true;
        to.rgb = false;
        to.palette = palette;
        if (h.rgb) {
            for (int i = 0; i < 216; ++i)
                cube[i] = {static_cast<std::uint8_t>(i / 36 * 51), static_cast<std::uint8_t>(i / 6 % 6 * 51),
                           static_cast<std::uint8_t>(i % 6 * 51)};
            to.palette = cube;
            to.palette_size = 216;
            to.depth = 8;
        }
        row_drawn.assign(png_row_bytes(h) + png_row_slack, 0);
        png_begin(out, to, nullptr, 0, 0);
    }
    std::uint8_t* row() override { return row_drawn.data(); }
    void put() override {
        const std::size_t w = from.width, sw = w * scale;
        std::uint8_t* const row = png_row();
        const std::uint8_t* const src = row_drawn.data();
        if (from.rgb) {
            for (std::size_t x = 0, i = 0; x < w; ++x, i += 3) {
                const auto index = static_cast<std::uint8_t>(36 * cube_level(src[i]) + 6 * cube_level(src[i + 1]) +
                                                             cube_level(src[i + 2]));
                std::fill_n(row + x * scale, scale, index);
            }
        } else {
            // 4-bit pixels, two to a byte, leftmost in the top half.
            for (std::size_t x = 0; x < sw; x += 2) {
                const std::size_t a = x / scale, b = (x + 1) / scale;
                const unsigned hi = a % 2 ? src[a / 2] & 0xF : src[a / 2] >> 4;
                const unsigned lo = x + 1 < sw ? (b % 2 ? src[b / 2] & 0xF : src[b / 2] >> 4) : 0;
                row[x / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
            }
        }
        png_put_row();
        for (std::size_t k = 1; k < scale; ++k) png_repeat_row();
    }
    void repeat() override {
        for (std::size_t k = 0; k < scale; ++k) png_repeat_row();
    }
};

// The thumbnail's size: the drawn picture's shape within the box, never
// larger than drawn.
void fitted_size(std::uint64_t w, std::uint64_t h, std::uint64_t box_w, std::uint64_t box_h, std::uint64_t& tw,
                 std::uint64_t& th) {
    if (w <= box_w && h <= box_h) {
        tw = w, th = h;
    } else if (w * box_h >= h * box_w) {  // the width is the bound
        tw = box_w;
        th = std::max<std::uint64_t>(1, (h * tw + w / 2) / w);
    } else {
        th = box_h;
        tw = std::max<std::uint64_t>(1, (w * th + h / 2) / h);
    }
}

// Each pixel of the thumbnail the average, in linear light, of the source
// pixels it covers: the source rows are summed as they come, each into the
// sums of the thumbnail's row they fall in, which is written once complete.
struct Fitted final : RowTarget {
    std::FILE* out = nullptr;
    std::uint64_t box_w = 0, box_h = 0;
    PngHeader from;
    std::size_t tw = 0, th = 0;
    std::vector<std::uint32_t> starts;  // thumbnail column: its first source column; the width last
    std::vector<std::uint64_t> sums;    // thumbnail column: 3 channels' linear sums
    std::vector<std::uint8_t> row_drawn;
    std::uint16_t linear[16][3] = {};      // the palette's colours in linear light
    std::size_t y = 0, ty = 0, y_end = 0;  // the next source row; the thumbnail row it falls in, and its end

    // Thumbnail row t covers source rows [t * h / th, (t + 1) * h / th).
    std::size_t rows_end(std::size_t t) const { return (t + 1) * from.height / th; }
    void begin(const PngHeader& h) override {
        from = h;
        std::uint64_t w64 = 0, h64 = 0;
        fitted_size(h.width, h.height, box_w, box_h, w64, h64);
        tw = static_cast<std::size_t>(w64);
        th = static_cast<std::size_t>(h64);
        // Column t covers source columns [t * w / tw, (t + 1) * w / tw):
        // contiguous, none empty, since tw <= w.
        starts.resize(tw + 1);
        for (std::size_t t = 0; t <= tw; ++t) starts[t] = static_cast<std::uint32_t>(t * h.width / tw);
        sums.assign(3 * tw, 0);
        const auto& lin = platform::srgb_linear;
        for (int i = 0; i < std::min(h.palette_size, 16); ++i) {
            linear[i][0] = lin[h.palette[i].r];
            linear[i][1] = lin[h.palette[i].g];
            linear[i][2] = lin[h.palette[i].b];
        }
        row_drawn.assign(png_row_bytes(h) + png_row_slack, 0);
        PngHeader to;
        to.width = static_cast<std::uint32_t>(tw);
        to.height = static_cast<std::uint32_t>(th);
        to.rgb = true;
        to.srgb = true;
        png_begin(out, to, nullptr, 0, 0);
        y_end = rows_end(0);
    }
    std::uint8_t* row() override { return row_drawn.data(); }
    void add_row() {
        const std::uint8_t* const src = row_drawn.data();
        std::uint64_t* const s = sums.data();
        const auto& lin = platform::srgb_linear;
        // Each column's sums in registers, added once: a row of a few
        // thousand pixels, each at most 65,535, fits 32 bits.
        for (std::size_t t = 0; t < tw; ++t) {
            std::uint32_t r = 0, g = 0, b = 0;
            if (from.rgb) {
                for (std::size_t x = starts[t]; x < starts[t + 1]; ++x) {
                    r += lin[src[3 * x]];
                    g += lin[src[3 * x + 1]];
                    b += lin[src[3 * x + 2]];
                }
            } else {
                for (std::size_t x = starts[t]; x < starts[t + 1]; ++x) {
                    const unsigned index = x % 2 ? src[x / 2] & 0xF : src[x / 2] >> 4;
                    r += linear[index][0];
                    g += linear[index][1];
                    b += linear[index][2];
                }
            }
            s[3 * t] += r;
            s[3 * t + 1] += g;
            s[3 * t + 2] += b;
        }
        if (++y < y_end) return;
        // The thumbnail's row is complete.
        const std::uint64_t rows = y_end - ty * from.height / th;
        std::uint8_t* const row = png_row();
        for (std::size_t t = 0; t < tw; ++t) {
            const std::uint64_t n = rows * (starts[t + 1] - starts[t]);
            for (int c = 0; c < 3; ++c)
                row[3 * t + static_cast<std::size_t>(c)] =
                    platform::to_srgb(static_cast<std::uint32_t>((s[3 * t + static_cast<std::size_t>(c)] + n / 2) / n));
        }
        png_put_row();
        std::fill(sums.begin(), sums.end(), 0);
        if (++ty < th) y_end = rows_end(ty);
    }
    void put() override { add_row(); }
    void repeat() override { add_row(); }
};

}  // namespace

bool resized_size(const Picture& picture, int cell_width, const Resize& resize, std::uint64_t& width,
                  std::uint64_t& height) {
    Picture shown = picture;
    if (resize.fit_width > 0) shown.lines = std::min(shown.lines, thumbnail_lines);
    std::uint32_t w = 0, h = 0;
    if (!drawn_size(shown, cell_width, w, h)) return false;
    if (resize.fit_width > 0) {
        fitted_size(w, h, static_cast<std::uint64_t>(resize.fit_width),
                    static_cast<std::uint64_t>(resize.fit_height > 0 ? resize.fit_height : resize.fit_width), width,
                    height);
    } else {
        const std::uint64_t s = static_cast<std::uint64_t>(std::max(1, resize.scale));
        width = std::uint64_t{w} * s;
        height = std::uint64_t{h} * s;
    }
    return true;
}

bool write_fitted_png(std::FILE* out, const Resize& resize, const std::function<bool(RowTarget&)>& draw) {
    if (!out || resize.fit_width <= 0) return false;
    Fitted to;
    to.out = out;
    to.box_w = static_cast<std::uint64_t>(resize.fit_width);
    to.box_h = static_cast<std::uint64_t>(resize.fit_height > 0 ? resize.fit_height : resize.fit_width);
    return draw(to) && png_end();
}

bool write_resized_png(std::FILE* out, const Resize& resize, const Picture& picture, bool ice, int cell_width) {
    if (!out) return false;
    if (resize.fit_width > 0) {
        Picture shown = picture;
        shown.lines = std::min(shown.lines, thumbnail_lines);
        return write_fitted_png(out, resize, [&](RowTarget& to) { return draw_picture(shown, ice, cell_width, to); });
    }
    Scaled to;
    to.out = out;
    to.scale = static_cast<std::size_t>(std::max(1, resize.scale));
    return draw_picture(picture, ice, cell_width, to) && png_end();
}

}  // namespace exporter
