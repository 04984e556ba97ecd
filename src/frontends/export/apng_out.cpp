// SPDX-License-Identifier: GPL-2.0-or-later
// Animated PNG chunks around the PNG writer's image streams.
#include "frontends/export/apng_out.h"

#include <numeric>
#include <vector>

#include "platform/png/png_out.h"

namespace exporter {

using platform::png_begin;
using platform::png_put_row;
using platform::png_repeat_row;
using platform::png_row;
using platform::png_image_begin;
using platform::png_image_end;
using platform::png_chunk;
using platform::PngHeader;

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void put16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Frame control and frame data chunks share one sequence.
std::uint32_t sequence = 0;

void emit_fdat(void*, const std::uint8_t* p, std::size_t n) {
    static std::vector<std::uint8_t> data;
    data.resize(n + 4);
    put32(data.data(), sequence++);
    std::copy(p, p + n, data.begin() + 4);
    png_chunk("fdAT", data.data(), data.size());
}

void frame_control(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, long delay) {
    std::uint8_t c[26];
    put32(c, sequence++);
    put32(c + 4, w);
    put32(c + 8, h);
    put32(c + 12, x);
    put32(c + 16, y);
    int num, den;
    apng_delay(delay, num, den);
    put16(c + 20, num);
    put16(c + 22, den);
    c[24] = 0;  // nothing disposed: the next frame draws over this one
    c[25] = 0;  // its rectangle replaced, not blended
    png_chunk("fcTL", c, sizeof c);
}

struct ApngTarget final : RowTarget {
    std::FILE* out = nullptr;
    const Motion* m = nullptr;
    std::size_t frame = 0;  // the frame being drawn, or final_picture
    bool first = true;
    int line_height = 16;

    void begin(const PngHeader& h) override {
        const int across = h.rgb ? 0 : m->cell_width;  // two cells of 4-bit pixels
        if (first) {
            png_begin(out, h, nullptr, 0, across);
            line_height = static_cast<int>(h.height) / std::max(m->rows, 1);
            std::uint8_t actl[8];
            put32(actl, static_cast<std::uint32_t>(m->frames.size()));
            put32(actl + 4, 0);  // for ever
            png_chunk("acTL", actl, sizeof actl);
            if (frame != final_picture) frame_control(h.width, h.height, 0, 0, motion_delay(*m, frame));
            first = false;
            return;
        }
        const CellRect& r = m->frames[frame].rect;
        frame_control(h.width, h.height, static_cast<std::uint32_t>(r.col * m->cell_width),
                      static_cast<std::uint32_t>(r.row * line_height), motion_delay(*m, frame));
        png_image_begin(h, emit_fdat, nullptr, across);
    }
    std::uint8_t* row() override { return png_row(); }
    void put() override { png_put_row(); }
    void repeat() override { png_repeat_row(); }
};

}  // namespace

void apng_delay(long units, int& num, int& den) {
    const long g = std::gcd(units, motion_units_per_second);
    long n = g ? units / g : 0, d = g ? motion_units_per_second / g : 1;
    if (n > 65535 || d > 65535) {
        // Beyond 9 s in sevenths of a millisecond: hundredths are exact enough.
        n = std::min<long>((units + 35) / 70, 65535);
        d = 100;
    }
    num = static_cast<int>(n);
    den = static_cast<int>(d);
}

bool write_apng(std::FILE* out, const Motion& m) {
    if (m.frames.empty()) return false;
    sequence = 0;
    ApngTarget to;
    to.out = out;
    to.m = &m;
    bool ok = true;
    std::size_t i = 0;
    if (m.drawn) {
        // A drawing's first image is the finished picture, outside the animation.
        to.frame = final_picture;
        ok = draw_motion_frame(m, final_picture, to) && png_image_end();
    } else {
        to.frame = 0;
        ok = draw_motion_frame(m, 0, to) && png_image_end();
        i = 1;
    }
    for (; ok && i < m.frames.size(); ++i) {
        to.frame = i;
        ok = draw_motion_frame(m, i, to) && png_image_end();
    }
    png_chunk("IEND", nullptr, 0);
    return std::fflush(out) == 0 && !std::ferror(out) && ok;
}

}  // namespace exporter
