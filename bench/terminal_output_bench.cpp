// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal viewer costs the terminal, for the largest bundled
// sample: the bytes it writes for the whole load, one page and one line step (on a
// pseudo-terminal), and the time from start to the final picture in tmux.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/terminal_driver.h"

namespace {

namespace fs = std::filesystem;

std::string largest_sample() {
    std::string best;
    std::uintmax_t size = 0;
    for (const auto& e : fs::directory_iterator(ZRK_SAMPLES_DIR))
        if (e.path().extension() == ".zrk" && e.file_size() > size) {
            size = e.file_size();
            best = e.path();
        }
    return best;
}

const std::vector<std::string> term_env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "COLORTERM="};

void BM_TerminalBytes(benchmark::State& state) {
    const std::string sample = largest_sample();
    double load = 0, page = 0, line = 0;
    for (auto _ : state) {
        zrk_test::PtyRun run({ZRK_TERMINAL_BIN, "-N", sample}, term_env);
        load = static_cast<double>(run.drain());
        run.send("\x1b[5~");  // PgUp
        page = static_cast<double>(run.drain());
        run.send("\x1b[A");  // Up
        line = static_cast<double>(run.drain());
        run.send("\x1b");
        run.wait_exit();
    }
    state.counters["load_bytes"] = load;
    state.counters["page_step_bytes"] = page;
    state.counters["line_step_bytes"] = line;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(sample));
}
BENCHMARK(BM_TerminalBytes)->Iterations(3)->Unit(benchmark::kMillisecond);

// The rows the headless viewer shows once the file has loaded.
std::vector<std::string> final_rows(const std::string& sample) {
    const zrk_test::TempDir dump;
    zrk_test::run_headless({"-N", sample}, {"ZRKVIEW_DUMP=" + dump.path()});
    std::ifstream in(dump.path() + "/0001.txt");
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line);  // rows=... cursor=...
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

void BM_TmuxTimeToFinalPicture(benchmark::State& state) {
    const std::string sample = largest_sample();
    const std::vector<std::string> want = final_rows(sample);
    std::string expected;
    for (const auto& r : want) expected += r + "\n";
    for (auto _ : state) {
        // The viewer starts when the pane's shell reads a line.
        zrk_test::TmuxPane pane("read go; exec env TERM=xterm-256color LC_ALL=C.UTF-8 " ZRK_TERMINAL_BIN " -N " +
                                zrk_test::shell_quote(sample));
        const auto start = std::chrono::steady_clock::now();
        pane.keys("Enter");
        const bool shown = zrk_test::eventually([&] { return pane.text() == expected; }, 20000);
        const auto end = std::chrono::steady_clock::now();
        if (!shown) state.SkipWithError("the final picture never showed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_TmuxTimeToFinalPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
