// The text screen and the 400-line back-scroll buffer: every cell a file
// shows goes to both through put_char.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace engine {

using platform::Cell;

inline constexpr int screen_cols = 80;
inline constexpr int scrollback_lines = 400;

// The screen as the viewer keeps it: the cursor, the attribute of the
// characters written, the rows of the text mode and the back-scroll buffer.
// Lives from start-up to exit.
struct Screen {
    std::int16_t cursor_col = 1;
    std::int16_t cursor_row = 1;
    std::uint8_t text_attr = 7;
    std::int16_t screen_rows = 25;
    Cell* scrollback = nullptr;  // 400 lines of 80 cells in the memory block
    std::int16_t scroll_top = 1;
    std::int16_t scroll_max = 1;
};
inline Screen screen;

void alloc_scrollback();
void free_scrollback();
void put_char(std::uint8_t c);
// check_wrap's work; the test in check_wrap leaves out the calls that would
// change nothing.
void wrap_cursor();
// After every character and sequence: almost always the cursor is still on
// the screen and nothing is to be done.
inline void check_wrap() {
    if (screen.cursor_col < 1 || screen.cursor_col > screen_cols || screen.cursor_row < 1 ||
        screen.cursor_row > screen.screen_rows || screen.scroll_top > screen.scroll_max)
        wrap_cursor();
}
void clear_text(int n);
// put_char of a space at columns from_col..80 of a screen row, the cursor
// left where it is: the erase commands' fill, a row at a time.
void put_spaces(int row, int from_col);
void scroll_screen(int k);
void set_text_lines(int n);
void hide_cursor();
void normal_cursor();

// Cell of scrollback line (1..400), column (1..80).
inline Cell& scrollback_cell(int line, int col) { return screen.scrollback[(line - 1) * screen_cols + (col - 1)]; }

}  // namespace engine
