// SPDX-License-Identifier: GPL-2.0-or-later
// The export's moving outputs: a file drawn at a line speed or blinking, to APNG or GIF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontends/export/motion.h"

namespace exporter {

enum class MotionFormat { none, apng, gif, mp4, webm };

struct MotionOptions {
    MotionFormat format = MotionFormat::none;
    std::int32_t baud = 0;  // -B: the drawing at this line speed
    int delay_ms = 0;       // -D: the drawing with this delay a byte
    MotionLimits limits;
    bool drawing() const { return baud != 0 || delay_ms != 0; }
};

// Before each file is shown: the recording started for a drawing, which
// stop_file ends where a limit cuts it.
void motion_file_starts(const MotionOptions& o, void (*stop_file)());
// A file refused while it was shown.
void motion_file_refused();

struct MotionResult {
    bool written = false;
    bool cut = false;    // a limit cut it short
    std::string cut_by;  // which, for the message
    std::string why;     // why it was not written, when errno cannot say
    std::string note;    // what else was done, for a message
};

// Writes an output through write: with ext empty the output itself, else
// one beside it with ext in place of its video extension.
using PutOutput = std::function<bool(const char* ext, const std::function<bool(std::FILE*)>& write)>;

// The file shown, at end_ms of its clock: its motion into the output put
// writes, shown in messages as path ("-" for standard output). Without a -B or -D a file that took no
// time is a still picture's blink; one whose tunes took time is drawn as
// they play. A video without the FFmpeg libraries is an APNG and a WAV of
// its sound beside each other, named after path. Not written: errno says
// why, or why does.
MotionResult write_motion(const PutOutput& put, const std::string& path, const MotionOptions& o, const Picture& picture,
                          bool ice, int cell_width, const platform::Look& look, long end_ms);

// The --help line on video: what of FFmpeg was found.
std::string motion_video_support();

// path with its video extension, or with none, as another kind of file.
std::string motion_beside(const std::string& path, const char* ext);

// Its extension, with the dot.
const char* motion_extension(MotionFormat f);

}  // namespace exporter
