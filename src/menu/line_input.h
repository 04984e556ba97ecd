// The one-line text field of the menu's D and M keys, edited in place on
// the text screen, and the small screen operations it needs. Columns and
// rows here count from 0, as the cursor services do.
#pragma once

#include <cstdint>

namespace menu {

// Written by cursor_op('s'), read by cursor_op('r'): row << 8 | column, and
// start scan line << 8 | end scan line.
inline std::uint16_t saved_cursor_pos = 0;
inline std::uint16_t saved_cursor_shape = 0;

// Keys refused since start-up. Nothing in the viewer reads it: a refusal is
// silent; tests count them.
inline int keys_refused = 0;

// Edits text (room for width + 1 bytes) in the field of width cells at
// col, row in attribute attr. Enter keeps the text, Esc empties it. A text
// given longer than the field is cut to width characters.
void edit_line(char* text, std::int16_t width, std::int16_t col, std::int16_t row, std::uint8_t attr);
void refuse_key();
void cursor_op(char op);
void set_cursor_pos(int col, int row);
void write_padded(int col, int row, const char* text, int width, std::uint8_t attr);

}  // namespace menu
