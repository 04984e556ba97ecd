// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's output as 32-bit pixels: text modes from video memory, fonts and palette.
#include "platform/vga/raster.h"

#include "home_fonts.h"
#include "platform/vga/unifont.h"
#include "platform/vga_palette.h"
#include "vga_fonts.h"

namespace platform::raster {

namespace {

// Frames of the vertical refresh since the start of the clock.
std::uint64_t frames_at(std::uint64_t ms) { return ms * refresh_millihz / 1000000; }

}  // namespace

int font_height(int rows) { return rows == 50 ? 8 : rows == 43 ? 14 : 16; }

Font text_font(const Look& look, int rows) {
    using B = BuiltinFont;
    if (rows == 25 && look.own_font) return {look.glyphs.data(), look.font_height, look.chars512};
    // The Amiga's font has no ROM font of the PC's to give way to: its own
    // 8 lines in 50 rows.
    if (look.builtin == B::amiga && rows == 50) return {&fonts::amiga8[0][0], 8, false};
    const B f = rows == 25 ? look.builtin : B::mode;
    switch (f) {
        case B::vga16: return {&fonts::vga16[0][0], 16, false};
        case B::vga14: return {&fonts::vga14[0][0], 14, false};
        case B::vga8: return {&fonts::vga8[0][0], 8, false};
        case B::cp850_16: return {&fonts::cp850_16[0][0], 16, false};
        case B::cp850_14: return {&fonts::cp850_14[0][0], 14, false};
        case B::cp850_8: return {&fonts::cp850_8[0][0], 8, false};
        case B::cp857_16: return {&fonts::cp857_16[0][0], 16, false};
        case B::cp857_14: return {&fonts::cp857_14[0][0], 14, false};
        case B::cp857_8: return {&fonts::cp857_8[0][0], 8, false};
        case B::cp865_16: return {&fonts::cp865_16[0][0], 16, false};
        case B::cp865_14: return {&fonts::cp865_14[0][0], 14, false};
        case B::cp865_8: return {&fonts::cp865_8[0][0], 8, false};
        case B::cp866_16: return {&fonts::cp866_16[0][0], 16, false};
        case B::cp737_16: return {&fonts::cp737_16[0][0], 16, false};
        case B::cp737_14: return {&fonts::cp737_14[0][0], 14, false};
        case B::cp737_8: return {&fonts::cp737_8[0][0], 8, false};
        case B::cp775_16: return {&fonts::cp775_16[0][0], 16, false};
        case B::cp775_14: return {&fonts::cp775_14[0][0], 14, false};
        case B::cp775_8: return {&fonts::cp775_8[0][0], 8, false};
        case B::cp852_16: return {&fonts::cp852_16[0][0], 16, false};
        case B::cp852_14: return {&fonts::cp852_14[0][0], 14, false};
        case B::cp852_8: return {&fonts::cp852_8[0][0], 8, false};
        case B::cp855_16: return {&fonts::cp855_16[0][0], 16, false};
        case B::cp855_14: return {&fonts::cp855_14[0][0], 14, false};
        case B::cp855_8: return {&fonts::cp855_8[0][0], 8, false};
        case B::vga25g: return {&fonts::vga25g[0][0], 19, false};
        case B::amiga: return {&fonts::amiga16[0][0], 16, false};
        case B::c64_upper: return {&fonts::c64_upper[0][0], 8, false};
        case B::c64_lower: return {&fonts::c64_lower[0][0], 8, false};
        case B::mode: break;
    }
    switch (font_height(rows)) {
        case 8: return {&fonts::vga8[0][0], 8, false};
        case 14: return {&fonts::vga14[0][0], 14, false};
        default: return {&fonts::vga16[0][0], 16, false};
    }
}

bool cursor_phase_on(std::uint64_t ms) { return (frames_at(ms) / 16) % 2 == 0; }
bool blink_phase_on(std::uint64_t ms) { return (frames_at(ms) / 32) % 2 == 0; }

std::uint64_t ms_to_next_phase(std::uint64_t ms) {
    const std::uint64_t next_frame = (frames_at(ms) / 16 + 1) * 16;
    // First millisecond whose frame count reaches next_frame.
    const std::uint64_t at = (next_frame * 1000000 + refresh_millihz - 1) / refresh_millihz;
    return at > ms ? at - ms : 1;
}

bool cursor_lines(std::uint8_t start, std::uint8_t end, int height, int& first, int& last) {
    if (start & 0x20) return false;
    first = start & 0x1F;
    last = end & 0x1F;
    if (height > 8 && first < 8 && last < 8) {
        if (first == 6 && last == 7) {
            first = height - 3;
            last = height - 2;
        } else {
            first = first * height / 8;
            last = (last + 1) * height / 8 - 1;
        }
    }
    if (last >= height) last = height - 1;
    return first <= last;
}

std::uint32_t argb(Rgb c) {
    return 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

std::uint32_t argb(int colour) { return argb(vga_palette[colour & 15]); }

std::uint32_t argb_of(std::uint32_t exact, int vga) { return exact ? 0xFF000000u | (exact & 0xFFFFFF) : argb(vga); }

std::uint8_t glyph_line(std::uint8_t ch, const Extra* extra, const Extra* left, const Font& font, int y,
                        bool& repeats) {
    repeats = false;
    const int height = font.height;
    if (!extra || !extra->ch) {
        repeats = repeats_column(ch);
        return font.rows[static_cast<std::size_t>(ch) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)];
    }
    // Unifont's 16 lines, taken at the nearest line for the shorter fonts.
    const int line = height == 16 ? y : (y * 16 + 8) / height;
    if (extra->ch == wide_tail) {
        // The right half of the wide character to its left, if it is still
        // there.
        if (!left || !left->ch || left->ch == wide_tail) return 0;
        const unifont::Glyph g = unifont::glyph(left->ch);
        return g.wide ? unifont::line(g, line, true) : 0;
    }
    const unifont::Glyph g = unifont::glyph(extra->ch);
    repeats = unifont::repeats_column(extra->ch);
    return unifont::line(g, line, false);
}

namespace {

// A cell with exact colours or another character: draw_text's loop body,
// kept apart so the classic cells' stays as it was.
void draw_extra_cell(Cell cell, const Extra* extra, const Extra* left, const TextState& state, const Font& font,
                     const std::uint32_t* colours, bool at_cursor, int cursor_first, int cursor_last, int width, int cw,
                     std::uint32_t* line) {
    const int height = font.height;
    const auto colour = [colours](std::uint32_t exact, int index) {
        return exact ? 0xFF000000u | (exact & 0xFFFFFF) : colours[index & 15];
    };
    const std::uint32_t fg = colour(extra->fg, cell.attr & 0x0F);
    const std::uint32_t bg = colour(extra->bg, background_of(cell.attr, state.ice));
    const bool hidden = (cell.attr & 0x80) && !state.ice && !state.blink_on;
    for (int y = 0; y < height; ++y, line += width) {
        const bool cursor_line = at_cursor && y >= cursor_first && y <= cursor_last;
        bool repeats = false;
        const std::uint8_t bits = glyph_line(cell.ch, extra, left, font, y, repeats);
        const unsigned pattern = cursor_line ? 0xFFu : hidden ? 0u : bits;
        for (int x = 0; x < 8; ++x) line[x] = (pattern & (0x80u >> x)) ? fg : bg;
        if (cw == 9) line[8] = cursor_line || (repeats && (pattern & 1)) ? fg : bg;
    }
}

}  // namespace

void draw_text(const Cell* video, int stride, const TextState& state, Frame& out, const Extra* extras) {
    static const Look plain{};
    const Look& look = state.look ? *state.look : plain;
    const Font font = text_font(look, state.rows);
    const int height = font.height;
    const int cw = state.cell_width == 8 ? 8 : cell_width;
    const int cols = state.cols < 1 ? 1 : state.cols > max_shown_cols ? max_shown_cols : state.cols;
    const int width = cols * cw;
    out.width = width;
    out.height = state.rows * height;
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = argb(look.palette[static_cast<std::size_t>(i)]);
    const int cursor_col = state.cursor_col - state.left;
    int cursor_first = 0, cursor_last = -1;
    const bool cursor = state.cursor_on && state.cursor_row >= 0 && state.cursor_row < state.rows && cursor_col >= 0 &&
                        cursor_col < cols &&
                        cursor_lines(state.cursor_start, state.cursor_end, height, cursor_first, cursor_last);

    for (int row = 0; row < state.rows; ++row) {
        const Cell* cells = video + static_cast<std::ptrdiff_t>(row) * stride + state.left;
        for (int col = 0; col < cols; ++col) {
            const Cell cell = cells[col];
            const std::uint32_t fg = colours[font.foreground(cell)];
            const std::uint32_t bg = colours[background_of(cell.attr, state.ice)];
            const Extra* extra =
                extras ? &extras[static_cast<std::ptrdiff_t>(row) * stride + state.left + col] : nullptr;
            if (extra && *extra != Extra{}) {
                draw_extra_cell(cell, extra, col > 0 ? extra - 1 : nullptr, state, font, colours,
                                cursor && row == state.cursor_row && col == cursor_col, cursor_first, cursor_last,
                                width, cw, &out.pixels[static_cast<std::size_t>((row * height) * width + col * cw)]);
                continue;
            }
            const bool hidden = (cell.attr & 0x80) && !state.ice && !state.blink_on;
            const bool at_cursor = cursor && row == state.cursor_row && col == cursor_col;
            const std::uint8_t* bits = font.glyph(cell);
            std::uint32_t* line = &out.pixels[static_cast<std::size_t>((row * height) * width + col * cw)];
            for (int y = 0; y < height; ++y, line += width) {
                // The cursor covers its lines across all the cell's columns.
                const bool cursor_line = at_cursor && y >= cursor_first && y <= cursor_last;
                const unsigned pattern = cursor_line ? 0xFFu : hidden ? 0u : bits[y];
                for (int x = 0; x < 8; ++x) line[x] = (pattern & (0x80u >> x)) ? fg : bg;
                if (cw == 9) line[8] = cursor_line || (repeats_column(cell.ch) && (pattern & 1)) ? fg : bg;
            }
        }
    }
}

void draw_graphics(const std::uint8_t* pixels, Frame& out, const Look* look, const std::uint32_t* exact) {
    out.width = gfx_width;
    out.height = gfx_height;
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = look ? argb(look->palette[static_cast<std::size_t>(i)]) : argb(i);
    for (int i = 0; i < gfx_width * gfx_height; ++i) out.pixels[static_cast<std::size_t>(i)] = colours[pixels[i] & 15];
    if (exact)
        for (int i = 0; i < gfx_width * gfx_height; ++i)
            if (exact[i]) out.pixels[static_cast<std::size_t>(i)] = argb_of(exact[i], 0);
}

bool any_blinking(const Cell* video, int stride, int rows, int cols, int left) {
    for (int row = 0; row < rows; ++row) {
        const Cell* cells = video + static_cast<std::ptrdiff_t>(row) * stride + left;
        for (int col = 0; col < cols; ++col)
            if (cells[col].attr & 0x80) return true;
    }
    return false;
}

}  // namespace platform::raster
