// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error on /dev/null for as long as the object lives: libraries
// below SDL (sound servers, display protocols) write their probing errors
// straight to it, which would land on the picture or before the viewer's
// own message.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace platform
