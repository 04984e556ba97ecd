// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's one-line text field for the D and M keys, edited in place on the screen.
#include "menu/line_input.h"

#include <algorithm>
#include <cstring>

#include "platform/keys.h"
#include "platform/platform.h"

namespace menu {

using platform::pc;

namespace {

using platform::char_of;
using platform::scan_of;
constexpr std::uint8_t ch_backspace = char_of(platform::key_backspace), ch_enter = char_of(platform::key_enter);
constexpr std::uint8_t ch_esc = char_of(platform::key_esc);
constexpr std::uint8_t scan_home = scan_of(platform::key_home), scan_left = scan_of(platform::key_left);
constexpr std::uint8_t scan_right = scan_of(platform::key_right), scan_end = scan_of(platform::key_end);
constexpr std::uint8_t scan_ins = scan_of(platform::key_ins), scan_del = scan_of(platform::key_del);

// Removes the character at index at; the rest and the terminator move left.
void remove_at(char* text, int at, int length) {
    std::memmove(text + at, text + at + 1, static_cast<std::size_t>(length - at));
}

}  // namespace

void edit_line(char* text, std::int16_t width, std::int16_t col, std::int16_t row, std::uint8_t attr, int limit) {
    bool insert_mode = false;
    cursor_op(CursorOp::save);
    cursor_op(CursorOp::normal);
    const int cells = width < 0 ? 0 : width;
    if (limit <= 0) limit = cells;
    int length = 0;
    while (length < limit && text[length] != '\0') ++length;
    text[length] = '\0';  // the removing keys expect the terminator right behind the length
    int pos = length;
    int shown_from = 0;  // the first character in the field

    for (bool done = false; !done;) {
        // The cursor stays in the field or on the cell behind it, as it does
        // behind a full field that does not scroll; hidden text on the left
        // never leaves blank cells on the right.
        if (pos < shown_from) shown_from = pos;
        if (pos > shown_from + cells) shown_from = pos - cells;
        shown_from = std::min(shown_from, std::max(0, length - cells));
        set_cursor_pos(col + pos - shown_from, row);
        write_padded(col, row, text + shown_from, cells, attr);
        const std::uint8_t c = pc().read_char();
        switch (c) {
            case ch_backspace:
                if (pos > 0) {
                    remove_at(text, pos - 1, length);
                    --length;
                    --pos;
                } else {
                    refuse_key();
                }
                break;
            case ch_enter: done = true; break;
            case ch_esc:
                text[0] = '\0';
                length = pos = 0;
                done = true;
                break;
            case 0:
                switch (pc().read_char()) {
                    case scan_home: pos = 0; break;
                    case scan_left:
                        if (pos > 0) --pos;
                        break;
                    case scan_right:
                        if (pos < length) ++pos;
                        break;
                    case scan_end: pos = length; break;
                    case scan_ins:
                        insert_mode = !insert_mode;
                        cursor_op(insert_mode ? CursorOp::insert : CursorOp::normal);
                        break;
                    case scan_del:
                        if (pos < length) {
                            remove_at(text, pos, length);
                            --length;
                        } else {
                            refuse_key();
                        }
                        break;
                    default: break;  // other extended keys do nothing
                }
                break;
            default:
                if (!insert_mode) {
                    if (pos < limit) {
                        text[pos++] = static_cast<char>(c);
                        if (pos > length) {
                            length = pos;
                            text[length] = '\0';
                        }
                    } else {
                        refuse_key();
                    }
                } else if (length < limit) {
                    std::memmove(text + pos + 1, text + pos, static_cast<std::size_t>(length - pos + 1));
                    text[pos++] = static_cast<char>(c);
                    ++length;
                } else {
                    refuse_key();
                }
                break;
        }
    }
    cursor_op(CursorOp::restore);
}

void cursor_op(CursorOp op) {
    std::uint16_t pos, shape;
    switch (op) {
        case CursorOp::hide:
            pc().get_cursor(pos, shape);
            pc().set_cursor_shape(0x20, static_cast<std::uint8_t>(shape & 0xFF));  // the end line stays
            break;
        case CursorOp::insert: pc().set_cursor_shape(0, 7); break;
        case CursorOp::normal: pc().set_cursor_shape(6, 7); break;
        case CursorOp::save: pc().get_cursor(field.saved_cursor_pos, field.saved_cursor_shape); break;
        case CursorOp::restore:
            pc().set_cursor_pos(field.saved_cursor_pos >> 8, field.saved_cursor_pos & 0xFF);
            pc().set_cursor_shape(static_cast<std::uint8_t>(field.saved_cursor_shape >> 8),
                                  static_cast<std::uint8_t>(field.saved_cursor_shape & 0xFF));
            break;
    }
}

void set_cursor_pos(int col, int row) { pc().set_cursor_pos(row, col); }

void write_padded(int col, int row, const char* text, int width, std::uint8_t attr) {
    const int start = row * platform::video_cols + col;
    for (int i = 0; i < width; ++i) {
        const char c = *text;
        if (c != '\0') ++text;
        const int at = start + i;  // never past the video memory, whatever the caller passes
        if (at >= 0 && at < platform::video_cells)
            pc().video_cell(at) = platform::Cell{static_cast<std::uint8_t>(c == '\0' ? ' ' : c), attr};
    }
}

}  // namespace menu
