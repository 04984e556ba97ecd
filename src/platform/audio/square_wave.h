// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker's voice, sample by sample: a band-limited square wave with 2 ms fades, shared by the live speaker and
// the export's sound track.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct SquareWave {
    // 48 kHz: every millisecond of a tune is a whole 48 samples.
    static constexpr int sample_rate = 48000;
    // Each tone edge fades over 2 ms, so notes start and stop without a click.
    static constexpr int ramp_samples = 96;
    // Peak of the square wave in 16-bit samples, about -16 dB full scale.
    static constexpr int level = 5000;

    double phase = 0, step = 0;  // in periods of the wave
    bool on = false;
    int gain = 0;  // 0..ramp_samples

    // A tone change, heard from the next sample: hz 0 is silence.
    void apply(int hz);
    std::int16_t next();
};

// A change of tone at a sample of a recorded tune.
struct ToneAt {
    std::int64_t sample;
    int hz;
};

// n samples of the tune from sample `from` on, into out; the changes (in
// order of their samples) from *next on are applied as their samples come,
// *next left at the first not yet heard. wave carries over between calls.
void render_tune(SquareWave& wave, const ToneAt* changes, std::size_t n_changes, std::size_t* next, std::int64_t from,
                 std::int16_t* out, std::size_t n);

}  // namespace platform
