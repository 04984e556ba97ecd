#include "shell/shell.h"

#include <cstdlib>
#include <cstring>

#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/screen.h"
#include "menu/menu.h"
#include "review/review.h"

namespace shell {

using platform::pc;

namespace {

const char* group_pos = nullptr;  // next option letter inside a group
int switch_ch = -1;               // unset until the scanner first runs

constexpr char option_letters[] = "NnQqD:d:F:f:M:m:X:x:";

constexpr char banner[] = "ZoRvAnTiK ANSi ViEwEr                           \n";

constexpr char usage_text[] =
    "USAGE:ZRKViEW [/N /Q /D delay /X max_lines\n"
    "             [ /F file_list | /M file_mask | fils1 fils2... ]\n"
    "\n"
    "\t/N - Ignores Music Codes\n"
    "\t/Q - Plays Music Silently (for pauses)\n"
    "\t/D - Waits delay milliseconds between each character\n"
    "       /X - Forces hi-res display to max_lines, default=50 \n"
    "            Use /X 43 for an EGA display, /X 25 for CGA \n"
    "\t/F - display the files listed in file_list\n"
    "\t/M - show a menu of the files matching file_mask\n"
    "            Use /M *.* to display all files                              \n"
    "\tIf neither /F or /M are used, kivor will display any file/s listed\n"
    "\ton the command line.  If no files are on the command line, it will\n"
    "\tdisplay a menu of all the .ANS files in the directory.                \n"
    "\n"
    "\tUse the Esc key to abort a loading ANSI or to exit back-scroll.   \n"
    "\tOnce a screen is loaded, use the up, down, PgUp, PgDn, gray Plus, \n"
    "\tand gray Minus keys to view the final image.\n"
    "\n";

// Leading white space, an optional sign, digits; held in 16 bits.
std::int16_t decimal_value(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    std::uint16_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(*s - '0'));
    if (negative) v = static_cast<std::uint16_t>(0u - v);
    return static_cast<std::int16_t>(v);
}

void copy_source_name(const char* value) {
    std::strncpy(source_name, value, sizeof source_name - 1);
    source_name[sizeof source_name - 1] = '\0';
}

void show_list_file() {
    list_file = pc().open_read(source_name, false);
    if (!list_file) {
        static char msg[sizeof source_name + 32];
        std::snprintf(msg, sizeof msg, "Couldn't open file %s\n", source_name);
        quit_viewer(msg, 0);
    }
    while (pc().read_word(list_file, source_name, sizeof source_name)) engine::view_matching(source_name);
    quit_viewer("", 0);
}

}  // namespace

int get_option(int argc, char* const* argv, const char* letters) {
    if (switch_ch < 0) switch_ch = static_cast<unsigned char>(pc().switch_char());
    auto end_of_options = [] {
        group_pos = nullptr;
        opt_value = nullptr;
        return -1;
    };
    auto error = [] {
        opt_value = nullptr;
        return '?';
    };
    if (opt_index >= argc) return end_of_options();
    if (!group_pos) {
        const char* arg = argv[opt_index];
        if (static_cast<unsigned char>(arg[0]) != switch_ch) return end_of_options();
        if (static_cast<unsigned char>(arg[1]) == switch_ch) {
            ++opt_index;
            return end_of_options();
        }
        group_pos = arg + 1;
    }
    const char c = *group_pos++;
    if (c == '\0') {
        ++opt_index;
        return end_of_options();
    }
    const char* found = c == ':' ? nullptr : std::strchr(letters, c);
    if (!found) return error();
    if (found[1] == ':') {
        ++opt_index;
        if (*group_pos != '\0') {
            opt_value = group_pos;
        } else if (opt_index >= argc) {
            group_pos = nullptr;
            return error();
        } else {
            opt_value = argv[opt_index++];
        }
        group_pos = nullptr;
        return c;
    }
    if (*group_pos == '\0') {
        ++opt_index;
        group_pos = nullptr;
    }
    opt_value = nullptr;
    return c;
}

void quit_viewer(const char* message, std::int16_t code) {
    if (code != 1) engine::free_scrollback();
    engine::set_text_lines(25);
    pc().write_err(banner, sizeof banner - 1);
    if (const std::size_t n = std::strlen(message)) pc().write_err(message, n);
    engine::normal_cursor();
    if (start_saved) {
        pc().change_dir(start_dir);
        pc().select_drive(start_drive);
    }
    pc().exit(code);
    std::abort();  // a front end's exit never comes back
}

void main_entry(int argc, char* const* argv) {
    engine::alloc_scrollback();
    // The graphics driver is part of every front end: nothing to register.
    start_saved = pc().current_dir(start_dir, sizeof start_dir);
    start_drive = pc().current_drive();
    file_source = 0;
    music_mode = 1;
    engine::set_text_lines(25);
    engine::hide_cursor();

    for (int c; (c = get_option(argc, argv, option_letters)) != -1;) {
        switch (c) {
            case 'N':
            case 'n': music_mode = 0; break;
            case 'Q':
            case 'q': music_mode = -1; break;
            case 'D':
            case 'd': char_delay = decimal_value(opt_value); break;
            case 'X':
            case 'x': hires_lines = decimal_value(opt_value); break;
            case 'F':
            case 'f':
                file_source = 1;
                copy_source_name(opt_value);
                break;
            case 'M':
            case 'm':
                file_source = 2;
                copy_source_name(opt_value);
                break;
            default: quit_viewer(usage_text, 1);
        }
    }

    if (file_source == 0 && opt_index < argc) {
        for (int i = opt_index; i < argc; ++i) engine::view_matching(argv[i]);
        quit_viewer("", 0);
    }
    if (file_source == 1) show_list_file();
    menu::run_menu(file_source == 2 ? source_name : "*.zrk");
}

void reset_options() {
    music_mode = 1;
    char_delay = 0;
    hires_lines = 50;
    start_dir[0] = '\0';
    start_drive = 0;
    start_saved = false;
    opt_index = 1;
    opt_value = nullptr;
    group_pos = nullptr;
    switch_ch = -1;
    file_source = 0;
    source_name[0] = '\0';
    if (list_file) pc().close(list_file);
    list_file = nullptr;
}

}  // namespace shell

void reset_viewer_state() {
    shell::reset_options();
    engine::reset_screen();
    engine::reset_feed();
    engine::reset_interpreter();
    engine::reset_music_state();
    review::page_top = 1;
    menu::reset_menu();
}
