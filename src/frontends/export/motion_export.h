// SPDX-License-Identifier: GPL-2.0-or-later
// The export's moving outputs: a file drawn at a line speed or blinking, to APNG or GIF.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/export/motion.h"

namespace exporter {

enum class MotionFormat { none, apng, gif };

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

// The file shown, at end_ms of its clock: its motion into the output at
// path (as write_to_path puts it). cut is set when a limit cut it short.
// False with errno set when writing failed.
bool write_motion(const std::string& path, const MotionOptions& o, const Picture& picture, bool ice, int cell_width,
                  const platform::Look& look, long end_ms, bool& cut);

// Its extension, with the dot.
const char* motion_extension(MotionFormat f);

}  // namespace exporter
