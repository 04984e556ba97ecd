// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-export's moving pictures: the real corpus drawn at a modem's speed into APNG, GIF and MP4, time and size per
// minute of animation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "corpus.h"
#include "process_run.h"
#include "support/harness.h"

namespace {

// The corpus's pictures one after the other, 64 KB of them: about 45 s at
// 14,400 baud, a typical ANSImation's speed.
void BM_MotionExport(benchmark::State& state, const char* format) {
    const std::string stream = zrk_bench::corpus_stream(64 << 10);
    if (stream.empty()) {
        state.SkipWithError(zrk_bench::no_corpus().c_str());
        return;
    }
    zrk_test::TempDir dir;
    const std::string in = dir.file("anim.ans", stream);
    const std::string out = dir.path() + "/anim." + format;
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = zrk_bench::run_seconds({ZRK_EXPORT_BIN, "-B", "14400", "-f", format, "-o", out, in});
        if (t < 0) {
            state.SkipWithError("the export failed");
            return;
        }
        seconds += t;
        ++runs;
    }
    // The animation's length: the stream at 1,440 bytes a second, and the hold.
    const double minutes = (static_cast<double>(stream.size()) / 1440 + 3.2) / 60;
    state.counters["animation_min"] = minutes;
    state.counters["export_s_per_min"] = seconds / runs / minutes;
    state.counters["kb_per_min"] = static_cast<double>(std::filesystem::file_size(out)) / 1024 / minutes;
    state.SetLabel("target: export_s_per_min < 10");
}

}  // namespace

BENCHMARK_CAPTURE(BM_MotionExport, apng, "apng")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MotionExport, gif, "gif")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MotionExport, mp4, "mp4")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
