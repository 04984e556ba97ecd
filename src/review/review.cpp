// SPDX-License-Identifier: GPL-2.0-or-later
// Reviewing a finished picture: paging the back-scroll buffer and the miniature overview.
#include "review/review.h"

#include <algorithm>

#include "engine/feed.h"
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
// The status line covers the bottom row: the last line then needs one more.
int page_limit() { return engine::screen.scroll_max - screen.screen_rows + 25 + (pager.status_shown ? 1 : 0); }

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

// The review's own letters: each also leaves the picture as it always did
// in the classic viewer, where no letter had another use.
constexpr int scan_s = platform::us_scan_code('s'), scan_w = platform::us_scan_code('w');
constexpr int scan_n = platform::us_scan_code('n');

// The record's width as the feed takes it, 80 where it gives none.
int sauce_cols() {
    const platform::Sauce& s = engine::feed.sauce;
    const bool text = s.present && s.data_type == 1 && (s.file_type <= 2 || s.file_type == 4 || s.file_type == 5);
    return text && s.tinfo1 > engine::screen_cols && s.tinfo1 <= engine::max_cols ? s.tinfo1 : engine::screen_cols;
}

// Keys of the slideshow: they have no other use in the review. Not + and -,
// which the terminal and the window give as the keypad's.
constexpr int scan_space = scan_of(platform::key_space), scan_faster = platform::us_scan_code('.');
constexpr int scan_slower = platform::us_scan_code(',');
constexpr long slide_tick_ms = 20;  // a key is answered within this

// The slideshow's own keys; true if key was one (leave then says whether
// the picture ends).
bool slide_keys(std::uint16_t key, bool& leave) {
    switch (key ? scan_of(key) : -1) {
        case -1: leave = true; return true;  // its time is up
        case scan_space: slideshow.paused = !slideshow.paused; return true;
        case scan_faster:
            slideshow.lines_per_second = std::min(slideshow.lines_per_second * 2, max_lines_per_second);
            return true;
        case scan_slower: slideshow.lines_per_second = std::max(slideshow.lines_per_second / 2, 1); return true;
        case scan_of(platform::key_enter): leave = true; return true;  // the next picture now
        case scan_of(platform::key_esc):
            slideshow.stopped = true;
            leave = true;
            return true;
        default: return false;
    }
}

// The page, and the status line over its bottom row when it is on.
void show_page() {
    show_scroll_page(pager.page_top);
    mark_found();
    if (pager.status_shown) draw_status_line();
}

// The next key of a slideshow's review, or 0 once the picture's time is up.
// Meanwhile the page scrolls down at the slideshow's speed.
std::uint16_t slide_key() {
    long stayed_ms = 0, scrolled_ms = 0;
    while (!pc().key_available()) {
        if (slideshow.paused) break;  // nothing moves: only a key can come
        pc().wait_ms(slide_tick_ms);
        if (pager.page_top < page_limit()) {
            scrolled_ms += slide_tick_ms;
            const long lines = scrolled_ms * slideshow.lines_per_second / 1000;
            if (lines > 0) {
                scrolled_ms -= lines * 1000 / slideshow.lines_per_second;
                pager.page_top = static_cast<std::int32_t>(std::min<long>(pager.page_top + lines, page_limit()));
                show_page();
            }
        } else if ((stayed_ms += slide_tick_ms) >= slideshow.seconds * 1000L) {
            return 0;
        }
    }
    return pc().read_key();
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
    if (pager.keep_top > 0) {  // the same picture at another width: the same place
        pager.page_top = pager.keep_top;
        clamp_page_top();
        pager.keep_top = 0;
    }
    pager.width_asked = 0;
    found = Found{};
    if (slideshow.on) {  // from the top down, whatever the last picture did
        pager.page_top = 1;
        slideshow.paused = false;
    }
    show_page();
    pc().view_bottom();  // the last page, with the picture's last line
    for (;;) {
        const int before = pager.page_top;
        int asked = 0;
        bool leave = false;
        const std::uint16_t key = slideshow.on ? slide_key() : pc().read_key();
        if (slideshow.on && slide_keys(key, leave)) {
            if (leave) {
                engine::set_text_lines(25);
                engine::hide_cursor();
                return;
            }
            continue;
        }
        // Scan codes alone, so the keypad acts the same with Num Lock on.
        switch (scan_of(key)) {
            case scan_of(platform::key_home): pager.page_top = 1; break;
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
            case scan_of(platform::key_end): pager.page_top = page_limit(); break;
            case scan_s: {
                // On the last page the picture's last line stays in view.
                const bool at_end = pager.page_top >= page_limit();
                pager.status_shown = !pager.status_shown;
                if (at_end) pager.page_top = page_limit();
                break;
            }
            case scan_n:
                // Without anything to find, n leaves as it always did.
                if (pager.find_text[0] == '\0') {
                    leave = true;
                    break;
                }
                if (const int line = find_line(found.line > 0 ? found.line : pager.page_top - 1,
                                               platform::char_of(key) == 'N' ? -1 : 1);
                    line > 0)
                    pager.page_top = line;
                break;
            case scan_w: {
                if (!shown.reopenable) break;
                const int w = platform::char_of(key) == 'W' ? type_width() : next_width(screen.cols, sauce_cols());
                if (w == 0 || w == screen.cols) break;
                // The caller shows the file again at this width.
                pager.width_asked = static_cast<std::int16_t>(w);
                pager.keep_top = pager.page_top;
                leave = true;
                break;
            }
            case scan_of(platform::key_down): asked = 1; break;
            case scan_of(platform::key_pgdn): asked = screen.screen_rows - 3; break;
            default: leave = true; break;
        }
        if (leave) {
            // Setting 25 rows even when they are set clears the screen on
            // the way out.
            engine::set_text_lines(25);
            engine::hide_cursor();
            return;
        }
        move_page_top(asked);
        clamp_page_top();
        pan_rest(asked, pager.page_top - before);
        show_page();  // also after keys that move nothing
    }
}

}  // namespace review
