// SPDX-License-Identifier: GPL-2.0-or-later
// The review's status line, its width prompt and the search inside a picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/feed.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "review/review.h"

namespace review {

using engine::screen;
using platform::pc;

namespace {

// Black on light grey: readable in 8 colours and unlike most art's last row.
constexpr std::uint8_t attr_status = 0x70;

// Black on cyan, the match's characters kept: stands out in 8 colours.
constexpr std::uint8_t attr_found = 0x30;

// Writes UTF-8 text as CP437 cells from col on the bottom row; returns the
// column after it. Control characters and what CP437 lacks show as '?'.
int put_text(int col, const char* text) {
    platform::Cell* row = pc().video_row(screen.screen_rows - 1);
    const int width = std::min<int>(screen.cols, platform::max_text_cols);
    for (const char* p = text; *p && col < width;) {
        const char32_t cp = platform::utf8_decode(p);
        const int b = cp < 0x20 ? 0 : platform::cp437_byte_of(cp);
        row[col++] = {static_cast<std::uint8_t>(b ? b : '?'), attr_status};
    }
    return col;
}

void clear_row() {
    platform::Cell* row = pc().video_row(screen.screen_rows - 1);
    std::fill_n(row, screen.cols, platform::Cell{' ', attr_status});
    if (screen.extras) std::fill_n(pc().extra_row(screen.screen_rows - 1), screen.cols, platform::Extra{});
}

bool blank(const platform::Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) && (c.attr & 0x70) == 0; }

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// find_text as CP437 cells, folded, once per search.
int pattern(char* out, int size) {
    int n = 0;
    for (const char* p = pager.find_text; *p && n < size;) {
        const int b = platform::cp437_byte_of(platform::utf8_decode(p));
        out[n++] = fold(static_cast<char>(b ? b : '?'));
    }
    return n;
}

// The first column from 1 where line holds pat, 0 for none.
int column_of(int line, const char* pat, int n) {
    const platform::Cell* cells = &engine::scrollback_cell(line, 1);
    for (int c = 0; c + n <= screen.cols; ++c) {
        int i = 0;
        while (i < n && fold(static_cast<char>(cells[c + i].ch)) == pat[i]) ++i;
        if (i == n) return c + 1;
    }
    return 0;
}

}  // namespace

int last_used_line() {
    for (int line = engine::last_line(); line > 1; --line) {
        const platform::Cell* cells = &engine::scrollback_cell(line, 1);
        if (!std::all_of(cells, cells + screen.cols, blank)) return line;
    }
    return 1;
}

void draw_status_line() {
    clear_row();
    const int total = last_used_line();
    const int last = std::min(total, pager.page_top + screen.screen_rows - 2);
    char facts[96];
    std::snprintf(facts, sizeof facts, "  lines %d-%d of %d  %d cols  %s", std::min<int>(pager.page_top, total), last,
                  total, screen.cols, engine::format_name(engine::feed.format));
    int col = put_text(0, shown.name ? shown.name : "(standard input)");
    col = put_text(col, facts);
    put_text(col, "   s:status w:width W:type n/N:find");
}

int next_width(int cols, int sauce_cols) {
    int widths[] = {engine::screen_cols, 132, 160, sauce_cols};
    std::sort(std::begin(widths), std::end(widths));
    for (const int w : widths)
        if (w > cols) return w;
    return widths[0];
}

int type_width() {
    char digits[5] = "";
    int n = 0;
    for (;;) {
        clear_row();
        char prompt[64];
        std::snprintf(prompt, sizeof prompt, "Width (%d-%d), Enter to show, Esc to give up: %s_", engine::screen_cols,
                      engine::max_cols, digits);
        put_text(0, prompt);
        const std::uint16_t key = pc().read_key();
        const char c = static_cast<char>(platform::char_of(key));
        if (platform::scan_of(key) == platform::scan_of(platform::key_esc)) return 0;
        if (platform::scan_of(key) == platform::scan_of(platform::key_enter)) {
            const int w = std::atoi(digits);
            if (w >= engine::screen_cols && w <= engine::max_cols) return w;
            n = 0;  // out of range: start again
        } else if (platform::scan_of(key) == platform::scan_of(platform::key_backspace)) {
            if (n > 0) --n;
        } else if (c >= '0' && c <= '9' && n < 4) {
            digits[n++] = c;
        }
        digits[n] = '\0';
    }
}

int find_line(int from, int step) {
    char pat[sizeof pager.find_text];
    const int n = pattern(pat, static_cast<int>(sizeof pat));
    if (n == 0 || n > screen.cols) return 0;
    const int last = last_used_line();
    for (int line = from + step; line >= 1 && line <= last; line += step)
        if (const int col = column_of(line, pat, n)) {
            found = {line, static_cast<std::int16_t>(col), static_cast<std::int16_t>(n)};
            return line;
        }
    return 0;
}

void mark_found() {
    const int row = found.line - pager.page_top;
    if (found.line == 0 || row < 0 || row >= screen.screen_rows) return;
    platform::Cell* cells = pc().video_row(row) + (found.col - 1);
    for (int i = 0; i < found.length; ++i) cells[i].attr = attr_found;
    if (screen.extras)  // exact colours would hide the swap
        std::fill_n(pc().extra_row(row) + (found.col - 1), found.length, platform::Extra{});
}

}  // namespace review
