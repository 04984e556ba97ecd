// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's backdrop: 25 rows of 80 cells copied to the screen before the list is drawn.
#include "menu/template.h"

#include <cstdint>

#include "menu/cp437_text.h"

namespace menu {

namespace {

using platform::Cell;

struct Shade {
    char key;
    std::uint8_t attr;
};

// The art, one row of 80 characters a line, written in the Unicode forms of
// the CP437 glyphs; and its colours, one palette key a cell. The rows are
// checked and turned into cells at compile time.
constexpr const char* art[template_rows] = {
    "│     │     │     │     │     │     │     │     │     │     │     │     │     │ ",
    "┼─────████████──███████▄┼─███─┼▄██▀─┼███──┼███──███──████████──███┼────███────┼─",
    "│     │░░░▄██▀░ ███░░███░ ███▄██▀░░░│███░ │███░ ███░ ███░░░░░░ ███░    ███░   │ ",
    "│     │ ▄██▀░░░ ███████▀░ █████▄░░  │ ███ ███░░ ███░ ██████ │  ███░▄█▄ ███░   │ ",
    "┼─────▄██▀░░░───███░░███░─███░▀██▄──┼──█████░░──███░─███░░░░┼──███████████░───┼─",
    "│     ████████  ███░ ███░ ███░│░███ │   ███░░   ███░ ████████  ███▀░░░▀███░   │ ",
    "│     │░░░░░░░░  ╔════════════╧╡ ansi art viewer ╞════════════╗ ░░░░   ░░░░   │ ",
    "┼─────┼─────┼────╢Mask :                                      ╟───┼─────┼─────┼─",
    "│     │     │    ║Directory :                                 ║   │     │     │ ",
    "│     │     │    ╠══════════════╦══════════════╦══════════════╣   │     │     │ ",
    "┼─────┼─────┼────╢              ║              ║              ╟───┼─────┼─────┼─",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "┼─────┼─────┼────╢              ║              ║              ╟───┼─────┼─────┼─",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "┼─────┼─────┼────╢              ║              ║              ╟───┼─────┼─────┼─",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "┼─────┼─────┼────╢              ║              ║              ╟───┼─────┼─────┼─",
    "│     │     │    ║              ║              ║              ║   │     │     │ ",
    "│     │     │    ╚╤═════╤═════╤═╩═══╤═════╤════╩╤═════╤═════╤═╝   │     │     │ ",
    "┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─────┼─",
    "│     │     │      Enter view  D directory  M mask  Esc quit      │     │     │ ",
    "│     │     │     │     │     │     │     │     │     │     │     │     │     │ ",
};

constexpr const char* colours[template_rows] = {
    "................................................................................",
    ":.....########..########:.###.:####.:###..:###..###..########..###:....###....:.",
    "..........CCCC..CCC..CCC..CCCCCCC....CCC...CCC..CCC..CCC.......CCC.....CCC......",
    "........cccc....cccccccc..cccccc......ccc.ccc...ccc..cccccc....ccc.ccc.ccc......",
    ":.....BBBB......BBB..BBB..BBB.BBBB..:..BBBBB....BBB..BBB....:..BBBBBBBBBBB....:.",
    "......bbbbbbbb..bbb..bbb..bbb...bbb.....bbb.....bbb..bbbbbbbb..bbbb...bbbb......",
    ".................:::::::::::::##:::::::::::::::::#:::::::::::::.................",
    ":.....:.....:....##.....#######################################...:.....:.....:.",
    ".................:#..........#################################:.................",
    ".................#::::::::::::::#::::::::::::::#::::::::::::::#.................",
    ":.....:.....:....###############:##############:###############...:.....:.....:.",
    ".................:##############:##############:##############:.................",
    ".................:##############:##############:##############:.................",
    ":.....:.....:....###############:##############:###############...:.....:.....:.",
    ".................:##############:##############:##############:.................",
    ".................:##############:##############:##############:.................",
    ":.....:.....:....###############:##############:###############...:.....:.....:.",
    ".................:##############:##############:##############:.................",
    ".................:##############:##############:##############:.................",
    ":.....:.....:....###############:##############:###############...:.....:.....:.",
    ".................:##############:##############:##############:.................",
    ".................:#:::::#:::::#:#:::#:::::#::::##:::::#:::::#::.................",
    ":.....:.....:.....:.....:.....:.....:.....:.....:.....:.....:.....:.....:.....:.",
    "...................#####.......#............#.......###.........................",
    "................................................................................",
};

constexpr Shade palette[] = {
    {'.', 0x08},  // dark grey: the lattice, the labels
    {':', 0x07},  // light grey: crossings, the frame
    {'#', 0x0F},  // white: the fields, the box, the frame's joints, key letters, the logo's top
    {'C', 0x0B},  // the logo, top to bottom: light cyan,
    {'c', 0x03},  // cyan,
    {'B', 0x09},  // light blue,
    {'b', 0x01},  // blue
};

constexpr std::uint8_t attr_of(char key) {
    for (const Shade& s : palette)
        if (s.key == key) return s.attr;
    throw "colour key not in the palette";  // stops the compilation
}

constexpr std::array<Cell, template_cells> build_template() {
    std::array<Cell, template_cells> cells{};
    for (int r = 0; r < template_rows; ++r) {
        const char* ch = art[r];
        const char* colour = colours[r];
        for (int c = 0; c < platform::video_cols; ++c) {
            if (*ch == '\0' || colour[c] == '\0') throw "row shorter than 80 cells";
            const std::uint8_t glyph = next_cp437(ch);
            if (glyph == unknown_glyph) throw "character without a CP437 glyph";
            cells[r * platform::video_cols + c] = Cell{glyph, attr_of(colour[c])};
        }
        if (*ch != '\0' || colour[platform::video_cols] != '\0') throw "row longer than 80 cells";
    }
    return cells;
}

constexpr std::array<Cell, template_cells> cells = build_template();

// What the menu writes into the picture: its fields and the box are blanks
// in white on black, so removing a highlight can write 0x0F back.
constexpr bool blank_white(int row, int col, int width) {
    for (int i = 0; i < width; ++i) {
        const Cell c = cells[(row - 1) * platform::video_cols + col - 1 + i];
        if (c.ch != ' ' || c.attr != 0x0F) return false;
    }
    return true;
}

constexpr bool label(int row, int col, const char* text) {
    for (int i = 0; text[i] != '\0'; ++i) {
        const Cell c = cells[(row - 1) * platform::video_cols + col - 1 + i];
        if (c.ch != static_cast<std::uint8_t>(text[i]) || c.attr != (i == 0 ? 0x0F : 0x08)) return false;
    }
    return true;
}

static_assert(blank_white(8, 26, 12) && blank_white(9, 31, 31), "the mask and directory fields");
static_assert(blank_white(8, 25, 38) && blank_white(9, 30, 33), "the label area");
static_assert(label(8, 19, "Mask :") && label(9, 19, "Directory :"), "the labels");
static_assert(
    [] {
        for (int row = 11; row <= 21; ++row)
            if (!blank_white(row, 19, 14) || !blank_white(row, 34, 14) || !blank_white(row, 49, 14)) return false;
        return true;
    }(),
    "the three columns of the box");

}  // namespace

constinit const std::array<Cell, template_cells> menu_template = cells;

}  // namespace menu
