// The PC speaker on the machine's sound output, shared by the terminal and
// window front ends. Tone changes and waits follow one absolute schedule, so
// a long tune does not drift; with no audio device the tune stays silent but
// keeps its timing.
#pragma once

#include <cstdint>

namespace platform {

class Speaker {
public:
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
    std::int64_t due_ns_ = 0;  // monotonic time the schedule has reached
};

}  // namespace platform
