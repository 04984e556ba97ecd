// SPDX-License-Identifier: GPL-2.0-or-later
// The one-line text field of the menu's D and M keys, edited in place on
// the text screen, and the small screen operations it needs. Columns and
// rows here count from 0, as the cursor services do.
#pragma once

#include <cstdint>

namespace menu {

// Written by cursor_op(save), read by cursor_op(restore): row << 8 | column,
// and start scan line << 8 | end scan line.
struct Field {
    std::uint16_t saved_cursor_pos = 0;
    std::uint16_t saved_cursor_shape = 0;
};
inline Field field;

// The cursor operations of the field.
enum class CursorOp {
    hide,     // the shape's start line gets the hiding bit, the end line stays
    insert,   // a block
    normal,   // an underline
    save,     // position and shape into field
    restore,  // both back from field
};

// Edits text in the field of width cells at col, row in attribute attr.
// The text holds up to limit characters (width when limit is 0; text has
// room for one more byte); one longer than its field scrolls in it so that
// the cursor stays in view. Enter keeps the text, Esc empties it. A text
// given longer than the limit is cut to it.
void edit_line(char* text, std::int16_t width, std::int16_t col, std::int16_t row, std::uint8_t attr, int limit = 0);
// A key the field cannot carry out: nothing happens. In a file of its own,
// so that a test program may count the refusals with one of its own.
void refuse_key();
void cursor_op(CursorOp op);
void set_cursor_pos(int col, int row);
void write_padded(int col, int row, const char* text, int width, std::uint8_t attr);

}  // namespace menu
