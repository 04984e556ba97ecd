// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker on the machine's sound output, shared by the terminal and
// window front ends. Tone changes and waits follow one absolute schedule,
// counted in samples of the audio stream itself, so every boundary falls on
// the sample it asks for and a long tune does not drift. With no audio
// device the tune stays silent but keeps its timing on the monotonic clock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/audio/square_wave.h"

namespace platform {

class Speaker {
public:
    // 48 kHz: every millisecond of the schedule is a whole 48 samples.
    static constexpr int sample_rate = SquareWave::sample_rate;
    static constexpr int ramp_samples = SquareWave::ramp_samples;
    static constexpr int level = SquareWave::level;

    Speaker();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    void tone_on(int hz);
    void tone_off();
    // Waits ms milliseconds from the end of the previous wait (or now, if
    // that lies in the past).
    void wait_ms(long ms);

private:
    struct Event {
        std::int64_t sample;  // stream position the change takes effect at
        int hz;               // 0: tone off
    };
    static constexpr std::uint32_t ring_size = 256;

    bool open_device();
    bool live() const;
    void keep_up();
    std::int64_t schedule_sample() const;
    void push(int hz);
    void queue(std::int64_t sample, int hz);
    bool wait_for_stream(std::int64_t sample);
    void wait_clock(long ms);
    void device_lost();
    static void render(void* self, std::uint8_t* stream, int len);

    // Main thread.
    std::uint32_t device_ = 0;        // SDL audio device, 0 when there is none
    bool tried_ = false;              // the device is opened at the first tone
    bool sounding_ = false;           // the tone as last switched
    std::int64_t buffer_ = 0;         // samples per callback
    std::int64_t lead_ = 0;           // how far the schedule runs ahead of the stream
    std::int64_t anchor_ = 0;         // stream sample of schedule time 0
    std::int64_t sched_ms_ = 0;       // schedule time reached by the waits
    std::int64_t latest_sample_ = 0;  // the newest change
    int latest_hz_ = -1;              // -1: none yet
    std::int64_t due_ns_ = 0;         // monotonic time the clock schedule has reached

    // Shared with the audio thread: the newest change (sample << 16 | hz),
    // the older ones in order, and how far the stream has been rendered.
    static constexpr std::uint64_t no_change = ~std::uint64_t{0};
    std::atomic<std::uint64_t> latest_{no_change};
    std::array<Event, ring_size> ring_{};
    std::atomic<std::uint32_t> head_{0}, tail_{0};
    std::atomic<std::int64_t> played_{0};
    std::mutex mutex_;
    std::condition_variable rendered_;

    // Audio thread: the synthesiser.
    std::int64_t pos_ = 0;
    SquareWave wave_;
    std::uint64_t applied_ = no_change;  // the newest change, once heard
};

}  // namespace platform
