// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program as a user meets it: zrkview-headless from start to exit
// on a small file, and its peak resident memory showing a small and a very
// large file. Each is put beside the same measure of a process that does
// nothing (/bin/true), taken in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "ansi_mix.h"
#include "engine/screen.h"
#include "support/harness.h"

extern char** environ;

namespace {

// A file in /tmp, removed at exit, of size bytes made of whole copies of
// block (the last one cut).
class BenchFile {
public:
    BenchFile(const std::string& block, std::size_t size) : path_(dir_.path() + "/file") {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        for (std::size_t written = 0; written < size; written += block.size())
            std::fwrite(block.data(), 1, std::min(block.size(), size - written), f);
        std::fclose(f);
    }
    const char* path() const { return path_.c_str(); }

private:
    zrk_test::TempDir dir_;
    std::string path_;
};

const BenchFile& small_file() {
    static const BenchFile f(zrk_bench::ansi_mix(zrk_bench::Mix::all, 10 * 1024), 10 * 1024);
    return f;
}

// An animation of 100 MB that redraws one screen from its top-left corner:
// the picture never grows past 25 lines, however long the file. Each frame
// is 24 lines of 79 cells of shades and blocks in changing colours, no cursor
// moves (a move past the last column goes on to the next line).
const BenchFile& animation_file() {
    static const BenchFile f(
        [] {
            using namespace zrk_bench::detail;
            Rng rng;
            std::string frames;
            for (int frame = 0; frame < 64; ++frame) {
                frames += "\x1b[H";
                for (int line = 0; line < 24; ++line) {
                    if (line) frames += "\r\n";
                    for (int col = 0; col < 79; ++col) {
                        if (rng.below(8) == 0) frames += sgr_forms[rng.below(sizeof sgr_forms / sizeof *sgr_forms)];
                        frames += static_cast<char>(art_glyphs[rng.below(sizeof art_glyphs)]);
                    }
                }
            }
            return frames;
        }(),
        100 * 1000 * 1000);
    return f;
}

// Text that scrolls past the buffer's last line: the picture is the whole
// buffer, 65,535 lines of 80 columns.
const BenchFile& full_file() {
    static const BenchFile f(zrk_bench::ansi_mix(zrk_bench::Mix::text, 1 << 20),
                             static_cast<std::size_t>(engine::scrollback_lines + 1000) * 81);
    return f;
}

// Runs the program with no key script (so the review's key is Esc) and its
// output thrown away; the time from spawn to exit.
double run_seconds(const char* program, const char* file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(file), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Memory {
    long peak_kib = 0;  // VmHWM: the most it was resident, shared libraries included
    long own_kib = 0;   // RssAnon at exit: its own data and stack
};

Memory read_memory(pid_t pid) {
    Memory m;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    if (std::FILE* f = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmHWM: %ld", &m.peak_kib);
            std::sscanf(line, "RssAnon: %ld", &m.own_kib);
        }
        std::fclose(f);
    }
    return m;
}

// The wait4 figure is no good here: a spawned child counts the memory of
// the parent it was forked from until its exec. So the child is traced and
// stopped on its way out, when its own high-water mark is still readable.
Memory run_memory(const char* program, const char* file) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(file), nullptr};
        execv(program, argv);
        _exit(127);
    }
    Memory m;
    int status = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        int signal = 0;
        if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8))
            m = read_memory(pid);
        else if (WIFSTOPPED(status))
            signal = WSTOPSIG(status);
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    return m;
}

constexpr const char* viewer = ZRK_HEADLESS_BIN;
constexpr const char* nothing = "/bin/true";

// Start to exit on a 10 KB file; the time column is the viewer's.
void BM_start_to_exit(benchmark::State& state) {
    const char* file = small_file().path();
    double ours = 0, base = 0;
    for (auto _ : state) {
        const double t = run_seconds(viewer, file);
        state.SetIterationTime(t);
        ours += t;
        base += run_seconds(nothing, file);
    }
    state.counters["true_ms"] = base / static_cast<double>(state.iterations()) * 1e3;
    state.counters["x_true"] = ours / base;
    state.SetLabel("target: time < 5 ms");
}
BENCHMARK(BM_start_to_exit)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory showing (a) a 10 KB file, (b) a 100 MB animation whose
// picture stays one screen, which must cost what the 10 KB do (within the
// 64 KB steps in which shared library pages come in), and (c) a picture of
// the buffer's full 65,535 lines, whose pages are taken as its lines are
// reached: it costs lines x 80 columns x 2 bytes more (full_expected_MiB,
// 10 MiB). /bin/true shows what any process here takes; own_ is the
// viewer's own data and stack at exit (RssAnon).
void BM_peak_memory(benchmark::State& state) {
    const char* small = small_file().path();
    const char* animation = animation_file().path();
    const char* full = full_file().path();
    Memory s, a, f, t;
    for (auto _ : state) {
        s = run_memory(viewer, small);
        const auto t0 = std::chrono::steady_clock::now();
        a = run_memory(viewer, animation);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        f = run_memory(viewer, full);
        t = run_memory(nothing, small);
    }
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
    const double expected = static_cast<double>(engine::scrollback_lines) * engine::screen_cols * 2 / (1 << 20);
    state.counters["10KB_MiB"] = mib(s.peak_kib);
    state.counters["100MB_MiB"] = mib(a.peak_kib);
    state.counters["100MB_vs_10KB"] = static_cast<double>(a.peak_kib) / static_cast<double>(s.peak_kib);
    state.counters["full_MiB"] = mib(f.peak_kib);
    state.counters["full_expected_MiB"] = expected;
    state.counters["full_vs_expected"] = (mib(f.peak_kib) - mib(s.peak_kib)) / expected;
    state.counters["own_10KB_MiB"] = mib(s.own_kib);
    state.counters["own_100MB_MiB"] = mib(a.own_kib);
    state.counters["true_MiB"] = mib(t.peak_kib);
    state.SetLabel("target: 100MB_MiB < 4, 100MB_vs_10KB <= 1.05, full_vs_expected >= 0.9, full_vs_expected <= 1.05");
}
BENCHMARK(BM_peak_memory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
