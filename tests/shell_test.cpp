// Options, the three ways of naming files, and every end of the program.
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/options.h"
#include "engine/screen.h"
#include "shell/help_text.h"
#include "support/harness.h"

namespace {

using zrk_test::banner;
using zrk_test::run_headless;
using zrk_test::Session;

const std::string version = "zrkview-headless " ZRK_VERSION "\n";
const std::string headless_help = shell::help_text("zrkview-headless");

// The usage text as a user reads it, line by line: the options spelt as
// the program takes them, the program named as it was run.
std::string usage(const std::string& name = "zrkview-headless") {
    const std::string tab = "\t";
    const std::vector<std::string> lines = {
        "USAGE:ZRKViEW [-N -Q -D delay -X max_lines",
        std::string(13, ' ') + "[ -F file_list | -M file_mask | fils1 fils2... ]",
        "",
        tab + "-N - Ignores Music Codes",
        tab + "-Q - Plays Music Silently (for pauses)",
        tab + "-D - Waits delay milliseconds between each character",
        std::string(7, ' ') + "-X - Forces hi-res display to max_lines, default=50 ",
        std::string(12, ' ') + "Use -X 43 for an EGA display, -X 25 for CGA ",
        tab + "-F - display the files listed in file_list",
        tab + "-M - show a menu of the files matching file_mask",
        std::string(12, ' ') + "Use -M *.* to display all files" + std::string(30, ' '),
        tab + "If neither -F or -M are used, " + name + " will display any file/s listed",
        tab + "on the command line.  If no files are on the command line, it will",
        tab + "display a menu of all the .ANS files in the directory." + std::string(16, ' '),
        "",
        tab + "Use the Esc key to abort a loading ANSI or to exit back-scroll." + std::string(3, ' '),
        tab + "Once a screen is loaded, use the up, down, PgUp, PgDn, gray Plus, ",
        tab + "and gray Minus keys to view the final image.",
        "",
    };
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

struct OptionCase {
    std::vector<std::string> args;
    int music_mode, char_delay, hires_lines, file_source;
    const char* source_name;
};

// Each run ends in the menu (-M) or on a pattern that matches nothing.
const OptionCase option_cases[] = {
    {{"-nq", "none"}, -1, 0, 50, 0, ""},
    {{"-NQ", "none"}, -1, 0, 50, 0, ""},
    {{"-n", "-q", "none"}, -1, 0, 50, 0, ""},
    {{"-qn", "none"}, 0, 0, 50, 0, ""},
    {{"-D100", "none"}, 1, 100, 50, 0, ""},
    {{"-D", "100", "none"}, 1, 100, 50, 0, ""},
    {{"-nD100", "none"}, 0, 100, 50, 0, ""},
    {{"-x", "43", "none"}, 1, 0, 43, 0, ""},
    {{"-X0", "-D0032767", "none"}, 1, 32767, 0, 0, ""},
    {{"-M", "-x"}, 1, 0, 50, 2, "-x"},
    {{"-F", "nolist", "-M", "*.ANS"}, 1, 0, 50, 2, "*.ANS"},
    {{"-m*.ANS", "one.ans"}, 1, 0, 50, 2, "*.ANS"},
};

TEST(Options, AreScannedAsGroupsWithValues) {
    for (const auto& c : option_cases) {
        Session s;
        s.run(c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(engine::options.music_mode, c.music_mode) << what;
        EXPECT_EQ(engine::options.char_delay, c.char_delay) << what;
        EXPECT_EQ(engine::options.hires_lines, c.hires_lines) << what;
        EXPECT_EQ(shell::program.file_source, c.file_source) << what;
        if (c.file_source) {
            EXPECT_STREQ(shell::program.source_name, c.source_name) << what;
        }
    }
}

TEST(Options, ScanningStopsAtTheFirstPatternAndAtDoubleOrLoneSwitches) {
    const struct {
        std::vector<std::string> args;
        int opt_index;  // where the patterns begin (argv[0] is the program)
        int music_mode;
    } cases[] = {
        {{"a.ans", "-N"}, 1, 1},
        {{"--", "-a.ans"}, 2, 1},
        {{"-", "x"}, 2, 1},
        {{"-N", "--", "-Q"}, 3, 0},
    };
    for (const auto& c : cases) {
        Session s;
        EXPECT_EQ(s.run(c.args), 0);
        EXPECT_EQ(shell::scanner.opt_index, c.opt_index) << testing::PrintToString(c.args);
        EXPECT_EQ(engine::options.music_mode, c.music_mode) << testing::PrintToString(c.args);
    }
}

// A bad command line is named on one line, with why, and points at --help.
// Every number is read whole: digits only, in the option's range.
TEST(Options, ErrorsNameTheOptionAndEndWithCode1) {
    const std::string formats =
        "format must be ansi, bin, xbin, adf, idf, tnd, pcboard, avatar, ctrla, pipe, wwiv, petscii, vt52, icy or rip";
    const struct {
        std::vector<std::string> args;
        std::string line;  // after "zrkview: "
    } cases[] = {
        {{"-D"}, "-D: needs a value"},
        {{"-nX"}, "-X: needs a value"},
        {{"-Z"}, "-Z: unknown option"},
        {{"-:"}, "-:: unknown option"},
        {{"-n-q"}, "-n-q: unknown option"},
        {{"-nZ", "x"}, "-nZ: unknown option -Z"},
        {{"--bogus"}, "--bogus: unknown option"},
        {{"-N", "--helpme", "x"}, "--helpme: unknown option"},
        {{"-W", "60"}, "-W 60: width must be 80 to 1024"},
        {{"-W", "160x"}, "-W 160x: width must be 80 to 1024"},
        {{"-W", "+160"}, "-W +160: width must be 80 to 1024"},
        {{"-W", " 160"}, "-W ' 160': width must be 80 to 1024"},
        {{"-w99999999999999999999"}, "-w 99999999999999999999: width must be 80 to 1024"},
        {{"-D", "-5"}, "-D -5: delay must be 0 to 32767 milliseconds"},
        {{"-Dabc"}, "-D abc: delay must be 0 to 32767 milliseconds"},
        {{"-D70000"}, "-D 70000: delay must be 0 to 32767 milliseconds"},
        {{"-X", "-5"}, "-X -5: max_lines must be 0 to 32767"},
        {{"-x", "  +43"}, "-x '  +43': max_lines must be 0 to 32767"},
        {{"-B12x"}, "-B 12x: baud must be 1 to 1000000000"},
        {{"-B", ""}, "-B '': baud must be 1 to 1000000000"},
        {{"-G", "art"}, "-G art: the gallery is zrkview-sdl's"},  // the window alone has one
        {{"-T", "foo"}, "-T foo: " + formats},
        {{"-T", "\x1b[2J"}, "-T ?[2J: " + formats},  // nothing typed reaches the terminal as a control
    };
    for (const auto& c : cases) {
        Session s;
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(s.run(c.args), 1) << what;
        EXPECT_EQ(s.plat.err, banner + "zrkview: " + c.line + "\nTry 'zrkview --help' for more information.\n") << what;
    }
}

TEST(Shell, ListFileWordsArePatterns) {
    Session s;
    for (const char* n : {"A.ZRK", "B.ZRK", "C1.ZRK", "C2.ZRK", "D.ZRK"}) s.dir.file(n, n);
    const std::string list = s.dir.file("list", "A.ZRK  B.ZRK\n\t" + s.dir.path() + "/C*.ZRK\r\n");
    ASSERT_EQ(chdir(s.dir.path().c_str()), 0);
    EXPECT_EQ(s.run({"-F", list}), 0);
    std::vector<std::string> shown;
    for (const auto& b : s.blocks) shown.push_back(b.row_text(1));
    EXPECT_EQ(shown, (std::vector<std::string>{"A.ZRK", "B.ZRK", "C1.ZRK", "C2.ZRK"}));
    EXPECT_EQ(s.plat.err, banner);
}

TEST(Shell, PatternsOpenMatchesUnderTheirDirectory) {
    Session s;
    s.dir.file("art/one.zrk", "one");
    s.dir.file("art/two.ZRK", "two");
    s.dir.file("art/.hidden.zrk", "hidden");
    s.dir.file("art/sub.zrk/x", "a directory that matches");
    EXPECT_EQ(s.run({s.dir.path() + "/art/*.zrk", s.dir.path() + "/art/nothing*"}), 0);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].row_text(1), "one");
    EXPECT_EQ(s.blocks[1].row_text(1), "two");
}

// The ends of the program as the process shows them.
TEST(ExitPaths, OfTheHeadlessViewer) {
    zrk_test::TempDir d;
    const std::string art = d.file("art.zrk", "hello"), list = d.file("list", art + "\n");
    const std::string redefine = d.file("keys.zrk", "\x1b[0;68;\"dir\";13p");
    const std::string mode = d.file("mode.zrk", "\x1b[7 h");
    const std::string bad_option =
        "zrkview-headless: -Z: unknown option\nTry 'zrkview-headless --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::string err, out;
    } cases[] = {
        {{"-Z"}, {}, 1, banner + bad_option, ""},
        {{art, art}, {}, 0, banner, ""},
        {{"-F", list}, {}, 0, banner, ""},
        {{"-F", d.path() + "/nolist"}, {}, 0, banner + "Couldn't open file " + d.path() + "/nolist\n", ""},
        {{"-F", d.path()}, {}, 0, banner + "Couldn't open file " + d.path() + "\n", ""},
        {{redefine}, {}, 2, banner + "Key Redefinition Sequence found", ""},
        {{mode}, {}, 255, banner + "Failure", ""},
        {{art}, {"ZRKVIEW_FAIL=alloc"}, 1, banner + "Out of memory\n", "Memory allocation error.\n"},
        {{art}, {"ZRKVIEW_FAIL=free"}, 0, "Can't Free Backscroll Buffer!!. \n" + banner, ""},
        {{}, {}, 0, banner, ""},  // the menu, left with Esc
        // The two long words, before anything else and among the options.
        {{"--help"}, {}, 0, "", headless_help},
        {{"--version"}, {}, 0, "", version},
        {{"-nD10", "--version", "-Z"}, {}, 0, "", version},
        {{"--help"}, {"ZRKVIEW_FAIL=alloc"}, 0, "", headless_help},  // needs no buffer
        {{"-Z", "--help"}, {}, 1, banner + bad_option, ""},
        {{"-h"}, {}, 1, banner + usage(), ""},
        {{"-nH"}, {}, 1, banner + usage(), ""},
        {{"--", "--help"}, {}, 0, banner + "zrkview: no file matches --help\n", ""},
        {{"--helpme"},
         {},
         1,
         banner + "zrkview-headless: --helpme: unknown option\nTry 'zrkview-headless --help' for more information.\n",
         ""},
        // Patterns and list-file words that match nothing are named; a
        // directory opens the menu, left with Esc.
        {{"nosuch.zrk", art, "*.none", d.path()},
         {},
         0,
         banner + "zrkview: no file matches nosuch.zrk\nzrkview: no file matches *.none\n",
         ""},
        {{"-F", d.file("words", "gone.zrk\n" + art +
                                    " \x1b[2J\xc2\x9b"
                                    "1m\n")},
         {},
         0,
         banner + "zrkview: no file matches gone.zrk\nzrkview: no file matches ?[2J?1m\n",
         ""},
    };
    for (const auto& c : cases) {
        const auto p = run_headless(c.args, c.env, d.path());
        const std::string what = testing::PrintToString(c.args) + testing::PrintToString(c.env);
        EXPECT_EQ(p.code, c.code) << what;
        EXPECT_EQ(p.err, c.err) << what;
        EXPECT_EQ(p.out, c.out) << what;
    }
}

// --help and --version need no terminal nor display, and name the program
// that was run.
TEST(ExitPaths, HelpAndVersionOfEachViewer) {
    for (const std::string program : {ZRK_TERMINAL_BIN, ZRK_WINDOW_BIN}) {
        if (access(program.c_str(), X_OK) != 0) continue;  // a viewer not built
        const std::string name = program.substr(program.rfind('/') + 1);
        for (const auto& [arg, text] :
             {std::pair<std::string, std::string>{"--help", shell::help_text(name)},
              std::pair<std::string, std::string>{"--version", name + " " ZRK_VERSION "\n"}}) {
            const auto p = zrk_test::run_program(program, {arg}, {"TERM=xterm", "DISPLAY="});
            EXPECT_EQ(p.code, 0) << program << arg;
            EXPECT_EQ(p.out, text) << program << arg;
            EXPECT_EQ(p.err, "") << program << arg;
        }
        // -h too names the program that was run, before a terminal or a
        // window is asked for.
        const auto p = zrk_test::run_program(program, {"-h"}, {"TERM=xterm", "DISPLAY="});
        EXPECT_EQ(p.code, 1) << program;
        EXPECT_EQ(p.err, banner + usage(name)) << program;
    }
}

// The help fits an 80-column terminal.
TEST(Shell, HelpLinesFitEightyColumns) {
    std::istringstream in(shell::help_text("zrkview-headless"));
    for (std::string line; std::getline(in, line);) EXPECT_LT(line.size(), 80u) << line;
}

// With no file named, standard input is shown when it is a pipe or a file;
// a device (here /dev/null) leaves the menu to open.
TEST(Shell, StandardInputIsShownWhenItIsAPipeOrAFile) {
    zrk_test::TempDir d, dump;
    const std::string picture = "\x1b[1;33mPIPED IN\x1b[0m";
    const std::string file = d.file("art.ans", picture);
    const std::string fifo = d.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {fifo, file, std::string("/dev/null")}) {
        SCOPED_TRACE(input);
        std::filesystem::remove_all(dump.path());
        std::filesystem::create_directory(dump.path());
        // The writer waits for the viewer to open its end.
        std::thread writer;
        if (input == fifo) writer = std::thread([&] { std::ofstream(fifo, std::ios::binary) << picture; });
        const auto p = run_headless({}, {"ZRKVIEW_KEYS=@1 esc", "ZRKVIEW_DUMP=" + dump.path()}, d.path(), input);
        if (writer.joinable()) writer.join();
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.err, banner);
        const std::string screen = zrk_test::read_file(dump.path() + "/0001.txt");
        if (input == "/dev/null") {
            EXPECT_NE(screen.find("Mask : *.zrk"), std::string::npos) << screen;
        } else {
            EXPECT_NE(screen.find("\nPIPED IN\n"), std::string::npos) << screen;
        }
    }
}

TEST(ExitPaths, AMatchThatCannotBeOpenedEndsWithCode3) {
    zrk_test::TempDir d;
    const std::string art = d.file("locked.zrk", "secret");
    chmod(art.c_str(), 0);
    chmod(d.path().c_str(), 0755);
    // Root reads anything: the viewer runs as nobody.
    const auto p = zrk_test::run_headless_unprivileged({art}, {}, "/");
    if (!p) GTEST_SKIP() << "needs setpriv to drop root";
    EXPECT_EQ(p->code, 3);
    EXPECT_EQ(p->err, banner + "Couldn't open file " + art + "\n");
}

TEST(ExitPaths, TheStartDirectoryIsRestored) {
    Session s;
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    const std::string art = s.dir.file("a.zrk", "x");
    s.plat.on_block = [&] { ASSERT_EQ(chdir("/"), 0); };  // as the menu may have done
    s.run({art});
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, before);
}

}  // namespace
