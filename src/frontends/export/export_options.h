// SPDX-License-Identifier: GPL-2.0-or-later
// The export's command line: what it asks for, read and checked at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/options.h"
#include "frontends/export/thumbnail.h"
#include "frontends/export/motion_export.h"

namespace exporter {

inline constexpr char program_name[] = "zrkview-export";
inline constexpr int exit_usage = 1, exit_skipped = 2;

enum class Format { png, utf8, text, motion };

struct Settings {
    Format format = Format::png;
    const char* out = nullptr;  // -o
    bool out_is_dir = false;
    bool ice = false, sauce = false, quiet = false;
    int spacing = 0;                                   // -8, -9
    engine::Format input = engine::Format::automatic;  // -T
    int width = 0;                                     // -W
    int scale = 1;                                     // --scale: each pixel as N x N
    int fit_width = 0, fit_height = 0;                 // --fit: the first screen within this box
    std::uint64_t max_pixels = default_max_pixels;     // --max-pixels
    MotionOptions motion;                              // -f apng, gif, mp4, webm; -B, -D
    std::vector<const char*> files;
};

// s as plain text for a message, as platform::plain_char shows it, so a
// file's name cannot drive the terminal.
std::string printable(std::string_view s);

// The settings argv asks for; a usage error, --help and --version end the
// program here. -U and -C are set in engine::options as they are read.
Settings parse_options(int argc, char** argv);

}  // namespace exporter
