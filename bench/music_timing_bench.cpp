// SPDX-License-Identifier: GPL-2.0-or-later
// A tune of more than five minutes played by the music player through the
// real speaker into SDL's file-writing audio driver; the recorded stream is
// then measured against the schedule the player asked for: where each tone
// starts and stops, in samples, how far the end has drifted, and how close
// each tone's pitch is.
//
// SDL_DISKAUDIODELAY (milliseconds per 512-sample buffer, default 1 here)
// sets how much faster than real time the driver runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/music.h"
#include "engine/options.h"
#include "platform/audio/speaker.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace {

using platform::Speaker;

// A platform with nothing but the speaker, which keeps the tune's ideal
// schedule on a virtual clock beside the real one.
class TunePc final : public platform::Platform {
public:
    struct Change {
        long ms;
        int hz;  // 0: off
    };
    Speaker* speaker = nullptr;  // none: only the schedule is kept
    std::vector<Change> changes;
    long clock_ms = 0;

    bool key_available() override { return false; }
    std::uint16_t read_key() override { return 0x011B; }
    void tone_on(int hz) override {
        changes.push_back({clock_ms, hz});
        if (speaker) speaker->tone_on(hz);
    }
    void tone_off() override {
        changes.push_back({clock_ms, 0});
        if (speaker) speaker->tone_off();
    }
    void wait_ms(long ms) override {
        if (ms > 0) clock_ms += ms;
        if (speaker) speaker->wait_ms(ms);
    }
    [[noreturn]] void exit(int) override { throw std::runtime_error("exit"); }
};

// Phrases in the style of ANSI art tunes: tempo, length, octave and style
// changes, dots, sharps and flats, pauses. Every silence is longer than a
// tone's fade, so each edge can be found in the recording.
constexpr const char* phrases[] = {
    "T120L8O3MN CDEFGAB>C< P8 C<BAGFEDC P4 ",          "T150L16O4MS EGB>DC<AF#D P8 L8 E.D16C4 P4 ",
    "T96L4O2MN G.A8B>C D2 P2 <B-8A8G8F#8 G1 P4 ",      "T180L16O3MN C#D#F#G#A# >C#D#<A#G#F# L8 C#4. P8 ",
    "T132L8O5MS C<GEC>C<GEC MN D4F4A4>D4 P4 ",         "T110L4O1MN C+ D- E F+ G# A- B > C2. P2 ",
    "T200L32O3MN CDEFGABAGFEDC P16 L16 C8.E8.G8. P4 ", "T72L2O4MN E-.D8 C1 P1 ",
};

std::string make_tune(long at_least_ms) {
    TunePc dry;
    platform::install(&dry, nullptr);
    std::string body;
    for (int i = 0;; ++i) {
        body += phrases[i % (sizeof phrases / sizeof *phrases)];
        const std::string tune = "\033[MF" + body + "\016";
        std::memcpy(engine::feed.read_window.data(), tune.data(), tune.size() + 1);
        engine::feed.read_ptr = engine::feed.read_window.data() + 2;
        engine::music = engine::Music{};
        dry.clock_ms = 0;
        engine::play_music();
        if (dry.clock_ms >= at_least_ms || tune.size() > 9000) return tune;
    }
}

struct Segment {
    std::int64_t first, last;  // first and last sample that is not silent
};

// Stretches of sound separated by at least a few silent samples (a tone
// never stays at 0 for more than one sample).
std::vector<Segment> find_segments(const std::vector<std::int16_t>& s) {
    std::vector<Segment> out;
    constexpr int gap = 16;
    std::int64_t zeros = gap;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(s.size()); ++i) {
        if (s[static_cast<std::size_t>(i)] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= gap)
            out.push_back({i, i});
        else
            out.back().last = i;
        zeros = 0;
    }
    return out;
}

// Upward zero crossings per second between two samples.
double pitch(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    std::int64_t first = -1, last = -1, count = 0;
    for (std::int64_t i = from + 1; i < to; ++i)
        if (s[static_cast<std::size_t>(i - 1)] < 0 && s[static_cast<std::size_t>(i)] >= 0) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    if (count < 2) return 0;
    return static_cast<double>(count - 1) * Speaker::sample_rate / static_cast<double>(last - first);
}

std::vector<std::int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void BM_MusicTiming(benchmark::State& state) {
    const std::string tune = make_tune(5 * 60 * 1000 + 1000);
    const zrk_test::TempDir dir;
    const std::string raw = dir.path() + "/speaker.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 0);

    TunePc pc;
    for (auto _ : state) {
        Speaker speaker;
        pc.speaker = &speaker;
        pc.changes.clear();
        pc.clock_ms = 0;
        platform::install(&pc, nullptr);
        engine::options.music_mode = 1;
        engine::feed.abort_flag = 0;
        engine::feed.more_data = false;
        engine::music = engine::Music{};
        std::memcpy(engine::feed.read_window.data(), tune.data(), tune.size() + 1);
        engine::feed.read_ptr = engine::feed.read_window.data() + 2;
        engine::play_music();
        pc.speaker = nullptr;
    }  // the speaker plays out its tail and closes the file

    const std::vector<std::int16_t> samples = read_samples(raw);
    const std::vector<Segment> segments = find_segments(samples);

    // The ideal schedule: each tone from its on to its off, in samples from
    // the first tone's start.
    std::vector<TunePc::Change> tones;
    for (std::size_t i = 0; i + 1 < pc.changes.size(); ++i)
        if (pc.changes[i].hz > 0 && pc.changes[i + 1].hz == 0 && pc.changes[i + 1].ms > pc.changes[i].ms)
            tones.push_back(pc.changes[i]), tones.push_back(pc.changes[i + 1]);
    const std::size_t notes = tones.size() / 2;
    if (notes == 0 || segments.size() != notes) {
        state.SkipWithError(
            ("found " + std::to_string(segments.size()) + " tones in the recording, scheduled " + std::to_string(notes))
                .c_str());
        return;
    }
    constexpr std::int64_t per_ms = Speaker::sample_rate / 1000;
    const std::int64_t origin = segments[0].first - tones[0].ms * per_ms;
    std::int64_t worst = 0, drift = 0;
    double worst_pitch = 0;
    for (std::size_t n = 0; n < notes; ++n) {
        const std::int64_t on = origin + tones[2 * n].ms * per_ms, off = origin + tones[2 * n + 1].ms * per_ms;
        // The fade after an off is ramp_samples long, its last sound one
        // sample before it ends.
        const std::int64_t on_error = segments[n].first - on;
        const std::int64_t off_error = segments[n].last - (Speaker::ramp_samples - 2) - off;
        worst = std::max({worst, std::abs(on_error), std::abs(off_error)});
        drift = off_error;
        const double hz = pitch(samples, segments[n].first + Speaker::ramp_samples, segments[n].last);
        const double want = tones[2 * n].hz;
        worst_pitch = std::max(worst_pitch, std::abs(hz - want) / want * 100);
    }

    state.counters["tune_s"] = static_cast<double>(pc.clock_ms) / 1000;
    state.counters["boundaries"] = static_cast<double>(2 * notes);
    state.counters["max_error_samples"] = static_cast<double>(worst);
    state.counters["drift_samples"] = static_cast<double>(drift);
    state.counters["max_pitch_error_pct"] = worst_pitch;
    state.SetLabel("target: max_error_samples <= 1, drift_samples <= 0, drift_samples >= 0");
}

BENCHMARK(BM_MusicTiming)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
