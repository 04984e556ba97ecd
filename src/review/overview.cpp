// The miniature overview: the whole picture on one 640x480 VGA screen, every
// cell a 2x4 block in its own colours; a picture too large for that shows
// each square of scale x scale cells as one block, its pixels the averages,
// in linear light, of the cells' pixels.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/screen.h"
#include "platform/extra.h"
#include "platform/linear_light.h"
#include "platform/look.h"
#include "platform/unicode.h"
#include "platform/vga_palette.h"
#include "review/review.h"

namespace review {

using platform::pc;

namespace {

// A rough likeness of each CP437 character as a 2x4 block: bit 2*y + x is
// set where pixel (x, y) takes the foreground colour.
constexpr std::array<std::uint8_t, 256> glyph_table{
    0x00, 0x18, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x04, 0xFB, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x
    0x34, 0x38, 0x14, 0x1C, 0x2C, 0x2C, 0x30, 0x2C, 0x14, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1x
    0x00, 0x14, 0x03, 0x3C, 0x1C, 0x1C, 0x1C, 0x04, 0x14, 0x14, 0x3C, 0x1C, 0x10, 0x0C, 0x10, 0x18,  // 2x
    0x1C, 0x14, 0x20, 0x1C, 0x1C, 0x1C, 0x1C, 0x25, 0x26, 0x27, 0x14, 0x14, 0x26, 0x30, 0x2C, 0x1C,  // 3x
    0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x14, 0x38, 0x1C, 0x34, 0x1C, 0x1C, 0x1C,  // 4x
    0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x14, 0x24, 0x14, 0x0C, 0xC0,  // 5x
    0x04, 0x38, 0x34, 0x38, 0x38, 0x38, 0x1C, 0x78, 0x34, 0x14, 0x78, 0x38, 0x14, 0x38, 0x38, 0x38,  // 6x
    0x7C, 0xBC, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0xBC, 0x38, 0x28, 0x14, 0x14, 0x0C, 0x38,  // 7x
    0x1C, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x1C, 0x1C,  // 8x
    0x38, 0x38, 0x1C, 0x38, 0x38, 0x38, 0x38, 0x38, 0xBC, 0x1C, 0x1C, 0x38, 0x1C, 0x38, 0x1C, 0x38,  // 9x
    0x38, 0x38, 0x38, 0x38, 0x38, 0x1C, 0x0E, 0x0E, 0x38, 0x38, 0x38, 0x38, 0x38, 0x14, 0x0C, 0x0C,  // Ax
    0x99, 0xB9, 0xED, 0x6A, 0xAE, 0xBA, 0xBA, 0xD0, 0xB0, 0xBA, 0xAA, 0xB0, 0x2A, 0x0E, 0x2A, 0xAC,  // Bx
    0x0D, 0x0D, 0x5C, 0x5D, 0x0C, 0x5D, 0x75, 0xAE, 0x3A, 0xB0, 0x3A, 0xB0, 0xBA, 0x30, 0xBA, 0x35,  // Cx
    0x3A, 0x5C, 0xAC, 0x0E, 0x35, 0x70, 0x5C, 0x5D, 0xBA, 0x0E, 0x5C, 0xFF, 0xF0, 0x55, 0xAA, 0x0F,  // Dx
    0x38, 0x1C, 0x1C, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x1C, 0x1C,  // Ex
    0x3C, 0x38, 0x38, 0x38, 0x58, 0x1A, 0x38, 0x38, 0x08, 0x04, 0x10, 0x1C, 0x08, 0x08, 0x3C, 0x00,  // Fx
};
static_assert(glyph_table[0x20] == 0x00 && glyph_table[0xDB] == 0xFF);  // space, full block
static_assert(glyph_table[0xDC] == 0xF0 && glyph_table[0xDF] == 0x0F);  // lower, upper half
static_assert(glyph_table[0xDD] == 0x55 && glyph_table[0xDE] == 0xAA);  // left, right half

constexpr int strip_lines = 120;  // 120 lines of 4 pixels fill the height

// The smallest scale at which strips of 120 shown lines, side by side, fit
// the screen's width: 1 for every picture of 80 columns and up to 480 lines.
int overview_scale(int lines, int cols) {
    for (int s = 1;; ++s) {
        const int shown_cols = (cols + s - 1) / s, shown_lines = (lines + s - 1) / s;
        const int strips = (shown_lines + strip_lines - 1) / strip_lines;
        if (strips * shown_cols * 2 <= platform::gfx_width) return s;
    }
}

}  // namespace

namespace {

// The likeness of each code in the picture's font: the CP437 character it
// shows, reversed for the C64's reversed half; a shade for one CP437 has no
// likeness of.
std::array<std::uint8_t, 256> likeness = glyph_table;

void take_likeness(const platform::LookSettings& look) {
    const char32_t* chars = platform::look_unicode(look);
    const bool reversed_half =
        look.builtin == platform::BuiltinFont::c64_upper || look.builtin == platform::BuiltinFont::c64_lower;
    for (int code = 0; code < 256; ++code) {
        const char32_t u = chars[code];
        int c = platform::cp437_unicode[code] == u ? code : platform::cp437_code(u);
        if (!c && u != 0) c = u == U'\u00A0' ? 0x20 : 0xB0;
        std::uint8_t p = glyph_table[static_cast<std::size_t>(c)];
        if (reversed_half && code >= 0x80 && chars[code] != U'\u2588') p = static_cast<std::uint8_t>(~p);
        likeness[static_cast<std::size_t>(code)] = p;
    }
}

}  // namespace

void draw_cell(std::uint8_t code, int x, int y, int fg, int bg) {
    const std::uint8_t p = likeness[code];
    // Left column top to bottom, then the right one: every pixel is set, so
    // the block covers whatever was there.
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy) pc().put_pixel(x + dx, y + dy, (p >> (2 * dy + dx)) & 1 ? fg : bg);
}

namespace {

// draw_cell in a cell's exact colours, each over its nearest VGA colour.
void draw_exact_cell(std::uint8_t code, int x, int y, int fg, int bg, const platform::Extra& e) {
    const std::uint8_t p = likeness[code];
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy) {
            const bool on = (p >> (2 * dy + dx)) & 1;
            const std::uint32_t exact = on ? e.fg : e.bg;
            if (exact)
                pc().put_pixel_exact(x + dx, y + dy, on ? fg : bg, exact);
            else
                pc().put_pixel(x + dx, y + dy, on ? fg : bg);
        }
}

// The block of the square of scale x scale cells from (line, col): each of
// its pixels the average in linear light of the same pixel of the cells'
// likenesses, over at most 4 x 4 of them spread across the square, so that
// the largest pictures cost no more than one screen of samples. A pixel
// whose cells all show the same palette colour keeps it as it is.
void draw_square(int line, int col, int scale, int last, int cols, int x, int y, int fg_mask, bool ice) {
    const auto& lin = platform::srgb_linear;
    const auto& palette = pc().look().palette;
    const int step = std::max(1, scale / 4);
    std::uint32_t sum[8][3] = {};
    int same[8];  // the palette colour every sample shows there, or -1
    int n = 0;
    for (int l = line; l < line + scale && l <= last; l += step)
        for (int c = col; c < col + scale && c <= cols; c += step) {
            const platform::Cell cell = engine::scrollback_cell(l, c);
            const int fg = cell.attr & fg_mask;
            const int bg = platform::background_of(cell.attr, ice);
            const platform::Extra kept = engine::screen.extras ? engine::scrollback_extra(l, c) : platform::Extra{};
            const platform::Extra* e = engine::screen.extras ? &kept : nullptr;
            const std::uint8_t p = likeness[cell.ch];
            for (int k = 0; k < 8; ++k) {
                const bool on = (p >> k) & 1;
                const std::uint32_t exact = e ? (on ? e->fg : e->bg) : 0;
                const int vga = on ? fg : bg;
                const platform::Rgb rgb =
                    exact ? platform::rgb_of_exact(exact) : palette[static_cast<std::size_t>(vga)];
                sum[k][0] += lin[rgb.r];
                sum[k][1] += lin[rgb.g];
                sum[k][2] += lin[rgb.b];
                const int code = exact ? -1 : vga;
                same[k] = n == 0 || same[k] == code ? code : -1;
            }
            ++n;
        }
    for (int k = 0; k < 8; ++k) {
        const int px = x + (k & 1), py = y + (k >> 1);
        if (same[k] >= 0) {
            pc().put_pixel(px, py, same[k]);
            continue;
        }
        const auto avg = [&](int c) {
            return platform::to_srgb((sum[k][c] + static_cast<std::uint32_t>(n) / 2) / static_cast<std::uint32_t>(n));
        };
        const int r = avg(0), g = avg(1), b = avg(2);
        pc().put_pixel_exact(px, py, platform::nearest_vga(r, g, b, 16), platform::exact_rgb(r, g, b));
    }
}

}  // namespace

void draw_overview() {
    // A byte left from an extended key pressed while the file loaded is no
    // keystroke for this screen: without this the overview would vanish at
    // once.
    if (pc().char_pending()) pc().read_char();

    pc().graphics_open();  // a front end without pixels shows them its own way
    const int last = std::min(engine::screen.scroll_max + 24, engine::scrollback_lines);
    const int cols = engine::screen.cols;
    const int scale = overview_scale(last, cols);
    const int strip_width = (cols + scale - 1) / scale * 2;
    // Blinking plays no part; with iCE colours bit 7 is the bright background.
    const bool ice = !pc().blink_enabled();
    // With a font of 512 characters, bit 3 picks the glyph, not a bright colour.
    const int fg_mask = pc().look().own_font && pc().look().chars512 ? 0x07 : 0x0F;
    take_likeness(pc().look());
    for (int n = 0; n * scale < last; ++n) {
        const int line = 1 + n * scale;
        const int x0 = n / strip_lines * strip_width;
        const int y = n % strip_lines * 4;
        for (int col = 1, x = x0; col <= cols; col += scale, x += 2) {
            if (scale > 1) {
                draw_square(line, col, scale, last, cols, x, y, fg_mask, ice);
                continue;
            }
            const platform::Cell cell = engine::scrollback_cell(line, col);
            const int fg = cell.attr & fg_mask;
            const int bg = platform::background_of(cell.attr, ice);
            if (engine::screen.extras) {
                const platform::Extra e = engine::scrollback_extra(line, col);
                if (e.fg | e.bg) {
                    draw_exact_cell(cell.ch, x, y, fg, bg, e);
                    continue;
                }
            }
            if (likeness[cell.ch] == 0 && bg == 0) continue;  // already black
            draw_cell(cell.ch, x, y, fg, bg);
        }
    }

    pc().read_char();
    // The second byte of an extended key that ended the overview goes too,
    // so no later read of characters sees it.
    if (pc().char_pending()) pc().read_char();
    pc().graphics_close();
}

}  // namespace review
