// Feeding a file through the fixed read window, and the viewing loop.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace engine {

inline constexpr int window_size = 10000;
inline constexpr int refill_mark = 9950;  // refill once read_ptr passes this offset

// The window and the 0 byte that always follows its data.
inline std::array<std::uint8_t, window_size + 1> read_window{};
inline std::uint8_t* read_ptr = read_window.data();
inline bool more_data = false;
inline platform::File* current_file = nullptr;
inline std::int16_t abort_flag = 0;

void view_matching(const char* pattern);
void view_file(platform::File* file);
void refill_window();

inline int read_offset() { return static_cast<int>(read_ptr - read_window.data()); }

// Before each step through the window: moves it on once read_ptr has passed
// the refill mark, so no sequence or tune is cut at its edge.
inline void refill_if_due() {
    if (more_data && read_offset() > refill_mark) refill_window();
}

void reset_feed();

}  // namespace engine
