// SPDX-License-Identifier: GPL-2.0-or-later
// Keys from the input into the file menu and into its line input field,
// over the headless front end in process. The first byte read (from the end
// of the input) chooses: edit_line alone, with the width, place and text
// taken from the input, or the whole program from its menu over a fixture
// tree of odd entries. Every other byte is a key.
//
// The field must keep its text within the buffer and its limit, terminated,
// and give the cursor back; the menu must end through Esc with code 0 (or a
// file's refusal, opened from it) and never ask for keys without end.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/screen.h"
#include "frontends/headless/headless.h"
#include "menu/line_input.h"
#include "shell/shell.h"
#include "support/archive_writer.h"
#include "support/invariants.h"
#include "support/run_end.h"

namespace {

char root[PATH_MAX];        // the fixture tree; the menu may not leave it
char fuzzer_dir[PATH_MAX];  // libFuzzer's own, where its relative paths lead

constexpr const char* key_tokens[] = {
    "esc", "enter", "up",  "down", "left", "right", "home", "end", "pgup", "pgdn", "ins", "del", "bs", "tab", "space",
    "kp+", "kp-",   "kp5", "f1",   "f12",  "d",     "m",    "D",   "M",    "a",    "b",   "e",   "s",  "u",   "z",
    "0",   "9",     ".",   "*",    "?",    "/",     "~",    "-",   "_",    "%",    "\\",  "$",   ";",  "[",   "\"",
    "'",   "`",     "|",   "<",    ">",    "!",     "#",    "&",   "(",    ")",    "{",   "}"};
constexpr int key_token_count = sizeof key_tokens / sizeof key_tokens[0];

std::string key_script(FuzzedDataProvider& in) {
    std::string script;
    while (in.remaining_bytes() > 0) {
        script += key_tokens[in.ConsumeIntegral<std::uint8_t>() % key_token_count];
        script += ' ';
    }
    return script;
}

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "zrkview menu fuzz: %s\n", what);
    std::abort();
}

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Files to list, page through, open and refuse; directories and archives
// to enter and not; things that are not files.
void make_fixture() {
    char tmpl[] = "/tmp/zrkview-menu-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || !realpath(tmpl, root)) broken("no fixture directory");
    const std::string r = root;
    for (int i = 0; i < 40; ++i) write_file(r + "/art" + std::to_string(i) + ".zrk", "art " + std::to_string(i));
    write_file(r + "/music.zrk",
               "\x1b[MT255L64CDEFG\x0e"
               "done");
    write_file(r + "/refused.zrk", "\x1b[?7h");
    write_file(r + "/UPPER.ZRK", "upper");
    write_file(r + "/name with spaces.zrk", "spaces");
    write_file(r + "/bj\xc3\xb8rk \xe2\x98\x83.zrk", "utf8");
    write_file(r + "/" + std::string(200, 'L') + ".zrk", "long name");
    write_file(r + "/.hidden.zrk", "hidden");
    write_file(r + "/plain.txt", "text");
    mkdir((r + "/sub").c_str(), 0755);
    write_file(r + "/sub/inner.zrk", "inner");
    mkdir((r + "/sub/deeper").c_str(), 0755);
    write_file(r + "/sub/deeper/deepest.zrk", "deepest");
    zrk_test::write_archive(r + "/pack.zip", zrk_test::ArchiveFormat::zip,
                            {{"in/a.zrk", "in a"}, {"b.zrk", "pack b"}, {"../up.zrk", "up"}, {"inner.zip", "nested"}});
    write_file(r + "/broken.zip", "no archive");
    mkdir((r + "/empty").c_str(), 0755);
    mkdir((r + "/locked").c_str(), 0);
    mkfifo((r + "/pipe.zrk").c_str(), 0644);
    symlink("/dev/zero", (r + "/zero.zrk").c_str());
    symlink((r + "/nowhere").c_str(), (r + "/dangling.zrk").c_str());
}

bool inside_root(const char* resolved) {
    const std::size_t n = std::strlen(root);
    return std::strncmp(resolved, root, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/');
}

}  // namespace

// The menu may go anywhere the user types; the fuzzer may not: over the
// whole file system its runs would be slow and hang on whatever lies there
// (/proc alone is endless). Directories outside the fixture cannot be
// entered, as if locked.
extern "C" int chdir(const char* path) noexcept {
    char resolved[PATH_MAX];
    if (!realpath(path, resolved) || !inside_root(resolved)) {
        errno = EACCES;
        return -1;
    }
    return static_cast<int>(syscall(SYS_chdir, resolved));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_fixture();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::permissions(std::string(root) + "/locked", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    });
    if (!getcwd(fuzzer_dir, sizeof fuzzer_dir)) broken("no current directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool whole_menu = in.ConsumeBool();

    // edit_line's own inputs come first; the rest are keys.
    const auto width = in.ConsumeIntegralInRange<std::int16_t>(-2, 82);
    const auto col = in.ConsumeIntegralInRange<std::int16_t>(-5, 85);
    const auto row = in.ConsumeIntegralInRange<std::int16_t>(-3, 52);
    const auto attr = in.ConsumeIntegral<std::uint8_t>();
    // 0: the text is as long as the field; more: it scrolls in the field.
    const auto text_limit = in.ConsumeIntegralInRange<int>(0, 200);
    std::string text = in.ConsumeRandomLengthString(250);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    // The caller's promise: a text no longer than its limit.
    const std::size_t limit = text_limit > 0 ? static_cast<std::size_t>(text_limit)
                              : width < 0    ? 0
                                             : static_cast<std::size_t>(width);
    if (text.size() > limit) text.resize(limit);

    platform::HeadlessConfig config = platform::HeadlessConfig::inside_process();
    config.keys = key_script(in);
    static std::optional<platform::Headless> plat;
    plat.emplace(config);
    platform::install(&*plat, &plat->dos_services);
    reset_viewer_state();
    if (chdir(root) != 0) broken("cannot go back to the fixture");

    if (whole_menu) {
        char arg0[] = "zrkview", opt[] = "-m", mask[] = "*.zrk";
        char* argv[] = {arg0, opt, mask, nullptr};
        int code = 0;
        try {
            shell::main_entry(3, argv);
        } catch (const platform::HeadlessExit& e) {
            code = e.code;
        }
        if (code == 124) broken("the menu kept asking for keys after 10,000 Esc");
        if (code != 0 && code != -1) broken("the menu ended with an unexpected code");
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd) || std::strcmp(cwd, root) != 0) broken("the start directory was not restored");
    } else {
        // Exactly the room the field may use, so a write past it is caught.
        const std::size_t room = limit + 1;
        std::vector<char> buffer(room, '\0');
        std::memcpy(buffer.data(), text.data(), text.size());
        engine::set_text_lines(25);
        std::uint16_t pos_before, shape_before, pos_after, shape_after;
        plat->get_cursor(pos_before, shape_before);
        menu::edit_line(buffer.data(), width, col, row, attr, text_limit);
        plat->get_cursor(pos_after, shape_after);
        if (!std::memchr(buffer.data(), '\0', room)) broken("the text lost its terminator");
        if (std::strlen(buffer.data()) > room - 1) broken("the text grew past its limit");
        if (pos_after != pos_before || shape_after != shape_before) broken("the cursor was not given back");
    }

    zrk_test::end_in_process_run(plat->dos_services);
    syscall(SYS_chdir, fuzzer_dir);
    return 0;
}
