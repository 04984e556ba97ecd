// SPDX-License-Identifier: GPL-2.0-or-later
// A recorded tune as a WAV file: the speaker's square wave, 16-bit mono at 48 kHz.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "frontends/export/motion.h"
#include "platform/audio/square_wave.h"

namespace exporter {

// The recording's tone changes at their samples.
std::vector<platform::ToneAt> tune_of(const Motion& m);
// The number of samples of its sound: its drawing and hold.
std::int64_t tune_samples(const Motion& m);

// RIFF/WAVE, PCM. False when writing failed.
bool write_wav(std::FILE* out, const Motion& m);

}  // namespace exporter
