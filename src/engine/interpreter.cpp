#include "engine/interpreter.h"

#include <array>
#include <cstdio>

#include "engine/feed.h"
#include "engine/music.h"
#include "engine/screen.h"
#include "shell/shell.h"

namespace engine {

using platform::pc;

namespace {

constexpr std::uint8_t ESC = 0x1B, CR = 0x0D, LF = 0x0A;

constexpr std::array<bool, 256> command_set = [] {
    std::array<bool, 256> set{};
    for (const char* p = "ABCDHJKfhlmpsuM=\n"; *p; ++p) set[static_cast<unsigned char>(*p)] = true;
    return set;
}();

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Cursor arithmetic saturates instead of wrapping past the 16-bit range.
std::int16_t offset16(std::int16_t a, int b) {
    const int v = a + b;
    return static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// What the search knows of the window: from `from` to the 0 byte at `end`
// there is no command character. A run of unfinished sequences is thus
// searched once, not once for each ESC in it, which would take time
// quadratic in the window. Forgotten whenever the window is loaded.
struct {
    std::uint8_t* from = nullptr;
    std::uint8_t* end = nullptr;
} command_free;

// First command character from p on, or the 0 byte that ends the data.
std::uint8_t* find_command(std::uint8_t* p) {
    if (command_free.from && p >= command_free.from && p <= command_free.end) return command_free.end;
    std::uint8_t* q = p;
    while (q != command_free.from && *q != 0 && !command_set[*q]) ++q;
    if (q == command_free.from) q = command_free.end;
    if (*q == 0) command_free = {p, q};
    return q;
}

// The window's first sequence found no end either: refilling for a later one
// would move the window on by a few bytes at a time, each move a copy of the
// whole window, and could not make that first one whole.
bool window_searched_whole() { return command_free.from && command_free.from <= read_window.data() + 2; }

void report_incomplete() {
    char msg[48];
    const int n = std::snprintf(msg, sizeof msg, "Incomplete sequence at %i", read_offset());
    pc().write_out(msg, static_cast<std::size_t>(n));
}

void cursor_position() {
    cursor_row = read_param();
    if (*read_ptr == ';') {
        ++read_ptr;
        cursor_col = read_param();
    } else {
        cursor_col = 1;
    }
}

void select_rendition(const std::uint8_t* end) {
    while (read_ptr < end) {
        set_sgr(read_param());
        if (read_ptr < end) ++read_ptr;
    }
}

// ESC[=7h and its kind: the mode number and its h or l are consumed too, so
// a file asking for line wrap does not show "7h" as text. Anything else
// after the '=' is left to show.
std::uint8_t* mode_prefix_end(std::uint8_t* eq) {
    std::uint8_t* p = eq + 1;
    while (is_digit(*p)) ++p;
    if (p > eq + 1 && (*p == 'h' || *p == 'l')) return p;
    return eq;
}

// Carries out the sequence ending at end, read_ptr on its first parameter
// character; returns the sequence's last byte.
std::uint8_t* run_command(std::uint8_t* end) {
    switch (*end) {
        case 'A': cursor_row = offset16(cursor_row, -read_param()); break;
        case 'B': cursor_row = offset16(cursor_row, read_param()); break;
        case 'C': cursor_col = offset16(cursor_col, read_param()); break;
        case 'D': cursor_col = offset16(cursor_col, -read_param()); break;
        case 'H':
        case 'f': cursor_position(); break;
        case 'J': clear_text(screen_rows); break;
        case 'K': put_spaces(cursor_row, cursor_col); break;
        case 'm': select_rendition(end); break;
        case 's':
            saved_col = cursor_col;
            saved_row = cursor_row;
            break;
        case 'u':
            cursor_col = saved_col;
            cursor_row = saved_row;
            break;
        case 'M':
            read_ptr = end;
            play_music();
            return read_ptr;
        case 'h':
        case 'l': shell::quit_viewer("Failure", -1);
        case 'p': shell::quit_viewer("Key Redefinition Sequence found", shell::exit_key_redefinition);
        case '=': return mode_prefix_end(end);
        default: break;  // LF: the line end is part of the sequence
    }
    return end;
}

}  // namespace

std::int16_t read_param() {
    if (!is_digit(*read_ptr)) return 1;
    int v = 0;
    for (; is_digit(*read_ptr); ++read_ptr)
        if (v <= 32767) v = v * 10 + (*read_ptr - '0');
    return static_cast<std::int16_t>(v > 32767 ? 32767 : v);
}

std::int16_t read_number() {
    while (*read_ptr == ' ') ++read_ptr;
    return is_digit(*read_ptr) ? read_param() : -1;
}

void set_sgr(std::int16_t v) {
    if (v > 39) {
        if (v <= 47) bg_colour = colour_map[v - 40];
    } else if (v >= 30 && v <= 37) {
        fg_colour = colour_map[v - 30];
    } else if (v == 0) {
        fg_colour = 7;
        bg_colour = 0;
        bold_bit = 0;
        blink_bit = 0;
    } else if (v == 1) {
        bold_bit = 8;
    } else if (v == 2) {
        bold_bit = 0;
    } else if (v == 5) {
        blink_bit = 128;
    }
    text_attr = static_cast<std::uint8_t>(bg_colour * 16 + blink_bit + bold_bit + fg_colour);
}

std::uint8_t next_char() {
    for (;;) {
        if (shell::char_delay != 0) pc().wait_ms(shell::char_delay);
        if (more_data && read_offset() > refill_mark) refill_window();

        const std::uint8_t c = *read_ptr;
        if (c == ESC && read_ptr[1] == '[') {
            std::uint8_t* end = find_command(read_ptr + 2);
            // A sequence cut by the end of a full window is read whole once
            // the window has moved on to it.
            if (*end == 0 && more_data && read_ptr != read_window.data() && !window_searched_whole()) {
                refill_window();
                end = find_command(read_ptr + 2);
            }
            read_ptr += 2;
            if (*end == 0) {
                report_incomplete();
                return *read_ptr;
            }
            end = run_command(end);
            // A music string that ran into the end of the data leaves
            // read_ptr on the 0 byte, never past it.
            read_ptr = *end == 0 ? end : end + 1;
            check_wrap();
        } else if (c == CR || c == LF) {
            cursor_col = 1;
            cursor_row = static_cast<std::int16_t>(cursor_row + 1);
            ++read_ptr;
            if (c == CR && *read_ptr == LF) ++read_ptr;
            check_wrap();
        } else {
            return c;
        }
    }
}

void window_loaded() { command_free = {}; }

void reset_interpreter() {
    window_loaded();
    fg_colour = 7;
    bg_colour = 0;
    bold_bit = 0;
    blink_bit = 0;
    saved_col = 0;
    saved_row = 0;
}

}  // namespace engine
