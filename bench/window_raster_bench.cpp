// SPDX-License-Identifier: GPL-2.0-or-later
// What one frame of the window viewer costs before SDL sees it: the VGA
// picture drawn from video memory in each text mode, and the overview screen.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "platform/vga/raster.h"

namespace {

namespace raster = platform::raster;

void text_frame(benchmark::State& state) {
    std::array<platform::Cell, platform::video_cells> video;
    for (int i = 0; i < platform::video_cells; ++i)
        video[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
    raster::TextState text;
    text.rows = static_cast<int>(state.range(0));
    auto frame = std::make_unique<raster::Frame>();
    for (auto _ : state) {
        text.blink_on = !text.blink_on;
        raster::draw_text(video.data(), text, *frame);
        benchmark::DoNotOptimize(frame->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * text.rows * platform::video_cols);  // cells
}
BENCHMARK(text_frame)->Arg(25)->Arg(43)->Arg(50);

void graphics_frame(benchmark::State& state) {
    std::array<std::uint8_t, platform::gfx_width * platform::gfx_height> pixels;
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16);
    auto frame = std::make_unique<raster::Frame>();
    for (auto _ : state) {
        raster::draw_graphics(pixels.data(), *frame);
        benchmark::DoNotOptimize(frame->pixels.data());
    }
}
BENCHMARK(graphics_frame);

}  // namespace

BENCHMARK_MAIN();
