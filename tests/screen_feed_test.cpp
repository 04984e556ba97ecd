// SPDX-License-Identifier: GPL-2.0-or-later
// Scrolling into the back-scroll buffer, its run-out, and the read window's
// refills across files larger than 10,000 bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "shell/shell.h"
#include "support/harness.h"

namespace {

using platform::Cell;
using zrk_test::Session;

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST(Screen, ALineBreakOnTheBottomRowScrollsOneLine) {
    Session s;
    s.view("\x1b[44m" + lines(25));
    EXPECT_EQ(engine::screen.scroll_top, 2);
    EXPECT_EQ(engine::screen.scroll_max, 2);
    const auto& snap = s.blocks.at(0);
    EXPECT_EQ(snap.row_text(1), "line 2");
    EXPECT_EQ(snap.row_text(24), "line 25");
    EXPECT_EQ(snap.at(25, 1).attr, 0x17);  // the new bottom row, blank in the current colours
    EXPECT_EQ(s.buffer_cell(26, 80).attr, 0x17);
    EXPECT_EQ(s.buffer_text(1), "line 1");
}

// The buffer holds the whole picture: past the PC's 400 lines nothing is
// written over, and at its last line the file ends there, saying so.
TEST(Screen, TheBufferHoldsEveryLineUntilItsLast) {
    {
        Session s;
        s.view(lines(450) + "X");
        EXPECT_EQ(engine::screen.scroll_max, 427);
        EXPECT_EQ(engine::last_line(), 451);
        EXPECT_EQ(s.buffer_text(1), "line 1");
        EXPECT_EQ(s.buffer_text(400), "line 400");
        EXPECT_EQ(s.buffer_text(450), "line 450");
        EXPECT_EQ(s.buffer_text(451), "X");
        EXPECT_EQ(s.plat.out, "");
    }
    {
        Session s;
        s.view(lines(engine::scrollback_lines + 10));
        EXPECT_EQ(engine::last_line(), engine::scrollback_lines);
        EXPECT_EQ(s.buffer_text(1), "line 1");
        EXPECT_EQ(s.buffer_text(engine::scrollback_lines), "line " + std::to_string(engine::scrollback_lines));
        EXPECT_EQ(s.plat.out, "Picture cut at 65535 lines");
    }
}

TEST(Screen, AMultiLineScrollBlanksEveryIncomingLine) {
    Session s;
    // The first file leaves text in lines 26..40 of the buffer.
    const std::string a = s.dir.file("a.zrk", lines(40));
    const std::string b = s.dir.file("b.zrk", "\x1b[25;1H\x1b[3Bz");
    engine::options.hires_lines = 25;
    ASSERT_EQ(s.run({"-X", "25", a, b}), 0);
    EXPECT_EQ(engine::screen.scroll_max, 4);
    // Three lines came in at once: 26, 27 and 28, the new bottom row.
    for (int line = 26; line <= 27; ++line) EXPECT_EQ(s.buffer_text(line), "") << line;
    EXPECT_EQ(s.buffer_text(28), "z");
    EXPECT_EQ(s.buffer_text(29), "line 29") << "not scrolled over: left as it was";
}

TEST(Screen, TheClearCoversHiresLinesRowsOfVideoAndBuffer) {
    for (int hires : {25, 50}) {
        Session s;
        const std::string a = s.dir.file("a.zrk", lines(60));
        const std::string b = s.dir.file("b.zrk", "");
        ASSERT_EQ(s.run({"-X", std::to_string(hires), a, b}), 0);
        EXPECT_EQ(s.buffer_text(26), hires == 50 ? "" : "line 26") << hires;
        EXPECT_EQ(s.buffer_text(51), "line 51") << hires;
    }
}

TEST(Screen, OutOfRangeHiresLinesStayInsideTheBuffers) {
    for (const char* hires : {"32000", "0"}) {  // a sign is an option error
        Session s;
        const std::string a = s.dir.file("a.zrk", "text");
        EXPECT_EQ(s.run({"-X", hires, a}), 0) << hires;
    }
}

// Text of n bytes whose escape sequence begins at file offset at.
std::string with_sequence_at(std::size_t n, std::size_t at, const std::string& seq) {
    std::string s(at, '.');
    s += seq + "R";
    while (s.size() < n) s.push_back('.');
    return s;
}

TEST(Feed, SequencesAcrossTheWindowEdgeAreReadWhole) {
    std::string long_seq = "\x1b[";  // longer than the 50-byte margin
    for (int i = 0; i < 30; ++i) long_seq += "1;";
    long_seq += "31m";
    const struct {
        std::size_t at;
        std::string seq;
    } cases[] = {
        {9990, "\x1b[1;31m"},  {9951, "\x1b[1;31m"}, {9940, "\x1b[1;31m"},
        {19990, "\x1b[1;31m"}, {9955, long_seq},     {9930, long_seq},
    };
    for (const auto& c : cases) {
        Session s;
        s.view(with_sequence_at(25000, c.at, c.seq));
        EXPECT_EQ(s.plat.out, "") << c.at;
        // The picture is 25,000 - len(seq) characters: find the R by its colour.
        bool found = false;
        for (int line = 1; line <= 400 && !found; ++line)
            for (int col = 1; col <= 80; ++col)
                if (s.buffer_cell(line, col).ch == 'R') {
                    EXPECT_EQ(s.buffer_cell(line, col).attr, 0x0C) << c.at;
                    found = true;
                    break;
                }
        EXPECT_TRUE(found) << c.at;
    }
}

TEST(Feed, FilesOfWindowSizeAndAcrossRefillsShowEveryByte) {
    for (std::size_t n : {9999u, 10000u, 10001u, 25000u}) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
        Session s;
        s.view(text);
        // n characters, 80 to a line; the lines of the end of the file.
        const std::size_t last = n - 1;
        const int line = static_cast<int>(last / 80) + 1;
        if (line <= 399) {
            EXPECT_EQ(s.buffer_cell(line, static_cast<int>(last % 80) + 1).ch, 'a' + last % 26) << n;
        }
        EXPECT_EQ(engine::feed.more_data, false) << n;
        EXPECT_EQ(*engine::feed.read_ptr, 0) << "read_ptr rests on the end of the data";
    }
}

TEST(Feed, PlainBytesLandInOrderWhereverTheirRunsBreak) {
    // Printable bytes taken in runs, broken by control characters that are
    // shown as glyphs, from several starting columns and across refills.
    constexpr std::uint8_t shown_controls[] = {0x01, 0x07, 0x08, 0x09, 0x0C, 0x1C, 0x1F};
    for (const int gap : {3, 16, 17, 40, 1000}) {
        for (const int start : {1, 2, 9, 66, 80}) {
            std::string text;
            for (int j = 0; j < 25000; ++j)
                text.push_back(static_cast<char>(j % gap == gap - 1 ? shown_controls[j % 7] : 0x20 + (j * 7) % 224));
            Session s;
            s.view("\x1b[1;33m\x1b[" + std::to_string(start - 1) + "C" + text);
            for (int j = 0; j < 25000; ++j) {
                const int at = start - 1 + j;
                const Cell& cell = s.buffer_cell(at / 80 + 1, at % 80 + 1);
                ASSERT_EQ(cell.ch, static_cast<std::uint8_t>(text[j]))
                    << "gap " << gap << ", start " << start << ", byte " << j;
                ASSERT_EQ(cell.attr, 0x0E) << "gap " << gap << ", start " << start << ", byte " << j;
            }
        }
    }
}

TEST(Feed, EscStopsTheFileAndOtherKeysAreDropped) {
    Session s("a b esc");
    s.view(std::string(500, 'x'));
    // Three keys read while loading (two dropped, Esc stops it), then the review.
    EXPECT_EQ(engine::screen.cursor_col, 3);
    EXPECT_EQ(s.blocks.size(), 4u);
    EXPECT_EQ(s.blocks.back().at(1, 3).ch, 'x');
    EXPECT_EQ(s.blocks.back().at(1, 4).ch, ' ');
}

}  // namespace
