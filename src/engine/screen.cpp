#include "engine/screen.h"

#include <algorithm>
#include <cstdint>

#include "engine/fail.h"
#include "engine/feed.h"
#include "platform/pages.h"
#include "platform/unicode.h"

namespace engine {

using platform::pc;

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

constexpr std::size_t extras_bytes = std::size_t{scrollback_lines} * max_cols * sizeof(Extra);
Extra* extras_block = nullptr;  // reserved at the first picture that needs it, kept to the end
bool extras_written = false;    // since the block was last cleared

// The Extra of the cell put_char has just written.
[[gnu::noinline]] void put_extra(int row, int col, int line, Extra e) {
    pc().extra_row(row - 1)[col - 1] = e;
    scrollback_extra(line, col) = e;
}

}  // namespace

bool use_extras() {
    if (screen.extras) return true;
    if (!extras_block) extras_block = static_cast<Extra*>(platform::reserve_pages(extras_bytes));
    if (!extras_block) return false;
    screen.extras = extras_block;
    extras_written = true;
    pc().use_extras();
    return true;
}

void drop_extras() {
    if (extras_written) platform::zero_pages(extras_block, extras_bytes);
    extras_written = false;
    screen.extras = nullptr;
    pc().drop_extras();
}

namespace {

// A stand-in among the PC's characters for one it does not have, for the
// paths that read the character byte alone (the miniature, the .bin dumps).
std::uint8_t stand_in(char32_t cp) {
    if ((cp >= 0x2800 && cp <= 0x28FF) || (cp >= 0x1FB00 && cp <= 0x1FBFF)) return 0xB1;  // a shade
    return '?';
}

void put_cell(int row, int col, int line, Cell cell, Extra e) {
    pc().video_row(row - 1)[col - 1] = cell;
    scrollback_cell(line, col) = cell;
    if (screen.extras) put_extra(row, col, line, e);
}

// A combining mark joins the character to the cursor's left: the two
// become the one character they compose, where Unicode has it; a mark
// with none adds nothing a cell can show.
[[gnu::noinline]] void join_mark(char32_t mark) {
    const int row = screen.cursor_row, col = screen.cursor_col - 1;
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
        put_cell(row, col, line, Cell{stand_in(composed), cell.attr}, e);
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
    put_cell(row, col, line, Cell{stand_in(cp), screen.text_attr}, e);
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

void wrap_cursor() {
    if (screen.cursor_col < 1) screen.cursor_col = 1;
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
                    std::fill_n(&scrollback_extra(line, 1), screen.cols, screen.text_extra);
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
        std::fill_n(&scrollback_extra(line, from_col), n, screen.text_extra);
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
}

void scroll_screen(int k) {
    // The adapter takes the count as a byte with 0 meaning "blank all"; any
    // count of a full screen or more blanks the whole window.
    const int n = k >= screen.screen_rows ? 0 : k;
    pc().scroll_up(n, screen.text_attr, 0, 0, screen.screen_rows - 1, screen.cols - 1);
}

void set_canvas_width(int cols) {
    screen.cols = static_cast<std::int16_t>(cols < screen_cols ? screen_cols : cols > max_cols ? max_cols : cols);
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
