// SPDX-License-Identifier: GPL-2.0-or-later
// -B: files shown at a line speed, timed on the headless front end's
// virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/options.h"
#include "support/harness.h"

namespace {

using zrk_test::Session;

std::string sgr_run(std::size_t bytes) {
    std::string s;
    while (s.size() + 5 <= bytes) s += "\x1b[31m";
    return s + std::string(bytes - s.size(), 'y');
}

// Every byte of the file counts, sequences and line ends as well as text,
// and the time is whole refreshes of 1/60 s.
TEST(Pacing, EveryByteTakesItsShareOfTheLine) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string bytes;
        long ms;
    } cases[] = {
        {"text", {"-B57600"}, std::string(5760, 'x'), 1000},
        {"sequences", {"-B", "57600"}, sgr_run(5760), 1000},
        {"line ends", {"-b57600"}, std::string(2880, '\n') + std::string(2880, '\r'), 1000},
        {"across refills", {"-B57600"}, std::string(28800, 'x'), 5000},
        {"slow", {"-B300"}, std::string(60, 'x'), 2000},
        {"below a byte a refresh", {"-B1"}, "ab", 20000},
        {"a file's end costs no wait", {"-B600"}, "", 0},
        {"-D before -B", {"-D100", "-B57600"}, std::string(5760, 'x'), 1000},
        {"-B before -D", {"-B57600", "-D1"}, std::string(100, 'x'), 100},
        // The bytes after the last character are waited out, and a sequence
        // or a line end of several bytes is more than one byte's wait.
        {"a sequence last", {"-B600"}, "x\x1b[2J", 83},
        {"CR LF pairs",
         {"-B600"},
         [] {
             std::string t;
             for (int i = 0; i < 20; ++i) t += "x\r\n";
             return t;
         }(),
         1000},
        {"a tune's bytes", {"-N", "-B600"}, "\x1b[MFC\x0e", 100},
        {"-D counts every byte", {"-D10"}, "x\x1b[2J\r\n", 70},
        {"-D in UTF-8", {"-U", "-D10"}, "\xc3\xa9\xe2\x94\x80", 50},
    };
    for (const auto& c : cases) {
        Session s;
        std::vector<std::string> args = c.options;
        args.push_back(s.dir.file("f.ans", c.bytes));
        EXPECT_EQ(s.run(args), 0) << c.what;
        ASSERT_FALSE(s.blocks.empty()) << c.what;
        // The first blocking read is the review's, right after the file.
        EXPECT_EQ(s.blocks[0].time_ms, c.ms) << c.what;
    }
}

TEST(Pacing, EscStopsTheFileWithinARefresh) {
    // Ten seconds of text; Esc comes at 500 ms, during a stretch of
    // sequences, and the file stops at the character after them.
    Session s("@500 esc");
    const std::string path = s.dir.file("f.ans", "ab" + sgr_run(3000) + std::string(54000, 'x'));
    EXPECT_EQ(s.run({"-B57600", path}), 0);
    // The Esc read while loading, then the review.
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].time_ms, 500);
    EXPECT_EQ(s.blocks[1].row_text(1), "abx");
}

TEST(Pacing, BadRatesAreOptionErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-B"}, {"-B0"}, {"-Babc"}, {"-B", "-5"}, {"-B12x"}, {"-B", ""}, {"-B1000000001"}}) {
        Session s;
        EXPECT_EQ(s.run(args), 1) << testing::PrintToString(args);
        const std::string why =
            args.size() == 1 && args[0] == "-B" ? ": needs a value\n" : ": baud must be 1 to 1000000000\n";
        EXPECT_NE(s.plat.err.find("zrkview: -B"), std::string::npos) << testing::PrintToString(args);
        EXPECT_NE(s.plat.err.find(why), std::string::npos) << testing::PrintToString(args);
    }
}

}  // namespace
