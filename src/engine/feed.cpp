#include "engine/feed.h"

#include <cstdio>
#include <cstring>

#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/screen.h"
#include "review/review.h"
#include "shell/shell.h"

namespace engine {

using platform::pc;

void view_matching(const char* pattern) {
    static platform::PathParts parts;
    platform::Platform::split_path(pattern, parts);
    platform::FindEntry entry;
    for (bool found = pc().find_first(pattern, 0, entry); found; found = pc().find_next(entry)) {
        static char path[2 * platform::path_max + 4];
        std::snprintf(path, sizeof path, "%s%s%s", parts.drive, parts.dir, entry.name);
        current_file = pc().open_read(path, true);
        if (!current_file) {
            // The name comes from a directory or a list file: a control
            // character in it must not reach the terminal as one.
            for (char* p = path; *p; ++p)
                if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
            static char msg[sizeof path + 32];
            std::snprintf(msg, sizeof msg, "Couldn't open file %s\n", path);
            shell::quit_viewer(msg, 3);
        }
        view_file(current_file);
        pc().close(current_file);
        current_file = nullptr;
    }
}

void view_file(platform::File* file) {
    set_sgr(0);
    abort_flag = 0;
    scroll_top = 1;
    scroll_max = 1;
    reset_music_state();
    text_attr = 7;
    clear_text(shell::hires_lines);

    read_window.fill(0);
    const std::size_t got = pc().read(file, read_window.data(), window_size);
    more_data = got == window_size;
    read_window[got] = 0;
    read_ptr = read_window.data();
    window_loaded();

    while (*read_ptr != 0) {
        const std::uint8_t c = next_char();
        put_char(c);
        if (c == 0) break;  // the data has ended: read_ptr stays on its 0 byte
        ++read_ptr;
        if (pc().key_available() && pc().read_char() == 27) abort_flag = -1;
        if (abort_flag) break;
        ++cursor_col;
        check_wrap();
    }
    review::review_scrollback();
}

void refill_window() {
    std::uint8_t* const start = read_window.data();
    const auto tail = static_cast<std::size_t>(start + window_size - read_ptr);
    std::memmove(start, read_ptr, tail);
    std::memset(start + tail, 0, window_size - tail);
    const std::size_t want = window_size - tail;
    const std::size_t got = want ? pc().read(current_file, start + tail, want) : 0;
    if (want) more_data = got == want;
    start[tail + got] = 0;
    read_ptr = start;
    window_loaded();
}

void reset_feed() {
    read_window.fill(0);
    read_ptr = read_window.data();
    more_data = false;
    current_file = nullptr;
    abort_flag = 0;
}

}  // namespace engine
