// SPDX-License-Identifier: GPL-2.0-or-later
// The details view and search over a folder of 2,000 pictures with records:
// reading every record for the view, sorting it by a column, and a search
// that reads every picture's text to find one word in the last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frontends/headless/headless.h"
#include "menu/collection.h"
#include "menu/details.h"
#include "menu/dirlist.h"
#include "shell/shell.h"
#include "support/harness.h"
#include "support/run_end.h"

namespace {

std::string record(int i) {
    const auto field = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string r = "\x1aSAUCE00" + field("Title " + std::to_string(i), 35) +
                    field("artist" + std::to_string(i % 50), 20) + field("group", 20) + "19970101";
    r += std::string(4, '\0') + std::string("\x01\x01\x50\x00\x64\x00", 6) + std::string(6 + 22, '\0');
    return r;
}

// 2,000 pictures of 100 coloured lines (8 KB each); "needle" only in the last.
struct Folder {
    Folder() {
        std::string art;
        for (int l = 0; l < 100; ++l)
            art += "\x1b[1;3" + std::to_string(l % 8) + "mline " + std::to_string(l) + " of the picture\r\n";
        for (int i = 0; i < 2000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.ans", i);
            dir.file(name, art + (i == 1999 ? "needle" : "") + record(i));
        }
    }
    zrk_test::TempDir dir;
};

const Folder& folder() {
    static const Folder f;
    return f;
}

struct Viewer {
    Viewer() : plat(platform::HeadlessConfig::inside_process()) {
        platform::install(&plat, &plat.dos_services);
        reset_viewer_state();
        std::snprintf(menu::listing.dir_text, sizeof menu::listing.dir_text, "%s", folder().dir.path().c_str());
        std::snprintf(menu::listing.mask_text, sizeof menu::listing.mask_text, "*.*");
        platform::dos().change_dir(menu::listing.dir_text);
        menu::scan_directory();
    }
    ~Viewer() { zrk_test::end_in_process_run(plat.dos_services); }
    platform::Headless plat;
};

void BM_DetailsOf2000(benchmark::State& state) {
    Viewer v;
    for (auto _ : state) {
        menu::collect_listing();
        benchmark::DoNotOptimize(menu::collection.items.data());
    }
    state.counters["entries"] = static_cast<double>(menu::collection.items.size());
    state.SetLabel("target: time < 100 ms");
}
BENCHMARK(BM_DetailsOf2000)->Unit(benchmark::kMillisecond);

void BM_SortByAuthor2000(benchmark::State& state) {
    Viewer v;
    menu::collect_listing();
    bool down = false;
    for (auto _ : state) {
        menu::collection.sort_by = menu::Column::author;
        menu::collection.descending = down = !down;
        menu::sort_items();
    }
}
BENCHMARK(BM_SortByAuthor2000)->Unit(benchmark::kMillisecond);

void BM_SearchText2000(benchmark::State& state) {
    Viewer v;
    for (auto _ : state) {
        menu::collection.items.clear();
        menu::search_tree("needle", nullptr);
    }
    state.counters["found"] = static_cast<double>(menu::collection.items.size());
    state.SetLabel("target: time < 500 ms");
}
BENCHMARK(BM_SearchText2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
