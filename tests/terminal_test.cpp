// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal viewer as its users meet it: the real zrkview in a tmux pane,
// read back cell by cell with its colours, driven with real keys; and on a
// bare pseudo-terminal, where every byte it writes is checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/colour.h"
#include "frontends/terminal/key_map.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/vga_palette.h"
#include "support/harness.h"
#include "support/terminal_driver.h"

namespace {

using zrk_test::PaneGrid;
using zrk_test::TempDir;
using zrk_test::TmuxPane;
namespace tc = platform::terminal_colour;

const std::string viewer = ZRK_TERMINAL_BIN;
// The banner as a pane shows it: tmux drops the blanks at a line's end.
const std::string banner = zrk_test::banner.substr(0, zrk_test::banner.find_last_not_of(" \n") + 1);

std::string utf8(char32_t cp) {
    char buf[4];
    return std::string(buf, platform::utf8_encode(cp, buf));
}

bool have_tmux() { return zrk_test::run_shell("command -v tmux").find("tmux") != std::string::npos; }

// SGR text selecting a PC colour as the files of the scene write it.
std::string sgr_fg(int c) {
    return "\x1b[0;" + std::string(c >= 8 ? "1;" : "") + std::to_string(30 + tc::ansi_of_vga[c & 7]) + "m";
}
std::string sgr_bg(int c) { return "\x1b[0;" + std::to_string(40 + tc::ansi_of_vga[c & 7]) + "m"; }

// The viewer in a pane, started from a script that prints BEFORE, runs it,
// then reports its exit status and whether the terminal modes came back.
class PaneViewer {
public:
    PaneViewer(const std::string& env, const std::string& args, int width = 80, int height = 25) {
        const std::string script = "cd " + dir.path() +
                                   "\nulimit -c 0\ntrap : INT\ns0=$(stty -g)\necho BEFORE\n"
                                   "sh -c 'echo $$ > pid; exec env -u COLORTERM LC_ALL=C.UTF-8 " +
                                   env + " " + viewer + " \"$@\"' zrkview " + args +
                                   "\necho \"EXIT=$?\"\n"
                                   "[ \"$s0\" = \"$(stty -g)\" ] && echo SANE || echo INSANE\nexec sleep 300\n";
        dir.file("run.sh", script);
        pane = std::make_unique<TmuxPane>("sh " + dir.path() + "/run.sh", width, height);
    }
    std::string pid() const { return zrk_test::read_file(dir.path() + "/pid"); }
    void signal(const char* name) const { zrk_test::run_shell(std::string("kill -") + name + " " + pid()); }
    std::string file(const std::string& name, std::string_view bytes) const { return dir.file(name, bytes); }
    // The pane's rows at one moment as text, trailing blanks cut; rows
    // past its end are empty.
    struct Rows {
        std::vector<std::string> text;
        std::string operator[](int r) const {
            return r >= 0 && static_cast<std::size_t>(r) < text.size() ? text[static_cast<std::size_t>(r)] : "";
        }
    };
    Rows rows() const {
        Rows rows;
        const std::string lines = pane->text();
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t end = std::min(lines.find('\n', start), lines.size());
            std::string s = lines.substr(start, end - start);
            rows.text.push_back(s.erase(s.find_last_not_of(' ') + 1));
            start = end + 1;
        }
        return rows;
    }

    TempDir dir;
    std::unique_ptr<TmuxPane> pane;
};

// The pane's cells once the viewer under env has shown art (written as the
// file name) up to its END; none, with the failure noted, if it never does.
PaneGrid cells_of(const std::string& env, const std::string& art, const std::string& name = "art.ans") {
    PaneViewer v(env, name);
    v.file(name, art);
    if (!v.pane->shows("END")) {
        ADD_FAILURE() << "the picture never reached its END under " << env;
        return {};
    }
    return v.pane->cells();
}

#define REQUIRE_TMUX() \
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed"

// ---- colours and glyphs ------------------------------------------------

struct DepthCase {
    const char* env;
    tc::Depth depth;
};

// The nearest entries of the 256-colour cube and grey ramp: brown is #AF5F00
// (130), the greys are ramp entries, nothing comes from the themed 0..15.
constexpr int xterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

std::string expected_colour(tc::Depth d, int c, bool background) {
    const int ansi = tc::ansi_of_vga[c & 15];
    switch (d) {
        case tc::Depth::cube256: return "5;" + std::to_string(xterm256[c]);
        case tc::Depth::direct: {
            // Black as #010101: direct-colour terminfo sends 0 as the themed black.
            const platform::Rgb v = c == 0 ? platform::Rgb{1, 1, 1} : platform::vga_palette[c];
            return "2;" + std::to_string(v.r) + ";" + std::to_string(v.g) + ";" + std::to_string(v.b);
        }
        case tc::Depth::ansi16:
            return std::to_string((ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (ansi & 7));
        case tc::Depth::ansi8: return std::to_string((background ? 40 : 30) + (ansi & 7));
        default: return "";
    }
}

// An XBin's own palette: exact where the terminal takes 24-bit colour, the
// nearest VGA colour where it has 16.
TEST(TerminalViewer, ShowsAPicturesOwnPalette) {
    REQUIRE_TMUX();
    std::string palette(48, '\0');
    palette[3] = 63;  // colour 1: #FF8200, nearest the VGA's brown
    palette[4] = 32;
    for (int k = 0; k < 3; ++k) palette[7 * 3 + k] = 42;  // colour 7 as the VGA's grey
    std::string xb = std::string("XBIN\x1a") + '\x04' + '\0' + '\x01' + '\0' + '\x10' + '\x01' + palette;
    xb += std::string("\xDB\x01") + "E\x07" + "N\x07" + "D\x07";
    const DepthCase cases[] = {{"TERM=xterm-direct", tc::Depth::direct}, {"TERM=xterm-16color", tc::Depth::ansi16}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.env);
        const PaneGrid g = cells_of(k.env, xb, "own.xb");
        ASSERT_GE(g.size(), 1u);
        ASSERT_GE(g[0].size(), 4u);
        EXPECT_EQ(g[0][0].glyph, utf8(U'\u2588'));
        EXPECT_EQ(g[0][0].fg, k.depth == tc::Depth::direct ? "2;255;130;0" : expected_colour(k.depth, 6, false));
    }
}

TEST(TerminalViewer, ShowsTheVgaPaletteAtEveryColourDepth) {
    REQUIRE_TMUX();
    // Row 1: a full block in each of the 16 colours. Row 2: each background
    // under grey, then a blinking white Z and black on grey.
    std::string art;
    for (int c = 0; c < 16; ++c) art += sgr_fg(c) + "\xDB";
    art += "\r\n";
    for (int c = 0; c < 8; ++c) art += sgr_bg(c) + " ";
    art += "\x1b[0;5;1;37mZ\x1b[0;30;47mR\x1b[0m\r\nEND";

    const DepthCase cases[] = {
        {"TERM=xterm-256color", tc::Depth::cube256},
        {"TERM=xterm-256color COLORTERM=truecolor", tc::Depth::direct},
        {"TERM=xterm-direct", tc::Depth::direct},
        {"TERM=xterm-16color", tc::Depth::ansi16},
        {"TERM=xterm", tc::Depth::ansi8},
        {"TERM=xterm-mono", tc::Depth::mono},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.env);
        const PaneGrid g = cells_of(k.env, art);
        ASSERT_GE(g.size(), 2u);
        ASSERT_GE(g[1].size(), 10u);
        for (int c = 0; c < 16; ++c) {
            SCOPED_TRACE("colour " + std::to_string(c));
            const auto& cell = g[0][static_cast<std::size_t>(c)];
            if (k.depth == tc::Depth::mono) {
                EXPECT_EQ(cell.glyph, c == 0 ? " " : utf8(U'\u2588'));
                EXPECT_EQ(cell.bold, c >= 8);
                continue;
            }
            EXPECT_EQ(cell.glyph, utf8(U'\u2588'));
            EXPECT_EQ(cell.fg, expected_colour(k.depth, c, false));
            EXPECT_EQ(cell.bg, expected_colour(k.depth, 0, true));
            EXPECT_EQ(cell.bold, k.depth == tc::Depth::ansi8 && c >= 8);
            if (c < 8) {
                EXPECT_EQ(g[1][static_cast<std::size_t>(c)].bg, expected_colour(k.depth, c, true));
            }
        }
        EXPECT_EQ(g[1][8].glyph, "Z");
        if (k.depth == tc::Depth::mono) {
            EXPECT_TRUE(g[1][9].reverse);
        } else {
            EXPECT_TRUE(g[1][8].blink);
        }
    }
}

TEST(TerminalViewer, ExactColoursAndOtherCharactersAtEachDepth) {
    REQUIRE_TMUX();
    // An exact orange on an exact teal, then braille and a wide ideograph
    // of UTF-8 text, each a character the terminal writes as itself.
    const std::string art = "\x1b[38;2;255;128;0;48;2;0;128;128mA\x1b[0m\xE2\xA3\xBF\xE4\xB8\xAD|\r\nEND";
    const platform::Rgb orange{255, 128, 0}, teal{0, 128, 128};
    const auto nearest16 = [](platform::Rgb c) { return platform::nearest_vga(c.r, c.g, c.b, 16); };
    const struct {
        const char* env;
        std::string fg, bg;
    } cases[] = {
        {"TERM=xterm-256color COLORTERM=truecolor", "2;255;128;0", "2;0;128;128"},
        {"TERM=xterm-256color", "5;" + std::to_string(tc::detail::nearest_256(orange)),
         "5;" + std::to_string(tc::detail::nearest_256(teal))},
        {"TERM=xterm-16color", expected_colour(tc::Depth::ansi16, nearest16(orange), false),
         expected_colour(tc::Depth::ansi16, nearest16(teal), true)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.env);
        const PaneGrid g = cells_of(k.env, art);
        ASSERT_GE(g.size(), 1u);
        ASSERT_GE(g[0].size(), 4u);
        EXPECT_EQ(g[0][0].glyph, "A");
        EXPECT_EQ(g[0][0].fg, k.fg);
        EXPECT_EQ(g[0][0].bg, k.bg);
        EXPECT_EQ(g[0][1].glyph, utf8(U'\u28FF'));
        EXPECT_EQ(g[0][2].glyph, utf8(U'\u4E2D'));
        EXPECT_EQ(g[0][3].glyph, "|") << "the ideograph took two cells, no more";
    }
}

TEST(TerminalViewer, EightColoursKeepBrightTextOnItsBaseColour) {
    REQUIRE_TMUX();
    // Bright on its own base colour needs the 64th pair of a 64-pair
    // terminal; bright white on grey is the common case.
    std::string art = "\x1b[1;37;47mWHITE\r\n";
    for (int c = 0; c < 8; ++c) art += "\x1b[0;1;" + std::to_string(30 + c) + ";" + std::to_string(40 + c) + "m" + "X";
    art += "\x1b[0m\r\nEND";
    const PaneGrid g = cells_of("TERM=xterm", art);
    ASSERT_GE(g.size(), 2u);
    ASSERT_GE(g[0].size(), 5u);
    ASSERT_GE(g[1].size(), 8u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g[0][i].glyph, std::string(1, "WHITE"[i]));
        EXPECT_TRUE(g[0][i].bold);
        EXPECT_EQ(g[0][i].fg, "37");
        EXPECT_EQ(g[0][i].bg, "47");
    }
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE("colour " + std::to_string(c));
        const auto& cell = g[1][static_cast<std::size_t>(c)];
        EXPECT_EQ(cell.glyph, "X");
        EXPECT_TRUE(cell.bold);
        EXPECT_EQ(cell.fg, std::to_string(30 + c));
        EXPECT_EQ(cell.bg, std::to_string(40 + c));
    }
}

TEST(TerminalViewer, WithICEColoursBit7IsTheBrightBackground) {
    REQUIRE_TMUX();
    // Row 1: the eight backgrounds with bit 7, then without it.
    std::string art = "\x1b[?33h";
    for (int c = 0; c < 8; ++c) art += "\x1b[0;5;" + std::to_string(40 + tc::ansi_of_vga[c]) + "m ";
    for (int c = 0; c < 8; ++c) art += sgr_bg(c) + " ";
    art += "\x1b[0m\r\nEND";
    const DepthCase cases[] = {
        {"TERM=xterm-256color", tc::Depth::cube256},
        {"TERM=xterm-16color", tc::Depth::ansi16},
        {"TERM=xterm", tc::Depth::ansi8},  // no bright backgrounds: the nearest it has
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.env);
        const PaneGrid g = cells_of(k.env, art);
        ASSERT_GE(g.size(), 1u);
        ASSERT_GE(g[0].size(), 16u);
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE("colour " + std::to_string(c));
            const auto& bright = g[0][static_cast<std::size_t>(c)];
            EXPECT_EQ(bright.bg, expected_colour(k.depth, c + 8, true));
            EXPECT_FALSE(bright.blink);
            EXPECT_EQ(g[0][static_cast<std::size_t>(8 + c)].bg, expected_colour(k.depth, c, true));
        }
    }
}

TEST(TerminalViewer, ShowsEveryByteAsItsCp437Glyph) {
    REQUIRE_TMUX();
    // Every byte that is not a line break, an escape or an end of text.
    std::vector<int> bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n' && b != 0x1A && b != 0x1B) bytes.push_back(b);
    std::string art;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        art += static_cast<char>(bytes[i]);
        if (i % 64 == 63) art += "\r\n";
    }
    art += "\r\nEND";
    const PaneGrid g = cells_of("TERM=xterm-256color", art, "bytes.ans");
    ASSERT_GE(g.size(), (bytes.size() + 63) / 64);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto& row = g[i / 64];
        ASSERT_GT(row.size(), i % 64);
        EXPECT_EQ(row[i % 64].glyph, utf8(platform::cp437_unicode[bytes[i]])) << "byte " << bytes[i];
    }
}

// ---- keys, modes, overview ---------------------------------------------

// Lines "Line 001".. in white on blue, each but the last filling its 80
// columns (the 80th character moves the cursor on: no line break follows).
// With edge set, column 80 shows a bar.
std::string numbered(int n, bool edge = false) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "Line %03d%*s", i, i < n ? 72 : 0, i < n && edge ? "|" : "");
        s += std::string("\x1b[1;37;44m") + line;
    }
    return s;
}

std::string line_name(int i) {
    char line[24];
    std::snprintf(line, sizeof line, "Line %03d", i);
    return line;
}

TEST(TerminalViewer, ReviewKeysPageAndSwitchModes) {
    REQUIRE_TMUX();
    // 100 lines: the view opens on lines 76..100; a 50-row pane shows both modes.
    PaneViewer v("TERM=xterm-256color", "lines.ans", 80, 50);
    v.file("lines.ans", numbered(100));
    ASSERT_TRUE(v.pane->shows("Line 100"));
    const struct {
        const char* keys;
        int top;
        int rows;
    } steps[] = {
        {"Up", 75, 25}, {"PgUp", 53, 25}, {"Down", 54, 25}, {"PgDn", 76, 25}, {"End", 76, 25}, {"+", 51, 50},
        {"Up", 50, 50}, {"-", 50, 25},    {"KP+", 50, 50},  {"PgDn", 51, 50}, {"KP-", 51, 25}, {"F1", 51, 25},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        // F1 is no review key: it leaves, which ends the program.
        v.pane->keys(s.keys);
        if (std::string(s.keys) == "F1") {
            ASSERT_TRUE(v.pane->shows("EXIT=0"));
            continue;
        }
        const std::string first = line_name(s.top), last = line_name(s.top + s.rows - 1);
        ASSERT_TRUE(zrk_test::eventually([&] {
            const auto rows = v.rows();
            return rows[0] == first && rows[s.rows - 1] == last;
        })) << v.pane->text();
        EXPECT_EQ(v.rows()[s.rows], "");
    }
}

TEST(TerminalViewer, OverviewDrawsTheMiniatureInExactColours) {
    REQUIRE_TMUX();
    // Blue lines fill the left strip's top; the third strip stays black.
    PaneViewer v("TERM=xterm-256color", "lines.ans", 80, 50);
    v.file("lines.ans", numbered(60));
    ASSERT_TRUE(v.pane->shows("Line 060"));
    v.pane->keys("+");
    ASSERT_TRUE(v.pane->shows("Line 011"));
    v.pane->keys("+");
    ASSERT_TRUE(zrk_test::eventually([&] { return v.pane->text().find("Line") == std::string::npos; }));
    // The 60 lines fill the top of the first strip (terminal columns 0..19 of
    // 80); the second strip is black. A cell tmux does not report was
    // cleared, which the viewer does only in black.
    const PaneGrid g = v.pane->cells();
    ASSERT_GE(g[0].size(), 20u);
    const std::string blue = "5;19", black = "5;16";
    EXPECT_EQ(g[0][0].bg, blue);
    EXPECT_EQ(g[0][19].bg, blue);
    if (g[0].size() > 20) {
        EXPECT_EQ(g[0][20].bg, black);
    }
    EXPECT_EQ(v.pane->format("#{cursor_flag}"), "0\n");
    // Any key goes back to the 50-row review.
    v.pane->keys("Down");
    ASSERT_TRUE(v.pane->shows("Line 011"));
}

TEST(TerminalViewer, EveryRowIsReachableInAShorterTerminal) {
    REQUIRE_TMUX();
    // A 25-line picture, then a 60-line one, in 24 lines: the review opens
    // on the screen's bottom rows, and what a step cannot do at the
    // picture's ends moves the terminal's view.
    PaneViewer v("TERM=xterm-256color", "short.ans long.ans", 80, 24);
    v.file("short.ans", numbered(25));
    v.file("long.ans", numbered(60));
    const struct {
        const char* keys;
        int first, last;  // the lines on the terminal's first and last row
    } steps[] = {
        {"", 2, 25},         // the review opens on the bottom rows
        {"Up", 1, 24},       // the page cannot move: the view does
        {"Down", 2, 25},     // and back
        {"Escape", 37, 60},  // the next file
        {"+", 11, 34},       // 50 rows: the view starts at the top
        {"PgDn", 37, 60},    // the whole step goes to the view
        {"PgUp", 1, 24},     // 10 lines for the page, the rest for the view
        {"Down", 2, 25},     // the page moves again, the view stays
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        if (*s.keys) v.pane->keys(s.keys);
        ASSERT_TRUE(zrk_test::eventually([&] {
            const auto rows = v.rows();
            return rows[0] == line_name(s.first) && rows[23] == line_name(s.last);
        })) << v.pane->text();
    }
    v.pane->keys("Escape");
    ASSERT_TRUE(v.pane->shows("EXIT=0"));
}

TEST(TerminalViewer, SmallerTerminalKeepsTheReviewsBottomAndResizeRedraws) {
    REQUIRE_TMUX();
    PaneViewer v("TERM=xterm-256color", "lines.ans");
    v.file("lines.ans", numbered(30, true));
    ASSERT_TRUE(v.pane->shows("Line 030"));
    const std::string bar = "Line 006" + std::string(71, ' ') + "|";
    v.pane->resize(40, 10);
    ASSERT_TRUE(zrk_test::eventually([&] {
        const auto rows = v.rows();
        return rows[0] == "Line 021" && rows[9] == "Line 030";
    })) << v.pane->text();
    v.pane->resize(100, 30);
    ASSERT_TRUE(zrk_test::eventually([&] { return v.rows()[24] == "Line 030"; })) << v.pane->text();
    const auto rows = v.rows();
    EXPECT_EQ(rows[0], bar);
    EXPECT_EQ(rows[25], "");
    const PaneGrid g = v.pane->cells();
    ASSERT_EQ(g[0].size(), 80u);  // nothing right of the 80 columns
    EXPECT_EQ(g[0][79].bg, "5;19");
}

TEST(TerminalViewer, PansAcrossAPictureWiderThanTheTerminal) {
    REQUIRE_TMUX();
    // Two 160-column lines, labelled every ten columns, the first in colour
    // so a pan that only moved the text would show; the 80 columns shown
    // move by 8 and stop at the picture's edges.
    std::string labels;
    for (int c = 1; c <= 160; c += 10) {
        char label[16];
        std::snprintf(label, sizeof label, "<%03d>.....", c);
        labels += label;
    }
    PaneViewer v("TERM=xterm-256color", "-W 160 wide.ans");
    v.file("wide.ans", "\x1b[1;33;44m" + labels + "\x1b[0m" + labels);
    const struct {
        const char* keys;
        int left;  // the first column shown, from 0
    } steps[] = {
        {"", 0},      {"Right", 8}, {"Right Right Right Right Right Right Right Right Right Right", 80},
        {"Left", 72}, {"Up", 72},  // a key that moves nothing keeps the view
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        if (*s.keys) v.pane->keys(s.keys);
        const std::string shown = labels.substr(static_cast<std::size_t>(s.left), 80);
        ASSERT_TRUE(zrk_test::eventually([&] {
            const auto rows = v.rows();
            return rows[0] == shown && rows[1] == shown;
        })) << v.pane->text();
        const PaneGrid g = v.pane->cells();
        ASSERT_EQ(g[0].size(), 80u);
        EXPECT_EQ(g[0][79].bg, "5;19");
        EXPECT_EQ(g[1][0].bg, "5;16");
    }
    v.pane->resize(170, 25);  // room for it all: the whole width from its left edge
    ASSERT_TRUE(zrk_test::eventually([&] { return v.rows()[0] == labels; })) << v.pane->text();
    v.pane->keys("Escape");
    ASSERT_TRUE(v.pane->shows("EXIT=0"));
}

TEST(TerminalViewer, PacesLoadingWithDelayAndEscStopsIt) {
    REQUIRE_TMUX();
    // A second a character: each shows on its own. Unstopped, the ten would
    // take ten seconds; Esc ends the load at its next character and a second
    // Esc the review, well before that.
    PaneViewer v("TERM=xterm-256color", "-D 1000 slow.ans");
    v.file("slow.ans", "ABCDEFGHIJ");
    ASSERT_TRUE(v.pane->shows("A"));
    EXPECT_EQ(v.pane->text().find("AB"), std::string::npos);
    v.pane->keys("Escape Escape");
    ASSERT_TRUE(v.pane->shows("EXIT=0", 6000)) << v.pane->text();
}

TEST(TerminalViewer, MenuListsTypesAMaskAndShowsTheChosenFile) {
    REQUIRE_TMUX();
    PaneViewer v("TERM=xterm-256color", "-M '*.ans'");
    v.file("a.ans", "\x1b[1;32mFIRST");
    v.file("b.ans", "\x1b[1;33mSECOND");
    v.file("c.txt", "THIRD");
    ASSERT_TRUE(v.pane->shows("b.ans"));
    EXPECT_NE(v.pane->text().find("a.ans"), std::string::npos);
    EXPECT_EQ(v.pane->text().find("c.txt"), std::string::npos);
    EXPECT_EQ(v.pane->format("#{cursor_flag}"), "0\n");
    // The mask field shows the hardware cursor where the typing goes.
    v.pane->keys("M");
    ASSERT_TRUE(
        zrk_test::eventually([&] { return v.pane->format("#{cursor_flag} #{cursor_x} #{cursor_y}") == "1 25 7\n"; }));
    v.pane->keys("-l " + zrk_test::shell_quote("b*"));
    ASSERT_TRUE(zrk_test::eventually([&] { return v.pane->format("#{cursor_x}") == "27\n"; }));
    v.pane->keys("Enter");
    ASSERT_TRUE(zrk_test::eventually([&] { return v.pane->text().find("a.ans") == std::string::npos; }));
    EXPECT_EQ(v.pane->format("#{cursor_flag}"), "0\n");
    // The first entry is the parent directory; the file follows.
    v.pane->keys("Down Enter");
    ASSERT_TRUE(v.pane->shows("SECOND"));
    v.pane->keys("Escape");
    ASSERT_TRUE(v.pane->shows("b.ans"));
    v.pane->keys("Escape");
    ASSERT_TRUE(v.pane->shows("SANE"));
    EXPECT_NE(v.pane->text().find("EXIT=0"), std::string::npos);
}

// The details view, its search and the review's status line on the smallest
// terminal they are made for: 80 by 24 in 8 colours.
TEST(TerminalViewer, DetailsSearchAndStatusLineAt80By24InEightColours) {
    REQUIRE_TMUX();
    PaneViewer v("TERM=xterm", "-M '*.*'", 80, 24);
    std::string record = "\x1aSAUCE00" + std::string("Alpha").append(30, ' ') + std::string("Ann").append(17, ' ');
    record += std::string(20, ' ') + "19990101" + std::string(4, '\0') + std::string("\x01\x01\x50\x00\x19", 5);
    record += std::string(7 + 22, '\0');
    v.file("a.ans", "ALPHA ART" + record);
    v.file("b.ans", "B ART");
    ASSERT_TRUE(v.pane->shows("a.ans"));
    v.pane->keys("Tab");
    ASSERT_TRUE(v.pane->shows("Enter:view"));
    const auto rows = v.rows();
    EXPECT_EQ(rows[23].rfind(" Enter:view", 0), 0u) << v.pane->text();
    EXPECT_EQ(rows[3], "a.ans         Alpha              Ann                  1999-01-01   138 80x25");
    const PaneGrid g = v.pane->cells();
    ASSERT_GE(g.size(), 4u);
    ASSERT_FALSE(g[3].empty());
    EXPECT_EQ(g[3][0].bg, "41");  // the selection, white on red
    v.pane->keys("/ a n n Enter");
    ASSERT_TRUE(v.pane->shows("1 found for \"ann\"")) << v.pane->text();
    v.pane->keys("Enter");
    // The review opens on its last 24 rows, below the one-line picture.
    ASSERT_TRUE(zrk_test::eventually([&] { return v.pane->text().find("found for") == std::string::npos; }));
    v.pane->keys("s");
    EXPECT_TRUE(v.pane->shows("a.ans  lines 1-1 of 1  80 cols  ansi")) << v.pane->text();
    v.pane->keys("Escape");
    v.pane->keys("Escape");
    v.pane->keys("Escape");
    EXPECT_TRUE(v.pane->shows("EXIT=0")) << v.pane->text();
}

TEST(TerminalViewer, LineFieldCursorIsAnUnderlineOrABlockWhileInserting) {
    TempDir dir;
    dir.file("a.ans", "x");
    zrk_test::PtyRun run({viewer, "-M", dir.path() + "/*.ans"}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    run.drain();
    const auto after = [&](const std::string& keys) {
        run.output.clear();
        run.send(keys);
        run.drain();
        return run.output;
    };
    EXPECT_NE(after("m").find("\x1b[4 q"), std::string::npos);        // overwrite: underline
    EXPECT_NE(after("\x1b[2~").find("\x1b[2 q"), std::string::npos);  // Ins: block
    EXPECT_NE(after("\x1b[2~").find("\x1b[4 q"), std::string::npos);
    EXPECT_NE(after("\x1b").find("\x1b[?25l"), std::string::npos);  // the field is left: hidden
    run.send("\x1b");
    const int status = run.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// ---- streams and exit --------------------------------------------------

TEST(TerminalViewer, RestoresTheTerminalOnEveryWayOut) {
    REQUIRE_TMUX();
    const struct {
        const char* how;
        const char* keys;    // or
        const char* signal;  // sent to the viewer
        const char* status;
    } ways[] = {
        {"Esc", "Escape", nullptr, "EXIT=0"},     {"Ctrl-C", "C-c", nullptr, "EXIT=130"},
        {"SIGTERM", nullptr, "TERM", "EXIT=143"}, {"SIGHUP", nullptr, "HUP", "EXIT=129"},
        {"SIGSEGV", nullptr, "SEGV", "EXIT=139"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        PaneViewer v("TERM=xterm-256color", "art.ans");
        v.file("art.ans", "\x1b[1;33;41mPICTURE");
        ASSERT_TRUE(v.pane->shows("PICTURE"));
        EXPECT_EQ(v.pane->format("#{alternate_on} #{cursor_flag}"), "1 0\n");
        if (w.keys) v.pane->keys(w.keys);
        if (w.signal) v.signal(w.signal);
        ASSERT_TRUE(v.pane->shows(w.status)) << v.pane->text();
        ASSERT_TRUE(v.pane->shows("SANE")) << v.pane->text();
        EXPECT_EQ(v.pane->text().find("INSANE"), std::string::npos);
        EXPECT_EQ(v.pane->format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0\n");
        const std::string text = v.pane->text();
        EXPECT_NE(text.find("BEFORE"), std::string::npos);
        EXPECT_EQ(text.find("PICTURE"), std::string::npos);
        // The banner belongs to the program's own exit.
        EXPECT_EQ(text.find(banner) != std::string::npos, std::string(w.how) == "Esc");
    }
}

TEST(TerminalViewer, RefusesTerminalsItCannotDrawOn) {
    TempDir dir;
    const std::string art = dir.file("art.ans", "PICTURE");
    const std::string supp = std::filesystem::path(__FILE__).parent_path().string() + "/support/lsan-terminal.supp";
    const struct {
        const char* term;
        const char* says;
    } cases[] = {
        {"TERM=no-such-terminal", "zrkview: unknown terminal type (check TERM)\r\n"},
        {"TERM=dumb", "zrkview: this terminal cannot move the cursor (check TERM)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        zrk_test::PtyRun run({viewer, art},
                             {c.term, "LC_ALL=C.UTF-8", "LSAN_OPTIONS=print_suppressions=0:suppressions=" + supp});
        const int status = run.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(run.output, c.says);  // nothing else: no picture, no junk left behind
    }
}

TEST(TerminalViewer, HoldsTerminalOutputUntilThePictureIsGone) {
    REQUIRE_TMUX();
    // The unfinished sequence at the end is reported on standard output.
    PaneViewer v("TERM=xterm-256color", "cut.ans");
    v.file("cut.ans", "PICTURE\x1b[12;");
    ASSERT_TRUE(v.pane->shows("PICTURE"));
    EXPECT_EQ(v.pane->text().find("Incomplete"), std::string::npos);
    v.pane->keys("Escape");
    ASSERT_TRUE(v.pane->shows("EXIT=0"));
    const std::string text = v.pane->text();
    const auto report = text.find("Incomplete sequence at");
    ASSERT_NE(report, std::string::npos) << text;
    EXPECT_LT(report, text.find(banner));
    EXPECT_LT(text.find("BEFORE"), report);

    // Standard output that is no terminal gets it at once.
    PaneViewer r("TERM=xterm-256color", "cut.ans > out.txt");
    r.file("cut.ans", "PICTURE\x1b[12;");
    ASSERT_TRUE(r.pane->shows("PICTURE"));
    EXPECT_TRUE(zrk_test::eventually(
        [&] { return zrk_test::read_file(r.dir.path() + "/out.txt").find("Incomplete sequence at") == 0; }));
    r.pane->keys("Escape");
    EXPECT_TRUE(r.pane->shows("SANE"));
}

TEST(TerminalViewer, SuspendsAndResumesWithCtrlZ) {
    REQUIRE_TMUX();
    TempDir dir;
    dir.file("art.ans", "\x1b[1;33;41mPICTURE");
    TmuxPane pane("env -u COLORTERM LC_ALL=C.UTF-8 TERM=xterm-256color PS1='$ ' TMOUT=300 bash --norc --noprofile -i");
    pane.keys(zrk_test::shell_quote("s0=$(stty -g); cd " + dir.path() + " && " + viewer + " art.ans") + " Enter");
    ASSERT_TRUE(pane.shows("PICTURE"));
    pane.keys("C-z");
    ASSERT_TRUE(pane.shows("Stopped")) << pane.text();
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1\n");
    pane.keys("fg Enter");
    ASSERT_TRUE(zrk_test::eventually([&] { return pane.format("#{alternate_on}") == "1\n"; }));
    ASSERT_TRUE(pane.shows("PICTURE"));
    pane.keys("Escape");
    ASSERT_TRUE(pane.shows(banner));
    pane.keys(zrk_test::shell_quote("[ \"$s0\" = \"$(stty -g)\" ] && echo SA\"NE\"") + " Enter");
    EXPECT_TRUE(pane.shows("SANE")) << pane.text();
}

// ---- nothing from a file reaches the terminal ---------------------------

// Every control the viewer may send: CSI sequences, charset and keypad
// selections, cursor save and restore. Anything else (OSC, DCS, a bell, C1
// controls, a bare ESC) can only have come from a file.
std::string first_foreign_control(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1B) {
            const char next = i + 1 < out.size() ? out[i + 1] : '\0';
            if (next == '[') {
                std::size_t j = i + 2;
                if (j < out.size() && std::strchr("?>=", out[j])) ++j;
                while (j < out.size() &&
                       (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == ':'))
                    ++j;
                while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2F) ++j;
                if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) return "bad CSI at " + std::to_string(i);
                i = j + 1;
            } else if (next == '(' || next == ')') {
                i += 3;
            } else if (next && std::strchr("78=>M", next)) {
                i += 2;
            } else {
                return "ESC " + std::to_string(static_cast<unsigned char>(next)) + " at " + std::to_string(i);
            }
        } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != '\t') {
            return "control " + std::to_string(c) + " at " + std::to_string(i);
        } else if (c == 0x7F) {
            return "DEL at " + std::to_string(i);
        } else if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0) {
            return "C1 control at " + std::to_string(i);
        } else {
            ++i;
        }
    }
    return "";
}

TEST(TerminalViewer, WritesOnlyItsOwnSequencesWhateverTheFileHolds) {
    TempDir dir;
    std::string every;
    for (int b = 1; b < 256; ++b)
        if (b != 0x1A) every += static_cast<char>(b);
    using namespace std::string_literals;
    const std::string broken[] = {
        "\x1b]0;TITLE\x07\x1b]52;c;AAAA\x1b\\"s,           // OSC: title, clipboard
        "\x1bP1$qm\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\"s,     // DCS, APC, PM
        "\x1b\x1b[\x1b[31\x1b[;;;m\x1b[99999999999999m"s,  // cut and oversized
        "\x1b[5000;5000H*\x1b[-5;-5H*\x1b[999A\x1b[999B\x1b[999C\x1b[999D\x1b[2J\x1b[K\x1b[s\x1b[u"s,
        "\x9b"
        "31m\x90q\x9c\x9d"
        "0;x\x07\x0e\x0f\x05\x08\t\x0b\x0c"s,  // C1 and C0 bytes
        "\x1b[MFcdefgab\x0e\x1b[M"s,           // music, the second cut
        "text\x00shown"s,                      // NUL is a cell
        "more\x1a\x1b]0;after\x07"s,           // so does Ctrl-Z
        "end\x1b[12;"s,                        // unfinished at the end
        // UTF-8 text: C1 controls, bidi controls, a wide character cut by
        // the right edge, exact colours
        "\xE2\x94\x80\xC2\x9B"
        "31m\xC2\x9D"
        "0;x\x07\xE2\x80\xAE\xE2\x81\xA6\x1b[38;2;1;2;3m\x1b[79C\xE4\xB8\xAD\x1b[48;5;9m\xF0\x9F\xAC\x80"s,
    };
    // Music ignored: its pauses would only slow the run.
    std::vector<std::string> argv = {viewer, "-N"};
    argv.push_back(dir.file("every.ans", every));
    for (std::size_t i = 0; i < std::size(broken); ++i)
        argv.push_back(dir.file("broken" + std::to_string(i) + ".ans", broken[i]));
    // Sequence soup: escapes, parameters, commands and bytes at random
    // (fixed seed), with no end of text and none of the refused commands.
    std::string soup;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    const char* pieces[] = {"\x1b[", "\x1b", ";", "\r\n", "\n", "\r", "M", "\x0e"};
    constexpr char commands[] = "ABCDHfJKmsuM";
    while (soup.size() < 30000) {
        switch (next() % 5) {
            case 0: soup += pieces[next() % std::size(pieces)]; break;
            case 1: soup += std::to_string(next() % 400); break;
            case 2: soup += commands[next() % (sizeof commands - 1)]; break;
            default:
                if (const char b = static_cast<char>(next() & 0xFF); b != 0 && b != 0x1A) soup += b;
        }
    }
    for (std::size_t i = 0; i + 2 < soup.size(); ++i)  // refused commands would end the run early
        if (soup[i] == 'h' || soup[i] == 'l' || soup[i] == 'p') soup[i] = 'x';
    argv.push_back(dir.file("soup.ans", soup));
    argv.push_back(dir.file("zz-mode.ans", "refused\x1b[25 l"));  // a refused mode ends the program
    zrk_test::PtyRun run(argv, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    for (std::size_t file = 3; file < argv.size(); ++file) {  // a key for each review but the refused file's
        run.drain();
        run.send("\x1b");
    }
    const int status = run.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(first_foreign_control(run.output), "");
    EXPECT_NE(run.output.find("Incomplete sequence at"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[?1049l"), std::string::npos);  // the main screen came back
}

// Under nohup a closed terminal sends no SIGHUP: the next write, which
// fails, ends the viewer instead of a long -D writing on to nobody.
TEST(TerminalViewer, AClosedTerminalEndsItAtItsNextWrite) {
    TempDir dir;
    const std::string slow = dir.file("slow.ans", std::string(4000, 'x'));  // 200 s at -D 50
    zrk_test::PtyRun run({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", viewer, "-N", "-D", "50", slow},
                         {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    // Drawn at one character each 50 ms: never quiet for long.
    EXPECT_TRUE(zrk_test::eventually([&] {
        run.drain(20);
        return run.output.find("1049h") != std::string::npos && run.output.rfind('x') > run.output.find("1049h");
    }));
    run.hang_up();
    const int status = run.wait_exit(5000);
    ASSERT_GE(status, 0) << "still writing to a closed terminal";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), 128 + SIGHUP);
}

// Nor does it when the viewer is only waiting: a long -D, a slow baud rate,
// a long note, the menu. The terminal's end alone must end it.
TEST(TerminalViewer, AClosedTerminalEndsItWhileItWaits) {
    TempDir dir;
    dir.file("tune.ans", "x\x1b[MF T32 L1 O2 C C C C C C C C C C\x0ey");  // 7.5 s a note
    dir.file("short.ans", "xyz");
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a character each 30 s", {"-N", "-D", "30000", "short.ans"}},
        {"1 baud", {"-N", "-B", "1", "short.ans"}},
        {"a long note", {"-Q", "tune.ans"}},
        {"the menu", {"-M", "*.ans"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && trap '' HUP && exec \"$@\"", dir.path(),
                                         viewer};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        zrk_test::PtyRun run(argv, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
        EXPECT_TRUE(zrk_test::eventually([&] {
            run.drain(20);
            return run.output.find("1049h") != std::string::npos && run.output.rfind('x') > run.output.find("1049h");
        })) << c.what;
        run.hang_up();
        const int status = run.wait_exit(5000);
        ASSERT_GE(status, 0) << c.what << ": still running after its terminal closed";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), 128 + SIGHUP) << c.what;
    }
}

TEST(TerminalKeys, CharactersBecomePcKeyCodes) {
    using platform::key_map::pc_key_of_char;
    const struct {
        char32_t typed;
        std::uint16_t code;
    } cases[] = {
        {U'+', platform::key_kp_plus},
        {U'-', platform::key_kp_minus},
        {U'd', 0x2064},
        {U'M', 0x324D},
        {27, platform::key_esc},
        {127, platform::key_backspace},
        {U'\r', platform::key_enter},
        {1, 0x1E01},
        {U'\u00e9', 0x0082},
        {U'\u2591', 0x00B0},
        {U'\u4e00', 0},
    };
    for (const auto& k : cases) EXPECT_EQ(pc_key_of_char(k.typed), k.code) << static_cast<unsigned>(k.typed);
}

}  // namespace

TEST(TerminalViewer, HeldReportsAreBoundedAndTheExitStillSpeaks) {
    TempDir dir;
    // 100,000 sequences cut by the next, each then followed by a character:
    // about 3 MB of reports held for the exit.
    std::string cut;
    for (int i = 0; i < 100000; ++i) cut += "\x1b[\x1b[mx";
    zrk_test::PtyRun run({viewer, "-N", dir.file("cut.ans", cut)}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    run.drain();
    run.send("\x1b");
    const int status = run.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(run.output.size(), 1200000u);
    EXPECT_NE(run.output.find("Incomplete sequence at"), std::string::npos);
    EXPECT_NE(run.output.find("more bytes of messages left out"), std::string::npos);
    EXPECT_NE(run.output.find(banner), std::string::npos);
}
