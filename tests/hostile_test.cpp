// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile and broken input, end to end: every byte value, absurd parameters,
// unfinished sequences and music, huge and odd files, odd names. Nothing may
// crash or hang, break the engine's invariants at any key read, or put
// anything but the viewer's own messages on the standard streams; the
// sanitizer build checks every write on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "shell/shell.h"
#include "support/harness.h"
#include "support/invariants.h"

namespace {

namespace fs = std::filesystem;
using zrk_test::banner;
using zrk_test::Session;

const std::string CSI = "\x1b[";
constexpr int returned = -1000;  // Session::view's code when the file did not end the program

std::string repeat(const std::string& s, std::size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
}

bool shows(const zrk_test::Snapshot& snap, const std::string& text) {
    for (int row = 1; row <= snap.rows; ++row)
        if (snap.row_text(row).find(text) != std::string::npos) return true;
    return false;
}

// Checks the engine at every blocking key read of the session, on top of
// the session's own snapshots; what broke collects in broken.
void watch(Session& s, std::string& broken) {
    s.also_on_block([&broken] { broken += zrk_test::engine_invariants(); });
}

// Views bytes in process and checks what every hostile file must leave.
void view_soundly(const std::string& what, const std::string& bytes, int code = returned, const char* marker = nullptr,
                  engine::Options::Text text = engine::Options::Text::detect) {
    Session s;
    engine::options.text = text;
    std::string broken;
    watch(s, broken);
    EXPECT_EQ(s.view(bytes), code) << what;
    if (code == returned) {
        broken += zrk_test::engine_invariants();
        ASSERT_FALSE(s.blocks.empty()) << what;
        if (marker) {
            EXPECT_TRUE(shows(s.blocks[0], marker)) << what << ": " << marker << " not on the final screen";
        }
    }
    EXPECT_EQ(broken, "") << what;
    EXPECT_EQ(zrk_test::standard_output_sound(s.plat.out), "") << what;
}

TEST(Hostile, SequencesParametersAndMusic) {
    const struct {
        const char* what;
        std::string bytes;
        const char* marker;
    } cases[] = {
        {"thousands of parameters", CSI + repeat("1;", 5000) + "31mEND", "END"},
        {"thousands of digits", CSI + repeat("9", 5000) + "CEND", "END"},
        {"a parameter run past the window", CSI + repeat("7", 25000) + "mEND", "END"},
        {"rows and columns of 99999999", CSI + "99999999;99999999HEND", "END"},
        {"99999999 in every command",
         CSI + "99999999A" + CSI + "99999999B" + CSI + "99999999C" + CSI + "99999999D" + CSI + "99999999m" + CSI +
             "99999999J" + CSI + "99999999KEND",
         "END"},
        {"nothing but ESC [", repeat(CSI, 15000), nullptr},
        {"ESC [ and lone ESCs", repeat("\x1b\x1b[\x1b", 4000) + "\r\nEND", "END"},
        {"far above", CSI + "5;5H" + CSI + "99999AEND", "END"},
        {"far below", CSI + "99999BEND", "END"},
        {"255 and 256 rows below", CSI + "255B" + CSI + "256B" + CSI + "374BEND", "END"},
        {"far left", CSI + "5;5H" + CSI + "99999DEND", "END"},
        {"far right", CSI + "99999CEND", "END"},
        {"row and column 0", CSI + "0;0HEND", "END"},
        {"restore before any save", CSI + "uEND", "END"},
        {"a row past the screen in every line", repeat(CSI + "400;200Hx\r\n", 150) + "END", "END"},
        {"a row past the screen until the buffer is full", repeat(CSI + "400;2000Hx\r\n", 500) + "END", nullptr},
        {"music of zero lengths and tempo", CSI + "MT0L0P0C0O0 N0 C0.\x0e" + "END", "END"},
        {"music of huge lengths and tempo",
         CSI + "MT99999L99999P99999C99999O99999\x0e" + CSI + "MT1L1C1...P1\x0e" + "END", "END"},
        {"music of 300 flats and sharps", CSI + "MB" + repeat("-", 300) + "C" + repeat("#", 300) + "D\x0e" + "END",
         "END"},
        {"music without an end", "END" + CSI + "MFT255L64CDEFGAB", "END"},
        {"music running past the window", CSI + "MT255L64" + repeat("C", 15000) + "\x0e" + "END", "END"},
        {"music ended by the end of the data", "END" + CSI + "M", "END"},
        {"an empty file", "", nullptr},
        {"NULs across refills", std::string(12000, '\0') + "END", "END"},
        {"NULs inside sequences across refills",
         repeat(CSI + std::string("1\0;\0"
                                  "31m",
                                  7),
                3000) +
             "END",
         "END"},
        {"unclosed strings", repeat(CSI + "\"", 5000) + "END", "END"},
        {"a string longer than the window", CSI + "0;68;\"" + repeat("x", 20000) + "\"pEND", "END"},
        {"mode sets of every kind",
         CSI + "7h" + CSI + "4l" + CSI + "h" + CSI + ";;l" + CSI + "=7h" + CSI + "1=7l" + CSI + "?33h" + CSI +
             "?33lEND",
         "END"},
        {"music from N without an end", "END" + CSI + "NT255L64CDEFGAB", "END"},
    };
    for (const auto& c : cases) view_soundly(c.what, c.bytes, returned, c.marker);
}

TEST(Hostile, EveryByteValue) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string what = "byte " + std::to_string(b);
        // Alone, as a run across refills, and as the command of a sequence.
        view_soundly(what + " alone", byte);
        view_soundly(what + " as a run of 12,000", std::string(12000, static_cast<char>(b)));
        const int code = b == 'p' ? engine::exit_key_redefinition : returned;
        view_soundly(what + " after ESC [", CSI + "12;34" + byte + "END", code);
    }
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(255 - b);  // the NUL comes last
    view_soundly("all 256 values", all);
}

TEST(Hostile, BrokenUtf8AndExactColours) {
    const std::string box = "\xE2\x94\x80";  // makes a file UTF-8 when the rest is well-formed
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"over-long encodings",
         "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF\xC1\xBF"
         "END"},
        {"surrogates",
         "\xED\xA0\x80\xED\xBF\xBF\xED\xB2\xA9"
         "END"},
        {"a lone continuation byte", box + "\x80"
                                           "END"},
        {"past U+10FFFF and bytes no UTF-8 has",
         "\xF4\x90\x80\x80\xF5\xFE\xFF"
         "END"},
        {"a sequence cut by the end of the window",
         box + std::string(engine::window_size - 4, 'x') + "\xE2\x94" + "\r\nEND"},
        {"a sequence cut by the end of the file", box + "\r\nEND\xF0\x9F\xAC"},
        {"bidi controls", box + "\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C\xE2\x80\x8F"
                                "END"},
        {"C1 controls as UTF-8", box + "\xC2\x9B"
                                       "2J\xC2\x9D"
                                       "0;x\xC2\x9C"
                                       "END"},
        {"controls among wide characters", box + "\x07\x08\x7F\xE4\xB8\xAD\x1B\xE4\xB8\xAD" + "END"},
        {"wide characters at the right edge", box + std::string(79, 'x') + "\xE4\xB8\xAD" + "END"},
        {"thousands of 38;5 and 48;2", CSI + repeat("38;5;;48;2;1;2;", 3000) + "mEND"},
        {"38 and 48 lists of huge values", CSI + "38;2;99999;99999;99999;48;5;99999mEND"},
        {"colon lists", CSI + "38:2:::::::::::::1m" + CSI + "48::5m" + CSI + ":::mEND"},
        {"exact colours through a scroll and an erase",
         CSI + "48;2;9;9;9m" + repeat("\r\n", 100) + CSI + "2J" + CSI + "K" + CSI + "1;0;0;0tEND"},
    };
    for (const auto& c : cases) {
        view_soundly(c.what, c.bytes, returned, "END");
        view_soundly(std::string(c.what) + " (-U)", c.bytes, returned, "END", engine::Options::Text::utf8);
    }
    // The wrap held at the buffer's last line, taken by the next character,
    // ends the picture while that character is being read.
    const std::string last_line = repeat("\r\n", engine::scrollback_lines - 1) + repeat("\xE2\x96\x84", 81);
    for (const char* end : {"", "x", "\xE2\x96\x84"})
        view_soundly(std::string("a held wrap past the buffer's end, then ") + end, last_line + end, returned, nullptr,
                     engine::Options::Text::utf8);
}

TEST(Hostile, TodaysModesAndColoursNoLongerEndTheRun) {
    // One run through them all: none may refuse its file or end the list.
    zrk_test::TempDir d;
    const std::string dump = d.path() + "/dump";
    fs::create_directory(dump);
    const std::string files[] = {
        CSI + "?7hA",        CSI + "?7lB",        CSI + "?25lC", CSI + "?33hD", CSI + "1;255;85;85tE",
        CSI + "0;0;0;170tF", CSI + "1;0;170;0tG", CSI + "7hH",   CSI + "4lI",   CSI + "2IJ",
    };
    std::vector<std::string> args;
    for (std::size_t i = 0; i < std::size(files); ++i) args.push_back(d.file(std::to_string(i) + ".ans", files[i]));
    const auto p = zrk_test::run_headless(args, {"ZRKVIEW_DUMP=" + dump});
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.err, banner);
    EXPECT_EQ(p.out, "");
    for (std::size_t i = 0; i < std::size(files); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04zu.txt", i + 1);
        const std::string txt = zrk_test::read_file(dump + name);
        EXPECT_EQ(txt.substr(txt.find('\n') + 1, 3), std::string(1, static_cast<char>('A' + i)) + "\n\n") << files[i];
    }
    // A mode set with other bytes before its letter is still refused.
    EXPECT_EQ(zrk_test::run_headless({d.file("mode.ans", CSI + "7 hX")}).code, 255);
}

TEST(Hostile, RandomBytes) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string bytes(1 << 20, '\0');
    ASSERT_TRUE(random.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    // Sequences that end the program and the Ctrl-Z that ends the text
    // would cut the run short: keep them out, so the whole megabyte is seen.
    for (char& c : bytes)
        if (c == 'h' || c == 'l' || c == 'p' || c == 0x1A) c = ' ';
    view_soundly("a megabyte of /dev/urandom", bytes);
}

// A writer thread streams bytes into a pipe; the viewer reads its other end
// by its /proc name, so the test needs no disk however much it sends.
class Stream {
public:
    Stream(std::string chunk, std::size_t total, std::string tail) {
        signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (pipe(fds) != 0) return;
        read_fd_ = fds[0];
        path_ = "/proc/self/fd/" + std::to_string(read_fd_);
        writer_ = std::thread([=, chunk = std::move(chunk), tail = std::move(tail)] {
            for (std::size_t sent = 0; sent < total; sent += chunk.size())
                if (!write_all(fds[1], chunk)) break;
            write_all(fds[1], tail);
            close(fds[1]);
        });
    }
    ~Stream() {
        if (read_fd_ >= 0) close(read_fd_);
        if (writer_.joinable()) writer_.join();
    }
    const std::string& path() const { return path_; }
    // Once the viewer has its own end open: with this one gone, the writer
    // stops as soon as the viewer closes the file.
    void let_go() {
        close(read_fd_);
        read_fd_ = -1;
    }

private:
    static bool write_all(int fd, const std::string& s) {
        for (std::size_t done = 0; done < s.size();) {
            const ssize_t n = write(fd, s.data() + done, s.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int read_fd_ = -1;
    std::string path_;
    std::thread writer_;
};

TEST(Hostile, AHundredMegabytesStreamedThroughThePipe) {
    // Every chunk one long sequence, cheap to interpret; the mark at the end
    // shows that the window went all the way.
    const std::string chunk = CSI + repeat("1", 9990) + "m";
    Stream stream(chunk, 100u << 20, "\x1b[0mTHE END");
    Session s;
    std::string broken;
    watch(s, broken);
    s.also_on_block([&] { stream.let_go(); });
    engine::options.music_mode = 0;
    // The viewer's end is opened inside view_path; the first key read comes
    // after the whole stream has been shown.
    EXPECT_EQ(s.view_path(stream.path()), returned);
    ASSERT_FALSE(s.blocks.empty());
    EXPECT_TRUE(shows(s.blocks[0], "THE END"));
    EXPECT_EQ(broken + zrk_test::engine_invariants(), "");
    EXPECT_EQ(s.plat.out, "");
}

// A flood of broken sequences: the viewer's notes on standard output stop
// at a mebibyte, and the rest is counted on standard error at the exit.
TEST(Hostile, NotesOnStandardOutputAreCapped) {
    zrk_test::TempDir dir;
    const std::string flood = dir.file("flood.zrk", repeat(CSI, 200000));
    const zrk_test::Process p = zrk_test::run_headless({"-N", flood});
    EXPECT_EQ(p.code, 0);
    EXPECT_LE(p.out.size(), 1u << 20);
    EXPECT_GT(p.out.size(), 1u << 19);
    EXPECT_NE(p.err.find(" more bytes of messages left out\n"), std::string::npos) << p.err.substr(0, 300);
}

TEST(Hostile, FilesThatAreNoFiles) {
    zrk_test::TempDir d;
    const std::string fifo = d.path() + "/pipe.zrk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(d.path() + "/folder.zrk");
    fs::create_symlink("/dev/zero", d.path() + "/zero.zrk");
    fs::create_symlink("/dev/urandom", d.path() + "/random.zrk");
    fs::create_symlink(d.path() + "/nowhere", d.path() + "/dangling.zrk");
    d.file("real.zrk", "REAL");
    const auto no_match = [](const std::string& pattern) { return "zrkview: no file matches " + pattern + "\n"; };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::size_t shown;
        std::string said;  // after the banner
    } cases[] = {
        // A FIFO or a device is never opened: nothing can block on it or
        // read it without end. A directory opens the menu (one key read).
        {"a directory given as a file", {d.path() + "/folder.zrk"}, 1, ""},
        {"a directory by its path", {d.path()}, 1, ""},
        {"a FIFO", {fifo}, 0, no_match(fifo)},
        {"/dev/zero and /dev/urandom",
         {"/dev/zero", "/dev/urandom"},
         0,
         no_match("/dev/zero") + no_match("/dev/urandom")},
        {"a name that does not exist", {d.path() + "/missing.zrk"}, 0, no_match(d.path() + "/missing.zrk")},
        {"a wildcard over all of them", {d.path() + "/*.zrk"}, 1, ""},
        // Too long to keep: only counted.
        {"patterns longer than any path",
         {std::string(20000, 'a') + "*", d.path() + "/" + std::string(5000, '?')},
         0,
         "zrkview: 2 more patterns match no file\n"},
        {"an empty pattern and a directory's own", {"", d.path() + "/"}, 1, no_match("")},
        {"wildcards, slashes and dots",
         {d.path() + "/*?*.*.*/", d.path() + "//.//*.*"},
         1,
         no_match(d.path() + "/*?*.*.*/")},
    };
    for (const auto& c : cases) {
        Session s;
        EXPECT_EQ(s.run(c.args), 0) << c.what;
        EXPECT_EQ(s.blocks.size(), c.shown) << c.what;
        EXPECT_EQ(s.plat.err, banner + c.said) << c.what;
    }
    // The menu lists none of them among its files: Enter on the first file
    // opens the real one.
    Session menu("enter @1 esc esc");  // the Esc keys wait till the file is shown
    EXPECT_EQ(menu.run({"-m", d.path() + "/*.zrk"}), 0);
    ASSERT_EQ(menu.blocks.size(), 3u);  // the menu, the review of the file, the menu again
    EXPECT_EQ(menu.blocks[1].row_text(1), "REAL");

    // Where the platform is asked to open one anyway, it refuses.
    for (const std::string& p : {d.path() + "/folder.zrk", std::string("/dev/zero"), std::string("/dev/urandom")}) {
        Session s;
        EXPECT_EQ(s.view_path(p), Session::not_opened) << p;
    }
}

TEST(Hostile, AListFileThatIsAPipeWaitsForItsWriter) {
    // Files are opened without waiting; a pipe, as with -F <(ls), still
    // waits for what its writer sends.
    zrk_test::TempDir d;
    const std::string fifo = d.path() + "/list";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string art = d.file("late.zrk", "LATE");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ofstream(fifo) << art << "\n";
    });
    Session s;
    EXPECT_EQ(s.run({"-F", fifo}), 0);
    writer.join();
    ASSERT_EQ(s.blocks.size(), 1u);
    EXPECT_EQ(s.blocks[0].row_text(1), "LATE");
}

TEST(Hostile, NamesWithSpacesUtf8AndShellMetacharacters) {
    zrk_test::TempDir d;
    const std::map<std::string, std::string> files = {
        {"my picture.zrk", "SPACES"},
        {"bj\xc3\xb8rk \xe2\x98\x83.zrk", "UTF8"},
        {"$(touch x);`id`|&>'\"\\.zrk", "META"},
        {"[a]{b}!#~%s%n.zrk", "BRACKETS"},
        {"-n.zrk", "DASH"},
    };
    for (const auto& [name, text] : files) d.file(name, text);
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> shown;  // the files' texts, in order
    } cases[] = {
        {"a name with a space", {"my picture.zrk"}, {"SPACES"}},
        {"a pattern with a space", {"my *"}, {"SPACES"}},
        {"a UTF-8 name and pattern", {"bj\xc3\xb8rk \xe2\x98\x83.zrk", "*\xe2\x98\x83*"}, {"UTF8", "UTF8"}},
        {"shell metacharacters", {"$(touch x);`id`|&>'\"\\.zrk", "$(*"}, {"META", "META"}},
        {"brackets and percent signs are no wildcards", {"[a]{b}!#~%s%n.zrk", "[*"}, {"BRACKETS", "BRACKETS"}},
        {"a name like an option, after a double switch", {"--", "-n.zrk"}, {"DASH"}},
        {"every name, in byte order", {"*.*"}, {"META", "DASH", "BRACKETS", "UTF8", "SPACES"}},
    };
    for (const auto& c : cases) {
        Session s;
        fs::current_path(d.path());  // the session goes back at its end
        EXPECT_EQ(s.run(c.args), 0) << c.what;
        ASSERT_EQ(s.blocks.size(), c.shown.size()) << c.what;
        for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(s.blocks[i].row_text(1), c.shown[i]) << c.what;
        EXPECT_EQ(s.plat.err, banner) << c.what;
    }
    EXPECT_FALSE(fs::exists(d.path() + "/x")) << "a name reached a shell";

    // The list file holds the same names as words; a name with a space is
    // two words, neither of which matches.
    const std::string list = d.file("list", "bj\xc3\xb8rk*\n\t$(*  [a]* my picture.zrk\r\n%s%n%x*\n");
    Session s;
    fs::current_path(d.path());
    EXPECT_EQ(s.run({"-F", list}), 0);
    ASSERT_EQ(s.blocks.size(), 3u);
    EXPECT_EQ(s.blocks[0].row_text(1), "UTF8");
    EXPECT_EQ(s.blocks[1].row_text(1), "META");
    EXPECT_EQ(s.blocks[2].row_text(1), "BRACKETS");
    EXPECT_EQ(s.plat.err, banner + "zrkview: no file matches my\nzrkview: no file matches picture.zrk\n" +
                              "zrkview: no file matches %s%n%x*\n");

    // A list file that is not there is named in the message as plain text,
    // its control characters made harmless.
    Session missing;
    EXPECT_EQ(missing.run({"-F", d.path() + "/%s%n%x \x1b]0;owned\x07\x7f list"}), 0);
    EXPECT_EQ(missing.plat.err, banner + "Couldn't open file " + d.path() + "/%s%n%x ?]0;owned?? list\n");
}

TEST(Hostile, AnUnreadableFileWithAHostileName) {
    zrk_test::TempDir d;
    const std::string art = d.file("%s%n 100% \x1b]0;owned\x07\x1b[2J\x7f locked.zrk", "secret");
    chmod(art.c_str(), 0);
    chmod(d.path().c_str(), 0755);
    // Root reads whatever the permissions say: only a run as nobody shows
    // the refusal.
    const auto p = zrk_test::run_headless_unprivileged({d.path() + "/%s*"}, {}, "/");
    if (!p) GTEST_SKIP() << "needs setpriv to run as nobody";
    EXPECT_EQ(p->code, 3);
    // The name as plain text, its control characters made harmless.
    EXPECT_EQ(p->err, banner + "Couldn't open file " + d.path() + "/%s%n 100% ?]0;owned??[2J? locked.zrk\n");
    EXPECT_EQ(p->out, "");
}

// Process CPU time of viewing bytes in process with the music ignored.
double cpu_seconds_to_view(const std::string& bytes) {
    Session s;
    engine::options.music_mode = 0;
    const std::clock_t start = std::clock();
    s.view(bytes);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

TEST(Hostile, AdversarialFilesTakeTimeInProportionToTheirSize) {
    constexpr std::size_t size = 10u << 20;
    const std::string plain = repeat(std::string(79, 'x') + "\r\n", size / 81);
    // The worst the parser meets, each pattern an equal share: runs of
    // unfinished sequences, sequences longer than the window, thousands of
    // parameters and digits, endless music, lone escapes, far moves.
    const std::string patterns[] = {
        CSI,
        "a" + CSI,
        CSI + repeat("1;", 2000) + "m",
        CSI + repeat("9", 3000) + "C",
        CSI + repeat("1;", 6000) + "x",
        "\x1b\x1b[\x1b[6n\x1b[=7h\x1b[=",
        CSI + "MT1L1C1...P1" + repeat("CDEFGAB", 100),
        CSI + "M" + repeat("O9>", 3000),
        CSI + "99999A" + CSI + "99999D" + CSI + "0;0H" + CSI + "u" + CSI + "99999C" + CSI + "s",
        "\x1b\r\n\x1b\n\r\x1b[5\r\n",
        CSI + "99999999;99999999H" + CSI + "1;2;5;31;44;49;0;99999m",
    };
    constexpr std::size_t shares = sizeof patterns / sizeof patterns[0];
    std::string hostile;
    hostile.reserve(size + 20000);
    for (const std::string& p : patterns) hostile += repeat(p, size / shares / p.size() + 1);
    hostile += "\x1b[mEND";

    const double plain_time = cpu_seconds_to_view(plain);
    const double hostile_time = cpu_seconds_to_view(hostile);
    // Both take about as long; work quadratic in the window made the
    // hostile file some thirty times slower. The bound leaves room for a
    // loaded machine and the sanitizers.
    EXPECT_LT(hostile_time, 8 * plain_time + 0.5)
        << "plain " << plain_time << " s, hostile " << hostile_time << " s for " << hostile.size() << " bytes";
    std::printf("10 MB plain %.3f s, hostile %.3f s of CPU\n", plain_time, hostile_time);
}

// Every file of a tree with its size, time and bytes.
std::map<std::string, std::string> state_of(const std::string& root) {
    std::map<std::string, std::string> state;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string& s = state[e.path().string()];
        s = std::to_string(static_cast<long long>(e.last_write_time().time_since_epoch().count()));
        if (e.is_regular_file()) s += " " + zrk_test::read_file(e.path().string());
    }
    return state;
}

TEST(Hostile, TheViewerWritesNothing) {
    zrk_test::TempDir d;
    const std::string copy = d.path() + "/samples";
    fs::copy(ZRK_SAMPLES_DIR, copy, fs::copy_options::recursive);
    std::ofstream(copy + "/list") << "*.zrk\n";
    for (const auto& e : fs::recursive_directory_iterator(copy))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(copy, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto before = state_of(d.path());

    // Every way of naming files, with reviews, the overview and the menu;
    // as root the permissions stop nothing, so the comparison is the test.
    const std::string keys = "ZRKVIEW_KEYS=@1 pgup up kp+ kp+ a down kp- esc enter esc esc esc";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"*.zrk"}, {"-F", "list"}, {"-q", "-d", "1", "*"}, {}, {"-m", "*.*"}}) {
        const auto p = zrk_test::run_headless(args, {keys}, copy);
        EXPECT_EQ(p.code, 0) << testing::PrintToString(args) << p.err;
    }
    EXPECT_EQ(state_of(d.path()), before);
    fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
