// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's directory scan: two counting and two storing searches over a
// directory of 10,000 entries (target: under 20 ms), and the drawing of a
// page of it. The shared find serves the searches of one scan from one
// reading of the directory; "Fresh" scans two directories in turn, so each
// scan reads its directory again, as when the menu enters it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frontends/headless/headless.h"
#include "menu/dirlist.h"
#include "menu/menu.h"
#include "shell/shell.h"
#include "support/harness.h"
#include "support/run_end.h"

namespace {

namespace fs = std::filesystem;

// 10,000 entries: 500 directories, 8,000 pictures, 1,500 other files.
struct Tree {
    Tree() {
        for (int i = 0; i < 10000; ++i) {
            char name[32];
            if (i < 500) {
                std::snprintf(name, sizeof name, "dir%05d", i);
                fs::create_directory(dir.path() + "/" + name);
            } else {
                std::snprintf(name, sizeof name, i < 8500 ? "pic%05d.zrk" : "note%05d.txt", i);
                dir.file(name, "");
            }
        }
    }
    zrk_test::TempDir dir;
};

// Made once for the whole program: every benchmark is called several times.
const Tree& main_tree() {
    static const Tree t;
    return t;
}

const Tree& other_tree() {
    static const Tree t;
    return t;
}

struct Viewer {
    Viewer() : plat(platform::HeadlessConfig::inside_process()) {
        platform::install(&plat, &plat.dos_services);
        reset_viewer_state();
        enter(main_tree());
    }
    void enter(const Tree& t) {
        std::snprintf(menu::listing.dir_text, sizeof menu::listing.dir_text, "%s", t.dir.path().c_str());
        std::snprintf(menu::listing.mask_text, sizeof menu::listing.mask_text, "*.zrk");
    }
    ~Viewer() { zrk_test::end_in_process_run(plat.dos_services); }
    platform::Headless plat;
};

void BM_ScanDirectory10000(benchmark::State& state) {
    Viewer v;
    for (auto _ : state) {
        menu::free_entries();
        menu::scan_directory();
        benchmark::DoNotOptimize(menu::listing.entry_names);
    }
    state.counters["entries"] = menu::listing.entry_count;
    state.SetLabel("target: time < 20 ms");
}
BENCHMARK(BM_ScanDirectory10000)->Unit(benchmark::kMillisecond);

void BM_ScanDirectory10000Fresh(benchmark::State& state) {
    Viewer v;
    const Tree& other = other_tree();  // made before the timing starts
    bool flip = false;
    for (auto _ : state) {
        v.enter((flip = !flip) ? other : main_tree());
        menu::free_entries();
        menu::scan_directory();
        benchmark::DoNotOptimize(menu::listing.entry_names);
    }
    state.counters["entries"] = menu::listing.entry_count;
    state.SetLabel("target: time < 20 ms");
}
BENCHMARK(BM_ScanDirectory10000Fresh)->Unit(benchmark::kMillisecond);

// One key's worth of screen work on a big list: the page and the highlight.
void BM_DrawPage(benchmark::State& state) {
    Viewer v;
    menu::scan_directory();
    menu::show_template();
    int first = 0;
    for (auto _ : state) {
        menu::draw_page(first);
        menu::mark_slot(5);
        menu::unmark_slot(5);
        first = (first + 33) % (menu::listing.entry_count - 33);
    }
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
