// Program entry, options and the single exit path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace shell {

// Where the program started and where its files come from. Lives from
// start-up to exit.
struct Program {
    char start_dir[platform::path_max + 1] = "";
    bool start_saved = false;
    int file_source = 0;  // 0 the command line, 1 a list file, 2 the menu, 3 the gallery
    char source_name[platform::path_max + 1] = "";
    platform::File* list_file = nullptr;  // open until the program ends
    // The lines the exit writes after the banner, in order: one for each
    // pattern that matched no file and for each problem met in an archive;
    // lines that no longer fit are counted.
    char unmatched[2 * platform::path_max] = "";
    std::size_t unmatched_len = 0;
    int unmatched_left_out = 0;
    int problems_left_out = 0;  // lines about archives that did not fit
    char name[65] = "zrkview";  // argv[0]'s last part, for texts and messages
};
inline Program program;

// The option scanner's place in argv.
struct Scanner {
    int opt_index = 1;
    const char* opt_value = nullptr;
    const char* group_pos = nullptr;  // next option letter inside a group
    // What the last '?' was about: a long word nobody knows, or the letter
    // of the group bad_group that is unknown or lacks its value.
    const char* bad_word = nullptr;
    const char* bad_group = "";
    char bad_letter = '\0';
    bool missing_value = false;
};
inline Scanner scanner;

// What get_option returns for the two long words besides the letters.
inline constexpr int opt_help = 0x100;     // --help
inline constexpr int opt_version = 0x101;  // --version

int get_option(int argc, char* const* argv, const char* letters);
// Shows every file that matches pattern, in name order.
void view_matching(const char* pattern);
// A command-line argument: a folder opens the menu in it, with every file
// listed; anything else is a pattern for view_matching.
void view_argument(const char* arg);
[[noreturn]] void quit_viewer(const char* message, std::int16_t code);

// The entry routine: never returns.
[[noreturn]] void main_entry(int argc, char* const* argv);

}  // namespace shell

// Program-start values of every subsystem's state, for tests and fuzzing.
void reset_viewer_state();
