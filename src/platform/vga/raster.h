// The picture a VGA puts out, as 32-bit pixels: the text modes from video
// memory with the adapter's bitmap fonts, and the 640x480 16-colour screen.
// No SDL here, so the pixels can be checked without a display.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace platform::raster {

inline constexpr int cell_width = 9;  // the VGA's 9-dot character clock
inline constexpr int text_width = video_cols * cell_width;
inline constexpr int max_width = text_width;
inline constexpr int max_height = 43 * 14;  // the tallest picture: 43 rows of 14 lines

// The line-drawing characters carry their eighth column into the ninth, so
// horizontal lines join up; every other character has a blank ninth column.
constexpr bool repeats_column(std::uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// Scan lines per character: 16 for 25 rows, 14 for 43, 8 for 50.
int font_height(int rows);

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
    bool cursor_on = true;  // the cursor's blink phase
    bool blink_on = true;   // the blinking characters' phase
    bool ice = false;       // blink disabled: bit 7 is a bright background
    bool operator==(const TextState&) const = default;
};

// 720 x rows * font_height pixels of the first rows of video memory; extras,
// laid out as video, gives the exact colours and other characters of a
// picture that has them (nullptr for one that has none).
void draw_text(const Cell* video, const TextState& state, Frame& out, const Extra* extras = nullptr);
// 640 x 480 pixels of colour indices, or of the exact colours where exact
// (0x01RRGGBB, may be nullptr) has them.
void draw_graphics(const std::uint8_t* pixels, Frame& out, const std::uint32_t* exact = nullptr);
// 0xFFRRGGBB of an exact colour, or of palette colour vga where exact is 0.
std::uint32_t argb_of(std::uint32_t exact, int vga);
// Line y of the glyph a cell shows in a font of the given height (8, 14 or
// 16 lines), as 8 pixels, and whether its ninth pixel repeats the eighth.
// extra is the cell's (nullptr for none), left the one of the cell before
// it, where a wide character's right half finds its left.
std::uint8_t glyph_line(std::uint8_t ch, const Extra* extra, const Extra* left, int height, int y, bool& repeats);

// Whether any visible cell has the blink bit.
bool any_blinking(const Cell* video, int rows);

}  // namespace platform::raster
