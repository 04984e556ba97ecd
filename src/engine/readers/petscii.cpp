// SPDX-License-Identifier: GPL-2.0-or-later
// C64 PETSCII streams (.seq): what a C64 prints them as on its 40x25 text screen, and the evidence that a file is one.
#include "platform/petscii.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/readers/binary.h"

namespace engine::readers {

namespace {

constexpr int cols = 40, rows = 25;
constexpr std::uint8_t light_blue = 14;  // the C64's text colour at power-on

// Control codes only PETSCII gives a meaning: colours, reverse, cursor,
// home, clear, the character sets.
bool petscii_control(std::uint8_t b) {
    switch (b) {
        case 0x0E:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x1D:
        case 0x8E:
        case 0x91:
        case 0x92:
        case 0x93:
        case 0x9D: return true;
        default: return platform::c64::colour_code(b) >= 0;
    }
}

// What the C64's screen editor does with the stream.
struct Printer : ScreenOnPicture {
    std::vector<Cell> cells;  // cols a line, the lines the screen has been on
    int col = 0;
    std::uint8_t colour = light_blue;
    bool reverse = false, lower = false;

    Cell& at(long line, int c) { return cells[static_cast<std::size_t>(line * cols + c)]; }
    void blank_screen() {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) at(top + r, c) = Cell{0x20, light_blue};
    }
    void line_down() {
        if (next_line(rows)) cells.resize(static_cast<std::size_t>((top + rows) * cols), Cell{0x20, light_blue});
    }
    void put(int code) {
        at(top + row, col) = Cell{static_cast<std::uint8_t>(code | (reverse ? 0x80 : 0)), colour};
        if (++col == cols) {
            col = 0;
            line_down();
        }
    }
    void control(std::uint8_t b) {
        if (const int c = platform::c64::colour_code(b); c >= 0) {
            colour = static_cast<std::uint8_t>(c);
            return;
        }
        switch (b) {
            case 0x0D:
            case 0x8D:
                col = 0;
                reverse = false;
                line_down();
                break;
            case 0x11: line_down(); break;
            case 0x91: row = std::max(0, row - 1); break;
            case 0x1D:
                if (++col == cols) {
                    col = 0;
                    line_down();
                }
                break;
            case 0x9D:
                if (col > 0)
                    --col;
                else if (row > 0) {
                    --row;
                    col = cols - 1;
                }
                break;
            case 0x12: reverse = true; break;
            case 0x92: reverse = false; break;
            case 0x13: row = col = 0; break;
            case 0x93:
                blank_screen();
                row = col = 0;
                break;
            case 0x0E: lower = true; break;
            case 0x8E: lower = false; break;
            case 0x14:  // delete: the rest of the line moves left over the character before the cursor
                if (col > 0) {
                    Cell* line = &at(top + row, 0);
                    std::memmove(line + col - 1, line + col, sizeof(Cell) * static_cast<std::size_t>(cols - col));
                    line[cols - 1] = Cell{0x20, light_blue};
                    --col;
                }
                break;
            case 0x94: {  // insert: a blank at the cursor, the rest of the line moved right
                Cell* line = &at(top + row, 0);
                std::memmove(line + col + 1, line + col, sizeof(Cell) * static_cast<std::size_t>(cols - col - 1));
                line[col] = Cell{0x20, light_blue};
                break;
            }
            default: break;  // bell, line feed and the rest do nothing on the screen
        }
    }
};

}  // namespace

namespace {

bool has_ansi(const std::uint8_t* head, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (head[i] == 0x1B && head[i + 1] == '[') return true;
    return false;
}

}  // namespace

bool looks_petscii(const platform::Sauce& sauce, const std::uint8_t* head, std::size_t n, const char* name) {
    // A record naming a C64 font over ANSI is ANSI drawn in that font, its
    // bytes the font's screen codes, as the editors that offer it draw it.
    if (sauce.present && strncasecmp(sauce.font, "C64 PETSCII", 11) == 0) return !has_ansi(head, n);
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot || std::strchr(dot, '/') || strcasecmp(dot, ".seq") != 0) return false;
    // The format's own evidence: its control codes, of which a text has
    // none, and no ANSI sequence or LF line ends.
    int controls = 0, strong = 0, line_feeds = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = head[i];
        if (b == 0x1A && sauce.present) break;
        if (b == 0x1B && i + 1 < n && head[i + 1] == '[') return false;
        line_feeds += b == 0x0A;
        if (petscii_control(b)) {
            ++controls;
            strong += b < 0x20 || b == 0x93;  // a C0 code or clear: never in CP437 or Latin text
        }
    }
    return strong > 0 && controls >= 4 && line_feeds * 4 <= controls;
}

PictureSize read_petscii(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    static Printer p;
    p = Printer{};
    p.cells.assign(static_cast<std::size_t>(rows * cols), Cell{0x20, light_blue});
    for (std::size_t i = 0; i < n && !p.cut; ++i) {
        const int code = platform::c64::screen_code(data[i]);
        if (code >= 0)
            p.put(code);
        else
            p.control(data[i]);
    }
    if (p.cut) {
        note("Picture cut at 65535 lines");
        feed.cut = true;
    }
    const long lines = p.top + rows;
    const Canvas c = begin_picture(cols, lines);
    for (long line = 0; line < c.lines; ++line)
        for (int col = 0; col < c.cols; ++col) c.put(line, col, p.at(line, col));
    // One character set shows on the whole screen: the last one chosen.
    look.builtin = p.lower ? platform::BuiltinFont::c64_lower : platform::BuiltinFont::c64_upper;
    look.own_font = false;
    for (std::size_t i = 0; i < 16; ++i) look.palette[i] = platform::c64::palette[i];
    if (!options.letter_spacing) look.letter_spacing = 8;
    return finish_picture(c);
}

}  // namespace engine::readers
