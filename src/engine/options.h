// SPDX-License-Identifier: GPL-2.0-or-later
// What the viewer is told at start-up and the engine and review read: the
// shell fills it from the command line.
#pragma once

#include <cstdint>

#include "engine/readers/format.h"

namespace engine {

struct Options {
    std::int16_t music_mode = 1;        // 1 played, -1 silent but timed, 0 ignored
    std::int16_t char_delay = 0;        // milliseconds for each byte of the file
    std::int32_t baud = 0;              // line speed to show files at, 0 for none
    std::int16_t hires_lines = 50;      // rows of the high-resolution review mode
    bool ice = false;                   // iCE colours for every file, SAUCE or not
    std::int16_t width = 0;             // columns of every picture; 0 takes each file's own
    Format format = Format::automatic;  // -T: every file read as this format
    std::int16_t letter_spacing = 0;    // -8, -9: pixels a cell, over the file's own
    // How a file's bytes are read: UTF-8 or CP437 by the file's own look
    // (feed.h, text_is_utf8), or always one of them (-U, -C).
    enum class Text : std::uint8_t { detect, utf8, cp437 } text = Text::detect;
};
inline Options options;

}  // namespace engine
