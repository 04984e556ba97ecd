// SPDX-License-Identifier: GPL-2.0-or-later
// A pack of 500 pictures as a ZIP: opened in the menu (the listing the
// menu reads as it enters the archive) beside unpacking it with unzip and
// listing the folder; and exported in one zrkview-export run beside unzip
// and the export of the unpacked files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "menu/dirlist.h"
#include "shell/shell.h"
#include "support/archive_writer.h"
#include "support/harness.h"
#include "support/run_end.h"

namespace {

namespace fs = std::filesystem;
constexpr int members = 500;

// Two copies of the pack, so that each open lists an archive afresh.
struct Pack {
    Pack() {
        std::vector<std::string> real;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(ZRK_CORPUS_DIR, ec))
            if (e.path().extension() == ".ans") real.push_back(zrk_test::read_file(e.path().string()));
        if (real.empty())
            for (const auto& e : fs::directory_iterator(ZRK_SAMPLES_DIR))
                if (e.path().extension() == ".zrk") real.push_back(zrk_test::read_file(e.path().string()));
        std::sort(real.begin(), real.end());
        std::vector<zrk_test::ArchiveMember> list;
        for (int i = 0; i < members; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "PACK%04d.ANS", i);
            list.push_back({name, real[static_cast<std::size_t>(i) % real.size()]});
            bytes += list.back().bytes.size();
        }
        zrk_test::write_archive(zip[0], zrk_test::ArchiveFormat::zip, list);
        zrk_test::write_archive(zip[1], zrk_test::ArchiveFormat::zip, list);
    }
    zrk_test::TempDir dir;
    std::string zip[2] = {dir.path() + "/pack.zip", dir.path() + "/copy.zip"};
    std::size_t bytes = 0;
};

const Pack& pack() {
    static const Pack p;
    return p;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The menu's scan of a folder, in process.
int scan(const std::string& dir) {
    std::snprintf(menu::listing.dir_text, sizeof menu::listing.dir_text, "%s", dir.c_str());
    std::snprintf(menu::listing.mask_text, sizeof menu::listing.mask_text, "*.ans");
    menu::free_entries();
    menu::scan_directory();
    return menu::listing.file_count;
}

void unzip(const std::string& zip, const std::string& to) {
    zrk_test::run_program("/usr/bin/unzip", {"-q", "-o", zip, "-d", to});
}

void BM_menu_open(benchmark::State& state) {
    const Pack& p = pack();
    platform::Headless plat(platform::HeadlessConfig::inside_process());
    platform::install(&plat, &plat.dos_services);
    reset_viewer_state();
    double ours = 0, theirs = 0;
    int n = 0, listed = 0, flip = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        listed = scan(p.zip[flip ^= 1]);
        ours += ms_since(start);
        state.PauseTiming();
        zrk_test::TempDir out;
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        unzip(p.zip[flip], out.path());
        if (scan(out.path()) != listed) state.SkipWithError("the unpacked folder lists otherwise");
        theirs += ms_since(start);
        ++n;
    }
    zrk_test::end_in_process_run(plat.dos_services);
    state.counters["members"] = listed;
    state.counters["zip_ms"] = ours / n;
    state.counters["unzip_and_list_ms"] = theirs / n;
    state.counters["x_unzip"] = theirs / ours;
    state.SetLabel("target: zip_ms < 20, x_unzip > 1");
}
BENCHMARK(BM_menu_open)->Unit(benchmark::kMillisecond);

void BM_export(benchmark::State& state) {
    const Pack& p = pack();
    double ours = 0, theirs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zrk_test::TempDir out, unpacked;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (zrk_test::run_program(ZRK_EXPORT_BIN, {"-q", "-o", out.path(), p.zip[0]}).code != 0)
            state.SkipWithError("the export of the pack failed");
        ours += ms_since(start);
        start = std::chrono::steady_clock::now();
        unzip(p.zip[0], unpacked.path());
        std::vector<std::string> args{"-q", "-o", out.path()};
        for (int i = 0; i < members; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/PACK%04d.ANS", i);
            args.push_back(unpacked.path() + name);
        }
        if (zrk_test::run_program(ZRK_EXPORT_BIN, args).code != 0)
            state.SkipWithError("the export of the files failed");
        theirs += ms_since(start);
        ++n;
    }
    state.counters["members"] = members;
    state.counters["pack_MiB"] = static_cast<double>(p.bytes) / (1 << 20);
    state.counters["zip_ms"] = ours / n;
    state.counters["unzip_and_export_ms"] = theirs / n;
    state.counters["x_unzip"] = theirs / ours;
    state.SetLabel("target: x_unzip >= 1");
}
BENCHMARK(BM_export)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
