// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail workers and their order.
#include "frontends/window/thumb_jobs.h"

#include <algorithm>

namespace gallery {

ThumbJobs::ThumbJobs(std::size_t count, int workers, Make make, std::function<void()> wake)
    : make_(std::move(make)), wake_(std::move(wake)), state_(count, queued), waiting_(count) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
}

ThumbJobs::~ThumbJobs() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ThumbJobs::focus(std::size_t first) {
    std::lock_guard<std::mutex> hold(lock_);
    first_ = first;
}

void ThumbJobs::pause(bool paused) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = paused;
    }
    ready_.notify_all();
}

void ThumbJobs::again(std::size_t i) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (i >= state_.size() || state_[i] != done) return;
        state_[i] = queued;
        ++waiting_;
    }
    ready_.notify_one();
}

std::vector<std::pair<std::size_t, Thumb>> ThumbJobs::take() {
    std::vector<std::pair<std::size_t, Thumb>> out;
    std::lock_guard<std::mutex> hold(lock_);
    out.swap(results_);
    return out;
}

std::size_t ThumbJobs::waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
}

bool ThumbJobs::pick(std::size_t& out) {
    if (waiting_ == 0) return false;
    const std::size_t n = state_.size(), from = std::min(first_, n);
    // In view and after it, in order; then before it, nearest first.
    for (std::size_t i = from; i < n; ++i)
        if (state_[i] == queued) return out = i, true;
    for (std::size_t i = from; i-- > 0;)
        if (state_[i] == queued) return out = i, true;
    return false;
}

void ThumbJobs::work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        std::size_t i = 0;
        ready_.wait(hold, [&] { return stop_ || (!paused_ && pick(i)); });
        if (stop_) return;
        state_[i] = running;
        --waiting_;
        hold.unlock();
        Thumb t = make_(i);
        hold.lock();
        state_[i] = done;
        results_.emplace_back(i, std::move(t));
        hold.unlock();
        if (wake_) wake_();
        hold.lock();
    }
}

}  // namespace gallery
