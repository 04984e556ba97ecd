// Reviewing a finished picture: the back-scroll viewer and its miniature
// overview, both reading the picture from scrollback.
#pragma once

#include <cstdint>

namespace review {

struct Pager {
    std::int32_t page_top = 1;  // the scrollback line on screen row 1 while reviewing
};
inline Pager pager;

// back-scroll viewer (review.cpp)
void review_scrollback();
void show_scroll_page(int line);

// miniature overview (overview.cpp)
void draw_overview();
void draw_cell(std::uint8_t code, int x, int y, int fg, int bg);

}  // namespace review
