#include "review/review.h"

#include <algorithm>

#include "engine/options.h"
#include "engine/screen.h"
#include "platform/keys.h"

namespace review {

using engine::screen;
using platform::pc;
using platform::scan_of;

namespace {

// The highest top line that still shows the picture, its last line
// (scroll_max + 24) on the bottom row; below 1 for a short picture in a tall
// mode. Worked out from the rows that hold now, as every mode switch moves it.
int page_limit() { return engine::screen.scroll_max - screen.screen_rows + 25; }

void clamp_page_top() {
    if (pager.page_top > page_limit()) pager.page_top = page_limit();
    if (pager.page_top < 1) pager.page_top = 1;
}

// Columns a Left or Right moves a picture wider than the device.
constexpr int pan_step = 8;

void move_page_top(int lines) { pager.page_top += lines; }

// What a step asked for beyond the picture's first or last page moves the
// device's view instead: on a terminal shorter than the screen that is the
// only way to the rows below its last line or back above them.
void pan_rest(int asked, int moved) {
    const int rest = asked - moved;
    if (asked != 0 && rest != 0 && (rest < 0) == (asked < 0)) pc().pan_view(rest);
}

}  // namespace

void show_scroll_page(int line) {
    // A row's width at a time; a line outside the buffer is never read,
    // whatever the caller asks.
    if (line < 1 || line > engine::scrollback_lines) return;
    const int rows = std::min<int>(screen.screen_rows, engine::scrollback_lines - line + 1);
    for (int r = 0; r < rows; ++r) std::copy_n(&engine::scrollback_cell(line + r, 1), screen.cols, pc().video_row(r));
    if (screen.extras)
        for (int r = 0; r < rows; ++r) engine::copy_extra_line(line + r, pc().extra_row(r));
}

void review_scrollback() {
    // From the 25-row mode this is scroll_max: the screen the file ended with.
    pager.page_top = std::max(page_limit(), 1);
    show_scroll_page(pager.page_top);
    pc().view_bottom();  // the last page, with the picture's last line
    for (;;) {
        const int before = pager.page_top;
        int asked = 0;
        // Scan codes alone, so the keypad acts the same with Num Lock on.
        switch (scan_of(pc().read_key())) {
            case scan_of(platform::key_home): break;
            case scan_of(platform::key_up): asked = -1; break;
            case scan_of(platform::key_pgup): asked = -(screen.screen_rows - 3); break;
            case scan_of(platform::key_kp_minus):
                if (screen.screen_rows != 25) engine::set_text_lines(25);
                engine::hide_cursor();
                break;
            case scan_of(platform::key_left): pc().pan_across(-pan_step); break;
            case scan_of(platform::key_kp5): break;
            case scan_of(platform::key_right): pc().pan_across(pan_step); break;
            case scan_of(platform::key_kp_plus):
                // 50 rows are reached only through hires_lines, so the
                // overview's way back is the same call.
                if (screen.screen_rows == 50) draw_overview();
                engine::set_text_lines(engine::options.hires_lines);
                engine::hide_cursor();
                break;
            case scan_of(platform::key_end): break;
            case scan_of(platform::key_down): asked = 1; break;
            case scan_of(platform::key_pgdn): asked = screen.screen_rows - 3; break;
            default:
                // Setting 25 rows even when they are set clears the screen
                // on the way out.
                engine::set_text_lines(25);
                engine::hide_cursor();
                return;
        }
        move_page_top(asked);
        clamp_page_top();
        pan_rest(asked, pager.page_top - before);
        show_scroll_page(pager.page_top);  // also after keys that move nothing
    }
}

}  // namespace review
