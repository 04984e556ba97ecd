// SPDX-License-Identifier: GPL-2.0-or-later
// The window's gallery on a folder of 2,000 pictures (the corpus's files, or
// the samples, under new names): the time from the key to a first page of 16
// thumbnails with a cold and with a warm cache, and how long the loop's step
// for a key takes while four workers make thumbnails through the export.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "frontends/window/gallery_grid.h"
#include "frontends/window/thumb_cache.h"
#include "frontends/window/thumb_jobs.h"
#include "platform/dos.h"
#include "support/harness.h"

namespace {

using namespace gallery;
using Clock = std::chrono::steady_clock;

constexpr int folder_size = 2000, page = 16, workers = 4;

struct Folder {
    zrk_test::TempDir dir;
    std::string art;
    Folder() {
        art = dir.path() + "/art";
        std::filesystem::create_directory(art);
        std::vector<std::string> sources = zrk_bench::corpus_paths();
        if (sources.empty())
            for (const char* n : {"boxes.zrk", "colours.zrk", "cursor.zrk", "long.zrk", "night-tune.zrk"})
                sources.push_back(std::string(ZRK_SAMPLES_DIR) + "/" + n);
        for (int i = 0; i < folder_size; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04d.ans", i);
            std::filesystem::copy_file(sources[static_cast<std::size_t>(i) % sources.size()], art + name);
        }
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// What the gallery does on the key: list the folder through the DOS
// services, sort it, and start the workers; done when the first page has come.
double first_page_ms(const std::string& cache) {
    static platform::Dos dos;
    platform::installed_dos = &dos;
    const Clock::time_point start = Clock::now();
    std::vector<std::string> paths;
    platform::FindEntry e;
    const std::string pattern = folder().art + "/*";
    for (bool found = dos.find_first(pattern.c_str(), platform::attr_directory, e); found; found = dos.find_next(e))
        if (e.name[0] != '.') paths.push_back(folder().art + "/" + e.name);
    std::sort(paths.begin(), paths.end());
    ThumbJobs jobs(
        paths.size(), workers, [&](std::size_t i) { return make_thumb(paths[i], ZRK_EXPORT_BIN, cache, 20000); },
        nullptr);
    int shown = 0;
    while (shown < page) {
        for (const auto& [i, t] : jobs.take()) shown += i < page && t.made;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FirstPageColdCache(benchmark::State& state) {
    folder();
    double worst = 0;
    for (auto _ : state) {
        zrk_test::TempDir cache;
        const double ms = first_page_ms(cache.path() + "/thumbnails/large");
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_FirstPageColdCache)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FirstPageWarmCache(benchmark::State& state) {
    folder();
    zrk_test::TempDir cache;
    const std::string dir = cache.path() + "/thumbnails/large";
    first_page_ms(dir);
    double worst = 0;
    for (auto _ : state) {
        const double ms = first_page_ms(dir);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_FirstPageWarmCache)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Keys every 5 ms while the whole folder is made: each step takes what the
// workers made, moves the grid and refocuses them, as the loop does.
void BM_KeyStepWhileMaking(benchmark::State& state) {
    folder();
    for (auto _ : state) {
        zrk_test::TempDir cache;
        std::vector<std::string> paths;
        for (int i = 0; i < folder_size; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04d.ans", i);
            paths.push_back(folder().art + name);
        }
        const std::string dir = cache.path() + "/thumbnails/large";
        ThumbJobs jobs(
            paths.size(), workers, [&](std::size_t i) { return make_thumb(paths[i], ZRK_EXPORT_BIN, dir, 20000); },
            nullptr);
        Grid g = make_grid(folder_size, 4, 4);
        double worst = 0, total = 0;
        int keys = 0, made = 0;
        while (keys < 400) {
            const Clock::time_point t0 = Clock::now();
            made += static_cast<int>(jobs.take().size());
            move(g, keys % 10 == 9 ? Move::page_down : Move::right);
            jobs.focus(static_cast<std::size_t>(first_shown(g)));
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            worst = std::max(worst, us);
            total += us;
            ++keys;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.SetIterationTime(total / 1e6);
        state.counters["worst_key_us"] = worst;
        state.counters["mean_key_us"] = total / keys;
        state.counters["made_meanwhile"] = made;
    }
}
BENCHMARK(BM_KeyStepWhileMaking)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
