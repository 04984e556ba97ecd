// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-export as people run it, on a set of a few hundred files (the
// repository's samples, or the real-art corpus; each file alone and pairs of
// them one after the other):
// one process per file beside ansilove on the same files in the same run,
// one process for the whole set, and the peak memory of one process as the
// batch grows. ansilove is the tool galleries use; where it is not
// installed its side is left out.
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
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "process_run.h"
#include "support/harness.h"

extern char** environ;

namespace {

using zrk_bench::argv_of;
using zrk_bench::find_ansilove;
using zrk_bench::run_seconds;

constexpr const char* ours = ZRK_EXPORT_BIN;
constexpr int set_size = 240;

// set_size files in a temporary directory, made of real files: each as it
// is, and each pair of them one after the other (the first up to its
// end-of-file mark), so the set holds longer pictures too.
class FileSet {
public:
    explicit FileSet(std::vector<std::string> real) : out_(dir_.path() + "/out") {
        std::filesystem::create_directory(out_);
        if (real.empty()) return;
        std::sort(real.begin(), real.end());
        singles_ = std::min<int>(static_cast<int>(real.size()), set_size);
        std::vector<std::string> kinds = real;
        for (const std::string& a : real)
            for (const std::string& b : real)
                if (&a != &b) kinds.push_back(a.substr(0, a.find('\x1a')) + "\x1b[0m\r\n" + b);
        for (int i = 0; i < set_size; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04d.ans", i);
            paths_.push_back(dir_.file(name + 1, kinds[static_cast<std::size_t>(i) % kinds.size()]));
            bytes_ += kinds[static_cast<std::size_t>(i) % kinds.size()].size();
        }
    }
    bool empty() const { return paths_.empty(); }
    // The first singles() paths are the real files as they are.
    int singles() const { return singles_; }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::string& out() const { return out_; }
    double bytes() const { return static_cast<double>(bytes_); }

private:
    zrk_test::TempDir dir_;
    std::string out_;
    std::vector<std::string> paths_;
    std::size_t bytes_ = 0;
    int singles_ = 0;
};

enum class Source { samples, corpus };

// The repository's samples, always there, or the real-art corpus, the
// figure a user sees (no files without a corpus).
const FileSet& files(Source source) {
    static const FileSet samples([] {
        std::vector<std::string> real;
        for (const auto& e : std::filesystem::directory_iterator(ZRK_SAMPLES_DIR))
            if (e.path().extension() == ".zrk") real.push_back(zrk_test::read_file(e.path().string()));
        return real;
    }());
    static const FileSet corpus([] {
        std::vector<std::string> real;
        for (const std::string& p : zrk_bench::corpus_paths()) real.push_back(zrk_test::read_file(p));
        return real;
    }());
    return source == Source::corpus ? corpus : samples;
}

// The corpus's set when there is one, or the error that skips the case.
const FileSet* set_or_skip(benchmark::State& state, Source source) {
    const FileSet& set = files(source);
    if (!set.empty()) return &set;
    state.SkipWithError(zrk_bench::no_corpus().c_str());
    for (auto _ : state) {
    }
    return nullptr;
}

std::string out_png(const FileSet& set, const std::string& path, const char* suffix = ".png") {
    return set.out() + path.substr(path.rfind('/')) + suffix;
}

double file_bytes(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<double>(n);
}

// Each file in its own process, ours and ansilove's in turn, so a slow
// moment of the machine falls on both alike. The time column is ours.
// Then the sizes of the real files' pictures, both in 9-pixel cells
// (ansilove's -b 9; its pictures are sometimes a few lines taller than
// ours). The pairs are left out of that: ansilove takes the second file's
// SAUCE record for the pair's.
void BM_process_per_file(benchmark::State& state, Source source) {
    const FileSet* set = set_or_skip(state, source);
    if (!set) return;
    const std::string ansilove = find_ansilove();
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (const std::string& path : set->paths()) {
            const double t = run_seconds({ours, "-q", "-o", out_png(*set, path), path});
            if (t < 0) state.SkipWithError("zrkview-export failed");
            iteration += t;
            if (!ansilove.empty()) {
                const double a = run_seconds({ansilove, "-q", "-o", out_png(*set, path), path});
                if (a < 0) state.SkipWithError("ansilove failed");
                theirs += a;
            }
        }
        state.SetIterationTime(iteration);
        mine += iteration;
    }
    const double runs = static_cast<double>(state.iterations()) * set_size;
    state.counters["files"] = set_size;
    state.counters["ours_per_file_ms"] = mine / runs * 1e3;
    if (ansilove.empty()) {
        state.SetLabel("ansilove not installed");
        return;
    }
    state.counters["ansilove_per_file_ms"] = theirs / runs * 1e3;
    state.counters["x_ansilove"] = theirs / mine;

    double our_bytes = 0, their_bytes = 0;
    for (int i = 0; i < set->singles(); ++i) {
        const std::string& path = set->paths()[static_cast<std::size_t>(i)];
        const std::string a = out_png(*set, path, ".a.png"), z = out_png(*set, path, ".z.png");
        if (run_seconds({ours, "-q", "-o", z, path}) < 0 || run_seconds({ansilove, "-q", "-b", "9", "-o", a, path}) < 0)
            state.SkipWithError("a picture was not written");
        our_bytes += file_bytes(z);
        their_bytes += file_bytes(a);
    }
    state.counters["png_bytes_per_file"] = our_bytes / set->singles();
    state.counters["ansilove_png_bytes_per_file"] = their_bytes / set->singles();
    state.counters["png_vs_ansilove"] = our_bytes / their_bytes;
    state.SetLabel(source == Source::corpus ? "target: x_ansilove >= 10, png_vs_ansilove <= 1.1" : "");
}
BENCHMARK_CAPTURE(BM_process_per_file, samples, Source::samples)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_process_per_file, corpus, Source::corpus)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each file in its own process, ours and the bare atomic copy in turn: the
// copy reads the same file and writes as many bytes as our PNG of it under
// a temporary and renames it, the least any atomic writer pays a file
// here. x_bare_copy is ours over it.
void BM_process_per_file_vs_bare_copy(benchmark::State& state, Source source) {
    const FileSet* set = set_or_skip(state, source);
    if (!set) return;
    double mine = 0, bare = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (const std::string& path : set->paths()) {
            const std::string out = out_png(*set, path);
            const double t = run_seconds({ours, "-q", "-o", out, path});
            const double b = run_seconds({ZRK_BARE_COPY_BIN, path, out_png(*set, path, ".bare"),
                                          std::to_string(static_cast<long long>(file_bytes(out)))});
            if (t < 0 || b < 0) state.SkipWithError("a process failed");
            iteration += t;
            bare += b;
        }
        state.SetIterationTime(iteration);
        mine += iteration;
    }
    const double runs = static_cast<double>(state.iterations()) * set_size;
    state.counters["ours_per_file_ms"] = mine / runs * 1e3;
    state.counters["bare_copy_per_file_ms"] = bare / runs * 1e3;
    state.counters["x_bare_copy"] = mine / bare;
    state.SetLabel("target: x_bare_copy <= 1.5");
}
BENCHMARK_CAPTURE(BM_process_per_file_vs_bare_copy, samples, Source::samples)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_process_per_file_vs_bare_copy, corpus, Source::corpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole set in one process, into a directory.
void BM_one_process(benchmark::State& state, Source source) {
    const FileSet* set = set_or_skip(state, source);
    if (!set) return;
    std::vector<std::string> args{ours, "-q", "-o", set->out()};
    args.insert(args.end(), set->paths().begin(), set->paths().end());
    double total = 0;
    for (auto _ : state) {
        const double t = run_seconds(args);
        if (t < 0) state.SkipWithError("zrkview-export failed");
        state.SetIterationTime(t);
        total += t;
    }
    const double per_file = total / static_cast<double>(state.iterations()) / set_size;
    state.counters["files"] = set_size;
    state.counters["per_file_ms"] = per_file * 1e3;
    state.counters["files_per_s"] = 1 / per_file;
    if (source == Source::corpus) state.SetLabel("target: files_per_s >= 1500");
}
BENCHMARK_CAPTURE(BM_one_process, samples, Source::samples)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_one_process, corpus, Source::corpus)->UseManualTime()->Unit(benchmark::kMillisecond);

// The set in one process over outputs that are already there, beside the
// same batch into an empty directory, turn about: an output is replaced by a
// rename over the old file, never unlinked first, and on ext4 that rename
// has the new file written out at once.
void BM_reexport_over_outputs(benchmark::State& state) {
    const FileSet& set = files(Source::corpus).empty() ? files(Source::samples) : files(Source::corpus);
    std::vector<std::string> args{ours, "-q", "-o", set.out()};
    args.insert(args.end(), set.paths().begin(), set.paths().end());
    double fresh = 0, again = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(set.out());
        std::filesystem::create_directory(set.out());
        state.ResumeTiming();
        const double f = run_seconds(args);
        const double r = run_seconds(args);
        if (f < 0 || r < 0) state.SkipWithError("zrkview-export failed");
        state.SetIterationTime(r);
        fresh += f;
        again += r;
    }
    const double runs = static_cast<double>(state.iterations()) * set_size;
    state.counters["files"] = set_size;
    state.counters["fresh_per_file_ms"] = fresh / runs * 1e3;
    state.counters["over_outputs_per_file_ms"] = again / runs * 1e3;
    state.counters["over_vs_fresh"] = again / fresh;
}
BENCHMARK(BM_reexport_over_outputs)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak resident memory of the process (VmHWM), run in dir, read as it
// exits: the child is traced, since a spawned child's own figure counts the
// memory of the parent it was forked from until its exec.
long peak_kib(const std::vector<std::string>& args, const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        std::vector<char*> argv = argv_of(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    long peak = 0;
    int status = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        int signal = 0;
        if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
            if (std::FILE* f = std::fopen(path, "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f)) std::sscanf(line, "VmHWM: %ld", &peak);
                std::fclose(f);
            }
        } else if (WIFSTOPPED(status)) {
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    return peak;
}

// One file, the set, and the set ten times over in one process. The export
// holds one picture's pixels at a time, so the set's peak is that of its
// largest picture: ten sets must take what one does, within the 64 KB steps
// in which library pages come in. The names are given relative to the set's
// directory, as its argument list is on the process's stack too (argv_KiB
// for ten sets). The corpus's set when there is one.
void BM_peak_memory(benchmark::State& state) {
    const FileSet& set = files(Source::corpus).empty() ? files(Source::samples) : files(Source::corpus);
    const std::string dir = set.out().substr(0, set.out().rfind('/'));
    std::vector<std::string> names;
    for (const std::string& p : set.paths()) names.push_back(p.substr(p.rfind('/') + 1));
    std::vector<std::string> one{ours, "-q", "-o", "out", names.front()};
    std::vector<std::string> all{ours, "-q", "-o", "out"}, ten = all;
    all.insert(all.end(), names.begin(), names.end());
    for (int i = 0; i < 10; ++i) ten.insert(ten.end(), names.begin(), names.end());
    double argv_bytes = 0;
    for (const std::string& a : ten) argv_bytes += static_cast<double>(a.size() + 1 + sizeof(char*));
    long k1 = 0, k_all = 0, k_ten = 0;
    for (auto _ : state) {
        k1 = peak_kib(one, dir);
        const auto t0 = std::chrono::steady_clock::now();
        k_all = peak_kib(all, dir);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        k_ten = peak_kib(ten, dir);
    }
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
    state.counters["1_file_MiB"] = mib(k1);
    state.counters["set_MiB"] = mib(k_all);
    state.counters["ten_sets_MiB"] = mib(k_ten);
    state.counters["ten_sets_vs_set"] = static_cast<double>(k_ten) / static_cast<double>(k_all);
    state.counters["argv_KiB"] = argv_bytes / 1024;
    state.SetLabel("target: ten_sets_vs_set <= 1.05");
}
BENCHMARK(BM_peak_memory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
