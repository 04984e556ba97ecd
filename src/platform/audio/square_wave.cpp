// SPDX-License-Identifier: GPL-2.0-or-later
// The square wave the speaker plays: polyBLEP edges, fades, legato phase.
#include "platform/audio/square_wave.h"

namespace platform {

namespace {

// The correction that rounds off a step of the wave over the samples next
// to it (polyBLEP); t is the phase since the step, dt the phase per sample.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// One sample of a band-limited square wave: the naive wave with both its
// steps rounded off, so high notes do not alias into whistles below them.
double square(double phase, double dt) {
    double v = phase < 0.5 ? 1 : -1;
    v += blep(phase, dt);
    double half = phase + 0.5;
    if (half >= 1) half -= 1;
    return v - blep(half, dt);
}

}  // namespace

void SquareWave::apply(int hz) {
    if (hz > 0) {
        // From silence every note starts the same way, a quarter period into
        // the high half of the wave; a note that follows one still sounding
        // keeps its phase, so a legato change does not click.
        if (gain == 0) phase = 0.25;
        step = static_cast<double>(hz) / sample_rate;
    }
    on = hz > 0;
}

std::int16_t SquareWave::next() {
    if (on && gain < ramp_samples)
        ++gain;
    else if (!on && gain > 0)
        --gain;
    if (gain == 0) return 0;
    const double v = square(phase, step) * level * gain / ramp_samples;
    phase += step;
    if (phase >= 1) phase -= 1;
    // Half away from zero, as lround, without the maths library: the export
    // links this too and starts without loading it.
    return static_cast<std::int16_t>(v < 0 ? v - 0.5 : v + 0.5);
}

void render_tune(SquareWave& wave, const ToneAt* changes, std::size_t n_changes, std::size_t* next, std::int64_t from,
                 std::int16_t* out, std::size_t n) {
    std::size_t k = *next;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t pos = from + static_cast<std::int64_t>(i);
        for (; k < n_changes && changes[k].sample <= pos; ++k) wave.apply(changes[k].hz);
        out[i] = wave.next();
    }
    *next = k;
}

}  // namespace platform
