// Reviewing a finished picture: the back-scroll viewer and the overview.
#pragma once

#include <cstdint>

namespace review {

inline std::int16_t page_top = 1;

void review_scrollback();
void show_scroll_page(int line);
void draw_overview();
void draw_cell(std::uint8_t code, int x, int y, int fg, int bg);

}  // namespace review
