// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI music: strings from 'M' or 'N' to SO or CR played on the speaker.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

// Where the music of a file stands; each file starts afresh and a string
// carries on from where the previous one left.
struct Music {
    std::int16_t note_length = 4;    // 1 whole, 2 half, 4 quarter, ...
    std::int16_t tempo = 125;        // larger is faster
    std::int16_t octave = 3;         // 0..6
    std::int16_t articulation = 15;  // sixteenths of a note's time that sound
};
inline Music music;

// Note frequencies in Hz: entry i is the whole part of
// 16.351597831287414 * 2^(i/12), equal temperament from C at 16.35 Hz.
// Twelve entries to a row, C first.
// clang-format off
inline constexpr std::array<std::int16_t, 119> freq_table = {
       16,    17,    18,    19,    20,    21,    23,    24,    25,    27,    29,    30,
       32,    34,    36,    38,    41,    43,    46,    48,    51,    54,    58,    61,
       65,    69,    73,    77,    82,    87,    92,    97,   103,   109,   116,   123,
      130,   138,   146,   155,   164,   174,   184,   195,   207,   219,   233,   246,
      261,   277,   293,   311,   329,   349,   369,   391,   415,   439,   466,   493,
      523,   554,   587,   622,   659,   698,   739,   783,   830,   879,   932,   987,
     1046,  1108,  1174,  1244,  1318,  1396,  1479,  1567,  1661,  1759,  1864,  1975,
     2093,  2217,  2349,  2489,  2637,  2793,  2959,  3135,  3322,  3519,  3729,  3951,
     4186,  4434,  4698,  4978,  5274,  5587,  5919,  6271,  6644,  7039,  7458,  7902,
     8372,  8869,  9397,  9956, 10548, 11175, 11839, 12543, 13289, 14079, 14917,
};
// clang-format on

// Plays the string from the 'M' (or 'N') at read_ptr; returns with read_ptr
// on the SO or CR that ends it, or at the end of the file's data.
void play_music();
// The SO or CR that ends the string at read_ptr, or the data's last byte,
// as far as the window holds it: what a terminal has before it plays.
const std::uint8_t* music_end();
// Sounds (or, played silently, times) one note of units length units.
void play_note(std::int16_t units, std::int16_t frequency, std::int16_t articulation);

}  // namespace engine
