// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker on the machine's sound output: tones and waits on one sample-exact schedule, or silent on the clock.
#include "platform/audio/speaker.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/posix/clock.h"
#include "platform/posix/quiet_stderr.h"

namespace platform {

namespace {

void sleep_until_ns(std::int64_t due) {
    const timespec ts{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// A stream that has not moved through this much waiting is taken as lost.
// Counted in timeouts, not clock time, so a process stopped and resumed
// (Ctrl-Z) does not mistake its own pause for a dead device.
constexpr int stall_ms = 1000, wake_ms = 2;

}  // namespace

Speaker::Speaker() = default;

Speaker::~Speaker() {
    if (device_ == 0) return;
    // Let the end of the tune already scheduled play out, fades included;
    // a tone still sounding is stopped where the schedule stands.
    if (sounding_) tone_off();
    if (device_ != 0) wait_for_stream(latest_sample_ + ramp_samples + buffer_);
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool Speaker::open_device() {
    tried_ = true;
    // Nothing from SDL's audio side may reach the screen either.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zrkview");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");

    QuietStderr quiet;  // the probe of the sound libraries
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = render;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the hardware, and the stream keeps
    // the rate every sample position here is counted in.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Events are queued this far ahead of the stream: several callback
    // buffers, so a sound server that asks for a few at once still finds
    // every change in time.
    buffer_ = have.samples;
    lead_ = std::max<std::int64_t>(4 * buffer_, sample_rate / 10);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// The schedule is live while it runs ahead of the stream; once the stream
// has caught up with it (the picture was drawn, nothing sounded), the next
// tone starts a new schedule.
bool Speaker::live() const { return schedule_sample() >= played_.load(std::memory_order_acquire) + lead_ / 2; }

void Speaker::keep_up() {
    if (live()) return;
    anchor_ = played_.load(std::memory_order_acquire) + lead_;
    sched_ms_ = 0;
}

std::int64_t Speaker::schedule_sample() const { return anchor_ + sched_ms_ * sample_rate / 1000; }

// The newest change stays in latest_, where the audio thread reads it, and
// further changes on the same sample replace it there: a legato note's off
// and on, or the on and off of a note too short to last a millisecond,
// become the one change that is heard, so a file of countless zero-length
// notes costs the stream nothing. A change on a later sample moves it to the
// ring first.
void Speaker::push(int hz) {
    keep_up();
    const std::int64_t sample = schedule_sample();
    if (latest_hz_ >= 0 && latest_sample_ != sample) queue(latest_sample_, latest_hz_);
    latest_sample_ = sample;
    latest_hz_ = hz;
    latest_.store(static_cast<std::uint64_t>(sample) << 16 | static_cast<std::uint64_t>(hz), std::memory_order_release);
}

void Speaker::queue(std::int64_t sample, int hz) {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    // A full ring empties as the stream plays on.
    while (tail - head_.load(std::memory_order_acquire) >= ring_size)
        if (!wait_for_stream(played_.load(std::memory_order_acquire) + 1)) return;
    ring_[tail % ring_size] = Event{sample, hz};
    tail_.store(tail + 1, std::memory_order_release);
}

// Blocks until the stream has rendered up to sample; false (and the device
// given up) if it stopped.
bool Speaker::wait_for_stream(std::int64_t sample) {
    std::int64_t seen = played_.load(std::memory_order_acquire);
    int idle = 0;  // timeouts in a row without progress
    std::unique_lock<std::mutex> lock(mutex_);
    while (seen < sample) {
        // The callback notifies without the lock: a missed wake-up costs at
        // most one timeout.
        rendered_.wait_for(lock, std::chrono::milliseconds(wake_ms));
        const std::int64_t now = played_.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            idle = 0;
        } else if (++idle > stall_ms / wake_ms) {
            lock.unlock();
            device_lost();
            return false;
        }
    }
    return true;
}

// A device that stopped mid-tune is abandoned, not closed: closing waits for
// its thread, which may be stuck. The clock takes over the timing.
void Speaker::device_lost() {
    device_ = 0;
    due_ns_ = monotonic_ns();
}

void Speaker::tone_on(int hz) {
    if (!tried_) open_device();
    sounding_ = true;
    if (device_ != 0) push(hz);
}

void Speaker::tone_off() {
    sounding_ = false;
    if (device_ != 0) push(0);
}

void Speaker::wait_ms(long ms) {
    if (ms <= 0) return;
    if (device_ == 0 || (!sounding_ && !live())) {
        wait_clock(ms);
        return;
    }
    keep_up();
    sched_ms_ += ms;
    // Back in time to queue the next change: the stream is lead_ behind.
    if (!wait_for_stream(schedule_sample() - lead_)) wait_clock(ms);
}

void Speaker::wait_clock(long ms) {
    const std::int64_t now = monotonic_ns();
    if (due_ns_ < now) due_ns_ = now;
    due_ns_ += static_cast<std::int64_t>(ms) * 1000000;
    sleep_until_ns(due_ns_);
}

// The audio thread: applies each change on its own sample and renders the
// square wave between them.
void Speaker::render(void* self, std::uint8_t* stream, int len) {
    Speaker& s = *static_cast<Speaker*>(self);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int n = len / static_cast<int>(sizeof(std::int16_t));
    // The newest change first: every change older than it is in the ring by
    // then.
    const std::uint64_t latest = s.latest_.load(std::memory_order_acquire);
    const auto latest_sample = static_cast<std::int64_t>(latest >> 16);
    std::uint32_t head = s.head_.load(std::memory_order_relaxed);
    const std::uint32_t tail = s.tail_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i, ++s.pos_) {
        // A change may come from the ring and again as the newest one:
        // applying it twice is harmless.
        for (; head != tail && s.ring_[head % ring_size].sample <= s.pos_; ++head)
            s.wave_.apply(s.ring_[head % ring_size].hz);
        if (latest != s.applied_ && latest != no_change && latest_sample <= s.pos_) {
            s.wave_.apply(static_cast<int>(latest & 0xFFFF));
            s.applied_ = latest;
        }
        out[i] = s.wave_.next();
    }
    s.head_.store(head, std::memory_order_release);
    s.played_.store(s.pos_, std::memory_order_release);
    s.rendered_.notify_all();
}

}  // namespace platform
