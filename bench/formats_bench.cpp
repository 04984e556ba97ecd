// SPDX-License-Identifier: GPL-2.0-or-later
// The binary formats loaded and exported: a 160 x 1,000 BIN and a
// compressed XBin of the same size, each a process of zrkview-export to a
// PNG beside ansilove on the same file in the same run (where ansilove is
// installed), and fifty of each in one process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ansi_mix.h"
#include "process_run.h"
#include "support/harness.h"

extern char** environ;

namespace {

using zrk_bench::find_ansilove;
using zrk_bench::run_seconds;

constexpr int cols = 160, lines = 1000;

// Cells like art's: runs of blocks and shades in a few colours, some text.
std::string cells() { return zrk_bench::bin_cells(cols, lines); }

std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string sauce(int data_type, int file_type, int tinfo1, int tinfo2) {
    std::string r = "\x1aSAUCE00" + std::string(75, ' ') + "20261224" + std::string(4, '\0');
    r += std::string{static_cast<char>(data_type), static_cast<char>(file_type)} + le16(tinfo1) + le16(tinfo2);
    return r + std::string(4, '\0') + std::string(2, '\0') + std::string(22, '\0');
}

// The XBin runs: both the same, then one character, one attribute, or
// plain cells.
std::string compress(const std::string& c) {
    std::string out;
    const std::size_t n = c.size() / 2;
    auto ch = [&](std::size_t i) { return c[2 * i]; };
    auto at = [&](std::size_t i) { return c[2 * i + 1]; };
    for (std::size_t i = 0; i < n;) {
        std::size_t k = 1;
        while (i + k < n && k < 64 && ch(i + k) == ch(i) && at(i + k) == at(i)) ++k;
        if (k > 1) {
            out += static_cast<char>(0xC0 | (k - 1));
            out += ch(i);
            out += at(i);
        } else {
            while (i + k < n && k < 64 && at(i + k) == at(i)) ++k;
            out += static_cast<char>(0x80 | (k - 1));
            out += at(i);
            for (std::size_t j = 0; j < k; ++j) out += ch(i + j);
        }
        i += k;
    }
    return out;
}

struct Files {
    zrk_test::TempDir dir;
    std::string bin, xbin;
    Files() {
        const std::string c = cells();
        bin = dir.file("big.bin", c + sauce(5, cols / 2, 0, 0));
        xbin = dir.file("big.xb", "XBIN\x1a" + le16(cols) + le16(lines) + std::string{16, 4} + compress(c) +
                                      sauce(6, 0, cols, lines));
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// One file a process, ours then ansilove's, in turn. The time is ours.
void process_per_file(benchmark::State& state, const std::string& path) {
    const std::string ansilove = find_ansilove();
    const std::string png = files().dir.path() + "/out.png";
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        const double t = run_seconds({ZRK_EXPORT_BIN, "-q", "-o", png, path});
        if (t < 0) state.SkipWithError("zrkview-export failed");
        state.SetIterationTime(t);
        mine += t;
        if (!ansilove.empty()) {
            const double a = run_seconds({ansilove, "-q", "-o", png, path});
            if (a < 0) state.SkipWithError("ansilove failed");
            theirs += a;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = mine / runs * 1e3;
    if (ansilove.empty()) {
        state.SetLabel("ansilove not installed");
        return;
    }
    state.counters["ansilove_ms"] = theirs / runs * 1e3;
    state.counters["x_ansilove"] = theirs / mine;
}

void BM_bin_160x1000(benchmark::State& state) { process_per_file(state, files().bin); }
void BM_xbin_compressed_160x1000(benchmark::State& state) { process_per_file(state, files().xbin); }
BENCHMARK(BM_bin_160x1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xbin_compressed_160x1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Fifty of each in one process: the load and the PNG without start-up.
void BM_one_process_100_files(benchmark::State& state) {
    std::vector<std::string> args{ZRK_EXPORT_BIN, "-q", "-o", files().dir.path()};
    for (int i = 0; i < 50; ++i) {
        args.push_back(files().bin);
        args.push_back(files().xbin);
    }
    double total = 0;
    for (auto _ : state) {
        const double t = run_seconds(args);
        if (t < 0) state.SkipWithError("zrkview-export failed");
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["per_file_ms"] = total / static_cast<double>(state.iterations()) / 100 * 1e3;
}
BENCHMARK(BM_one_process_100_files)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
