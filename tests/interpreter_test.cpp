// SPDX-License-Identifier: GPL-2.0-or-later
// The escape-sequence interpreter, line breaks and the per-file state, driven
// through view_file and read back from the screen as the review saw it.
#include "engine/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/screen.h"
#include "support/harness.h"

namespace {

using zrk_test::Session;

struct CursorCase {
    const char* input;
    int col, row;
};

// Each input ends in a sequence, so the cursor is where the sequences left it.
const CursorCase cursor_cases[] = {
    {"\x1b[10;10H\x1b[A", 10, 9},
    {"\x1b[10;10H\x1b[0A", 10, 10},
    {"\x1b[10;10H\x1b[3B", 10, 13},
    {"\x1b[10;10H\x1b[5C", 15, 10},
    {"\x1b[10;10H\x1b[D", 9, 10},
    {"\x1b[10;10H\x1b[H", 1, 1},
    {"\x1b[10;10H\x1b[;H", 1, 1},
    {"\x1b[5H", 1, 5},
    {"\x1b[;5H", 5, 1},
    {"\x1b[5;10f", 10, 5},
    {"\x1b[100C", 1, 2},             // past column 80: next row, column 1
    {"\x1b[10;90H", 1, 11},          // one row down however far past 80
    {"\x1b[0;81H", 1, 1},            // row 0 is raised after the column's wrap
    {"\x1b[10;10H\x1b[20A", 10, 1},  // above the screen: held at the top row
    {"\x1b[0;0H", 1, 1},
    {"\x1b[10;10H\x1b[30D", 1, 10},
    {"\x1b[10;10H\x1b[s\x1b[1;1H\x1b[u", 10, 10},
    {"\x1b[u", 1, 1},  // nothing saved yet: row 0, column 0, made safe
    {"\x1b[10;10H\x1b[99999A", 10, 1},
    {"\x1b[20;1H\x1b[=7h", 1, 20},
    // other bytes among the parameters: the general path reads them
    {"\x1b[10;10H\x1b[?3A", 10, 9},
    {"\x1b[10;10H\x1b[ 2C", 11, 10},
};

TEST(Interpreter, CursorCommands) {
    for (const auto& c : cursor_cases) {
        Session s;
        s.view(c.input);
        EXPECT_EQ(engine::screen.cursor_col, c.col) << testing::PrintToString(c.input);
        EXPECT_EQ(engine::screen.cursor_row, c.row) << testing::PrintToString(c.input);
    }
}

struct AttrCase {
    const char* input;
    int attr;
};

const AttrCase attr_cases[] = {
    {"\x1b[31m\x1b[m", 0x04},  // no parameter: no reset
    {"\x1b[1;31m\x1b[0m", 0x07},
    {"\x1b[1;34;43m", 0x69},
    {"\x1b[5m", 0x87},
    {"\x1b[39m", 0x07},
    {"\x1b[38m", 0x07},
    {"\x1b[;31m", 0x0C},  // an empty parameter counts as 1, bold
    {"\x1b[31;m", 0x04},
    {"\x1b[1 31m", 0x0C},  // any byte separates
    {"\x1b[1;2m", 0x07},
    {"\x1b[47;30m", 0x70},
    {"\x1b[5;0m", 0x07},
    {"\x1b[48m", 0x07},  // beyond the colour map: nothing
    {"\x1b[44;99999m", 0x17},
    {"\x1b[32m\x1b[36m", 0x03},
    // a colon separates as any byte does: only 38 and 48 take sub-values
    {"\x1b[1:31m", 0x0C},
    {"\x1b[0;5:44m", 0x97},
    // bright colours, kept exactly: a later 31 is dark red again
    {"\x1b[91m", 0x0C},
    {"\x1b[91m\x1b[31m", 0x04},
    {"\x1b[1;97m\x1b[37m", 0x0F},
    {"\x1b[104m", 0x17},
};

TEST(Interpreter, SelectGraphicRendition) {
    for (const auto& c : attr_cases) {
        Session s;
        s.view(c.input);
        EXPECT_EQ(engine::screen.text_attr, c.attr) << testing::PrintToString(c.input);
    }
}

struct TextCase {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // rows 1.. as shown
};

const TextCase text_cases[] = {
    {"cr", "a\rb", {"a", "b"}},
    {"lf", "a\nb", {"a", "b"}},
    {"crlf", "a\r\nb", {"a", "b"}},
    {"lfcr", "a\n\rb", {"a", "", "b"}},
    {"80 then crlf", std::string(80, 'x') + "\r\ny", {std::string(80, 'x'), "", "y"}},
    {"lone esc", "\x1bx", {"\x1bx"}},
    {"esc not bracket", "a\x1b(b", {"a\x1b(b"}},
    {"line end inside a sequence", "\x1b[5\r\nX", {"X"}},
    {"unknown final consumed", "\x1b[6nHello\x1b[2I\x1b[1;2 qX", {"HelloX"}},
    {"nul is a cell", std::string("ab\0cd\0", 6), {std::string("ab\0cd\0", 6)}},
    {"ctrl-z ends the text",
     "ab\x1a"
     "cd",
     {"ab"}},
    {"control bytes are glyphs", "\x01\x07\x08\x09\x7f", {"\x01\x07\x08\x09\x7f"}},
    {"clear to end of line", "abcdef\x1b[1;3H\x1b[Kz", {"abz"}},
    {"clear to end of line, cursor left there", "abcdef\x1b[1;3H\x1b[K", {"ab"}},
    {"erase with parameter 1", "abcdef\x1b[1;3H\x1b[1Kz", {"abz"}},
    {"erase display", "abc\r\ndef\x1b[2Jz", {"z", ""}},
    {"mode prefix consumed", "\x1b[=7hA\x1b[=255lB", {"AB"}},
    {"mode prefix with another final", "\x1b[=xA\x1b[=5mB\x1b[=1;2;3HC", {"ABC"}},
    {"mode prefix alone", "\x1b[=\r\nA", {"A"}},
    // Without line wrap the last column takes every character past it.
    {"no wrap", "\x1b[=7l" + std::string(79, 'a') + "bcd\r\ne", {std::string(79, 'a') + "d", "e"}},
    {"no wrap, cursor moves held", "\x1b[?7l\x1b[1;78H\x1b[9Cx\x1b[1;90Hy", {std::string(79, ' ') + "y"}},
    {"wrap again", "\x1b[?7l" + std::string(80, 'a') + "b\x1b[?7hcd", {std::string(79, 'a') + "c", "d"}},
};

TEST(Interpreter, TextAndLineBreaks) {
    for (const auto& c : text_cases) {
        Session s;
        s.view(c.input);
        ASSERT_FALSE(s.blocks.empty()) << c.name;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(s.blocks[0].row_text(static_cast<int>(r) + 1), c.rows[r]) << c.name << " row " << r + 1;
    }
}

TEST(Interpreter, EraseDisplayFillsScreenAndWindowInCurrentColours) {
    Session s;
    s.view("hello\r\n\x1b[44m\x1b[2J");
    const auto& snap = s.blocks.at(0);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(snap.at(r, c).ch, ' ');
            ASSERT_EQ(snap.at(r, c).attr, 0x17);
            ASSERT_EQ(engine::scrollback_cell(r, c).attr, 0x17);
        }
    EXPECT_EQ(engine::screen.cursor_col, 1);
    EXPECT_EQ(engine::screen.cursor_row, 1);
    EXPECT_EQ(engine::scrollback_cell(26, 1).attr, 0x07);  // below the window: the per-file clear
}

TEST(Interpreter, IncompleteSequenceAtTheEndIsReportedAndShown) {
    Session s;
    s.view("ab\x1b[1;3");
    EXPECT_EQ(s.plat.out, "Incomplete sequence at 4");
    EXPECT_EQ(s.blocks.at(0).row_text(1), "ab1;3");
}

// A NUL is a character, inside a sequence as outside: only the end of the
// data cuts a sequence, wherever the window stands.
TEST(Interpreter, NulInsideASequenceIsPartOfIt) {
    using namespace std::string_literals;
    const std::string full_window = "a\x1b[\0"s + std::string(9996, '0') + "mX";
    const struct {
        const char* what;
        std::string input;
        std::string row1, out;
        int attr;
    } cases[] = {
        {"a separator",
         "\x1b[1\0"
         "31mX"s,
         "X", "", 0x0C},
        {"before the final byte", "\x1b[1\0mX"s, "X", "", 0x0F},
        {"across a full window", full_window, "aX", "", 0x07},
        {"cut by the end", "a\x1b[\0"s, "a\0"s, "Incomplete sequence at 3", 0x07},
    };
    for (const auto& c : cases) {
        Session s;
        s.view(c.input);
        ASSERT_FALSE(s.blocks.empty()) << c.what;
        EXPECT_EQ(s.blocks[0].row_text(1), c.row1) << c.what;
        EXPECT_EQ(s.plat.out, c.out) << c.what;
        EXPECT_EQ(engine::screen.text_attr, c.attr) << c.what;
    }
}

constexpr int shown = -1000;  // Session::view's code when the file did not end the program

// DEC private modes and 24-bit colour, the sequences of today's art, with
// the neighbours that are still refused or still run on.
TEST(Interpreter, PrivateModesAndTrueColour) {
    const struct {
        const char* input;
        int code;
        std::string row1;  // when shown
        int attr;
        bool ice;
    } cases[] = {
        {"\x1b[?7hText", shown, "Text", 0x07, false},
        {"\x1b[?7lText", shown, "Text", 0x07, false},
        {"\x1b[?25lText", shown, "Text", 0x07, false},
        {"\x1b[?hText\x1b[?;1;l", shown, "Text", 0x07, false},
        {"\x1b[?33hText", shown, "Text", 0x07, true},
        {"\x1b[?7;33hText", shown, "Text", 0x07, true},
        {"\x1b[?33h\x1b[?33lText", shown, "Text", 0x07, false},
        {"\x1b[1;255;85;85tX", shown, "X", 0x0C, false},
        {"\x1b[0;0;0;170tX", shown, "X", 0x17, false},
        {"\x1b[1;0;170;0tX", shown, "X", 0x02, false},
        {"\x1b[1;255;0;0t\x1b[1;0;100;0tX", shown, "X", 0x02, false},  // dark after bright: bold cleared
        {"\x1b[1;999;999;999tX", shown, "X", 0x0F, false},             // above 255 counts as 255
        {"\x1b[0;255;255;255tX", shown, "X", 0x77, false},             // 8 backgrounds without iCE
        {"\x1b[5m\x1b[0;0;0;170tX", shown, "X", 0x97, false},          // ...and the blink bit kept
        {"\x1b[?33h\x1b[0;255;255;255tX", shown, "X", 0xF7, true},     // 16 with iCE
        {"\x1b[?33h\x1b[5m\x1b[0;0;0;170tX", shown, "X", 0x17, true},  // a dark one clears bit 7
        // other lists of digits and ';' before a t: consumed, nothing changed
        {"\x1b[8;25;80tX", shown, "X", 0x07, false},
        {"\x1b[2;9;9;9tX", shown, "X", 0x07, false},
        {"\x1b[1;9;9tX", shown, "X", 0x07, false},
        {"\x1b[1;;9;9tX", shown, "X", 0x07, false},
        {"\x1b[1;9;9;9;9tX", shown, "X", 0x07, false},
        {"\x1b[tX", shown, "X", 0x07, false},
        {"\x1b[1;255;0;0;tX", shown, "X", 0x07, false},  // an empty field after the fourth
        {"\x1b[0;0;0;170;tX", shown, "X", 0x07, false},
        {"\x1b[1;2 tHello", shown, "Hello", 0x07, false},
        // DOS screen modes and other private prefixes: consumed
        {"\x1b[=0hText", shown, "Text", 0x07, false},
        {"\x1b[>0hText\x1b[<1;2l", shown, "Text", 0x07, false},
        {"\x1b[=33lText", shown, "Text", 0x07, false},  // only ?33 is iCE colours
        // mode sets without a prefix: consumed, nothing changed
        {"\x1b[7hText", shown, "Text", 0x07, false},
        {"\x1b[4lText\x1b[hA\x1b[;l", shown, "TextA", 0x07, false},
        {"\x1b[13;0h\x1b[33hText", shown, "Text", 0x07, false},
        {"\x1b[?7xhText", shown, "hText", 0x07, false},  // the x ends it
        // still refused
        {"\x1b[??7h", -1, "", 0, false},
        {"\x1b[ ?7l", -1, "", 0, false},
        {"\x1b[?7 h", -1, "", 0, false},
        {"\x1b[7 h", -1, "", 0, false},
        {"\x1b[=1?h", -1, "", 0, false},
        {"\x1b[1;2?7h", -1, "", 0, false},
        {"\x1b[0;68;\"dir\";13p", engine::exit_key_redefinition, "", 0, false},
        {"\x1b[\"a=b\"p", engine::exit_key_redefinition, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        Session s;
        ASSERT_EQ(s.view(c.input), c.code);
        if (c.code != shown) {
            EXPECT_NE(s.plat.err.find(c.code == -1 ? "Failure" : "Key Redefinition Sequence found"), std::string::npos);
            EXPECT_EQ(engine::screen.scrollback, nullptr) << "released on the way out";
            continue;
        }
        ASSERT_FALSE(s.blocks.empty());
        EXPECT_EQ(s.blocks[0].row_text(1), c.row1);
        EXPECT_EQ(s.blocks[0].row_text(2), "");
        EXPECT_EQ(engine::screen.text_attr, c.attr);
        EXPECT_EQ(s.blocks[0].ice, c.ice);
    }
}

TEST(Interpreter, SavedCursorCarriesOverToTheNextFile) {
    Session s;
    const std::string a = s.dir.file("a.zrk", "\x1b[7;12H\x1b[s");
    const std::string b = s.dir.file("b.zrk", "\x1b[uX");
    EXPECT_EQ(s.run({a, b}), 0);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].at(7, 12).ch, 'X');
}

TEST(Interpreter, ThousandsOfSequencesInARow) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "\x1b[1;3" + std::to_string(i % 8) + "m";
    text += "Z";
    Session s;
    s.view(text);
    EXPECT_EQ(s.blocks.at(0).at(1, 1).ch, 'Z');
    EXPECT_EQ(s.blocks[0].at(1, 1).attr, 8 + engine::colour_map[19999 % 8]);
}

// What a run of the program shows, as bytes: every screen it stopped on,
// the whole buffer, and what it said.
struct Shown {
    std::string screens, buffer, extras, out;
    int written;
    bool operator==(const Shown&) const = default;
};

Shown run_shown(std::vector<std::string> args) {
    Session s;
    EXPECT_EQ(s.run(std::move(args)), 0);
    Shown r;
    const auto add = [](std::string& to, const platform::Cell& c) {
        to.append({static_cast<char>(c.ch), static_cast<char>(c.attr)});
    };
    for (const auto& b : s.blocks)
        for (const platform::Cell& c : b.cells) add(r.screens, c);
    for (int line = 1; line <= engine::last_line(); ++line)
        for (int col = 1; col <= engine::screen_cols; ++col) {
            add(r.buffer, s.buffer_cell(line, col));
            if (engine::screen.extras) {
                const platform::Extra& e = engine::scrollback_extra(line, col);
                r.extras += std::to_string(e.fg) + ',' + std::to_string(e.bg) + ',' + std::to_string(e.ch) + ' ';
            }
        }
    r.out = s.plat.out;
    r.written = engine::written_height();
    return r;
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Lines of 70 cells of c up to offset bytes: the text before a refill mark.
std::string lines_up_to(int offset, char c) {
    std::string r;
    while (static_cast<int>(r.size()) < offset) r += std::string(70, c) + "\r\n";
    return r.substr(0, static_cast<std::size_t>(offset));
}

// The bytes viewed twice in one run, the fast way and with -D1 (every byte
// the general way; -U for UTF-8): the same screens, buffer and messages.
void expect_fast_as_general(const std::string& what, const std::string& bytes, bool utf8) {
    Session files;
    const std::string a = files.dir.file("a.ans", bytes), b = files.dir.file("b.ans", bytes);
    std::vector<std::string> fast = {a, b}, general = {"-D1", a, b};
    if (utf8) {
        fast.insert(fast.begin(), "-U");
        general.insert(general.begin(), "-U");
    }
    EXPECT_TRUE(run_shown(fast) == run_shown(general)) << what;
}

// -D leaves every byte to the general path; without it most go the fast
// way, which keeps what it has read of a sequence by its bytes and looks
// at 32 bytes at once. Both must show the same.
TEST(Interpreter, FastPathShowsWhatTheGeneralPathShows) {
    const auto up_to = [](int offset) { return lines_up_to(offset, '\xdb'); };
    const std::string art = "\x1b[1;30mA\x1b[0;40;37mBB\x1b[5CC\x1b[12;40HD\x1b[sE\x1b[3A\x1b[uF\x1b[K\r\n";
    // Today's art as converters make it: a line of 80 cells in exact
    // colours, half blocks CP437 has and sextants it has not.
    std::string today;
    for (int i = 0; i < 70; ++i) {
        for (int j = 0; j < 20; ++j)
            today += "\x1b[38;2;" + std::to_string(i) + ";" + std::to_string(j) + ";9m\xE2\x96\x84\x1b[48;5;" +
                     std::to_string(i * 3 + j) + "m\xF0\x9F\xAC\x80" + (j % 5 ? "\x1b[7m" : "\x1b[0m") + "ab";
        today += i % 3 ? "\x1b[0m\n" : "\x1b[0m\r\n";
    }
    // Lists of exact colours alone, as converters write them, and lists that
    // look like them but are not: a value too large, too many digits, an
    // empty component, a trailing ';', one cut short, another value after.
    const std::string exact_lists = repeat(
        "\x1b[38;2;1;22;255;48;2;0;0;0m\xDC\x1b[48;5;17;38;5;231mA\x1b[38;2;255;255;255m\x1b[38;2;256;1;1mB"
        "\x1b[48;2;0010;2;3mC\x1b[38;5;9;1mD\x1b[38;2;1;2;3;mE\x1b[48;2;;2;3mF\x1b[38;2;1;2m\x1b[0mG\r\n",
        30);
    // Exact colours in the common forms of today and near them: colons,
    // 38;5, bright colours, reverse video, the same colour again (after a
    // palette colour, and after the blink bit's meaning changed), `t` lists
    // right and wrong, wide and combining characters, and cells to the
    // last column.
    const std::string exact_today =
        "\x1b[38;2;200;10;0m\xE2\x96\x80\x1b[48;2;0;0;255mA\x1b[48;2;0;0;255mB\x1b[31m\x1b[48;2;0;0;255mC"
        "\x1b[38:2:1:2:3m\xE2\x96\x84\x1b[38:2::9:8:7;48:5:200mD\x1b[48;5;232;38;5;16mE\x1b[38;5;255m\xDC"
        "\x1b[93mF\x1b[38;2;1;1;1;104mG\x1b[7m\x1b[38;2;5;6;7mH\x1b[27m\x1b[48;2;5;6;7mI\x1b[?33h"
        "\x1b[48;2;5;6;7mJ\x1b[?33l\x1b[48;2;5;6;7mK\x1b[1;255;0;0t\xDB\x1b[0;10;20;30tL\x1b[1;256;0;0tM"
        "\x1b[01;2;3;4tN\x1b[2;1;2;3tO\x1b[1;2;3tP\x1b[0;1;2;3;4tQ\x1b[1;2;3;4;tR\x1b[38;2;1;2;3;48;2;4;5;6;38;5;9mS"
        "\x1b[38;2;1;2;3;1mT\x1b[0m\x1b[38;5;40m\xE4\xB8\xAD\xCC\x81"
        "e\xCC\x81\x1b[39;49mU\x1b[38;2;9;9;9m" +
        std::string(48, 'x') + "\x1b[48;5;1m\xF0\x9F\xAC\x80\xE2\x96\x80\x1b[38;2;0;0;0m\xE2\x96\x80\x1b[0m\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool utf8 = false;  // read as UTF-8 (-U)
    } cases[] = {
        {"known sequences met again", repeat(art, 40)},
        {"sequences that differ in one byte",
         repeat("\x1b[5mA\x1b[5CB\x1b[35mC\x1b[34mD\x1b[4;40HE\x1b[4;41fF\x1b[0mG", 9)},
        {"longer than a key, and its first bytes alone",
         "\x1b[0;1;5;31;44mX\x1b[0;1;5;31;44mY\x1b[0;1;5mZ\x1b[1;47;30mA\x1b[1;47;30;5mB\x1b[1;47;30mC"},
        {"empty and huge fields", "\x1b[;mA\x1b[31;mB\x1b[99999CC\x1b[;5HD\x1b[5;HE\x1b[0;0HF\x1b[m"},
        {"controls that are no stop inside runs", repeat("ab\x07"
                                                         "c\x1b[31m\x10\x11"
                                                         "d\x03\x1b[0m\x1f",
                                                         30)},
        {"runs to the row's end and past it", std::string(80, 'a') + "\x1b[32m" + std::string(79, 'b') + "\r\nc" +
                                                  std::string(200, 'd') + "\x1b[2J" + std::string(81, 'e')},
        {"sequences across the refill mark", up_to(9945) + repeat("\x1b[1;31mx\x1b[0m", 3) + repeat(art, 200)},
        {"a line end on the refill mark", up_to(9951) + "\r\n" + repeat(art, 200)},
        {"a sequence on the refill mark", up_to(9951) + "\x1b[33mX" + repeat(art, 200) + "\x1b[12"},
        {"sequences in the last bytes of a full window", up_to(9985) + "\x1b[31mab\x1b[1mc\x1b[5Cd\r\ne"},
        {"a sequence cut by the end", art + "\x1b[12;"},
        {"every line of the buffer", repeat("\x1b[1;30mx\x1b[0my\r\n", 66000)},
        {"bright colours, colons and private modes",
         repeat("\x1b[=0h\x1b[1:31mA\x1b[0;5:44mB\x1b[93;104mC\x1b[32mD\x1b[0mE\x1b[?33h\x1b[105mF\x1b[?33l\r\n", 30)},
        {"without line wrap",
         "\x1b[?7l" + repeat(std::string(100, 'a') + "\x1b[5Cb\x1b[31mc\r\n", 30) + "\x1b[?7h" + std::string(170, 'd')},
        {"UTF-8 with held wraps", repeat(std::string(80, 'a') + "\r\n" + std::string(79, 'b') + "\xE2\x96\x80" +
                                             "\x1b[m" + "c\x1b[31;m" + std::string(160, 'e') + "\x1b[Df\r\n",
                                         40)},
        {"exact colours among classic ones",
         repeat("\x1b[38;2;10;20;30mAB\x1b[48;5;100mC\x1b[0mD\x1b[1;255;0;0tE\x1b[31mF\x1b[5CG\x1b[2;3HH\x1b[K"
                "I\x1b[0;0;0;99t\x1b[u\xDBJ\x1b[38:5:9mK\x1b[1;33;48;2;1;2;3m" +
                    std::string(90, '\xB0') + "\r\n",
                40)},
        {"today's art", today},
        {"exact colours read straight, and lists like them that are not", exact_lists},
        {"the same in UTF-8 text", exact_lists, true},
        {"the cursor sent to every place of the screen, twice",
         [&] {
             std::string s;
             for (int round = 0; round < 2; ++round)
                 for (int i = 0; i < 25 * 80; ++i)
                     s += "\x1b[" + std::to_string(1 + (i * 7) % 25) + ";" + std::to_string(1 + (i * 13) % 80) + "H" +
                          static_cast<char>('a' + i % 26) + (i % 9 ? "\x1b[3" + std::to_string(i % 8) + "m" : "");
             return s;
         }()},
        {"today's art, its lines held at the bottom", repeat("\x1b[25;1H" + today.substr(0, 1500), 12)},
        {"exact colours of today near the window's edge",
         up_to(9930) + repeat(exact_today, 120) + up_to(9960) + repeat(exact_today, 120)},
        {"exact colours of today near the window's edge, in UTF-8",
         up_to(9930) + repeat(exact_today, 120) + up_to(9960) + repeat(exact_today, 120), true},
        {"exact colours of today at the window's end", up_to(9990) + exact_today.substr(0, 200)},
        {"exact colours of today", repeat(exact_today, 40)},
        {"exact colours of today, in UTF-8", repeat(exact_today, 40), true},
        {"malformed characters between exact colours, in UTF-8",
         repeat("\x1b[38;2;1;2;3m\xE2\x96\x1b[48;5;9m\xC0\x80\x1b[38;5;1m\xF4\x90\x80\x80\x1b[38;5;2m\xED\xA0\x80"
                "\x1b[38;5;3m\xE2\x96\x80\x80\x1b[38;5;4m\xF0\x9F\xAC\x1b[38;5;5m\xE2\x80\x8B\x1b[38;5;6m\xCC\x81"
                "\x1b[38;5;7m\xEF\xBC\xA1\x1b[38;5;8m\xC2\xA0\r\n",
                60),
         true},
        {"UTF-8 oddities",
         repeat("a\xE4\xB8\xAD\xCC\x81\x01\x7F\xC3\xA9\xFF\xE2\x80\xAE" + std::string(74, 'x') +
                    "\xE4\xB8\xADyz\x1b[1;2;3t\x1b[38;5;300m\xE2\x96\x91\r\n",
                50),
         true},
    };
    for (const auto& c : cases) expect_fast_as_general(c.what, c.bytes, c.utf8);
}

// The cursor commands the fast path carries out as one step each, at every
// edge of the screen, of the buffer and of the read window: the same picture
// as the general path's.
TEST(Interpreter, FastPathMovesTheCursorAsTheGeneralPath) {
    const auto up_to = [](int offset) { return lines_up_to(offset, '\xb1'); };
    // Scene art's moves between short runs, the same bytes on every machine.
    std::string jumps;
    std::uint32_t seed = 12345;
    const auto below = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    const char* const commands[] = {"A", "B", "C", "D", "s", "u", "K", "1K", "m", "31m", "0;44m"};
    while (jumps.size() < 40000) {
        jumps += "\x1b[";
        if (below(3) == 0)
            jumps += std::to_string(below(28)) + ";" + std::to_string(below(84)) + (below(2) ? "H" : "f");
        else
            jumps += (below(2) ? std::to_string(below(9)) : "") + commands[below(11)];
        for (int k = below(8); k > 0; --k) jumps += static_cast<char>("\xdb\xb0 x\xdc"[below(5)]);
    }
    // Full rows, each followed by a command: in UTF-8 text the cursor waits
    // on the last column for the next character.
    std::string at_last_column;
    const char* const after_full_row[] = {"\x1b[A",         "\x1b[C",    "\x1b[s\x1b[u", "\x1b[K", "\x1b[5;5H",
                                          "\x1b[31m\x1b[D", "\x1b[0;0H", "\x1b[B",       "\x1b[s"};
    for (int i = 0; i < 9; ++i)
        at_last_column += "\x1b[" + std::to_string(1 + i * 3) + ";1H" + std::string(80, static_cast<char>('a' + i)) +
                          after_full_row[i] + "X";
    at_last_column += "\x1b[uY";
    const struct {
        const char* what;
        std::string bytes;
        bool utf8 = false;
    } cases[] = {
        {"moves past every edge",
         repeat("\x1b[1;1Ha\x1b[5Ab\x1b[5Dc\x1b[1;80Hd\x1b[3Ce\x1b[25;80Hf\x1b[2Bg\x1b[25;1H\x1b[4Dh\x1b[12;40Hi", 30)},
        {"zero and huge counts",
         repeat("\x1b[10;10H\x1b[0Aa\x1b[0Bb\x1b[0Cc\x1b[0Dd\x1b[32767Ce\x1b[99999Df\x1b[40000Ag\x1b[00007Ch\x1b[12B",
                20)},
        {"positions with one field, none, or outside",
         repeat("\x1b[Ha\x1b[5Hb\x1b[;7Hc\x1b[7;Hd\x1b[0;0He\x1b[3;4ff\x1b[fg\x1b[26;81Hh\x1b[9;200Hi\x1b[30;5Hj\r\n",
                20)},
        {"saves and restores", "\x1b[uA\x1b[5;6H\x1b[sB\x1b[20;70HC\x1b[uD\x1b[1;80H\x1b[sE\x1b[10BF\x1b[uG" +
                                   repeat("\x1b[25;1H\x1b[s\r\nH\x1b[uI\x1b[3BJ\x1b[u\x1b[s", 30)},
        {"line and screen erases in colours",
         repeat("\x1b[5;10Habc\x1b[44m\x1b[K\x1b[1;80H\x1b[0Kx\x1b[31;42m\x1b[1K\x1b[2Ky\x1b[1;1H\x1b[K\x1b[0m", 20) +
             "\x1b[35;46m\x1b[2Jz\x1b[Jw\x1b[12;40H\x1b[K"},
        {"moves at the last column with a wrap held", at_last_column, true},
        {"the same in CP437", at_last_column},
        {"moves that scroll",
         repeat("\x1b[25;1Ha\x1b[3Bb\x1b[30;5Hc\x1b[25;80H\x1b[Cd\x1b[99Be\x1b[s\x1b[2B\x1b[uf", 40)},
        {"moves to the buffer's end", repeat("\x1b[25;1Hx\x1b[99By\x1b[s\x1b[5Bz\x1b[u", 700)},
        {"without line wrap", "\x1b[?7l" + repeat("\x1b[1;75Habc\x1b[9Cd\x1b[80Ce\x1b[Kf\r\n", 30)},
        {"moves across the refill mark", up_to(9940) + repeat("\x1b[5C\x1b[2;3H\x1b[s\x1b[Ax\x1b[u\x1b[K", 200)},
        {"a move on the refill mark", up_to(9951) + "\x1b[12;40Hx" + repeat("\x1b[3Dy\x1b[B", 400)},
        {"a move cut by the refill mark", up_to(9949) + "\x1b[12;40Hx" + jumps},
        {"scene art's moves", jumps},
        {"scene art's moves in UTF-8", jumps, true},
    };
    for (const auto& c : cases) expect_fast_as_general(c.what, c.bytes, c.utf8);
}

}  // namespace
