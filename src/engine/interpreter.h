// SPDX-License-Identifier: GPL-2.0-or-later
// The escape-sequence interpreter: turns the bytes at read_ptr into the
// characters the screen shows.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr std::uint8_t colour_map[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute state and the saved cursor. set_sgr(0) resets the colours
// for each file; the saved cursor carries over from one file to the next.
struct Pen {
    std::int16_t fg_colour = 7;
    std::int16_t bg_colour = 0;
    std::int16_t bold_bit = 0;
    std::int16_t blink_bit = 0;
    std::int16_t saved_col = 0;
    std::int16_t saved_row = 0;
    // Exact colours in effect (platform::exact_rgb), 0 for none: they stand
    // in for fg_colour and bold_bit, bg_colour (and with iCE colours
    // blink_bit) in the attribute, which keeps those as the file set them.
    std::uint32_t exact_fg = 0;
    std::uint32_t exact_bg = 0;
    // Reverse video (SGR 7, in UTF-8 text): the colours shown change places.
    bool inverse = false;
};
inline Pen pen;

std::uint8_t next_char();
// Carries the file on from read_ptr as next_char and the viewing loop would,
// through runs of text, line breaks and the common sequences, each byte read
// once; stops at the first byte that needs the general path (and at once
// after an abort), read_ptr on it. Not for paced showing (-D, -B).
void run_plain();
std::int16_t read_param();
std::int16_t read_number();
void set_sgr(std::int16_t v);
// The feed calls it whenever read_window takes new data.
void window_loaded();

}  // namespace engine
