// SPDX-License-Identifier: GPL-2.0-or-later
// The RIPscrip 1.54 reader: its command lines drawn onto the pixel canvas, and the text between them in the 8x8 font.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/readers/binary.h"
#include "engine/readers/hershey.h"
#include "platform/pixels.h"
#include "platform/vga/raster.h"

namespace engine {

namespace {

using platform::PixelCanvas;

// Half away from zero, as lround, without the maths library: the export
// links this reader and starts without loading it. Exact while |v| < 2^52.
long round_half_away(double v) {
    long t = static_cast<long>(v);
    const double f = v - static_cast<double>(t);
    if (f >= 0.5) ++t;
    if (f <= -0.5) --t;
    return t;
}
// The square root as the instruction computes it (correctly rounded, as the
// maths library's is), for v >= 0.
double root(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v)));
#else
    return __builtin_sqrt(v);
#endif
}
// sin and cos for the arcs' points, without the maths library (the export
// links this reader and starts with the C library alone): reduced to a
// quarter turn's half, then their series to the last bits of a double.
void sin_cos(double a, double& s, double& c) {
    constexpr double half_pi = 1.57079632679489661923;
    const long k = round_half_away(a / half_pi);
    const double r = a - static_cast<double>(k) * half_pi, r2 = r * r;  // |r| <= pi/4
    const double sr =
        r *
        (1 - r2 / 6 *
                 (1 - r2 / 20 *
                          (1 - r2 / 42 *
                                   (1 - r2 / 72 * (1 - r2 / 110 * (1 - r2 / 156 * (1 - r2 / 210 * (1 - r2 / 272))))))));
    const double cr =
        1 -
        r2 / 2 *
            (1 - r2 / 12 *
                     (1 - r2 / 30 * (1 - r2 / 56 * (1 - r2 / 90 * (1 - r2 / 132 * (1 - r2 / 182 * (1 - r2 / 240)))))));
    switch (((k % 4) + 4) % 4) {
        case 0: s = sr, c = cr; break;
        case 1: s = cr, c = -sr; break;
        case 2: s = -sr, c = -cr; break;
        default: s = -cr, c = sr; break;
    }
}

constexpr int W = PixelCanvas::width, H = PixelCanvas::height;

// The fill patterns every BGI-style terminal has, 8 rows of 8 pixels.
constexpr std::uint8_t fill_patterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty: the background
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // slashes
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // backslashes
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross-hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};
// Solid, dotted, centre and dashed lines, a bit a pixel from the top.
constexpr std::uint16_t line_patterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};
// The EGA's own palette: its 16 text colours among the 64.
constexpr std::uint8_t default_palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// A circle's height to its width on the EGA's 640x350, whose pixels are
// taller than wide, as BGI's aspect ratio for it says.
constexpr int aspect_num = 7750, aspect_den = 10000;

struct Rect {
    int x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
};

// The drawing state of one picture; a fresh picture assigns a fresh one.
struct Rip {
    int colour = 15;
    int write_mode = 0;  // 0 copy, 1 xor
    int fill_colour = 15;
    std::uint8_t fill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t user_fill[8] = {};
    std::uint16_t line_pattern = 0xFFFF;
    int thickness = 1;
    Rect view;         // graphics are drawn relative to it and clipped to it
    int x = 0, y = 0;  // the drawing position, in the viewport
    int font = 0, direction = 0, font_size = 1;
    // The text window, in cells of cell_w x cell_h pixels, and the text
    // cursor in it; the text's own colours.
    int win_x0 = 0, win_y0 = 0, win_x1 = 79, win_y1 = 42;
    int cell_w = 8, cell_h = 8;
    bool wrap = true;
    int col = 0, row = 0;
    int text_fg = 7, text_bg = 0;
    bool bold = false;
    bool no_more = false;
    // The region of RIP_BEGIN_TEXT and the top of its next line.
    Rect region;
    int region_y = 0;
    bool in_region = false;
    // The clipboard of RIP_GET_IMAGE.
    int clip_w = 0, clip_h = 0;
    // A button's look, as RIP_BUTTON_STYLE sets it.
    int button_w = 0, button_h = 0, button_orient = 2, button_flags = 0, button_bevel = 0, button_fore = 15,
        button_back = 0, button_bright = 15, button_dark = 8, button_surface = 7;
};
Rip rip;
std::array<std::uint8_t, static_cast<std::size_t>(W) * H> clipboard;
// Which pixels a flood fill has reached, and the spans it has still to look at.
std::array<std::uint8_t, static_cast<std::size_t>(W) * H> reached;
struct Span {
    std::int16_t x, y;
};
std::array<Span, 16384> spans;

std::uint8_t& pixel(int x, int y) { return platform::pixels.index[static_cast<std::size_t>(y) * W + x]; }

// A pixel in screen coordinates, clipped to the viewport.
void put_abs(int x, int y, int c, bool xor_mode = false) {
    if (x < rip.view.x0 || x > rip.view.x1 || y < rip.view.y0 || y > rip.view.y1) return;
    std::uint8_t& p = pixel(x, y);
    p = static_cast<std::uint8_t>((xor_mode ? p ^ c : c) & 15);
}
void plot(int x, int y, int c) { put_abs(x + rip.view.x0, y + rip.view.y0, c, rip.write_mode == 1); }

// The fill's pixel at a screen position: the pattern runs from the screen's corner.
void fill_abs(int x, int y) {
    const bool on = (rip.fill[y & 7] >> (7 - (x & 7))) & 1;
    put_abs(x, y, on ? rip.fill_colour : 0);
}
// Pixels x0..x1 of row y of the viewport in the fill.
void fill_row(int x0, int x1, int y) {
    if (x0 > x1) std::swap(x0, x1);
    const int ay = y + rip.view.y0;
    if (ay < rip.view.y0 || ay > rip.view.y1) return;
    const int a0 = std::max(x0 + rip.view.x0, rip.view.x0), a1 = std::min(x1 + rip.view.x0, rip.view.x1);
    for (int x = a0; x <= a1; ++x) fill_abs(x, ay);
}

// A line in the line style and thickness; step counts the pattern along it.
void line(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool steep = -dy > dx;
    int err = dx + dy, step = 0;
    for (;;) {
        if ((rip.line_pattern >> (15 - (step & 15))) & 1) {
            if (rip.thickness == 3) {
                for (int d = -1; d <= 1; ++d) steep ? plot(x0 + d, y0, rip.colour) : plot(x0, y0 + d, rip.colour);
            } else {
                plot(x0, y0, rip.colour);
            }
        }
        ++step;
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The points of a polygon, an arc's or a curve's, at most this many.
constexpr int max_points = 4096;
struct Points {
    // Zero as the program starts, not written by it: a page no other
    // picture needs.
    std::array<int, max_points> x{}, y{};
    int n = 0;
    void add(int px, int py) {
        if (n < max_points) {
            x[static_cast<std::size_t>(n)] = px;
            y[static_cast<std::size_t>(n)] = py;
            ++n;
        }
    }
};
Points points;

void outline(const Points& p, bool closed) {
    for (int i = 0; i + 1 < p.n; ++i) line(p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]);
    if (closed && p.n > 2) line(p.x[p.n - 1], p.y[p.n - 1], p.x[0], p.y[0]);
    if (p.n == 1) line(p.x[0], p.y[0], p.x[0], p.y[0]);
}

// The inside of a polygon by the even-odd rule, a row at a time, in the fill.
void fill_polygon(const Points& p) {
    if (p.n < 2) return;
    int top = p.y[0], bottom = p.y[0];
    for (int i = 1; i < p.n; ++i) {
        top = std::min(top, p.y[i]);
        bottom = std::max(bottom, p.y[i]);
    }
    top = std::max(top, -rip.view.y0);
    bottom = std::min(bottom, rip.view.y1 - rip.view.y0);
    static std::array<int, max_points> cross;
    for (int y = top; y <= bottom; ++y) {
        int n = 0;
        for (int i = 0; i < p.n; ++i) {
            const int j = (i + 1) % p.n;
            int ya = p.y[i], yb = p.y[j], xa = p.x[i], xb = p.x[j];
            if (ya == yb) continue;
            if (ya > yb) {
                std::swap(ya, yb);
                std::swap(xa, xb);
            }
            if (y < ya || y >= yb) continue;
            cross[static_cast<std::size_t>(n++)] =
                xa + static_cast<int>(round_half_away(double(y - ya) * (xb - xa) / (yb - ya)));
        }
        std::sort(cross.begin(), cross.begin() + n);
        for (int i = 0; i + 1 < n; i += 2)
            fill_row(cross[static_cast<std::size_t>(i)], cross[static_cast<std::size_t>(i + 1)], y);
    }
    // Flat edges on the top and bottom rows belong to the inside too.
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        if (p.y[i] == p.y[j]) fill_row(p.x[i], p.x[j], p.y[i]);
    }
}

// The points of an elliptical arc from angle a0 to a1 (degrees, counter-
// clockwise from 3 o'clock; y grows downwards).
void arc_points(int cx, int cy, int a0, int a1, int rx, int ry, Points& p) {
    p.n = 0;
    a0 %= 360;
    a1 %= 360;
    if (a1 <= a0) a1 += 360;
    const int steps = std::clamp((rx + ry) * (a1 - a0) / 45, 8, max_points - 2);
    constexpr double rad = 3.14159265358979323846 / 180;
    for (int i = 0; i <= steps; ++i) {
        const double a = (a0 + double(a1 - a0) * i / steps) * rad;
        double sn, cs;
        sin_cos(a, sn, cs);
        p.add(cx + static_cast<int>(round_half_away(rx * cs)), cy - static_cast<int>(round_half_away(ry * sn)));
    }
}
int aspect_height(int r) { return r * aspect_num / aspect_den; }

// Curves and text are drawn solid and copied, whatever the line style and
// the write mode say, as BGI draws them: a style would restart at every
// step of a curve and XOR wipe out the points the steps share.
struct Solid {
    std::uint16_t pattern = rip.line_pattern;
    int mode = rip.write_mode;
    Solid() {
        rip.line_pattern = 0xFFFF;
        rip.write_mode = 0;
    }
    ~Solid() {
        rip.line_pattern = pattern;
        rip.write_mode = mode;
    }
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
};

void draw_arc(int cx, int cy, int a0, int a1, int rx, int ry) {
    const Solid solid;
    arc_points(cx, cy, a0, a1, rx, ry, points);
    outline(points, false);
}
void draw_pie(int cx, int cy, int a0, int a1, int rx, int ry) {
    const Solid solid;
    arc_points(cx, cy, a0, a1, rx, ry, points);
    points.add(cx, cy);
    fill_polygon(points);
    outline(points, true);
}
void filled_oval(int cx, int cy, int rx, int ry) {
    for (int dy = -ry; dy <= ry; ++dy) {
        const double t = ry ? 1.0 - double(dy) * dy / (double(ry) * ry) : 1.0;
        const int half = static_cast<int>(round_half_away(rx * root(std::max(0.0, t))));
        fill_row(cx - half, cx + half, cy + dy);
    }
    draw_arc(cx, cy, 0, 360, rx, ry);
}

void rectangle(int x0, int y0, int x1, int y1) {
    line(x0, y0, x1, y0);
    line(x1, y0, x1, y1);
    line(x1, y1, x0, y1);
    line(x0, y1, x0, y0);
}
void bar(int x0, int y0, int x1, int y1) {
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) fill_row(x0, x1, y);
}

void bezier(const int* v, int count) {
    count = std::clamp(count, 1, max_points - 1);
    points.n = 0;
    for (int i = 0; i <= count; ++i) {
        const double t = double(i) / count, u = 1 - t;
        const double px = u * u * u * v[0] + 3 * u * u * t * v[2] + 3 * u * t * t * v[4] + t * t * t * v[6];
        const double py = u * u * u * v[1] + 3 * u * u * t * v[3] + 3 * u * t * t * v[5] + t * t * t * v[7];
        points.add(static_cast<int>(round_half_away(px)), static_cast<int>(round_half_away(py)));
    }
    outline(points, false);
}

// Fills the area around (x, y) that the border colour bounds, in the fill.
// Each pixel is reached once; the spans wait on a fixed stack, and a fill
// that outgrows it stops short rather than grow without end.
void flood(int x, int y, int border) {
    x += rip.view.x0;
    y += rip.view.y0;
    const Rect v = rip.view;
    if (x < v.x0 || x > v.x1 || y < v.y0 || y > v.y1 || pixel(x, y) == border) return;
    std::fill(reached.begin(), reached.end(), 0);
    std::size_t top = 0;
    Rect box{x, y, x, y};  // what the fill reached
    spans[top++] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    auto open = [&](int px, int py) {
        return !reached[static_cast<std::size_t>(py) * W + px] && pixel(px, py) != border;
    };
    while (top > 0) {
        const Span s = spans[--top];
        int left = s.x, right = s.x;
        const int row = s.y;
        if (!open(left, row)) continue;
        while (left > v.x0 && open(left - 1, row)) --left;
        while (right < v.x1 && open(right + 1, row)) ++right;
        for (int px = left; px <= right; ++px) reached[static_cast<std::size_t>(row) * W + px] = 1;
        box.x0 = std::min(box.x0, left);
        box.x1 = std::max(box.x1, right);
        box.y0 = std::min(box.y0, row);
        box.y1 = std::max(box.y1, row);
        for (const int ny : {row - 1, row + 1}) {
            if (ny < v.y0 || ny > v.y1) continue;
            bool in = false;
            for (int px = left; px <= right; ++px) {
                const bool o = open(px, ny);
                if (o && !in && top < spans.size())
                    spans[top++] = {static_cast<std::int16_t>(px), static_cast<std::int16_t>(ny)};
                in = o;
            }
        }
    }
    // Painted after, so a pattern's pixels in the border colour stop nothing.
    for (int py = box.y0; py <= box.y1; ++py)
        for (int px = box.x0; px <= box.x1; ++px)
            if (reached[static_cast<std::size_t>(py) * W + px]) fill_abs(px, py);
}

// ---- text ------------------------------------------------------------------

const platform::raster::Font& font_of_height(int h) {
    static platform::Look look8, look14;
    look8.builtin = platform::BuiltinFont::vga8;
    look14.builtin = platform::BuiltinFont::vga14;
    static const platform::raster::Font f8 = platform::raster::text_font(look8, 25);
    static const platform::raster::Font f14 = platform::raster::text_font(look14, 25);
    return h == 14 ? f14 : f8;
}

// The 8x8 font's glyph of ch at the drawing position, scaled and turned
// as the font style says; the position moves past it.
void bitmap_char(std::uint8_t ch) {
    const std::uint8_t* g = font_of_height(8).rows + ch * 8;
    const int s = std::clamp(rip.font_size, 1, 10);
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            if (!((g[gy] >> (7 - gx)) & 1)) continue;
            for (int sy = 0; sy < s; ++sy)
                for (int sx = 0; sx < s; ++sx) {
                    if (rip.direction == 0)
                        plot(rip.x + gx * s + sx, rip.y + gy * s + sy, rip.colour);
                    else  // upwards, the glyph turned a quarter left
                        plot(rip.x + gy * s + sy, rip.y - gx * s - sx, rip.colour);
                }
        }
    if (rip.direction == 0)
        rip.x += 8 * s;
    else
        rip.y -= 8 * s;
}

// A stroked font's glyph, its strokes in the drawing colour.
void stroked_char(std::uint8_t ch) {
    const hershey::Glyph* g = hershey::glyph(rip.font, ch);
    if (!g) return;
    // Size 4 is about the font's own size, capitals some 25 pixels high;
    // each step of 1..10 a quarter of that. Strokes are one pixel wide.
    const double scale = std::clamp(rip.font_size, 1, 10) * 0.3;
    const std::uint16_t saved_pattern = rip.line_pattern;
    const int saved_thickness = rip.thickness;
    rip.line_pattern = 0xFFFF;
    rip.thickness = 1;
    auto place = [&](int gx, int gy, int& px, int& py) {
        const int ax = static_cast<int>(round_half_away((gx - g->left) * scale));
        const int ay = static_cast<int>(round_half_away((gy + hershey::ascent) * scale));
        if (rip.direction == 0) {
            px = rip.x + ax;
            py = rip.y + ay;
        } else {
            px = rip.x + ay;
            py = rip.y - ax;
        }
    };
    bool pen = false;
    int lx = 0, ly = 0;
    for (int i = 0; i < g->count; ++i) {
        const std::int8_t* v = hershey::vertex(g, i);
        if (v[0] == hershey::pen_up) {
            pen = false;
            continue;
        }
        int px, py;
        place(v[0], v[1], px, py);
        if (pen) line(lx, ly, px, py);
        lx = px;
        ly = py;
        pen = true;
    }
    rip.line_pattern = saved_pattern;
    rip.thickness = saved_thickness;
    const int advance = static_cast<int>(round_half_away((g->right - g->left) * scale));
    if (rip.direction == 0)
        rip.x += advance;
    else
        rip.y -= advance;
}

// The height of a line of text in the font style.
int line_height() {
    const int size = std::clamp(rip.font_size, 1, 10);
    return rip.font == 0 ? 8 * size : static_cast<int>(round_half_away((hershey::ascent + 10) * size * 0.3));
}

void draw_text(const char* s, std::size_t n) {
    const Solid solid;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t ch = static_cast<std::uint8_t>(s[i]);
        rip.font == 0 ? bitmap_char(ch) : stroked_char(ch);
    }
}

// ---- the text window: what the file holds between its command lines ----

int text_cols() { return rip.win_x1 - rip.win_x0 + 1; }
int text_rows() { return rip.win_y1 - rip.win_y0 + 1; }

// Screen pixels of the text window, clipped to the screen.
Rect text_rect() {
    Rect r;
    r.x0 = std::min(rip.win_x0 * rip.cell_w, W - 1);
    r.y0 = std::min(rip.win_y0 * rip.cell_h, H - 1);
    r.x1 = std::min((rip.win_x1 + 1) * rip.cell_w - 1, W - 1);
    r.y1 = std::min((rip.win_y1 + 1) * rip.cell_h - 1, H - 1);
    return r;
}

void clear_rect(const Rect& r, int c) {
    for (int y = r.y0; y <= r.y1; ++y) std::memset(&pixel(r.x0, y), c & 15, static_cast<std::size_t>(r.x1 - r.x0 + 1));
}

void scroll_text() {
    const Rect r = text_rect();
    const int h = rip.cell_h;
    for (int y = r.y0; y + h <= r.y1; ++y)
        std::memmove(&pixel(r.x0, y), &pixel(r.x0, y + h), static_cast<std::size_t>(r.x1 - r.x0 + 1));
    clear_rect({r.x0, std::max(r.y0, r.y1 - h + 1), r.x1, r.y1}, rip.text_bg);
}

void new_line() {
    rip.col = 0;
    if (++rip.row >= text_rows()) {
        rip.row = text_rows() - 1;
        scroll_text();
    }
}

// A character of the text at the text cursor, in the text's colours, over
// the cell's own background as a terminal draws it.
void text_char(std::uint8_t ch) {
    if (rip.col >= text_cols()) {
        if (!rip.wrap) return;
        new_line();
    }
    const int h = rip.cell_h == 14 ? 14 : 8;
    const std::uint8_t* g = font_of_height(h).rows + ch * h;
    const int x0 = (rip.win_x0 + rip.col) * rip.cell_w, y0 = (rip.win_y0 + rip.row) * rip.cell_h;
    const int fg = rip.text_fg | (rip.bold ? 8 : 0);
    const int widen = rip.cell_w == 16 ? 2 : 1;
    for (int gy = 0; gy < rip.cell_h; ++gy)
        for (int gx = 0; gx < rip.cell_w; ++gx) {
            const int px = x0 + gx, py = y0 + gy;
            if (px >= W || py >= H) continue;
            const bool on = gy < h && (g[gy] >> (7 - gx / widen)) & 1;
            pixel(px, py) = static_cast<std::uint8_t>(on ? fg : rip.text_bg);
        }
    ++rip.col;
}

// ANSI's colour order to the PC's.
constexpr int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI sequence in p..end after its Esc: colours, cursor moves and
// clearing act on the text window; the rest are passed over. Returns its end.
const std::uint8_t* ansi_sequence(const std::uint8_t* p, const std::uint8_t* end) {
    if (p >= end || *p != '[') return p;
    ++p;
    // ESC[! asks a RIP terminal for its version: nothing to draw.
    if (p < end && *p == '!') return p + 1;
    int params[16] = {}, count = 0;
    bool any = false;
    while (p < end && ((*p >= '0' && *p <= '9') || *p == ';' || *p == '?' || *p == '=')) {
        if (*p >= '0' && *p <= '9') {
            if (count < 16) params[count] = std::min(params[count] * 10 + (*p - '0'), 9999);
            any = true;
        } else if (*p == ';') {
            if (count < 16) ++count;
        }
        ++p;
    }
    if (any || count) count = std::min(count + 1, 16);
    if (p >= end) return p;
    const std::uint8_t final = *p++;
    const int n1 = count && params[0] ? params[0] : 1;
    switch (final) {
        case 'm':
            if (count == 0) count = 1;
            for (int i = 0; i < count; ++i) {
                const int v = params[i];
                if (v == 0) {
                    rip.text_fg = 7;
                    rip.text_bg = 0;
                    rip.bold = false;
                } else if (v == 1) {
                    rip.bold = true;
                } else if (v == 22) {
                    rip.bold = false;
                } else if (v >= 30 && v <= 37) {
                    rip.text_fg = ansi_to_pc[v - 30];
                } else if (v >= 40 && v <= 47) {
                    rip.text_bg = ansi_to_pc[v - 40];
                }
            }
            break;
        case 'H':
        case 'f':
            rip.row = std::clamp((count >= 1 && params[0] ? params[0] : 1) - 1, 0, text_rows() - 1);
            rip.col = std::clamp((count >= 2 && params[1] ? params[1] : 1) - 1, 0, text_cols() - 1);
            break;
        case 'A': rip.row = std::max(0, rip.row - n1); break;
        case 'B': rip.row = std::min(text_rows() - 1, rip.row + n1); break;
        case 'C': rip.col = std::min(text_cols() - 1, rip.col + n1); break;
        case 'D': rip.col = std::max(0, rip.col - n1); break;
        case 'J':
            if (params[0] == 2) {
                clear_rect(text_rect(), rip.text_bg);
                rip.row = rip.col = 0;
            }
            break;
        case 'K': {
            Rect r = text_rect();
            r.x0 = std::min(r.x1, r.x0 + rip.col * rip.cell_w);
            r.y0 = std::min(H - 1, r.y0 + rip.row * rip.cell_h);
            r.y1 = std::min(r.y1, r.y0 + rip.cell_h - 1);
            clear_rect(r, rip.text_bg);
            break;
        }
        default: break;
    }
    return p;
}

void text_bytes(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
        const std::uint8_t c = *p++;
        switch (c) {
            case '\r': rip.col = 0; break;
            case '\n': new_line(); break;
            case '\b': rip.col = std::max(0, rip.col - 1); break;
            case '\f':
                clear_rect(text_rect(), rip.text_bg);
                rip.row = rip.col = 0;
                break;
            case 0x1B: p = ansi_sequence(p, end); break;
            case 0x07:
            case 0x00:
            case 0x1A: break;
            default: text_char(c);
        }
    }
}

// ---- command lines -----------------------------------------------------------

// A MegaNum digit: 0-9 then A-Z, base 36; -1 for anything else.
int mega_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// One command's parameters as they are read, left to right.
struct Args {
    const char* p;
    const char* end;
    bool short_ = false;  // a parameter ran past the command's end
    int num(int width) {
        int v = 0;
        for (int i = 0; i < width; ++i) {
            const int d = p < end ? mega_digit(*p) : -1;
            if (d < 0) {
                short_ = true;
                return v;
            }
            v = v * 36 + d;
            ++p;
        }
        return v;
    }
    // The text that ends the command, its escapes already undone.
    std::size_t rest(const char*& text) {
        text = p;
        const std::size_t n = static_cast<std::size_t>(end - p);
        p = end;
        return n;
    }
};

void set_palette_entry(int i, int value) { platform::pixels.palette[i & 15] = platform::ega_colour(value & 63); }

void reset_windows() {
    const Rip fresh;
    rip.view = fresh.view;
    rip.win_x0 = fresh.win_x0;
    rip.win_y0 = fresh.win_y0;
    rip.win_x1 = fresh.win_x1;
    rip.win_y1 = fresh.win_y1;
    rip.cell_w = fresh.cell_w;
    rip.cell_h = fresh.cell_h;
    rip.col = rip.row = 0;
    std::fill(platform::pixels.index.begin(), platform::pixels.index.end(), 0);
    for (int i = 0; i < 16; ++i) set_palette_entry(i, default_palette[i]);
}

// The text of a button or mouse field, "icon<>label<>host command": its label.
void button_label(const char* text, std::size_t n, const char*& label, std::size_t& len) {
    // Where "<>" starts at or after from; n when it does not.
    const auto separator = [&](std::size_t from) {
        for (std::size_t i = from; i + 1 < n; ++i)
            if (text[i] == '<' && text[i + 1] == '>') return i;
        return n;
    };
    const std::size_t first = separator(0);
    if (first == n) {  // only the icon's name: no label
        label = text;
        len = 0;
        return;
    }
    label = text + first + 2;
    len = separator(first + 2) - (first + 2);
}

// A button, drawn as the current style says; clicking it does nothing here.
void button(int x0, int y0, int x1, int y1, const char* text, std::size_t n) {
    if (rip.button_w > 0 && rip.button_h > 0) {
        x1 = x0 + rip.button_w - 1;
        y1 = y0 + rip.button_h - 1;
    }
    const int saved_colour = rip.colour, saved_fill_colour = rip.fill_colour, saved_mode = rip.write_mode;
    std::uint8_t saved_fill[8];
    std::memcpy(saved_fill, rip.fill, 8);
    const std::uint16_t saved_pattern = rip.line_pattern;
    rip.write_mode = 0;
    rip.line_pattern = 0xFFFF;
    std::memset(rip.fill, 0xFF, 8);
    rip.fill_colour = rip.button_surface;
    bar(x0, y0, x1, y1);
    if (rip.button_flags & 512) {
        for (int b = 1; b <= std::min(rip.button_bevel, 40); ++b) {
            rip.colour = rip.button_bright;
            line(x0 - b, y0 - b, x1 + b, y0 - b);
            line(x0 - b, y0 - b, x0 - b, y1 + b);
            rip.colour = rip.button_dark;
            line(x1 + b, y0 - b, x1 + b, y1 + b);
            line(x0 - b, y1 + b, x1 + b, y1 + b);
        }
    }
    const char* label;
    std::size_t len;
    button_label(text, n, label, len);
    if (len) {
        const int font = rip.font, size = rip.font_size, dir = rip.direction, px = rip.x, py = rip.y;
        rip.font = 0;
        rip.font_size = 1;
        rip.direction = 0;
        const int width = static_cast<int>(std::min<std::size_t>(len, 80)) * 8;
        rip.x = rip.button_orient == 2 ? (x0 + x1 + 1 - width) / 2 : x0;
        rip.y = rip.button_orient == 0 ? y0 - 10 : rip.button_orient == 4 ? y1 + 2 : (y0 + y1 + 1 - 8) / 2;
        rip.colour = rip.button_back;
        const int lx = rip.x, ly = rip.y;
        ++rip.x;
        ++rip.y;
        draw_text(label, std::min<std::size_t>(len, 80));
        rip.x = lx;
        rip.y = ly;
        rip.colour = rip.button_fore;
        draw_text(label, std::min<std::size_t>(len, 80));
        rip.font = font;
        rip.font_size = size;
        rip.direction = dir;
        rip.x = px;
        rip.y = py;
    }
    rip.colour = saved_colour;
    rip.fill_colour = saved_fill_colour;
    std::memcpy(rip.fill, saved_fill, 8);
    rip.line_pattern = saved_pattern;
    rip.write_mode = saved_mode;
}

void read_points(Args& a, Points& p) {
    const int n = std::min(a.num(2), max_points);
    p.n = 0;
    for (int i = 0; i < n && !a.short_; ++i) {
        const int px = a.num(2), py = a.num(2);
        if (!a.short_) p.add(px, py);
    }
}

void level0(char cmd, Args& a) {
    switch (cmd) {
        case 'w': {  // RIP_TEXT_WINDOW
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2), wrap = a.num(1), size = a.num(1);
            if (a.short_) return;
            static constexpr int widths[5] = {8, 7, 8, 7, 16}, heights[5] = {8, 8, 14, 14, 14};
            const int s = std::clamp(size, 0, 4);
            rip.cell_w = widths[s];
            rip.cell_h = heights[s];
            rip.win_x0 = std::min(x0, x1);
            rip.win_y0 = std::min(y0, y1);
            rip.win_x1 = std::max(x0, x1);
            rip.win_y1 = std::max(y0, y1);
            rip.wrap = wrap != 0;
            rip.col = rip.row = 0;
            break;
        }
        case 'v': {  // RIP_VIEWPORT
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (a.short_) return;
            rip.view = {std::clamp(std::min(x0, x1), 0, W - 1), std::clamp(std::min(y0, y1), 0, H - 1),
                        std::clamp(std::max(x0, x1), 0, W - 1), std::clamp(std::max(y0, y1), 0, H - 1)};
            break;
        }
        case '*': reset_windows(); break;  // RIP_RESET_WINDOWS
        case 'e':                          // RIP_ERASE_WINDOW
            clear_rect(text_rect(), 0);
            rip.col = rip.row = 0;
            break;
        case 'E': clear_rect(rip.view, 0); break;  // RIP_ERASE_VIEW
        case 'g': {                                // RIP_GOTOXY
            const int x = a.num(2), y = a.num(2);
            if (a.short_) return;
            rip.col = std::clamp(x, 0, text_cols() - 1);
            rip.row = std::clamp(y, 0, text_rows() - 1);
            break;
        }
        case 'H': rip.col = rip.row = 0; break;  // RIP_HOME
        case '>': {                              // RIP_ERASE_EOL
            const std::uint8_t seq[] = {'[', 'K'};
            ansi_sequence(seq, seq + 2);
            break;
        }
        case 'c': {  // RIP_COLOR
            const int c = a.num(2);
            if (!a.short_) rip.colour = c & 15;
            break;
        }
        case 'Q':  // RIP_SET_PALETTE
            for (int i = 0; i < 16; ++i) {
                const int v = a.num(2);
                if (a.short_) return;
                set_palette_entry(i, v);
            }
            break;
        case 'a': {  // RIP_ONE_PALETTE
            const int i = a.num(2), v = a.num(2);
            if (!a.short_) set_palette_entry(i, v);
            break;
        }
        case 'W': {  // RIP_WRITE_MODE
            const int m = a.num(2);
            if (!a.short_) rip.write_mode = m == 1 ? 1 : 0;
            break;
        }
        case 'm': {  // RIP_MOVE
            const int x = a.num(2), y = a.num(2);
            if (a.short_) return;
            rip.x = x;
            rip.y = y;
            break;
        }
        case 'T': {  // RIP_TEXT
            const char* t;
            const std::size_t n = a.rest(t);
            draw_text(t, n);
            break;
        }
        case '@': {  // RIP_TEXT_XY
            const int x = a.num(2), y = a.num(2);
            if (a.short_) return;
            rip.x = x;
            rip.y = y;
            const char* t;
            const std::size_t n = a.rest(t);
            draw_text(t, n);
            break;
        }
        case 'Y': {  // RIP_FONT_STYLE
            const int font = a.num(2), dir = a.num(2), size = a.num(2);
            if (a.short_) return;
            rip.font = font <= 4 ? font : 0;
            rip.direction = dir ? 1 : 0;
            rip.font_size = std::clamp(size, 1, 10);
            break;
        }
        case 'X': {  // RIP_PIXEL
            const int x = a.num(2), y = a.num(2);
            if (!a.short_) plot(x, y, rip.colour);
            break;
        }
        case 'L': {  // RIP_LINE
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (!a.short_) line(x0, y0, x1, y1);
            break;
        }
        case 'R': {  // RIP_RECTANGLE
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (!a.short_) rectangle(x0, y0, x1, y1);
            break;
        }
        case 'B': {  // RIP_BAR
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (!a.short_) bar(x0, y0, x1, y1);
            break;
        }
        case 'C': {  // RIP_CIRCLE
            const int x = a.num(2), y = a.num(2), r = a.num(2);
            if (!a.short_) draw_arc(x, y, 0, 360, r, aspect_height(r));
            break;
        }
        case 'O':    // RIP_OVAL
        case 'V': {  // RIP_OVAL_ARC
            const int x = a.num(2), y = a.num(2), a0 = a.num(2), a1 = a.num(2), rx = a.num(2), ry = a.num(2);
            if (!a.short_) draw_arc(x, y, a0, a1, rx, ry);
            break;
        }
        case 'o': {  // RIP_FILLED_OVAL
            const int x = a.num(2), y = a.num(2), rx = a.num(2), ry = a.num(2);
            if (!a.short_) filled_oval(x, y, rx, ry);
            break;
        }
        case 'A': {  // RIP_ARC
            const int x = a.num(2), y = a.num(2), a0 = a.num(2), a1 = a.num(2), r = a.num(2);
            if (!a.short_) draw_arc(x, y, a0, a1, r, aspect_height(r));
            break;
        }
        case 'I': {  // RIP_PIE_SLICE
            const int x = a.num(2), y = a.num(2), a0 = a.num(2), a1 = a.num(2), r = a.num(2);
            if (!a.short_) draw_pie(x, y, a0, a1, r, aspect_height(r));
            break;
        }
        case 'i': {  // RIP_OVAL_PIE_SLICE
            const int x = a.num(2), y = a.num(2), a0 = a.num(2), a1 = a.num(2), rx = a.num(2), ry = a.num(2);
            if (!a.short_) draw_pie(x, y, a0, a1, rx, ry);
            break;
        }
        case 'Z': {  // RIP_BEZIER
            int v[8];
            for (int& c : v) c = a.num(2);
            const int count = a.num(2);
            if (!a.short_) bezier(v, count);
            break;
        }
        case 'P':  // RIP_POLYGON
            read_points(a, points);
            outline(points, true);
            break;
        case 'p':  // RIP_FILL_POLYGON
            read_points(a, points);
            fill_polygon(points);
            outline(points, true);
            break;
        case 'l':  // RIP_POLYLINE
            read_points(a, points);
            outline(points, false);
            break;
        case 'F': {  // RIP_FILL
            const int x = a.num(2), y = a.num(2), border = a.num(2);
            if (!a.short_) flood(x, y, border & 15);
            break;
        }
        case '=': {  // RIP_LINE_STYLE
            const int style = a.num(2), user = a.num(4), thick = a.num(2);
            if (a.short_) return;
            rip.line_pattern = style >= 0 && style < 4 ? line_patterns[style] : static_cast<std::uint16_t>(user);
            rip.thickness = thick >= 3 ? 3 : 1;
            break;
        }
        case 'S': {  // RIP_FILL_STYLE
            const int pattern = a.num(2), colour = a.num(2);
            if (a.short_) return;
            std::memcpy(rip.fill, pattern < 12 ? fill_patterns[pattern] : rip.user_fill, 8);
            rip.fill_colour = colour & 15;
            break;
        }
        case 's': {  // RIP_FILL_PATTERN
            std::uint8_t rows[8];
            for (auto& r : rows) r = static_cast<std::uint8_t>(a.num(2));
            const int colour = a.num(2);
            if (a.short_) return;
            std::memcpy(rip.user_fill, rows, 8);
            std::memcpy(rip.fill, rows, 8);
            rip.fill_colour = colour & 15;
            break;
        }
        case '#': rip.no_more = true; break;  // RIP_NO_MORE
        default: break;                       // unknown to 1.54, or nothing to draw
    }
}

void level1(char cmd, Args& a) {
    switch (cmd) {
        case 'U': {  // RIP_BUTTON
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            a.num(2);  // hotkey
            a.num(1);  // flags
            a.num(1);
            if (a.short_) return;
            const char* t;
            const std::size_t n = a.rest(t);
            button(x0, y0, x1, y1, t, n);
            break;
        }
        case 'B': {  // RIP_BUTTON_STYLE
            const int w = a.num(2), h = a.num(2), orient = a.num(2), flags = a.num(4), bevel = a.num(2),
                      fore = a.num(2), back = a.num(2), bright = a.num(2), dark = a.num(2), surface = a.num(2);
            if (a.short_) return;
            rip.button_w = w;
            rip.button_h = h;
            rip.button_orient = orient;
            rip.button_flags = flags;
            rip.button_bevel = bevel;
            rip.button_fore = fore & 15;
            rip.button_back = back & 15;
            rip.button_bright = bright & 15;
            rip.button_dark = dark & 15;
            rip.button_surface = surface & 15;
            break;
        }
        case 'C': {  // RIP_GET_IMAGE
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (a.short_) return;
            const int ax0 = std::clamp(std::min(x0, x1) + rip.view.x0, 0, W - 1);
            const int ay0 = std::clamp(std::min(y0, y1) + rip.view.y0, 0, H - 1);
            const int ax1 = std::clamp(std::max(x0, x1) + rip.view.x0, 0, W - 1);
            const int ay1 = std::clamp(std::max(y0, y1) + rip.view.y0, 0, H - 1);
            rip.clip_w = ax1 - ax0 + 1;
            rip.clip_h = ay1 - ay0 + 1;
            for (int y = 0; y < rip.clip_h; ++y)
                std::memcpy(&clipboard[static_cast<std::size_t>(y * rip.clip_w)], &pixel(ax0, ay0 + y),
                            static_cast<std::size_t>(rip.clip_w));
            break;
        }
        case 'P': {  // RIP_PUT_IMAGE
            const int x = a.num(2), y = a.num(2), mode = a.num(2);
            if (a.short_) return;
            for (int cy = 0; cy < rip.clip_h; ++cy)
                for (int cx = 0; cx < rip.clip_w; ++cx) {
                    const int c = clipboard[static_cast<std::size_t>(cy * rip.clip_w + cx)];
                    const int ax = x + cx + rip.view.x0, ay = y + cy + rip.view.y0;
                    if (ax < rip.view.x0 || ax > rip.view.x1 || ay < rip.view.y0 || ay > rip.view.y1) continue;
                    std::uint8_t& p = pixel(ax, ay);
                    // copy, xor, or, and, not
                    p = static_cast<std::uint8_t>(mode == 1   ? p ^ c
                                                  : mode == 2 ? p | c
                                                  : mode == 3 ? p & c
                                                  : mode == 4 ? ~c & 15
                                                              : c);
                }
            break;
        }
        case 'T': {  // RIP_BEGIN_TEXT
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            if (a.short_) return;
            rip.region = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
            rip.region_y = rip.region.y0;
            rip.in_region = true;
            break;
        }
        case 't': {    // RIP_REGION_TEXT: a line of the region, left to right
            a.num(1);  // justify: lines are set flush left
            if (a.short_ || !rip.in_region) return;
            const char* t;
            const std::size_t n = a.rest(t);
            const int height = line_height();
            if (rip.region_y + height - 1 > rip.region.y1) return;
            const int px = rip.x, py = rip.y, dir = rip.direction;
            rip.x = rip.region.x0;
            rip.y = rip.region_y;
            rip.direction = 0;
            draw_text(t, n);
            rip.x = px;
            rip.y = py;
            rip.direction = dir;
            rip.region_y += height;
            break;
        }
        case 'E': rip.in_region = false; break;  // RIP_END_TEXT
        case 'G': {                              // RIP_COPY_REGION: the rows to another line
            const int x0 = a.num(2), y0 = a.num(2), x1 = a.num(2), y1 = a.num(2);
            a.num(2);
            const int dest = a.num(2);
            if (a.short_) return;
            const int ax0 = std::clamp(std::min(x0, x1), 0, W - 1), ax1 = std::clamp(std::max(x0, x1), 0, W - 1);
            const int ay0 = std::clamp(std::min(y0, y1), 0, H - 1), ay1 = std::clamp(std::max(y0, y1), 0, H - 1);
            static std::array<std::uint8_t, static_cast<std::size_t>(W) * H> copy;
            const int w = ax1 - ax0 + 1;
            for (int y = ay0; y <= ay1; ++y)
                std::memcpy(&copy[static_cast<std::size_t>((y - ay0) * w)], &pixel(ax0, y),
                            static_cast<std::size_t>(w));
            for (int y = ay0; y <= ay1; ++y) {
                const int to = dest + y - ay0;
                if (to >= 0 && to < H)
                    std::memcpy(&pixel(ax0, to), &copy[static_cast<std::size_t>((y - ay0) * w)],
                                static_cast<std::size_t>(w));
            }
            break;
        }
        default: break;  // mouse fields, icons, queries and the rest: inert here
    }
}

// One command line, its continuations joined and its escapes undone: the
// commands after each '|'. An escaped '|' is kept apart as a 0x01 byte in
// `raw` so it never splits a command.
void run_line(const char* s, std::size_t n, const std::uint8_t* literal) {
    std::size_t i = 0;
    while (i < n && !rip.no_more) {
        if (s[i] != '|' || literal[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && !(s[end] == '|' && !literal[end])) ++end;
        const char* cmd = s + i + 1;
        std::size_t len = end - i - 1;
        if (len > 0) {
            int level = 0;
            if (*cmd >= '1' && *cmd <= '9') {
                level = *cmd - '0';
                ++cmd;
                --len;
            }
            if (len > 0) {
                Args a{cmd + 1, cmd + len};
                if (level == 0)
                    level0(*cmd, a);
                else if (level == 1)
                    level1(*cmd, a);
            }
        }
        i = end;
    }
}

}  // namespace

void read_rip(const std::uint8_t* data, std::size_t n) {
    rip = Rip{};
    platform::pixels = platform::PixelCanvas{};
    platform::pixels.used = true;
    for (int i = 0; i < 16; ++i) set_palette_entry(i, default_palette[i]);

    static std::array<char, 1 << 16> cmd;
    static std::array<std::uint8_t, 1 << 16> literal;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + n;
    bool line_start = true;
    while (p < end && !rip.no_more) {
        if (line_start && (*p == '!' || *p == 0x01 || *p == 0x02) && p + 1 < end && p[1] == '|') {
            // A command line, to its unescaped line end; a '\' before the
            // line end carries it on to the next line.
            ++p;
            std::size_t len = 0;
            while (p < end) {
                std::uint8_t c = *p;
                bool lit = false;
                if (c == '\\' && p + 1 < end) {
                    const std::uint8_t e = p[1];
                    if (e == '\r' || e == '\n') {
                        p += 2;
                        if (e == '\r' && p < end && *p == '\n') ++p;
                        continue;
                    }
                    if (e == '!' || e == '|' || e == '\\') {
                        c = e;
                        lit = true;
                        ++p;
                    }
                }
                if (c == '\r' || c == '\n') break;
                ++p;
                if (len < cmd.size()) {
                    cmd[len] = static_cast<char>(c);
                    literal[len] = lit;
                    ++len;
                }
            }
            run_line(cmd.data(), len, literal.data());
            while (p < end && (*p == '\r' || *p == '\n')) ++p;
            line_start = true;
            continue;
        }
        // Text to the end of its line, into the text window; a ^A or ^B
        // before a '|' starts a command line within it.
        const std::uint8_t* stop = p;
        while (stop < end && *stop != '\n' && !((*stop == 1 || *stop == 2) && stop + 1 < end && stop[1] == '|')) ++stop;
        const bool command = stop < end && *stop != '\n';
        if (stop < end && !command) ++stop;
        text_bytes(p, stop);
        p = stop;
        line_start = true;
    }
}

}  // namespace engine
