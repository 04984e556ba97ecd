// SPDX-License-Identifier: GPL-2.0-or-later
// The export's moving outputs: the engine set to draw, the recording, and its writers.
#include "frontends/export/motion_export.h"

#include "frontends/export/apng_out.h"
#include "frontends/export/gif_out.h"

namespace exporter {

namespace {

Motion motion;

// Frames closer than this are merged: a screen refresh for APNG; for GIF,
// whose delays are hundredths, two of them, the least that players keep.
long min_frame_ms(MotionFormat f) { return f == MotionFormat::gif ? 20 : 16; }

}  // namespace

void motion_file_starts(const MotionOptions& o, void (*stop_file)()) {
    if (o.format != MotionFormat::none && o.drawing())
        motion_start(motion, o.limits, min_frame_ms(o.format), stop_file);
}

void motion_file_refused() { motion_stop(); }

bool write_motion(const std::string& path, const MotionOptions& o, const Picture& picture, bool ice, int cell_width,
                  const platform::Look& look, long end_ms, bool& cut) {
    if (o.drawing())
        motion_finish(end_ms);
    else
        motion_still(motion, picture, ice, cell_width);
    motion.look = look;
    motion.look.aspect = 0;  // square pixels: a frame's rectangle is whole scan lines
    motion.cell_width = cell_width;
    cut = motion.cut;
    return write_to_path(path, [&](std::FILE* f) {
        return o.format == MotionFormat::gif ? write_gif(f, motion) : write_apng(f, motion);
    });
}

const char* motion_extension(MotionFormat f) { return f == MotionFormat::gif ? ".gif" : ".apng"; }

}  // namespace exporter
