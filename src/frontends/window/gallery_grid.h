// SPDX-License-Identifier: GPL-2.0-or-later
// The gallery's grid: which tile is selected and which rows are in view,
// moved by keys and the mouse wheel.
#pragma once

namespace gallery {

struct Grid {
    int count = 0;      // tiles
    int cols = 1;       // tiles a row
    int rows = 1;       // rows in view
    int first_row = 0;  // the top row in view
    int sel = -1;       // the selected tile, -1 with none
};

enum class Move { left, right, up, down, page_up, page_down, home, end };

// A grid of count tiles with the first selected.
Grid make_grid(int count, int cols, int rows);
void move(Grid& g, Move m);
// A new window size: the selection stays and stays in view.
void fit(Grid& g, int cols, int rows);
// The wheel: the view moves by rows (negative up), the selection is kept in it.
void scroll(Grid& g, int rows);
void select(Grid& g, int tile);
// The tiles in view, [first, last]; last < first with none.
int first_shown(const Grid& g);
int last_shown(const Grid& g);

}  // namespace gallery
