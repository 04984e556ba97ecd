// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes shown through view_file over the headless front end, in
// process: the interpreter, the music, the screen and its scrolling, the
// refills of the read window and a few review keys. The options and the keys
// come from the tail of the input (FuzzedDataProvider takes integers from the
// end), so a real ANSI file given as a seed keeps its front as it stands.
//
// Built as formats_fuzz, the input's first byte picks the format every file
// is read as (as -T does), so each reader sees arbitrary data, not only
// what a name or a header would send it; its last three values leave the
// format to be found, from a name of a binary format (.adf, .idf, .bin),
// where a SAUCE record of plain text makes the data's layout decide.
//
// After every input, and at every blocking key read, the engine's state must
// be sound (tests/support/invariants.h); every exit must be one a file can
// cause, and the standard output may carry only the viewer's own message.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fail.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "frontends/headless/headless.h"
#include "review/show.h"
#include "shell/shell.h"
#include "support/invariants.h"
#include "support/run_end.h"

namespace {

// The file lives in memory; the viewer opens it by its /proc name like any
// other path.
int memfd = -1;
char memfd_path[32];
// Links to the input under the names of the binary formats.
constexpr const char* binary_names[] = {"a.adf", "a.idf", "a.bin"};
std::string named_paths[3];

constexpr const char* key_tokens[] = {"esc",  "enter", "up",  "down", "left", "right", "home", "end",
                                      "pgup", "pgdn",  "kp+", "kp-",  "kp5",  "space", "tab",  "bs",
                                      "ins",  "del",   "f1",  "f10",  "d",    "m",     "a",    "5"};
constexpr int key_token_count = sizeof key_tokens / sizeof key_tokens[0];

constexpr std::int16_t hires_choices[] = {50, 25, 43, 0, -7, 30, 400, 32767};
constexpr std::int16_t delay_choices[] = {0, 0, 0, 1, 15, -3, 0, 32767};

// Up to seven keys; a set top bit holds a key back till after the loading
// (a blocking read jumps the virtual clock to it), so most reach the review.
std::string key_script(FuzzedDataProvider& in) {
    std::string script;
    const int n = in.ConsumeIntegralInRange<int>(0, 7);
    for (int i = 0; i < n; ++i) {
        const auto k = in.ConsumeIntegral<std::uint8_t>();
        if (k & 0x80) script += "@100000000 ";
        script += key_tokens[(k & 0x7F) % key_token_count];
        script += ' ';
    }
    return script;
}

void require(const std::string& broken, std::string_view when) {
    if (broken.empty()) return;
    std::fprintf(stderr, "zrkview fuzz (%.*s): %s\n", static_cast<int>(when.size()), when.data(), broken.c_str());
    std::abort();
}

// The cells right after video memory hold a pattern of the harness's own: a
// stray write past the 50 rows changes it.
constexpr platform::Cell guard_cell{0xA5, 0x5A};

void fill_video_guard(platform::Headless& plat) { std::fill_n(plat.video_guard(), platform::video_cols, guard_cell); }

std::string video_contained(platform::Headless& plat) {
    const platform::Cell* guard = plat.video_guard();
    for (int i = 0; i < platform::video_cols; ++i)
        if (guard[i].ch != guard_cell.ch || guard[i].attr != guard_cell.attr)
            return "written past the end of video memory";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memfd = memfd_create("zrkview-fuzz", MFD_CLOEXEC);
    if (memfd < 0) {
        std::perror("memfd_create");
        std::exit(1);
    }
    std::snprintf(memfd_path, sizeof memfd_path, "/proc/self/fd/%d", memfd);
    char dir[] = "/tmp/zrkview-fuzz-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    for (int i = 0; i < 3; ++i) {
        named_paths[i] = std::string(dir) + "/" + binary_names[i];
        if (symlink(memfd_path, named_paths[i].c_str()) != 0) {
            std::perror("symlink");
            std::exit(1);
        }
    }
    static std::string made = dir;
    std::atexit([] {
        for (const std::string& p : named_paths) unlink(p.c_str());
        rmdir(made.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef ZRK_FUZZ_FORMAT_BYTE
    if (size == 0) return 0;
    constexpr int formats = static_cast<int>(engine::Format::rip) + 1;
    const int pick = data[0] % (formats + 3);
    const auto format = pick < formats ? static_cast<engine::Format>(pick) : engine::Format::automatic;
    const char* const path = pick < formats ? memfd_path : named_paths[pick - formats].c_str();
    ++data;
    --size;
#else
    const char* const path = memfd_path;
#endif
    FuzzedDataProvider in(data, size);
    const auto options = in.ConsumeIntegral<std::uint8_t>();
    const auto width = in.ConsumeIntegral<std::uint8_t>();
    const std::string keys = key_script(in);
    // Integers came off the end; what is left is the front of the input.
    const std::size_t file_size = in.remaining_bytes();
    if (ftruncate(memfd, 0) != 0 || pwrite(memfd, data, file_size, 0) != static_cast<ssize_t>(file_size)) std::abort();

    platform::HeadlessConfig config = platform::HeadlessConfig::inside_process();
    config.keys = keys;
    static std::optional<platform::Headless> plat;
    plat.emplace(config);
    fill_video_guard(*plat);
    platform::install(&*plat, &plat->dos_services);
    reset_viewer_state();
    static constexpr std::int16_t music_modes[] = {1, 0, -1, 0};
    engine::options.music_mode = music_modes[options & 3];
    engine::options.hires_lines = hires_choices[(options >> 2) & 7];
    engine::options.char_delay = delay_choices[(options >> 5) & 7];
    // The file's own width, or one forced at either bound or odd.
    static constexpr std::int16_t width_choices[] = {0, 0, 0, 0, 80, 81, 160, 1024};
    engine::options.width = width_choices[width & 7];
#ifdef ZRK_FUZZ_FORMAT_BYTE
    engine::options.format = format;
#endif
    // The second way of ignoring music also reads the text as UTF-8, so
    // the decoder meets every input, not just the well-formed ones.
    if ((options & 3) == 3) engine::options.text = engine::Options::Text::utf8;

    plat->on_block = [&] {
        require(zrk_test::engine_invariants(), "at a key read");
        require(zrk_test::scrollback_tail_intact(), "at a key read");
    };

    bool exited = false;
    try {
        engine::alloc_scrollback();
        zrk_test::guard_scrollback_tail();
        engine::set_text_lines(25);
        engine::hide_cursor();
        if (!review::show_file(path)) std::abort();
    } catch (const platform::HeadlessExit& e) {
        // Only the refusals of a mode or a key redefinition may end a file.
        if (e.code != -1 && e.code != engine::exit_key_redefinition) {
            std::fprintf(stderr, "zrkview fuzz: unexpected exit code %d\n", e.code);
            std::abort();
        }
        exited = true;
    }
    if (!exited) {
        require(zrk_test::engine_invariants(), "after the file");
        require(zrk_test::scrollback_tail_intact(), "after the file");
    }
    require(zrk_test::standard_output_sound(plat->out), "after the file");
    require(video_contained(*plat), "after the file");

    zrk_test::end_in_process_run(plat->dos_services);
    return 0;
}
