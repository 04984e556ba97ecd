#include "review/review.h"

#include "engine/screen.h"

namespace review {

using platform::pc;

// Until the back-scroll viewer lands: one key, then back to 25 rows.
void review_scrollback() {
    pc().read_key();
    engine::set_text_lines(25);
    engine::hide_cursor();
}

void show_scroll_page(int) {}
void draw_overview() {}
void draw_cell(std::uint8_t, int, int, int, int) {}

}  // namespace review
