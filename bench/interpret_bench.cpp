// SPDX-License-Identifier: GPL-2.0-or-later
// Interpretation throughput: file bytes to cells in video memory and the
// back-scroll buffer, beside libvterm parsing the same bytes into an 80x25
// screen and a loop that only copies each byte into a cell array. The three
// take turns within every iteration, so each ratio compares figures taken
// moments apart on the same machine.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ansi_mix.h"
#include "corpus.h"
#include "engine/feed.h"
#include "engine/screen.h"
#include "frontends/headless/headless.h"
#include "review/show.h"
#include "shell/shell.h"
#include "support/harness.h"
#include "support/run_end.h"
#include "todays_art.h"

namespace {

using Clock = std::chrono::steady_clock;

// Well past the 10,000-byte window, so the refills are part of the cost.
constexpr std::size_t mix_size = 2 << 20;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A stream of art as one file: CP437 bytes or UTF-8 text, which the viewer
// tells by their look and libvterm is told.
struct Part {
    std::string bytes;
    bool utf8 = false;
};

// The viewer in-process over the headless front end, as at start-up; each
// view() shows each part's file once, with the review's key coming from the
// empty script.
class Viewer {
public:
    explicit Viewer(const std::vector<Part>& parts)
        : plat_(std::make_unique<platform::Headless>(platform::HeadlessConfig::inside_process())) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            paths_.push_back(dir_.file("part" + std::to_string(i), parts[i].bytes));
        platform::install(plat_.get(), &plat_->dos_services);
        reset_viewer_state();
        engine::alloc_scrollback();
        engine::set_text_lines(25);
        engine::hide_cursor();
    }
    ~Viewer() { zrk_test::end_in_process_run(plat_->dos_services); }
    void view() {
        for (const std::string& p : paths_) review::show_file(p.c_str());
    }

private:
    std::unique_ptr<platform::Headless> plat_;
    zrk_test::TempDir dir_;
    std::vector<std::string> paths_;
};

// libvterm's screen layer, which keeps the cells of an 80x25 screen.
class Vterm {
public:
    explicit Vterm(bool utf8 = false) : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);  // CP437 bytes are no UTF-8
        screen_ = vterm_obtain_screen(vt_);
    }
    ~Vterm() { vterm_free(vt_); }
    void parse(const std::string& bytes) {
        vterm_screen_reset(screen_, 1);
        // In the pieces a terminal reads from its pty: libvterm 0.1 runs out
        // of stack when handed megabytes in one call.
        for (std::size_t i = 0; i < bytes.size(); i += 4096)
            vterm_input_write(vt_, bytes.data() + i, std::min<std::size_t>(4096, bytes.size() - i));
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The practical limit: each byte stored as a cell, nothing decided.
void copy_cells(const std::string& bytes, std::array<platform::Cell, 80 * 25>& cells) {
    std::size_t j = 0;
    for (const char b : bytes) {
        cells[j] = platform::Cell{static_cast<std::uint8_t>(b), 7};
        if (++j == cells.size()) j = 0;
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
}

void interpret(benchmark::State& state, const std::vector<Part>& parts) {
    Viewer viewer(parts);
    Vterm cp437, utf8(true);
    std::array<platform::Cell, 80 * 25> cells{};
    double ours = 0, peer = 0, copy = 0;
    std::size_t bytes = 0;
    for (const Part& p : parts) bytes += p.bytes.size();
    for (auto _ : state) {
        auto t0 = Clock::now();
        viewer.view();
        const double t = seconds_since(t0);
        ours += t;
        state.SetIterationTime(t);
        t0 = Clock::now();
        for (const Part& p : parts) (p.utf8 ? utf8 : cp437).parse(p.bytes);
        peer += seconds_since(t0);
        t0 = Clock::now();
        for (const Part& p : parts) copy_cells(p.bytes, cells);
        copy += seconds_since(t0);
    }
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.counters["zrkview_B/s"] = total / ours;
    state.counters["libvterm_B/s"] = total / peer;
    state.counters["copy_B/s"] = total / copy;
    state.counters["x_libvterm"] = peer / ours;
    state.counters["of_copy"] = copy / ours;
}

void BM_interpret(benchmark::State& state, zrk_bench::Mix kind) {
    interpret(state, {{zrk_bench::ansi_mix(kind, mix_size)}});
    if (kind == zrk_bench::Mix::all) state.SetLabel("target: x_libvterm >= 10, of_copy >= 0.25");
}

// The real art, as much of it as of the mix: the figure a user sees.
void BM_interpret_corpus(benchmark::State& state) {
    const std::string bytes = zrk_bench::corpus_stream(mix_size);
    if (bytes.empty()) {
        state.SkipWithError(zrk_bench::no_corpus().c_str());
        for (auto _ : state) {
        }
        return;
    }
    interpret(state, {{bytes}});
    state.counters["files_bytes"] = static_cast<double>(bytes.size());
    state.SetLabel("target: x_libvterm >= 10");
}
BENCHMARK(BM_interpret_corpus)->Name("BM_interpret/corpus")->UseManualTime()->Unit(benchmark::kMillisecond);

// The corpus with its runs of spaces as cursor moves, as editors save art.
void BM_interpret_corpus_moves(benchmark::State& state) {
    const std::string bytes = zrk_bench::corpus_with_moves(mix_size);
    if (bytes.empty()) {
        state.SkipWithError(zrk_bench::no_corpus().c_str());
        for (auto _ : state) {
        }
        return;
    }
    interpret(state, {{bytes}});
    state.SetLabel("target: x_libvterm >= 10");
}
BENCHMARK(BM_interpret_corpus_moves)->Name("BM_interpret/corpus_moves")->UseManualTime()->Unit(benchmark::kMillisecond);

void skip(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
}

// Today's art (bench/todays-art): chafa's pictures as UTF-8, half of the
// bytes, and the same as CP437 art with ESC[...t colours.
void BM_interpret_today(benchmark::State& state) {
    const zrk_bench::TodaysArt art = zrk_bench::todays_art(mix_size / 2);
    if (art.utf8.empty()) return skip(state, zrk_bench::no_todays_art());
    interpret(state, {{art.utf8, true}, {art.cp437}});
    state.SetLabel("target: x_libvterm >= 8");
}
BENCHMARK(BM_interpret_today)->Name("BM_interpret/today")->UseManualTime()->Unit(benchmark::kMillisecond);

// Three quarters of the bytes classic art (the corpus), one quarter today's.
void BM_interpret_today_mix(benchmark::State& state) {
    const zrk_bench::TodaysArt art = zrk_bench::todays_art(mix_size / 8);
    std::string classic = zrk_bench::corpus_stream(mix_size * 3 / 4);
    if (art.utf8.empty()) return skip(state, zrk_bench::no_todays_art());
    if (classic.empty()) return skip(state, zrk_bench::no_corpus());
    classic.resize(mix_size * 3 / 4);
    interpret(state, {{classic}, {art.utf8, true}, {art.cp437}});
    // Each set ends on a whole picture: about a quarter.
    state.counters["today_share"] = static_cast<double>(art.utf8.size() + art.cp437.size()) /
                                    static_cast<double>(classic.size() + art.utf8.size() + art.cp437.size());
    state.SetLabel("target: x_libvterm >= 10");
}
BENCHMARK(BM_interpret_today_mix)->Name("BM_interpret/today_mix")->UseManualTime()->Unit(benchmark::kMillisecond);

// The mix carries the targets; its parts show where the time goes.
BENCHMARK_CAPTURE(BM_interpret, mix, zrk_bench::Mix::all)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_interpret, art, zrk_bench::Mix::art)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_interpret, text, zrk_bench::Mix::text)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_interpret, moves, zrk_bench::Mix::moves)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
