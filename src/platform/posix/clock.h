// SPDX-License-Identifier: GPL-2.0-or-later
// Time as the POSIX front ends and services count it: nanoseconds.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

inline std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The monotonic clock, read through the vDSO: no system call.
inline std::int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return nanoseconds(ts);
}

}  // namespace platform
