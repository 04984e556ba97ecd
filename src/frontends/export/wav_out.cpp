// SPDX-License-Identifier: GPL-2.0-or-later
// WAV output of a recorded tune, rendered a block at a time.
#include "frontends/export/wav_out.h"

#include <algorithm>

namespace exporter {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

std::vector<platform::ToneAt> tune_of(const Motion& m) {
    std::vector<platform::ToneAt> t;
    t.reserve(m.tones.size());
    for (const MotionTone& tone : m.tones)
        t.push_back({static_cast<std::int64_t>(tone.ms) * (platform::SquareWave::sample_rate / 1000), tone.hz});
    return t;
}

std::int64_t tune_samples(const Motion& m) {
    return static_cast<std::int64_t>(m.sound_ms) * (platform::SquareWave::sample_rate / 1000);
}

bool write_wav(std::FILE* out, const Motion& m) {
    const std::vector<platform::ToneAt> tune = tune_of(m);
    // The format holds up to 4 GB of data: 12 hours at this rate.
    const std::int64_t samples = std::min<std::int64_t>(tune_samples(m), (0xFFFFFFFFLL - 36) / 2);
    const auto data_bytes = static_cast<std::uint32_t>(samples * 2);
    std::uint8_t h[44];
    std::copy_n("RIFF", 4, h);
    put32(h + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, platform::SquareWave::sample_rate);
    put32(h + 28, platform::SquareWave::sample_rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data_bytes);
    bool ok = std::fwrite(h, 1, sizeof h, out) == sizeof h;
    platform::SquareWave wave;
    std::size_t next = 0;
    static std::int16_t block[4800];
    std::uint8_t bytes[sizeof block];
    for (std::int64_t at = 0; ok && at < samples; at += std::size(block)) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(std::size(block), samples - at));
        platform::render_tune(wave, tune.data(), tune.size(), &next, at, block, n);
        for (std::size_t i = 0; i < n; ++i) put16(bytes + 2 * i, static_cast<std::uint16_t>(block[i]));
        ok = std::fwrite(bytes, 1, 2 * n, out) == 2 * n;
    }
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace exporter
