// SPDX-License-Identifier: GPL-2.0-or-later
// Grid moves: a selection that stays on a tile and a view that follows it.
#include "frontends/window/gallery_grid.h"

#include <algorithm>

namespace gallery {

namespace {

int row_count(const Grid& g) { return (g.count + g.cols - 1) / g.cols; }

int max_first_row(const Grid& g) { return std::max(0, row_count(g) - g.rows); }

// The view brought to the selection, and never past the last row.
void follow(Grid& g) {
    if (g.sel >= 0) {
        const int row = g.sel / g.cols;
        if (row < g.first_row) g.first_row = row;
        if (row >= g.first_row + g.rows) g.first_row = row - g.rows + 1;
    }
    g.first_row = std::clamp(g.first_row, 0, max_first_row(g));
}

}  // namespace

Grid make_grid(int count, int cols, int rows) {
    Grid g;
    g.count = std::max(0, count);
    g.cols = std::max(1, cols);
    g.rows = std::max(1, rows);
    g.sel = g.count > 0 ? 0 : -1;
    return g;
}

void move(Grid& g, Move m) {
    if (g.count == 0) return;
    const int last = g.count - 1, page = g.cols * g.rows;
    switch (m) {
        case Move::left: g.sel = std::max(0, g.sel - 1); break;
        case Move::right: g.sel = std::min(last, g.sel + 1); break;
        case Move::up:
            if (g.sel >= g.cols) g.sel -= g.cols;
            break;
        case Move::down:
            // Onto the last tile when the row below is shorter.
            if (g.sel / g.cols < last / g.cols) g.sel = std::min(last, g.sel + g.cols);
            break;
        case Move::page_up:
            // On the first page, the first tile, as the menu's PgUp does.
            g.sel = std::max(0, g.sel - page);
            g.first_row -= g.rows;
            break;
        case Move::page_down:
            g.sel = std::min(last, g.sel + page);
            g.first_row += g.rows;
            break;
        case Move::home: g.sel = 0; break;
        case Move::end: g.sel = last; break;
    }
    follow(g);
}

void fit(Grid& g, int cols, int rows) {
    g.cols = std::max(1, cols);
    g.rows = std::max(1, rows);
    follow(g);
}

void scroll(Grid& g, int rows) {
    if (g.count == 0) return;
    g.first_row = std::clamp(g.first_row + rows, 0, max_first_row(g));
    const int top = g.first_row * g.cols, bottom = std::min(g.count - 1, (g.first_row + g.rows) * g.cols - 1);
    g.sel = std::clamp(g.sel, top, bottom);
}

void select(Grid& g, int tile) {
    if (tile < 0 || tile >= g.count) return;
    g.sel = tile;
    follow(g);
}

int first_shown(const Grid& g) { return g.first_row * g.cols; }
int last_shown(const Grid& g) { return std::min(g.count, (g.first_row + g.rows) * g.cols) - 1; }

}  // namespace gallery
