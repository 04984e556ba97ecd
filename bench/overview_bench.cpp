// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing the miniature of a full buffer: 399 lines of 80 cells, none of
// them a space on black, so every cell costs its eight pixels. Target: under
// 2 ms a drawing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "engine/screen.h"
#include "platform/keys.h"
#include "review/review.h"

namespace {

// The overview waits for one key: this platform has one ready at once.
class BenchPc final : public platform::Platform {
public:
    bool key_available() override { return true; }
    std::uint16_t read_key() override { return platform::key_esc; }
    void tone_on(int) override {}
    void tone_off() override {}
    void wait_ms(long) override {}
    [[noreturn]] void exit(int) override { std::abort(); }
};

void BM_DrawOverviewFullPicture(benchmark::State& state) {
    static BenchPc pc;
    static std::array<platform::Cell, engine::scrollback_lines * engine::screen_cols> buffer;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const auto ch = static_cast<std::uint8_t>(i * 7);
        buffer[i] = {ch == 0x20 ? std::uint8_t{0xDB} : ch, static_cast<std::uint8_t>(i % 256)};
    }
    platform::install(&pc, nullptr);
    engine::screen.scrollback = buffer.data();
    engine::screen.scroll_max = 375;  // the picture's last line is 399
    for (auto _ : state) {
        review::draw_overview();
        benchmark::DoNotOptimize(pc.graphics());
    }
    state.SetItemsProcessed(state.iterations() * 399 * engine::screen_cols);
    state.SetLabel("target: time < 2 ms");
    engine::screen.scrollback = nullptr;
    platform::install(nullptr, nullptr);
}
BENCHMARK(BM_DrawOverviewFullPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
