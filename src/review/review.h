// SPDX-License-Identifier: GPL-2.0-or-later
// Reviewing a finished picture: the back-scroll viewer and its miniature
// overview, both reading the picture from scrollback.
#pragma once

#include <cstdint>

namespace review {

struct Pager {
    std::int32_t page_top = 1;  // the scrollback line on screen row 1 while reviewing
    // Kept from file to file: the user's choice, not the picture's.
    bool status_shown = false;
    // What n and N look for in the picture (a search of the menu's), UTF-8;
    // empty for nothing.
    char find_text[64] = "";
    // Set by the review when the user asks for the picture at another
    // width; the caller shows the file again with it, at keep_top.
    std::int16_t width_asked = 0;
    std::int32_t keep_top = 0;
};
inline Pager pager;

// A slideshow: each review ends on its own once the picture has scrolled
// to its end and stayed there for seconds.
struct Slideshow {
    bool on = false;
    int seconds = 5;
    int lines_per_second = 10;
    bool shuffle = false;
    bool paused = false;
    bool stopped = false;  // Esc: the caller shows no more pictures
};
inline Slideshow slideshow;
inline constexpr int max_lines_per_second = 1000;

// What the status line says of the file being reviewed.
struct Shown {
    const char* name = nullptr;  // UTF-8, as listed
    bool reopenable = false;     // a path, not standard input: w can show it again
};
inline Shown shown;

// back-scroll viewer (review.cpp)
void review_scrollback();
void show_scroll_page(int line);

// status line and the review's finding keys (status_line.cpp)
// The picture's last line that holds anything, at least 1.
int last_used_line();
void draw_status_line();
// The width the next w gives after cols: 80, 132, 160 and the record's, in
// turn.
int next_width(int cols, int sauce_cols);
// A width typed on the status row: 0 when the user gives it up.
int type_width();
// The match n or N last went to: line 0 for none yet.
struct Found {
    std::int32_t line = 0;
    std::int16_t col = 0, length = 0;  // cells, col from 1
};
inline Found found;
// The first line after (step 1) or before (step -1) from that holds
// find_text, ignoring case, noted in found; 0 for none.
int find_line(int from, int step);
// Shows the match in found in its own colours where it is on screen.
void mark_found();

// miniature overview (overview.cpp)
void draw_overview();
void draw_cell(std::uint8_t code, int x, int y, int fg, int bg);

}  // namespace review
