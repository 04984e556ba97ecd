// SPDX-License-Identifier: GPL-2.0-or-later
// The picture a VGA puts out, as 32-bit pixels: the text modes from video
// memory with the adapter's bitmap fonts, and the 640x480 16-colour screen.
// No SDL here, so the pixels can be checked without a display.
#pragma once

#include <array>
#include <cstdint>

#include "platform/look.h"
#include "platform/platform.h"

namespace platform::raster {

inline constexpr int cell_width = 9;  // the VGA's 9-dot character clock
inline constexpr int cell_width_default = cell_width;
inline constexpr int text_width = video_cols * cell_width;
// The most text columns a picture shows at once: a wider mode is panned
// across. 256 columns are more than any usual display holds at a whole
// scale (a 2560-pixel desktop at 9 pixels a column).
inline constexpr int max_shown_cols = 256;
inline constexpr int max_width = max_shown_cols * cell_width;
// The tallest picture: 25 rows of a file's own 32-line font.
inline constexpr int max_height = 25 * Look::max_height;
static_assert(max_height >= 43 * 14 && max_height >= 50 * 8);

// The line-drawing characters carry their eighth column into the ninth, so
// horizontal lines join up; every other character has a blank ninth column.
constexpr bool repeats_column(std::uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// Scan lines per character: 16 for 25 rows, 14 for 43, 8 for 50.
int font_height(int rows);

// The glyphs text is drawn in: glyph g's rows at rows + g * height, g up to
// 511 where chars512.
struct Font {
    const std::uint8_t* rows;
    int height;
    bool chars512;
    const std::uint8_t* glyph(Cell c) const {
        return rows + static_cast<std::size_t>(c.ch + (chars512 && (c.attr & 8) ? 256 : 0)) * height;
    }
    int foreground(Cell c) const { return c.attr & (chars512 ? 0x07 : 0x0F); }
};
// The font of a look in a text mode of that many rows: the file's own or
// the one its record names, in the 25-row mode it was drawn for; the mode's
// ROM font in the review's 43 and 50 rows, as a mode set loads it.
Font text_font(const Look& look, int rows);

// Blink phases follow the vertical refresh of the 400-line text modes: the
// cursor changes every 16 frames, blinking characters every 32.
inline constexpr long refresh_millihz = 70086;
bool cursor_phase_on(std::uint64_t ms);
bool blink_phase_on(std::uint64_t ms);
// Milliseconds from ms to the next change of either phase.
std::uint64_t ms_to_next_phase(std::uint64_t ms);

// Scan lines of the cursor in a cell of the given height. Shapes set for an
// 8-line cell are stretched as the VGA BIOS does, the 6-7 underline landing
// on the mode's own underline. False when nothing is drawn.
bool cursor_lines(std::uint8_t start, std::uint8_t end, int height, int& first, int& last);

// 0xFFRRGGBB, the layout of SDL's ARGB8888.
std::uint32_t argb(int colour);
std::uint32_t argb(Rgb c);

struct Frame {
    int width = 0, height = 0;
    std::array<std::uint32_t, max_width * max_height> pixels{};
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// What the text picture depends on besides video memory.
struct TextState {
    int rows = 25;
    int cursor_row = 0, cursor_col = 0;  // from 0
    std::uint8_t cursor_start = 6, cursor_end = 7;
    bool cursor_on = true;       // the cursor's blink phase
    bool blink_on = true;        // the blinking characters' phase
    bool ice = false;            // blink disabled: bit 7 is a bright background
    const Look* look = nullptr;  // the plain VGA look when null
    std::uint32_t look_serial = 0;
    int cell_width = cell_width_default;
    // The columns shown, left to left + cols - 1 of the mode (from 0);
    // cols up to max_shown_cols.
    int cols = video_cols;
    int left = 0;
    bool operator==(const TextState&) const = default;
};

// cols * the cell width x rows * the font's height pixels of the first
// rows of video memory, from column left on, where row r starts at
// video + r * stride, in the look's font and palette; extras, laid out as
// video, gives the exact colours and other characters of a picture that
// has them (nullptr for one that has none).
void draw_text(const Cell* video, int stride, const TextState& state, Frame& out, const Extra* extras = nullptr);
// The same for 80-column rows laid out one after another.
inline void draw_text(const Cell* video, const TextState& state, Frame& out, const Extra* extras = nullptr) {
    draw_text(video, video_cols, state, out, extras);
}
// 640 x 480 pixels of colour indices, in the look's palette (the VGA's
// when null), or of the exact colours where exact (0x01RRGGBB, may be
// nullptr) has them.
void draw_graphics(const std::uint8_t* pixels, Frame& out, const Look* look = nullptr,
                   const std::uint32_t* exact = nullptr);
// 0xFFRRGGBB of an exact colour, or of palette colour vga where exact is 0.
std::uint32_t argb_of(std::uint32_t exact, int vga);
// Line y of the glyph a cell shows in a font, as 8 pixels, and whether its
// ninth pixel repeats the eighth: the font's own glyph, or Unifont's at the
// nearest line for a character it does not have. extra is the cell's
// (nullptr for none), left the one of the cell before it, where a wide
// character's right half finds its left.
std::uint8_t glyph_line(std::uint8_t ch, const Extra* extra, const Extra* left, const Font& font, int y, bool& repeats);

// Whether any visible cell has the blink bit: columns left..left + cols - 1
// of the rows, laid out as for draw_text.
bool any_blinking(const Cell* video, int stride, int rows, int cols = video_cols, int left = 0);

}  // namespace platform::raster
