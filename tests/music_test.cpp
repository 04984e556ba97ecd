// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI music: what the speaker does, read back from the headless front
// end's log against its virtual clock.
#include "engine/music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "shell/shell.h"
#include "support/harness.h"

using namespace std::literals;

namespace {

// A quarter note at the defaults: 600 ms of tone, 40 ms of silence.
std::string quarter(int hz) { return "0 on " + std::to_string(hz) + "\n600 off\n"; }

// A music string as files carry it: ESC[MF (music in the foreground), the
// commands, SO.
std::string tune(std::string_view music) { return "\033[MF"s + std::string(music) + "\016"; }

// One run of a file; the log and the virtual time when the file was done.
struct Played {
    std::string log;
    long end_ms;
};

Played play(std::string_view file, std::int16_t mode = 1) {
    zrk_test::Session s;
    engine::options.music_mode = mode;
    s.view(file);
    return {s.speaker_log(), s.plat.now_ms()};
}

TEST(Music, FrequencyTableIsEqualTemperamentFromLowC) {
    for (std::size_t i = 0; i < engine::freq_table.size(); ++i)
        EXPECT_EQ(engine::freq_table[i],
                  static_cast<int>(std::floor(16.351597831287414L * std::pow(2.0L, static_cast<long double>(i) / 12))))
            << "entry " << i;
}

// One quarter note each: which entry of the table sounds.
TEST(Music, NotesOctavesAndAccidentals) {
    struct Case {
        std::string_view music;
        int hz;
    };
    const Case cases[] = {
        {"C", 523},
        {"c", 523},
        {"D", 587},
        {"E", 659},
        {"F", 698},
        {"G", 783},
        {"A", 879},
        {"B", 987},
        {"C#", 554},
        {"C+", 554},
        {"C-", 493},
        {"B#", 1046},
        {"C#+-#", 587},
        {"C #8", 523},
        {"O0C", 65},
        {"O6B", 7902},
        {"O9C", 4186},
        {"O99999C", 4186},
        {"OC", 523},
        {"O4C", 1046},
        {"o2c", 261},
        {"O5>C", 2093},
        {"O6>C", 4186},
        {"O1<C", 130},
        {"O0<C", 65},
        {"O3>C", 1046},
        {"O3<C", 261},
        {"O4<<C", 261},
        {"N40C", 523},
        {"XYZ;,C", 523},
        {"O0C------------------------------", 16},  // clamped at the lowest entry
        {"O6B####################", 14917},         // and at the highest
    };
    for (const Case& c : cases) {
        const Played p = play(tune(c.music));
        EXPECT_EQ(p.log, quarter(c.hz)) << c.music;
        EXPECT_EQ(p.end_ms, 640) << c.music;
    }
}

// Lengths, dots, tempo and articulation: the exact tone and silence times.
TEST(Music, NoteTimes) {
    struct Case {
        std::string_view music;
        std::string_view log;
        long end_ms;
    };
    const Case cases[] = {
        {"MFT120L4O3CDE", "0 on 523\n630 off\n672 on 587\n1302 off\n1344 on 659\n1974 off\n", 2016},
        {"C4.", "0 on 523\n915 off\n", 976},  // 96 units, a = 61
        {"C4..", "0 on 523\n1065 off\n", 1136},
        {"C8 .", "0 on 523\n300 off\n", 320},  // the dot must follow the length
        {"L8C", "0 on 523\n300 off\n", 320},
        {"C1..", "0 on 523\n4290 off\n", 4576},  // beyond 16 bits: 16 x 286 ms
        {"T1C1", "0 on 523\n307200 off\n", 327680},
        {"MSC", "0 on 523\n480 off\n", 640},
        {"MLC", "0 on 523\n640 off\n", 640},
        {"MLCD", "0 on 523\n640 off\n640 on 587\n1280 off\n", 1280},
        {"MSMNC", "0 on 523\n600 off\n", 640},
        {"MBMFC", "0 on 523\n600 off\n", 640},
        {"MXC", "0 on 523\n600 off\n", 640},  // not a style letter: X is stepped over
        {"C512", "0 on 523\n0 off\n", 0},     // longer than whole: no time
        {"C0", "0 on 523\n600 off\n", 640},   // length 0: the default length
        {"L0C", "0 on 523\n600 off\n", 640},  // L0 and T0 are ignored
        {"T0C", "0 on 523\n600 off\n", 640},
        {"T99999C", "0 on 523\n0 off\n", 0},  // 32767: too fast to last a millisecond
        {"L99999C", "0 on 523\n0 off\n", 0},
    };
    for (const Case& c : cases) {
        const Played p = play(tune(c.music));
        EXPECT_EQ(p.log, c.log) << c.music;
        EXPECT_EQ(p.end_ms, c.end_ms) << c.music;
    }
}

// Pauses wait one sixteenth of a note of their length, without a tone.
TEST(Music, Pauses) {
    struct Case {
        std::string_view music;
        std::int16_t mode;
        long end_ms;
    };
    const Case cases[] = {
        {"P4", 1, 40}, {"P", 1, 40},   {"L8P", 1, 20},   {"P1", 1, 163}, {"T60P4", 1, 85},
        {"P0", 1, 0},  {"P512", 1, 0}, {"P99999", 1, 0}, {"P4", -1, 40}, {"P4", 0, 0},
    };
    for (const Case& c : cases) {
        const Played p = play(tune(c.music), c.mode);
        EXPECT_EQ(p.log, "") << c.music;
        EXPECT_EQ(p.end_ms, c.end_ms) << c.music << " mode " << c.mode;
    }
    EXPECT_EQ(play(tune("CP4D")).log, "0 on 523\n600 off\n680 on 587\n1280 off\n");
}

// -Q keeps every wait without a tone; -N takes no time but keeps the state.
TEST(Music, SilentAndIgnoreModes) {
    const std::string file = tune("T120L4O3CDE");
    const Played silent = play(file, -1);
    EXPECT_EQ(silent.log, "630 off\n1302 off\n1974 off\n");
    EXPECT_EQ(silent.end_ms, 2016);
    const Played ignored = play(file, 0);
    EXPECT_EQ(ignored.log, "");
    EXPECT_EQ(ignored.end_ms, 0);

    zrk_test::Session s;
    engine::options.music_mode = 0;
    s.view("\033[MT250L8O5MS\016\033[MO>\016");
    EXPECT_EQ(engine::music.tempo, 250);
    EXPECT_EQ(engine::music.note_length, 8);
    EXPECT_EQ(engine::music.octave, 5);  // a later string starts where the last one left off
    EXPECT_EQ(engine::music.articulation, 12);
}

// Keys are looked at between commands: Esc lets the note end, then the rest
// of the string passes without sound or delay and the file ends.
TEST(Music, EscMutesTheRest) {
    struct Case {
        const char* keys;
        std::string_view log;
        long end_ms;
        std::string_view line1;
    };
    const Case cases[] = {
        {"@100 esc", "0 on 523\n600 off\n", 640, "X"},
        {"@700 esc", "0 on 523\n600 off\n640 on 587\n1240 off\n", 1280, "X"},
        {"@100 a", "0 on 523\n600 off\n640 on 587\n1240 off\n1443 on 659\n2043 off\n", 2083, "XY"},  // dropped
    };
    for (const Case& c : cases) {
        zrk_test::Session s(c.keys);
        s.view("\033[MCDP1E\016XY");
        EXPECT_EQ(s.speaker_log(), c.log) << c.keys;
        EXPECT_EQ(s.plat.now_ms(), c.end_ms) << c.keys;
        EXPECT_EQ(s.buffer_text(1), c.line1) << c.keys;
    }
}

// What ends a string, and what the text shows after it.
TEST(Music, StringEnds) {
    struct Case {
        std::string_view file;
        std::string log;
        std::string_view line1, line2;
    };
    const Case cases[] = {
        {"A\033[M\016B", "", "AB", ""},                                               // SO at once: nothing plays
        {"A\033[MC\rB", quarter(523), "AB", ""},                                      // CR ends it and is consumed
        {"A\033[MC\r\nB", quarter(523), "A", "B"},                                    // an LF after it breaks the line
        {"A\033[MC\nD\016B", "0 on 523\n600 off\n640 on 587\n1240 off\n", "AB", ""},  // LF does not end it
        {"A\033[MCD", "0 on 523\n600 off\n640 on 587\n1240 off\n", "A", ""},          // the file ends in it
        {"A\033[MC\0D\016B"sv, "0 on 523\n600 off\n640 on 587\n1240 off\n", "AB", ""},  // a NUL is stepped over
        {"A\033[NC\016B", quarter(523), "AB", ""},                                      // N starts one too
    };
    for (const Case& c : cases) {
        zrk_test::Session s;
        s.view(c.file);
        EXPECT_EQ(s.speaker_log(), c.log) << c.file;
        EXPECT_EQ(s.buffer_text(1), c.line1) << c.file;
        EXPECT_EQ(s.buffer_text(2), c.line2) << c.file;
    }
}

// A string that runs past the end of a full read window is played whole
// after the window moves on, not cut and shown as letters; a file that ends
// inside one ends the string there.
TEST(Music, StringAcrossTheWindowEdge) {
    const int filler = 9900;  // the string starts before the window refills
    const std::string head = std::string(filler, 'x') + "\033[MFL64";
    const int last_line = filler / engine::screen_cols + 1;
    const std::string xs(filler % engine::screen_cols, 'x');
    struct Case {
        int notes;  // L64 at the default tempo: 30 ms of tone, 2 of silence
        std::string_view tail;
        std::string_view last;
    };
    const Case cases[] = {
        {150, "\016Z", "Z"},
        {engine::window_size - static_cast<int>(head.size()), "", ""},  // the file is one full window
    };
    for (const Case& c : cases) {
        std::string expected;
        for (int i = 0; i < c.notes; ++i)
            expected += std::to_string(32 * i) + " on 523\n" + std::to_string(32 * i + 30) + " off\n";
        zrk_test::Session s;
        s.view(head + std::string(static_cast<std::size_t>(c.notes), 'C') + std::string(c.tail));
        EXPECT_EQ(s.speaker_log(), expected) << c.notes;
        EXPECT_EQ(s.plat.now_ms(), 32 * c.notes);
        EXPECT_EQ(s.buffer_text(last_line), xs + std::string(c.last)) << c.notes;
    }
}

// The bundled sample plays its whole tune through the program, the same
// length with sound or silently, and not at all when music is ignored.
TEST(Music, SampleTune) {
    struct Case {
        const char* option;
        long ons, offs;
        std::string_view last;
    };
    const Case cases[] = {{"", 53, 53, "24431 off"}, {"-Q", 0, 53, "24431 off"}, {"-N", 0, 0, ""}};
    for (const Case& c : cases) {
        zrk_test::TempDir dir;
        const std::string log = dir.path() + "/speaker.log";
        std::vector<std::string> args{ZRK_SAMPLES_DIR "/night-tune.zrk"};
        if (*c.option) args.insert(args.begin(), c.option);
        const zrk_test::Process p = zrk_test::run_headless(args, {"ZRKVIEW_SPEAKER=" + log});
        EXPECT_EQ(p.code, 0) << c.option;
        std::istringstream lines(zrk_test::read_file(log));
        long ons = 0, offs = 0;
        std::string line, last;
        for (; std::getline(lines, line); last = line) ++(line.find(" on ") != std::string::npos ? ons : offs);
        EXPECT_EQ(ons, c.ons) << c.option;
        EXPECT_EQ(offs, c.offs) << c.option;
        EXPECT_EQ(last, c.last) << c.option;
    }
}

}  // namespace
