// SPDX-License-Identifier: GPL-2.0-or-later
// Atari ST VT52 text (.vt52): the ST's console escapes and colours on its 40- or 80-column screen, and the evidence
// that a file is one.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/readers/binary.h"
#include "platform/unicode.h"

namespace engine::readers {

namespace {

constexpr int rows = 25;

// The ST's characters 0xB0-0xDF, where its set leaves CP437's: Latin
// letters and signs, then Hebrew.
constexpr char32_t atari_b0[48] = {
    U'\u00E3', U'\u00F5', U'\u00D8', U'\u00F8', U'\u0153', U'\u0152', U'\u00C0', U'\u00C3', U'\u00D5', U'\u00A8',
    U'\u00B4', U'\u2020', U'\u00B6', U'\u00A9', U'\u00AE', U'\u2122', U'\u0133', U'\u0132', U'\u05D0', U'\u05D1',
    U'\u05D2', U'\u05D3', U'\u05D4', U'\u05D5', U'\u05D6', U'\u05D7', U'\u05D8', U'\u05D9', U'\u05DB', U'\u05DC',
    U'\u05DE', U'\u05E0', U'\u05E1', U'\u05E2', U'\u05E4', U'\u05E6', U'\u05E7', U'\u05E8', U'\u05E9', U'\u05EA',
    U'\u05DF', U'\u05DA', U'\u05DD', U'\u05E3', U'\u05E5', U'\u00A7', U'\u2227', U'\u221E',
};

// The ST's colours at start-up, as TOS sets them (3 bits a component):
// 16 in the low resolution's 40 columns, the first 4 in the medium one's 80.
constexpr std::uint8_t st_palette[16][3] = {
    {7, 7, 7}, {7, 0, 0}, {0, 7, 0}, {7, 7, 0}, {0, 0, 7}, {7, 0, 7}, {0, 7, 7}, {5, 5, 5},
    {3, 3, 3}, {7, 3, 3}, {3, 7, 3}, {7, 7, 3}, {3, 3, 7}, {7, 3, 7}, {3, 7, 7}, {0, 0, 0},
};

// Escapes of the ST's VT52, by their letter.
bool vt52_letter(std::uint8_t c) { return c && std::strchr("ABCDEHIJKLMYbcdefjklopqvw", c); }

struct Terminal : ScreenOnPicture {
    int cols = 80;
    std::vector<Cell> cells;
    std::vector<Extra> extras;
    int col = 0, saved_row = 0, saved_col = 0;
    int fg = 15, bg = 0, colour_mask = 15;
    bool reverse = false, wrap = true, any_extra = false;
    int max_col = 0;  // the rightmost column anything went to

    void start(int width, int mask) {
        cols = width;
        colour_mask = mask;
        fg = mask;  // black: the last colour of either palette
        cells.assign(static_cast<std::size_t>(rows * cols), blank());
        extras.assign(cells.size(), Extra{});
    }
    Cell blank() const { return Cell{0x20, static_cast<std::uint8_t>((bg & 15) << 4 | (fg & 15))}; }
    std::size_t at(long line, int c) const { return static_cast<std::size_t>(line * cols + c); }
    void erase(long line, int from, int to) {
        for (int c = from; c < to; ++c) {
            cells[at(line, c)] = blank();
            extras[at(line, c)] = Extra{};
        }
    }
    void line_down() {
        if (!next_line(rows)) return;
        cells.resize(static_cast<std::size_t>((top + rows) * cols), blank());
        extras.resize(cells.size(), Extra{});
        erase(top + rows - 1, 0, cols);
    }
    void put(std::uint8_t b) {
        if (col >= cols) {
            if (!wrap) {
                col = cols - 1;
            } else {
                col = 0;
                line_down();
            }
        }
        const int f = reverse ? bg : fg, k = reverse ? fg : bg;
        Cell c{b, static_cast<std::uint8_t>((k & 15) << 4 | (f & 15))};
        Extra e{};
        if (b >= 0xB0 && b < 0xE0) {
            const char32_t u = atari_b0[b - 0xB0];
            if (const int code = platform::cp437_code(u)) {
                c.ch = static_cast<std::uint8_t>(code);
            } else {
                c.ch = '?';  // where the picture finds no room for the character itself
                e.ch = u;
                any_extra = true;
            }
        }
        cells[at(top + row, col)] = c;
        extras[at(top + row, col)] = e;
        max_col = std::max(max_col, col);
        ++col;
    }
    void move_to(int r, int c) {
        row = std::clamp(r, 0, rows - 1);
        col = std::clamp(c, 0, cols - 1);
        max_col = std::max(max_col, c);
    }
    // Lines inserted or deleted at the cursor's, within the screen.
    void shift_lines(bool insert) {
        const long first = top + row, last = top + rows - 1;
        if (insert)
            for (long l = last; l > first; --l)
                for (int c = 0; c < cols; ++c)
                    cells[at(l, c)] = cells[at(l - 1, c)], extras[at(l, c)] = extras[at(l - 1, c)];
        else
            for (long l = first; l < last; ++l)
                for (int c = 0; c < cols; ++c)
                    cells[at(l, c)] = cells[at(l + 1, c)], extras[at(l, c)] = extras[at(l + 1, c)];
        erase(insert ? first : last, 0, cols);
        col = 0;
    }
    // One escape at p (after ESC); returns the bytes it took.
    std::size_t escape(const std::uint8_t* p, std::size_t left) {
        if (left == 0) return 0;
        switch (p[0]) {
            case 'A': row = std::max(0, row - 1); break;
            case 'B': row = std::min(rows - 1, row + 1); break;
            case 'C': col = std::min(cols - 1, col + 1); break;
            case 'D': col = std::max(0, col - 1); break;
            case 'E':
                for (int r = 0; r < rows; ++r) erase(top + r, 0, cols);
                row = col = 0;
                break;
            case 'H': row = col = 0; break;
            case 'I':
                if (row > 0)
                    --row;
                else
                    shift_lines(true);
                break;
            case 'J':
                erase(top + row, std::min(col, cols), cols);
                for (int r = row + 1; r < rows; ++r) erase(top + r, 0, cols);
                break;
            case 'K': erase(top + row, std::min(col, cols), cols); break;
            case 'L': shift_lines(true); break;
            case 'M': shift_lines(false); break;
            case 'Y':
                if (left < 3) return left;
                move_to(p[1] - 32, p[2] - 32);
                return 3;
            case 'b':
                if (left < 2) return left;
                fg = p[1] & colour_mask;
                return 2;
            case 'c':
                if (left < 2) return left;
                bg = p[1] & colour_mask;
                return 2;
            case 'd':
                for (int r = 0; r < row; ++r) erase(top + r, 0, cols);
                erase(top + row, 0, std::min(col + 1, cols));
                break;
            case 'j':
                saved_row = row;
                saved_col = col;
                break;
            case 'k':
                row = saved_row;
                col = saved_col;
                break;
            case 'l':
                erase(top + row, 0, cols);
                col = 0;
                break;
            case 'o': erase(top + row, 0, std::min(col + 1, cols)); break;
            case 'p': reverse = true; break;
            case 'q': reverse = false; break;
            case 'v': wrap = true; break;
            case 'w': wrap = false; break;
            default: break;  // e, f (the cursor shown, hidden) and unknown letters
        }
        return 1;
    }
    void run(const std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n && !cut;) {
            const std::uint8_t b = data[i++];
            switch (b) {
                case 0x1B: i += escape(data + i, n - i); break;
                case '\r': col = 0; break;
                case '\n':
                case 0x0B:
                case 0x0C: line_down(); break;
                case 0x08: col = std::max(0, std::min(col, cols) - 1); break;
                case 0x09: col = std::min(cols - 1, (col / 8 + 1) * 8); break;
                case 0x07:
                case 0x00: break;
                default: put(b);
            }
        }
    }
};

}  // namespace

bool looks_vt52(const std::uint8_t* head, std::size_t n, const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot || std::strchr(dot, '/') || strcasecmp(dot, ".vt52") != 0) return false;
    // Its own escapes, and none of ANSI's.
    int escapes = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (head[i] == 0x1B) {
            if (head[i + 1] == '[') return false;
            escapes += vt52_letter(head[i + 1]);
        }
    return escapes > 0;
}

PictureSize read_vt52(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    static Terminal t;
    // The low resolution's 40 columns when the file uses its colours
    // beyond the medium one's four and never goes past column 40; the
    // medium resolution's 80 otherwise.
    t = Terminal{};
    t.start(80, 15);
    t.run(data, n);
    bool many_colours = false;
    for (std::size_t i = 0; i + 2 < n; ++i)
        many_colours |= data[i] == 0x1B && (data[i + 1] == 'b' || data[i + 1] == 'c') && (data[i + 2] & 15) > 3;
    const bool low = t.max_col < 40 && many_colours;
    t = Terminal{};
    t.start(low ? 40 : 80, low ? 15 : 3);
    t.run(data, n);
    if (t.cut) {
        note("Picture cut at 65535 lines");
        feed.cut = true;
    }
    const Canvas c = begin_picture(t.cols, t.top + rows);
    if (t.any_extra) use_extras();
    for (long line = 0; line < c.lines; ++line)
        for (int col = 0; col < c.cols; ++col) c.put(line, col, t.cells[t.at(line, col)], t.extras[t.at(line, col)]);
    // The medium resolution's four colours are the first four of TOS's
    // palette, black its last: the fourth of them here.
    for (int i = 0; i < 16; ++i) {
        const int k = low || i < 3 ? i : i == 3 ? 15 : i;
        look.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(st_palette[k][0] * 255 / 7),
                                                     static_cast<std::uint8_t>(st_palette[k][1] * 255 / 7),
                                                     static_cast<std::uint8_t>(st_palette[k][2] * 255 / 7)};
    }
    look.own_font = false;
    look.builtin = platform::BuiltinFont::vga8;
    if (!options.letter_spacing) look.letter_spacing = 8;
    // Sixteen backgrounds: bit 7 is the fourth bit of the background.
    platform::pc().set_blink_enabled(false);
    return finish_picture(c);
}

}  // namespace engine::readers
