#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/options.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "menu/gallery_hook.h"
#include "menu/menu.h"
#include "menu/slideshow.h"
#include "platform/cp437.h"
#include "review/review.h"
#include "review/show.h"
#include "shell/help_text.h"

namespace shell {

using platform::dos;
using platform::pc;

namespace {

// The switch character: '-', as a '/' would swallow absolute paths.
constexpr char switch_ch = '-';

constexpr char option_letters[] = "NnQqIiUuCcD:d:B:b:F:f:M:m:G:g:X:x:W:w:T:t:89HhS:s:L:l:Rr";

constexpr char banner[] = "ZoRvAnTiK ANSi ViEwEr                           \n";

// The letters' values: whole numbers, digits only (no sign, no white space,
// nothing after), from low to high.
bool whole_number(const char* s, long low, long high, long& out) {
    long v = 0;
    const char* p = s;
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((v = v * 10 + (*p - '0')) > high) return false;
    if (p == s || *p != '\0' || v < low) return false;
    out = v;
    return true;
}

void copy_source_name(const char* value) {
    std::strncpy(program.source_name, value, sizeof program.source_name - 1);
    program.source_name[sizeof program.source_name - 1] = '\0';
}

// Makes text safe to write to a terminal, as platform::plain_char shows it.
// In place: the text only shrinks.
void make_printable(char* text) {
    char* out = text;
    for (const char* p = text; *p;) {
        const char* start = p;
        if (platform::plain_char(p) == U'?')
            *out++ = '?';
        else
            while (start < p) *out++ = *start++;
    }
    *out = '\0';
}

// Keeps a line for the exit, prefix and then text made printable. Once a
// line does not fit, it and every later one are only counted, so the lines
// stay in order.
bool remember_line(const char* prefix, const char* text) {
    const std::size_t prefix_len = std::strlen(prefix), len = std::strlen(text);
    char* line = program.unmatched + program.unmatched_len;
    if (program.unmatched_left_out > 0 || program.problems_left_out > 0 ||
        prefix_len + len + 2 > sizeof program.unmatched - program.unmatched_len)
        return false;
    std::memcpy(line, prefix, prefix_len);
    std::memcpy(line + prefix_len, text, len + 1);
    make_printable(line + prefix_len);
    program.unmatched_len += std::strlen(line);
    program.unmatched[program.unmatched_len++] = '\n';
    return true;
}

// Keeps "no file matches PATTERN" for the exit.
void remember_unmatched(const char* pattern) {
    if (!remember_line("zrkview: no file matches ", pattern)) ++program.unmatched_left_out;
}

// What went wrong in archives since the last look, for the exit: true if
// anything did.
bool remember_problems() {
    static char problem[2 * platform::path_max];
    bool any = false;
    while (dos().take_problem(problem, sizeof problem)) {
        any = true;
        if (!remember_line("zrkview: ", problem)) ++program.problems_left_out;
    }
    return any;
}

void write_unmatched() {
    remember_problems();  // the menu's
    pc().write_err(program.unmatched, program.unmatched_len);
    char line[96];
    if (program.unmatched_left_out > 0) {
        const int n =
            std::snprintf(line, sizeof line, "zrkview: %d more patterns match no file\n", program.unmatched_left_out);
        pc().write_err(line, static_cast<std::size_t>(n));
    }
    if (program.problems_left_out > 0) {
        const int n =
            std::snprintf(line, sizeof line, "zrkview: %d more problems with archives\n", program.problems_left_out);
        pc().write_err(line, static_cast<std::size_t>(n));
    }
}

// The name the program was run by, for its texts and messages: the last
// part of argv[0] when it is a plain name of letters, digits, '-', '_' and
// '.', else "zrkview".
std::string program_name(const char* argv0) {
    const char* slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
    const std::string name = slash ? slash + 1 : argv0 ? argv0 : "";
    const bool plain = !name.empty() && name.size() < sizeof program.name &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
                           std::string::npos;
    return plain ? name : "zrkview";
}

// Ends the program on a bad command line: what was given and why on one
// line, then where the whole command line is told. The words come from the
// user but may hold anything: they are written printable.
[[noreturn]] void option_error(const char* given, const char* reason) {
    static char printable[sizeof program.source_name + 8];
    std::snprintf(printable, sizeof printable, "%s", given);
    make_printable(printable);
    static char msg[sizeof printable + 2 * sizeof program.name + 128];
    std::snprintf(msg, sizeof msg, "%s: %s: %s\nTry '%s --help' for more information.\n", program.name, printable,
                  reason, program.name);
    quit_viewer(msg, 1);
}

// An option letter with its value as the user typed them: "-W 60", and
// quoted where white space would hide it, "-W ' 60'" or "-W ''".
[[noreturn]] void value_error(char letter, const char* value, const char* reason) {
    static char given[sizeof program.source_name + 8];
    bool blank = *value == '\0';
    for (const char* p = value; *p; ++p) blank |= *p == ' ' || (*p >= '\t' && *p <= '\r');
    std::snprintf(given, sizeof given, blank ? "-%c '%s'" : "-%c %s", letter, value);
    option_error(given, reason);
}

// Why get_option answered '?', from what the scanner kept.
[[noreturn]] void scanner_error() {
    char given[4] = {'-', scanner.bad_letter, '\0', '\0'};
    if (scanner.bad_word) option_error(scanner.bad_word, "unknown option");
    if (scanner.missing_value) option_error(given, "needs a value");
    const unsigned char c = static_cast<unsigned char>(scanner.bad_letter);
    if (std::strlen(scanner.bad_group) == 2 || c < 0x21 || c > 0x7e || c == '-')
        option_error(scanner.bad_group, "unknown option");
    static char reason[32];
    std::snprintf(reason, sizeof reason, "unknown option %s", given);
    option_error(scanner.bad_group, reason);
}

long number_value(char letter, long low, long high, const char* reason) {
    long v = 0;
    if (!whole_number(scanner.opt_value, low, high, v)) value_error(letter, scanner.opt_value, reason);
    return v;
}

// --help and --version are answered before start-up: they need neither the
// screen nor the buffer. The options are scanned again from the start after.
void answer_help_or_version(int argc, char* const* argv) {
    for (int c; (c = get_option(argc, argv, option_letters)) != -1 && c != '?';) {
        if (c != opt_help && c != opt_version) continue;
        const std::string name = program.name;
        const std::string text = c == opt_help ? help_text(name) : name + " " ZRK_VERSION "\n";
        pc().write_out(text.data(), text.size());
        pc().exit(0);
    }
    scanner = Scanner{};
}

void show_list_file() {
    program.list_file = dos().open_read(program.source_name);
    if (!program.list_file) {
        make_printable(program.source_name);
        static char msg[sizeof program.source_name + 32];
        std::snprintf(msg, sizeof msg, "Couldn't open file %s\n", program.source_name);
        quit_viewer(msg, 0);
    }
    while (dos().read_word(program.list_file, program.source_name, sizeof program.source_name))
        view_matching(program.source_name);
    quit_viewer("", 0);
}

}  // namespace

namespace {

// Shows the file at path. One that cannot be opened ends the program, but
// for an archive's member that cannot be unpacked: that is said at the exit
// and the files go on.
void show_matched(const char* path) {
    if (review::slideshow.stopped) return;  // Esc ended the slideshow
    const bool shown = review::show_file(path);
    if (remember_problems() || shown) return;
    // The name comes from a directory or a list file: a control character
    // in it must not reach the terminal as one.
    static char printable[2 * platform::path_max + 4];
    std::snprintf(printable, sizeof printable, "%s", path);
    make_printable(printable);
    static char msg[sizeof printable + 32];
    std::snprintf(msg, sizeof msg, "Couldn't open file %s\n", printable);
    quit_viewer(msg, 3);
}

}  // namespace

void view_matching(const char* pattern) {
    static char path[2 * platform::path_max + 4];
    // An archive named, or a folder inside one: every member under it.
    if (dos().first_member(pattern, path, sizeof path)) {
        do show_matched(path);
        while (dos().next_member(path, sizeof path));
        return;
    }
    static platform::PathParts parts;
    platform::Dos::split_path(pattern, parts);
    platform::FindEntry entry;
    bool any = false;
    for (bool found = dos().find_first(pattern, 0, entry); found; found = dos().find_next(entry)) {
        any = true;
        std::snprintf(path, sizeof path, "%s%s", parts.dir, entry.name);
        show_matched(path);
    }
    // A damaged archive says so, rather than that nothing matched.
    if (!remember_problems() && !any) remember_unmatched(pattern);
}

void view_argument(const char* arg) {
    // A folder (a directory, an archive or a folder inside one) is browsed,
    // not shown member by member: what its owner most likely wants from a
    // pack of a hundred pictures. Every file is listed, whatever its name.
    if (!dos().change_dir(arg)) {
        view_matching(arg);
        return;
    }
    static char cwd[platform::path_max + 1];
    static char mask_path[platform::path_max + 8];
    const bool known = dos().current_dir(cwd, sizeof cwd) &&
                       std::snprintf(mask_path, sizeof mask_path, "%s%s*.*", cwd,
                                     std::strcmp(cwd, "/") == 0 ? "" : "/") < static_cast<int>(sizeof mask_path);
    if (program.start_saved) dos().change_dir(program.start_dir);
    if (!known) {
        view_matching(arg);
        return;
    }
    if (review::slideshow.on)
        menu::play_folder(mask_path);
    else
        menu::run_menu(mask_path);
    // The next argument is named from where the program started.
    if (program.start_saved) dos().change_dir(program.start_dir);
}

int get_option(int argc, char* const* argv, const char* letters) {
    auto end_of_options = [] {
        scanner.group_pos = nullptr;
        scanner.opt_value = nullptr;
        return -1;
    };
    auto error = [] {
        scanner.opt_value = nullptr;
        return '?';
    };
    scanner.bad_word = nullptr;
    scanner.missing_value = false;
    if (scanner.opt_index >= argc) return end_of_options();
    if (!scanner.group_pos) {
        const char* arg = argv[scanner.opt_index];
        if (static_cast<unsigned char>(arg[0]) != switch_ch) return end_of_options();
        if (static_cast<unsigned char>(arg[1]) == switch_ch) {
            ++scanner.opt_index;
            if (std::strcmp(arg + 2, "help") == 0) return opt_help;
            if (std::strcmp(arg + 2, "version") == 0) return opt_version;
            if (arg[2] == '\0') return end_of_options();
            scanner.bad_word = arg;
            return error();
        }
        scanner.group_pos = arg + 1;
        scanner.bad_group = arg;
    }
    const char c = *scanner.group_pos++;
    if (c == '\0') {
        ++scanner.opt_index;
        return end_of_options();
    }
    scanner.bad_letter = c;
    const char* found = c == ':' ? nullptr : std::strchr(letters, c);
    if (!found) return error();
    if (found[1] == ':') {
        ++scanner.opt_index;
        if (*scanner.group_pos != '\0') {
            scanner.opt_value = scanner.group_pos;
        } else if (scanner.opt_index >= argc) {
            scanner.group_pos = nullptr;
            scanner.missing_value = true;
            return error();
        } else {
            scanner.opt_value = argv[scanner.opt_index++];
        }
        scanner.group_pos = nullptr;
        return c;
    }
    if (*scanner.group_pos == '\0') {
        ++scanner.opt_index;
        scanner.group_pos = nullptr;
    }
    scanner.opt_value = nullptr;
    return c;
}

void quit_viewer(const char* message, std::int16_t code) {
    if (code != 1) engine::free_scrollback();
    engine::set_text_lines(25);
    pc().write_err(banner, sizeof banner - 1);
    write_unmatched();
    if (const std::size_t n = std::strlen(message)) pc().write_err(message, n);
    engine::normal_cursor();
    if (program.start_saved) dos().change_dir(program.start_dir);
    pc().exit(code);
    std::abort();  // a front end's exit never comes back
}

void main_entry(int argc, char* const* argv) {
    std::snprintf(program.name, sizeof program.name, "%s", program_name(argc > 0 ? argv[0] : nullptr).c_str());
    answer_help_or_version(argc, argv);
    // The front end's close button and the like end the program as Esc in
    // the menu does.
    pc().set_break_handler([] { quit_viewer("", 0); });
    engine::alloc_scrollback();
    // The graphics driver is part of every front end: nothing to register.
    program.start_saved = dos().current_dir(program.start_dir, sizeof program.start_dir);
    program.file_source = 0;
    engine::options.music_mode = 1;
    engine::set_text_lines(25);
    engine::hide_cursor();

    bool slideshow = false;
    int lines_per_second = 0;
    for (int c; (c = get_option(argc, argv, option_letters)) != -1;) {
        switch (c) {
            case 'N':
            case 'n': engine::options.music_mode = 0; break;
            case 'Q':
            case 'q': engine::options.music_mode = -1; break;
            case 'I':
            case 'i': engine::options.ice = true; break;
            case 'U':
            case 'u': engine::options.text = engine::Options::Text::utf8; break;
            case 'C':
            case 'c': engine::options.text = engine::Options::Text::cp437; break;
            case 'D':
            case 'd':
                engine::options.char_delay =
                    static_cast<std::int16_t>(number_value(c, 0, 32767, "delay must be 0 to 32767 milliseconds"));
                engine::options.baud = 0;
                break;
            case 'B':
            case 'b':
                engine::options.baud =
                    static_cast<std::int32_t>(number_value(c, 1, 1000000000, "baud must be 1 to 1000000000"));
                engine::options.char_delay = 0;
                break;
            case 'X':
            case 'x':
                engine::options.hires_lines =
                    static_cast<std::int16_t>(number_value(c, 0, 32767, "max_lines must be 0 to 32767"));
                break;
            case 'W':
            case 'w':
                engine::options.width = static_cast<std::int16_t>(
                    number_value(c, engine::screen_cols, engine::max_cols, "width must be 80 to 1024"));
                break;
            case 'T':
            case 't':
                if (!engine::format_by_name(scanner.opt_value, engine::options.format) ||
                    engine::options.format == engine::Format::automatic)
                    value_error(c, scanner.opt_value,
                                "format must be ansi, bin, xbin, adf, idf, tnd, pcboard, avatar, ctrla, pipe, wwiv, "
                                "petscii, vt52, icy or rip");
                break;
            case 'H':
            case 'h': quit_viewer(usage_text(program.name).c_str(), 1);
            case 'S':
            case 's':
                review::slideshow.seconds = static_cast<int>(number_value(c, 0, 3600, "seconds must be 0 to 3600"));
                slideshow = true;
                break;
            case 'L':
            case 'l':
                lines_per_second =
                    static_cast<int>(number_value(c, 1, review::max_lines_per_second, "lines must be 1 to 1000"));
                break;
            case 'R':
            case 'r': review::slideshow.shuffle = true; break;
            case '8': engine::options.letter_spacing = 8; break;
            case '9': engine::options.letter_spacing = 9; break;
            case 'F':
            case 'f':
                program.file_source = 1;
                copy_source_name(scanner.opt_value);
                break;
            case 'M':
            case 'm':
                program.file_source = 2;
                copy_source_name(scanner.opt_value);
                break;
            case 'G':
            case 'g':
                if (!menu::open_gallery) value_error(c, scanner.opt_value, "the gallery is zrkview-sdl's");
                program.file_source = 3;
                copy_source_name(scanner.opt_value);
                break;
            default: scanner_error();
        }
    }
    pc().command_line_read();
    // A slideshow scrolls at the lines given, else at the line speed of -B
    // (80 characters a line), else at 10 lines a second.
    if (lines_per_second == 0 && engine::options.baud > 0)
        lines_per_second = std::clamp(engine::options.baud / 10 / engine::screen_cols, 1, review::max_lines_per_second);
    if (lines_per_second > 0) review::slideshow.lines_per_second = lines_per_second;
    review::slideshow.on = slideshow;

    if (program.file_source == 0 && scanner.opt_index < argc) {
        for (int i = scanner.opt_index; i < argc && !review::slideshow.stopped; ++i) view_argument(argv[i]);
        quit_viewer("", 0);
    }
    // No file named: a picture piped in (or redirected from a file) is shown;
    // keys come from the terminal, not from that input.
    if (program.file_source == 0) {
        if (platform::File* input = dos().open_input()) {
            review::show_open_file(input);
            quit_viewer("", 0);
        }
    }
    if (program.file_source == 1) show_list_file();
    if (program.file_source == 3) {
        static char why[256];
        if (menu::open_gallery(program.source_name, why, sizeof why)) quit_viewer("", 0);
        make_printable(program.source_name);
        make_printable(why);
        static char msg[sizeof program.source_name + sizeof why + 32];
        std::snprintf(msg, sizeof msg, "Couldn't open folder %s: %s\n", program.source_name, why);
        quit_viewer(msg, 3);
    }
    menu::run_menu(program.file_source == 2 ? program.source_name : "*.zrk");
    quit_viewer("", 0);
}

}  // namespace shell

namespace engine {

void fail(const char* message, int code) { shell::quit_viewer(message, static_cast<std::int16_t>(code)); }

}  // namespace engine

void reset_viewer_state() {
    using namespace shell;
    if (program.list_file) dos().close(program.list_file);
    program = Program{};
    scanner = Scanner{};
    engine::options = engine::Options{};
    engine::screen = engine::Screen{};
    engine::feed = engine::Feed{};
    engine::pen = engine::Pen{};
    engine::music = engine::Music{};
    review::pager = review::Pager{};
    review::shown = review::Shown{};
    review::found = review::Found{};
    review::slideshow = review::Slideshow{};
    menu::reset_menu();
}
