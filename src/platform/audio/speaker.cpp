#include "platform/audio/speaker.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {
std::int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

// Silent until the audio output lands; the timing is already real.
Speaker::Speaker() = default;
Speaker::~Speaker() = default;
void Speaker::tone_on(int) {}
void Speaker::tone_off() {}

void Speaker::wait_ms(long ms) {
    if (ms <= 0) return;
    const std::int64_t now = now_ns();
    if (due_ns_ < now) due_ns_ = now;
    due_ns_ += static_cast<std::int64_t>(ms) * 1000000;
    timespec ts{static_cast<time_t>(due_ns_ / 1000000000), static_cast<long>(due_ns_ % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace platform
