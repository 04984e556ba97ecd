// SPDX-License-Identifier: GPL-2.0-or-later
// The text screen and the back-scroll buffer: writing cells, scrolling, clearing, the picture's length.
#include "engine/screen.h"

#include <algorithm>
#include <cstdint>

#include "engine/fail.h"
#include "engine/feed.h"
#include "platform/pages.h"
#include "platform/unicode.h"

namespace engine {

using platform::pc;

// scrollback_cell addresses scrollback_lines lines of up to max_cols cells.
static_assert(std::size_t{scrollback_lines} * max_cols * sizeof(Cell) <= platform::block_size,
              "the longest picture at the widest fits the memory block");

void alloc_scrollback() {
    std::uint8_t* block = platform::dos().block_alloc();
    if (!block) {
        static constexpr char msg[] = "Memory allocation error.\n";
        pc().write_out(msg, sizeof msg - 1);
        fail("Out of memory\n", 1);
    }
    screen.scrollback = reinterpret_cast<Cell*>(block);
}

void free_scrollback() {
    if (!platform::dos().block_free(reinterpret_cast<std::uint8_t*>(screen.scrollback))) {
        static constexpr char msg[] = "Can't Free Backscroll Buffer!!. \n";
        pc().write_err(msg, sizeof msg - 1);
        pc().read_char();
        return;
    }
    screen.scrollback = nullptr;
}

namespace {

// The Extra of the cell put_char has just written.
[[gnu::noinline]] void put_extra(int row, int col, int line, Extra e) {
    pc().extra_row(row - 1)[col - 1] = e;
    store_extra(line, col, e);
}

}  // namespace

bool use_extras() {
    if (screen.extras) return true;
    if (!reserve_extra_lines()) return false;
    screen.extras = true;
    pc().use_extras();
    return true;
}

void drop_extras() {
    clear_extra_lines();
    screen.extras = false;
    pc().drop_extras();
}

std::uint8_t unicode_stand_in(char32_t cp) {
    if ((cp >= 0x2800 && cp <= 0x28FF) || (cp >= 0x1FB00 && cp <= 0x1FBFF)) return 0xB1;  // a shade
    return '?';
}

namespace {

void put_cell(int row, int col, int line, Cell cell, Extra e) {
    if (line > screen.last_written) screen.last_written = line;
    pc().video_row(row - 1)[col - 1] = cell;
    scrollback_cell(line, col) = cell;
    if (screen.extras) put_extra(row, col, line, e);
}

// A combining mark joins the character to the cursor's left: the two
// become the one character they compose, where Unicode has it; a mark
// with none adds nothing a cell can show.
[[gnu::noinline]] void join_mark(char32_t mark) {
    // A wrap held at the last column leaves the cursor on the character.
    const int row = screen.cursor_row, col = screen.wrap_pending ? screen.cursor_col : screen.cursor_col - 1;
    const int line = screen.scroll_top + row - 1;
    if (row < 1 || row > platform::video_rows || col < 1 || col > screen.cols || line > scrollback_lines) return;
    const Cell cell = pc().video_row(row - 1)[col - 1];
    Extra e = screen.extras ? pc().extra_row(row - 1)[col - 1] : Extra{};
    if (e.ch == platform::wide_tail) return;
    const char32_t composed = platform::unicode_compose(e.ch ? e.ch : platform::cp437_unicode[cell.ch], mark);
    if (!composed || platform::unicode_width(composed) != 1) return;
    if (const int code = platform::cp437_code(composed)) {
        e.ch = 0;
        put_cell(row, col, line, Cell{static_cast<std::uint8_t>(code), cell.attr}, e);
    } else if (use_extras()) {
        e.ch = composed;
        put_cell(row, col, line, Cell{unicode_stand_in(composed), cell.attr}, e);
    }
}

}  // namespace

int put_unicode(char32_t cp) {
    if (platform::unicode_unsafe(cp)) cp = platform::utf8_broken;
    const int width = platform::unicode_width(cp);
    if (width == 0) {
        join_mark(cp);
        return 0;
    }
    take_pending_wrap();
    const int code = platform::cp437_code(cp);
    if (!code && !use_extras()) {
        put_char('?');
        return 1;
    }
    if (width == 2 && screen.cursor_col == screen.cols) {
        // No room for both halves: on to the next line, as terminals do.
        ++screen.cursor_col;
        check_wrap();
    }
    const int row = screen.cursor_row, col = screen.cursor_col;
    const int line = screen.scroll_top + row - 1;
    if (row < 1 || row > platform::video_rows || col < 1 || col > screen.cols || line > scrollback_lines) return width;
    Extra e = screen.text_extra;
    if (code) {
        put_cell(row, col, line, Cell{static_cast<std::uint8_t>(code), screen.text_attr}, e);
        return 1;
    }
    e.ch = cp;
    put_cell(row, col, line, Cell{unicode_stand_in(cp), screen.text_attr}, e);
    if (width == 2 && col < screen.cols) {
        e.ch = platform::wide_tail;
        put_cell(row, col + 1, line, Cell{0x20, screen.text_attr}, e);
    }
    return width;
}

void put_char(std::uint8_t c) {
    if (c == 0x1A) {
        feed.abort_flag = -1;
        return;
    }
    // The cursor is inside the screen here; the test keeps a stray position
    // from ever writing outside video memory or the buffer.
    const int row = screen.cursor_row, col = screen.cursor_col;
    const int line = screen.scroll_top + row - 1;
    if (row < 1 || row > platform::video_rows || col < 1 || col > screen.cols || line > scrollback_lines) return;
    const Cell cell{c, screen.text_attr};
    if (line > screen.last_written) screen.last_written = line;
    pc().video_row(row - 1)[col - 1] = cell;
    scrollback_cell(line, col) = cell;
    if (screen.extras) [[unlikely]]
        put_extra(row, col, line, screen.text_extra);
}

namespace {

// Past the buffer's last line the file ends where it stands, as at the end
// of its data, and says so once; what was drawn stays.
void end_of_buffer() {
    if (!feed.cut) {
        static constexpr char msg[] = "Picture cut at 65535 lines";
        pc().write_out(msg, sizeof msg - 1);
    }
    feed.cut = true;
    end_data();
}

}  // namespace

void advance_cursor(int cells) {
    const int col = screen.cursor_col;
    screen.cursor_col = static_cast<std::int16_t>(col + cells);
    if (feed.utf8 && cells > 0 && col <= screen.cols && screen.cursor_col > screen.cols) {
        screen.cursor_col = screen.cols;
        screen.wrap_pending = true;
    }
    check_wrap();
}

void wrap_cursor() {
    if (screen.cursor_col < 1) screen.cursor_col = 1;
    if (screen.cursor_col > screen.cols && !screen.wrap) screen.cursor_col = screen.cols;
    if (screen.cursor_col > screen.cols) {
        screen.cursor_col = 1;
        // Held at the top of the 16-bit range: wrapping round to -32768
        // would slip past the scroll below and leave the cursor off screen.
        if (screen.cursor_row < INT16_MAX) ++screen.cursor_row;
    }
    // ANSI art expects the top edge to hold. Raised after the column's wrap,
    // so ESC[0;81H goes on at row 1, not row 2.
    if (screen.cursor_row < 1) screen.cursor_row = 1;
    if (screen.cursor_row > screen.screen_rows) {
        int k = screen.cursor_row - screen.screen_rows;
        screen.cursor_row = screen.screen_rows;
        const int room = scrollback_lines - screen.screen_rows + 1 - screen.scroll_top;
        if (k > room) {
            // The buffer is full: the picture ends on the lines it holds.
            k = room;
            end_of_buffer();
        }
        if (k > 0) {
            scroll_screen(k);
            screen.scroll_top += k;
            // Blank every line that came in, not just the bottom one, so the
            // review never shows cells of an earlier file.
            const int bottom = screen.scroll_top + screen.screen_rows - 1;
            for (int line = bottom - k + 1; line <= bottom; ++line)
                platform::fill_cells(&scrollback_cell(line, 1), screen.cols, Cell{0x20, screen.text_attr});
            if (screen.extras) {
                for (int line = bottom - k + 1; line <= bottom; ++line)
                    fill_extras(line, 1, screen.cols, screen.text_extra);
                const int rows = k < screen.screen_rows ? k : screen.screen_rows;
                for (int r = screen.screen_rows - rows; r < screen.screen_rows && r < platform::video_rows; ++r)
                    std::fill_n(pc().extra_row(r), screen.cols, screen.text_extra);
            }
        }
    }
    if (screen.scroll_top > screen.scroll_max) screen.scroll_max = screen.scroll_top;
}

void put_spaces(int row, int from_col) {
    const int line = screen.scroll_top + row - 1;
    if (row < 1 || row > platform::video_rows || line > scrollback_lines || from_col > screen.cols) return;
    if (from_col < 1) from_col = 1;
    const int n = screen.cols - from_col + 1;
    platform::fill_cells(pc().video_row(row - 1) + (from_col - 1), n, Cell{0x20, screen.text_attr});
    platform::fill_cells(&scrollback_cell(line, from_col), n, Cell{0x20, screen.text_attr});
    if (screen.extras) {
        std::fill_n(pc().extra_row(row - 1) + (from_col - 1), n, screen.text_extra);
        fill_extras(line, from_col, n, screen.text_extra);
    }
}

void clear_text(int n) {
    // Bounded to video memory and to the buffer below scroll_top. Whichever
    // order the cells are visited in, the result is the same: row by row.
    if (n > platform::video_rows) n = platform::video_rows;
    if (n > scrollback_lines - screen.scroll_top + 1) n = scrollback_lines - screen.scroll_top + 1;
    for (int r = 1; r <= n; ++r) put_spaces(r, 1);
    screen.cursor_col = 1;
    screen.cursor_row = 1;
    screen.wrap_pending = false;
}

void scroll_screen(int k) {
    // The adapter takes the count as a byte with 0 meaning "blank all"; any
    // count of a full screen or more blanks the whole window.
    const int n = k >= screen.screen_rows ? 0 : k;
    pc().scroll_up(n, screen.text_attr, 0, 0, screen.screen_rows - 1, screen.cols - 1);
}

void set_canvas_width(int cols) {
    const int was = screen.cols;
    screen.cols = static_cast<std::int16_t>(cols < screen_cols ? screen_cols : cols > max_cols ? max_cols : cols);
    if (screen.cols != was) clear_extra_lines();  // the lines are laid out anew
    pc().set_text_cols(screen.cols);
}

void set_text_lines(int n) {
    if (n != 25 && n != 43 && n != 50) return;
    pc().set_text_mode(n);
    screen.screen_rows = static_cast<std::int16_t>(n);
}

void hide_cursor() { pc().set_cursor_shape(0x20, 0x00); }

void normal_cursor() { pc().set_cursor_shape(6, 7); }

}  // namespace engine
