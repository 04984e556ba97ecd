// What exporting one picture costs once it is in the back-scroll buffer: a
// 400-line picture as PNG, coloured UTF-8 and plain text. The pictures are
// made by the viewer itself, in-process: generated art, and the real files
// of the corpus one after the other up to 400 lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ansi_mix.h"
#include "corpus.h"
#include "engine/screen.h"
#include "frontends/export/render.h"
#include "frontends/export/thumbnail.h"
#include "support/harness.h"

namespace {

using platform::Cell;
constexpr int lines = 400;

// 400 lines of the buffer after the viewer has shown bytes: the lines it
// holds (the review's, up to the bottom of the last screen) repeated until
// there are 400, since those below hold nothing of this file.
std::vector<Cell> buffer_after(const std::string& bytes) {
    zrk_test::Session session;
    session.view(bytes);
    const int held = std::min(engine::screen.scroll_max + 24, engine::scrollback_lines);
    std::vector<Cell> cells;
    cells.reserve(lines * 80);
    for (int l = 1; l <= held; ++l)
        for (int c = 1; c <= 80; ++c) cells.push_back(session.buffer_cell(l, c));
    for (std::size_t i = cells.size(); i < lines * 80; ++i)
        cells.push_back(cells[i - static_cast<std::size_t>(held) * 80]);
    return cells;
}

// Generated art, or the corpus's files one after the other (empty without
// a corpus).
std::string source(bool real) {
    return real ? zrk_bench::corpus_stream(256 << 10) : zrk_bench::ansi_mix(zrk_bench::Mix::art, 64 << 10);
}

std::size_t size_of(const std::vector<Cell>& cells, int cell_width) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    exporter::write_png_picture(f, {cells.data(), 80, lines}, false, cell_width, nullptr);
    std::fclose(f);
    std::free(data);
    return size;
}

void png_picture(benchmark::State& state, bool real) {
    const std::string bytes = source(real);
    if (bytes.empty()) {
        state.SkipWithError(zrk_bench::no_corpus().c_str());
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<Cell> cells = buffer_after(bytes);
    const int cell_width = static_cast<int>(state.range(0));
    std::FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state)
        if (!exporter::write_png_picture(null, {cells.data(), 80, lines}, false, cell_width, nullptr))
            state.SkipWithError("not written");
    std::fclose(null);
    state.counters["png_bytes"] = static_cast<double>(size_of(cells, cell_width));
    state.counters["pictures_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(png_picture, art, false)->Arg(9)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(png_picture, corpus, true)->Arg(9)->Arg(8)->Unit(benchmark::kMillisecond);

// The same pictures scaled twice (the 16 colours kept) and as a 256-pixel
// thumbnail of their first screen.
void resized_picture(benchmark::State& state, int scale, int fit) {
    const std::vector<Cell> cells = buffer_after(source(true).empty() ? source(false) : source(true));
    std::FILE* null = std::fopen("/dev/null", "wb");
    exporter::Resize resize;
    resize.scale = scale;
    resize.fit_width = fit;
    for (auto _ : state) {
        // A thumbnail is made of the first screen only, as the export asks.
        const int shown = fit ? 25 : lines;
        if (!exporter::write_resized_png(null, resize, {cells.data(), 80, shown}, false, 9))
            state.SkipWithError("not written");
    }
    std::fclose(null);
}
BENCHMARK_CAPTURE(resized_picture, scale2, 2, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resized_picture, fit256, 1, 256)->Unit(benchmark::kMillisecond);

void utf8_picture(benchmark::State& state) {
    const std::vector<Cell> cells = buffer_after(source(true).empty() ? source(false) : source(true));
    std::FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state) exporter::write_utf8_picture(null, {cells.data(), 80, lines}, false);
    std::fclose(null);
}
BENCHMARK(utf8_picture)->Unit(benchmark::kMillisecond);

void text_picture(benchmark::State& state) {
    const std::vector<Cell> cells = buffer_after(source(true).empty() ? source(false) : source(true));
    std::FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state) exporter::write_text_picture(null, {cells.data(), 80, lines});
    std::fclose(null);
}
BENCHMARK(text_picture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
