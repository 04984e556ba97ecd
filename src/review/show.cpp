// SPDX-License-Identifier: GPL-2.0-or-later
// Showing one file: open, view, review, close, the road every caller takes.
#include "review/show.h"

#include <cstring>

#include "engine/feed.h"
#include "engine/options.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/pixels.h"
#include "platform/platform.h"
#include "review/review.h"

namespace review {

namespace {

// A picture in pixels on the graphics screen until a key: its 350 lines
// spread over the screen's 480, as the EGA's filled a 4:3 monitor, in the
// picture's palette, which every front end shows in the colours it has.
void show_pixels() {
    if (platform::pc().char_pending()) platform::pc().read_char();
    static platform::Look look;
    look = platform::pc().look();
    look.palette = platform::pixels.palette;
    platform::pc().set_look(look);
    platform::pc().graphics_open();
    const platform::PixelCanvas& p = platform::pixels;
    for (int y = 0; y < platform::gfx_height; ++y) {
        const int from = y * p.height / platform::gfx_height;
        for (int x = 0; x < p.width && x < platform::gfx_width; ++x) platform::pc().put_pixel(x, y, p.at(x, from));
    }
    if (slideshow.on) {
        // The slideshow's time for it, Space pausing, Esc ending the show.
        long stayed_ms = 0;
        for (;;) {
            if (slideshow.paused || platform::pc().key_available()) {
                const std::uint16_t key = platform::pc().read_key();
                if (platform::scan_of(key) == platform::scan_of(platform::key_space)) {
                    slideshow.paused = !slideshow.paused;
                    continue;
                }
                if (platform::scan_of(key) == platform::scan_of(platform::key_esc)) slideshow.stopped = true;
                break;
            }
            if ((stayed_ms += 20) >= slideshow.seconds * 1000L) break;
            platform::pc().wait_ms(20);
        }
    } else {
        platform::pc().read_char();
        if (platform::pc().char_pending()) platform::pc().read_char();
    }
    platform::pc().graphics_close();
}

}  // namespace

bool show_file(const char* path) {
    platform::File* file = platform::dos().open_read(path);
    if (!file) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    shown.reopenable = true;
    show_open_file(file, name);
    // Another width asked for in the review: the file again, at once and
    // silent, as the picture was already seen being drawn. The options are
    // the user's again after it.
    const engine::Options given = engine::options;
    while (pager.width_asked != 0) {
        file = platform::dos().open_read(path);
        if (!file) break;
        engine::options.width = pager.width_asked;
        engine::options.char_delay = 0;
        engine::options.baud = 0;
        engine::options.music_mode = 0;
        shown.reopenable = true;
        show_open_file(file, name);
    }
    pager.width_asked = 0;
    engine::options = given;
    return true;
}

void show_open_file(platform::File* file, const char* name) {
    shown.name = name;
    engine::feed.current_file = file;
    engine::view_file(engine::feed.current_file, name);
    if (platform::pixels.used)
        show_pixels();
    else
        review_scrollback();
    platform::dos().close(engine::feed.current_file);
    engine::feed.current_file = nullptr;
    shown = Shown{};
    // The menu, or whatever comes next, looks as it always has.
    platform::pc().set_blink_enabled(true);
    platform::pc().drop_extras();
    platform::pc().set_text_cols(platform::video_cols);
    static const platform::Look plain{};
    platform::pc().set_look(plain);
    platform::pc().set_title(nullptr);
}

}  // namespace review
