// Program entry, options and the single exit path.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace shell {

// Exit codes the viewer chooses where the classic table leaves them open.
inline constexpr int exit_key_redefinition = 2;
inline constexpr int exit_no_entry_memory = 4;

inline std::int16_t music_mode = 1;
inline std::int16_t char_delay = 0;
inline std::int16_t hires_lines = 50;
inline char start_dir[platform::path_max + 1] = "";
inline int start_drive = 0;
inline bool start_saved = false;

// Option scanner state.
inline int opt_index = 1;
inline const char* opt_value = nullptr;

inline int file_source = 0;
inline char source_name[platform::path_max + 1] = "";
inline platform::File* list_file = nullptr;  // open until the program ends

int get_option(int argc, char* const* argv, const char* letters);
[[noreturn]] void quit_viewer(const char* message, std::int16_t code);

// The entry routine: never returns.
[[noreturn]] void main_entry(int argc, char* const* argv);

void reset_options();

}  // namespace shell

// Program-start values of every subsystem's state, for tests and fuzzing.
void reset_viewer_state();
