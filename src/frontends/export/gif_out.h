// SPDX-License-Identifier: GPL-2.0-or-later
// Animated GIF of a recorded picture through giflib, in the picture's own palette.
#pragma once

#include <cstdio>

#include "frontends/export/motion.h"

namespace exporter {

// Every frame as the rectangle it changes, delays in hundredths of a second
// rounded from the recording's clock, looping for ever. A picture of 16
// colours keeps its palette; one with exact colours goes to its 16 and a
// cube of 216 and 24 greys, each pixel the nearest. False when writing
// failed.
bool write_gif(std::FILE* out, const Motion& m);

// The recording's time in hundredths of a second, as the frames start.
inline long gif_centiseconds(long units) { return (units + 35) / 70; }

}  // namespace exporter
