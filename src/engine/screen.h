// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen and the back-scroll buffer, which holds the whole picture:
// every cell a file shows goes to both through put_char.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace engine {

using platform::Cell;
using platform::Extra;

inline constexpr int screen_cols = 80;  // the PC's width, and every picture's unless it asks for more
inline constexpr int max_cols = platform::max_text_cols;
// The longest picture. The PC's 64 KB block held 400 lines and wrapped over
// its first ones; pictures today run to thousands.
inline constexpr int scrollback_lines = 65535;

// The screen as the viewer keeps it: the cursor, the attribute of the
// characters written, the rows of the text mode and the back-scroll buffer.
// Lives from start-up to exit.
struct Screen {
    std::int16_t cursor_col = 1;
    std::int16_t cursor_row = 1;
    std::uint8_t text_attr = 7;
    std::int16_t screen_rows = 25;
    // scrollback_lines lines of `cols` cells in the memory block, whose
    // pages are taken as the picture reaches them.
    Cell* scrollback = nullptr;
    std::int32_t scroll_top = 1;
    std::int32_t scroll_max = 1;
    std::int16_t cols = screen_cols;  // the picture's width: lines wrap and cursor moves stop there
    // Set once the picture has asked for an exact colour or a character
    // CP437 does not have; false for every other picture, so the paths that
    // write cells pay one test for it. Cells are written with text_extra
    // beside text_attr, through store_extra and fill_extras.
    bool extras = false;
    Extra text_extra{};
    // Line wrap (ESC[?7h / ESC[?7l): off, a character past the last column
    // takes the last column's place, the cursor staying there.
    bool wrap = true;
    // UTF-8 text wraps as the terminals it was made for do: a character in
    // the last column leaves the cursor on it, and only the next character
    // that takes a cell wraps first. A line break or a cursor command ends
    // the hold, so a full line and its CR LF make one line, not two.
    bool wrap_pending = false;
    // The last buffer line a character was written to, invisible ones
    // included: where the picture ends, whatever its last lines show.
    std::int32_t last_written = 0;
};
inline Screen screen;

void alloc_scrollback();
void free_scrollback();
void put_char(std::uint8_t c);
// The picture keeps exact colours and other characters from now on: false
// when there is no memory for them, and the attribute alone shows it.
bool use_extras();
// Back to classic cells, everything kept beside them cleared; each file
// starts so.
void drop_extras();
// A character of UTF-8 text at the cursor: CP437's own code where it has
// one, otherwise the code point beside the cell; a wide one takes the next
// cell too. Returns the cells taken (0 for a character that shows nothing).
int put_unicode(char32_t cp);
// A stand-in among the PC's characters for one it does not have, for the
// paths that read the character byte alone (the miniature, the .bin dumps).
std::uint8_t unicode_stand_in(char32_t cp);
// check_wrap's work; the test in check_wrap leaves out the calls that would
// change nothing.
void wrap_cursor();
// After a character of `cells` cells at the cursor: on past it, and held at
// the last column where UTF-8 text waits for the next one to wrap.
void advance_cursor(int cells);
// Before a character that takes a cell: a held wrap is carried out.
inline void take_pending_wrap() {
    if (screen.wrap_pending) [[unlikely]] {
        screen.wrap_pending = false;
        screen.cursor_col = static_cast<std::int16_t>(screen.cols + 1);
        wrap_cursor();
    }
}
// After every character and sequence: almost always the cursor is still on
// the screen and nothing is to be done.
inline void check_wrap() {
    if (screen.cursor_col < 1 || screen.cursor_col > screen.cols || screen.cursor_row < 1 ||
        screen.cursor_row > screen.screen_rows || screen.scroll_top > screen.scroll_max)
        wrap_cursor();
}
void clear_text(int n);
// The width of the picture about to be shown, 80 to max_cols: the canvas
// and the text mode take it.
void set_canvas_width(int cols);
// put_char of a space at columns from_col..cols of a screen row, the cursor
// left where it is: the erase commands' fill, a row at a time.
void put_spaces(int row, int from_col);
void scroll_screen(int k);
void set_text_lines(int n);
void hide_cursor();
void normal_cursor();

// Cell of scrollback line (1..scrollback_lines), column (1..cols).
inline Cell& scrollback_cell(int line, int col) {
    return screen.scrollback[static_cast<std::ptrdiff_t>(line - 1) * screen.cols + (col - 1)];
}

// The Extras beside the back-scroll buffer, for a picture with extras
// (screen.extras), lines 1..scrollback_lines and columns 1..cols as for
// scrollback_cell. They are kept a line at a time and only on the lines
// that hold an exact colour or another character: a line without costs
// nothing beyond its cells.
// By value, const: an assignment to it would write nothing.
const Extra scrollback_extra(int line, int col);
void store_extra(int line, int col, const Extra& e);
// n cells from col on, within the line.
void fill_extras(int line, int col, int n, const Extra& e);
// The line's cols Extras in room (max_cols of them), or nullptr for a line
// that holds none.
const Extra* scrollback_extra_line(int line, Extra* room);
// The line's cols Extras into out, none where it has none.
void copy_extra_line(int line, Extra* out);
// The blocks the lines' Extras are kept in, reserved once: false when there
// is no address space for them.
bool reserve_extra_lines();
// Every line back to none, the memory given back.
void clear_extra_lines();
// Rows of Extras the picture's lines have taken, colour and character rows
// together: what it costs beyond its cells.
int extra_line_rows();
// The picture's last line: the bottom row of the screen it ended on.
inline int last_line() {
    const int last = screen.scroll_max + screen.screen_rows - 1;
    return last < scrollback_lines ? last : scrollback_lines;
}

}  // namespace engine
