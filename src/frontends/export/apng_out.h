// SPDX-License-Identifier: GPL-2.0-or-later
// Animated PNG of a recorded picture: acTL, and each frame's fcTL and fdAT, through the export's PNG writer.
#pragma once

#include <cstdio>

#include "frontends/export/motion.h"

namespace exporter {

// The finished picture (or, for a still, its first frame) as the image
// every PNG decoder shows, then every frame as the rectangle it changes,
// looping for ever. False when writing failed.
bool write_apng(std::FILE* out, const Motion& m);

// A frame's delay as APNG's fraction of a second, both parts 16 bits.
void apng_delay(long units, int& num, int& den);

}  // namespace exporter
