// SPDX-License-Identifier: GPL-2.0-or-later
// Thumbnails made beside the input loop: worker threads take the tiles in
// view first, then those after them, then those before, and hand back what
// they made without ever making the loop wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/window/png_read.h"

namespace gallery {

struct Thumb {
    bool made = false;  // an image came (else the picture could not be drawn)
    std::string title;  // its SAUCE title, UTF-8, "" without
    PngImage image;
};

class ThumbJobs {
public:
    // make(i) runs on a worker, outside every lock; wake() is called from a
    // worker after each result, to rouse the loop.
    using Make = std::function<Thumb(std::size_t)>;
    ThumbJobs(std::size_t count, int workers, Make make, std::function<void()> wake);
    ~ThumbJobs();  // waits only for the jobs running, taking no new ones
    ThumbJobs(const ThumbJobs&) = delete;
    ThumbJobs& operator=(const ThumbJobs&) = delete;

    // The first tile in view: the jobs from it on are taken first.
    void focus(std::size_t first);
    // While paused no new job starts (those running finish): what they make
    // waits in memory until taken, so a loop that stops taking pauses them.
    void pause(bool paused);
    // Made again: a tile whose image was let go.
    void again(std::size_t i);
    // What was made since the last call; never waits for a job.
    std::vector<std::pair<std::size_t, Thumb>> take();
    // Jobs neither done nor running.
    std::size_t waiting() const;

private:
    enum State : unsigned char { queued, running, done };
    void work();
    bool pick(std::size_t& out);  // under the lock

    Make make_;
    std::function<void()> wake_;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::vector<State> state_;
    std::size_t first_ = 0, waiting_ = 0;
    std::vector<std::pair<std::size_t, Thumb>> results_;
    bool stop_ = false, paused_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace gallery
