// SPDX-License-Identifier: GPL-2.0-or-later
// A picture as it moves, recorded on the export's virtual clock: its blink, its drawing at a line speed, its tones.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/export/render.h"
#include "platform/extra.h"
#include "platform/look.h"
#include "platform/platform.h"

namespace exporter {

// Time in the recording, in units of 1/7,000 s: a whole number of them for
// each millisecond of the virtual clock (7) and for each phase of the VGA's
// character blink, 32 frames of its 70 Hz refresh (3,200).
inline constexpr long motion_units_per_second = 7000;
inline constexpr long blink_units = 3200;
inline constexpr long units_of_ms(long ms) { return ms * 7; }

// Cells, counted from 0.
struct CellRect {
    int col = 0, row = 0, cols = 0, rows = 0;
};

// One frame: from start on, rect shows its cells (and extras, where the
// picture has them); the rest of the picture stays as the frame before
// left it. The first frame covers the whole picture.
struct MotionFrame {
    long start = 0;
    CellRect rect;
    std::size_t cells_at = 0;       // into Motion::cells, rect.cols * rect.rows of them
    std::ptrdiff_t extras_at = -1;  // into Motion::extras, or -1: none of them has any
};

// A tone change heard at a time of the recording: hz 0 silence.
struct MotionTone {
    long ms = 0;
    int hz = 0;
};

struct MotionLimits {
    long frames = 30000;  // --max-frames
    long seconds = 600;   // --max-seconds
    // The changed cells kept, in bytes: a wide picture that scrolls at every
    // refresh would otherwise keep a whole screen a frame.
    std::size_t bytes = std::size_t{128} << 20;
};

// The recording. The cells are as they show (a blinking cell in its hidden
// phase is a blank, and bit 7 is always a bright background), so that every
// frame is drawn with iCE colours on.
struct Motion {
    int cols = 0, rows = 0;
    std::vector<MotionFrame> frames;
    std::vector<platform::Cell> cells;
    std::vector<platform::Extra> extras;
    long end = 0;        // when the last frame ends and the loop starts again
    bool rgb = false;    // some frame has exact colours or other characters
    bool drawn = false;  // a drawing at a line speed, not a still picture's blink
    bool cut = false;    // a limit was reached and the rest left out
    enum class Cut { none, frames, seconds, memory } cut_by = Cut::none;
    // The finished picture, for a decoder that knows no animation: the
    // final screen of a drawing, visible phase. Empty for a still, whose
    // first frame is that.
    std::vector<platform::Cell> final_cells;
    std::vector<platform::Extra> final_extras;
    std::vector<MotionTone> tones;
    long sound_ms = 0;  // the length of the sound: the drawing and its hold
    // The look frames are drawn in: the picture's, its pixels square.
    platform::Look look{};
    int cell_width = 9;
};

// Records a drawing: started as a file starts, given the screen at every
// wait of the virtual clock and every tone change; min_frame_ms merges
// changes closer than that into one frame. stop_file is called once a
// limit is reached, to end the file there.
void motion_start(Motion& m, const MotionLimits& limits, long min_frame_ms, void (*stop_file)());
// A file refused midway: nothing more is recorded.
void motion_stop();
void motion_wait(long from_ms, long ms);
void motion_tone(long ms, int hz);
// The file has ended at end_ms: its last screen, held awhile, ends the loop.
void motion_finish(long end_ms);
// Whether a recording is under way (the device's waits go to it).
bool motion_recording();

// A still picture's blink: one frame, or two of one phase each when it has
// cells that blink.
void motion_still(Motion& m, const Picture& picture, bool ice, int cell_width);

// The delay of frame i in motion units.
long motion_delay(const Motion& m, std::size_t i);

// Draws frame i's rect (or, with i = npos, the final picture) through to.
inline constexpr std::size_t final_picture = ~std::size_t{0};
bool draw_motion_frame(const Motion& m, std::size_t i, RowTarget& to);

}  // namespace exporter
