// SPDX-License-Identifier: GPL-2.0-or-later
// The real front ends' speaker, recorded through SDL's file-writing audio
// driver: tone edges on the samples the schedule asks for, faded, and
// nothing printed; without a device the same waits still take their time.
#include "platform/audio/speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using platform::Speaker;

// Everything written to stderr while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    std::string text() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        return zrk_test::read_file(path_);
    }
    ~StderrCapture() {
        if (saved_ >= 0) text();
    }

private:
    std::string path_;
    int saved_;
};

// The tune both tests play: 1000 Hz for 50 ms, straight on (legato) to
// 750 Hz for 20 ms, 30 ms rest, 500 Hz for 20 ms.
void play(Speaker& s) {
    s.tone_on(1000);
    s.wait_ms(50);
    s.tone_off();
    s.tone_on(750);
    s.wait_ms(20);
    s.tone_off();
    s.wait_ms(30);
    s.tone_on(500);
    s.wait_ms(20);
    s.tone_off();
    s.wait_ms(10);
}

struct Segment {
    std::size_t first, last;  // first and last sample that is not silent
};

// Plays through SDL's disk driver in real time; the samples it wrote.
template <typename Tune>
std::vector<std::int16_t> record(const zrk_test::TempDir& dir, Tune tune) {
    const std::string raw = dir.path() + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // real time: the test machine may be busy
    {
        Speaker s;
        tune(s);
    }
    const std::string bytes = zrk_test::read_file(raw);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Stretches of sound apart by more than a few silent samples.
std::vector<Segment> tones_in(const std::vector<std::int16_t>& pcm) {
    std::vector<Segment> tones;
    for (std::size_t i = 0, zeros = 16; i < pcm.size(); ++i) {
        if (pcm[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= 16)
            tones.push_back({i, i});
        else
            tones.back().last = i;
        zeros = 0;
    }
    return tones;
}

constexpr std::size_t ms = Speaker::sample_rate / 1000, fade = Speaker::ramp_samples;

TEST(Speaker, EdgesFallOnTheirSamples) {
    zrk_test::TempDir dir;
    StderrCapture err(dir.path() + "/err");
    const std::vector<std::int16_t> pcm = record(dir, play);
    EXPECT_EQ(err.text(), "");

    const std::vector<Segment> tones = tones_in(pcm);
    ASSERT_EQ(tones.size(), 2u);
    // Each tone sounds from its on to its off, then fades out; the last
    // sound is one sample before the fade ends.
    EXPECT_EQ(tones[0].last - tones[0].first, 70 * ms + fade - 2);
    EXPECT_EQ(tones[1].first - tones[0].first, 100 * ms);
    EXPECT_EQ(tones[1].last - tones[1].first, 20 * ms + fade - 2);
    // No click: each edge rises from and falls to near silence.
    for (const Segment& t : tones) {
        EXPECT_LE(std::abs(pcm[t.first]), Speaker::level / Speaker::ramp_samples + 1);
        EXPECT_LE(std::abs(pcm[t.last]), Speaker::level / Speaker::ramp_samples + 1);
    }
    // The legato change keeps the full level: no fade out and in.
    int at_change = 0;
    for (std::size_t i = tones[0].first + 50 * ms; i < tones[0].first + 52 * ms; ++i)
        at_change = std::max(at_change, std::abs(static_cast<int>(pcm[i])));
    EXPECT_EQ(at_change, Speaker::level);
    int peak = 0;
    for (const std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_EQ(peak, Speaker::level);
}

// Notes too short to last a millisecond change nothing and cost the stream
// nothing: the tone after ten thousand of them is still on its sample.
TEST(Speaker, ZeroLengthNotesTakeNoTime) {
    zrk_test::TempDir dir;
    const std::vector<Segment> tones = tones_in(record(dir, [](Speaker& s) {
        s.tone_on(1000);
        s.wait_ms(20);
        s.tone_off();
        s.wait_ms(10);
        for (int i = 0; i < 10000; ++i) {
            s.tone_on(2000);
            s.tone_off();
        }
        s.tone_on(500);
        s.wait_ms(20);
        s.tone_off();
        s.wait_ms(10);
    }));
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[1].first - tones[0].first, 30 * ms);
}

TEST(Speaker, WithoutADeviceKeepsTheTimeSilently) {
    zrk_test::TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() + "/missing/out.raw").c_str(), 1);  // cannot be opened
    StderrCapture err(dir.path() + "/err");
    const auto start = std::chrono::steady_clock::now();
    {
        Speaker s;
        play(s);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(130));
    EXPECT_EQ(err.text(), "");
}

}  // namespace
