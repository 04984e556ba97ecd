// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI music: a tune's string parsed and played note by note on the speaker.
#include "engine/music.h"

#include <algorithm>

#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/options.h"

namespace engine {

using platform::pc;

// No length or tempo of 0 is ever divided by: L0 and T0 are ignored, so
// note_length and tempo stay above 0; a note of length 0 takes note_length;
// P0 waits nothing.

namespace {

constexpr std::uint8_t SO = 0x0E, CR = 0x0D, ESC = 0x1B;

// Semitone of each note letter A..G within its octave, C first.
constexpr std::int16_t semitones[7] = {10, 12, 1, 3, 5, 6, 8};

std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

void play_letter(std::uint8_t letter) {
    int semitone = semitones[letter - 'A'];
    for (;; ++feed.read_ptr) {
        if (*feed.read_ptr == '#' || *feed.read_ptr == '+')
            ++semitone;
        else if (*feed.read_ptr == '-')
            --semitone;
        else
            break;
    }
    std::int16_t length = read_number();
    if (length <= 0) length = music.note_length;  // none written, or 0: nothing to divide by
    int units = 256 / length;
    for (int step = units / 2; *feed.read_ptr == '.'; step /= 2, ++feed.read_ptr) units += step;

    int index = (music.octave - 1) * 12 + semitone + 35;
    if (index < 0) index = 0;
    if (index > 118) index = 118;
    if (options.music_mode != 0)
        play_note(static_cast<std::int16_t>(units), freq_table[static_cast<std::size_t>(index)], music.articulation);
}

void play_pause() {
    const std::int16_t n = read_number();
    if (feed.abort_flag || options.music_mode == 0) return;
    const std::int16_t length = n == -1 ? music.note_length : n;
    if (length == 0) return;  // P0: nothing to wait
    pc().wait_ms((256 / length) * 80 / music.tempo);
}

void style() {
    switch (upper(*feed.read_ptr)) {
        case 'B':
        case 'F': break;
        case 'L': music.articulation = 16; break;
        case 'N': music.articulation = 15; break;
        case 'S': music.articulation = 12; break;
        default: return;  // not a style letter: left for the next pass
    }
    ++feed.read_ptr;
}

}  // namespace

const std::uint8_t* music_end() {
    const std::uint8_t* p = feed.read_ptr;
    const std::uint8_t* const stop =
        std::min<const std::uint8_t*>(feed.data_end, feed.read_window.data() + window_size);
    while (p < stop && *p != SO && *p != CR) ++p;
    return p < stop ? p : stop - 1;
}

void play_music() {
    for (;;) {
        // The window moves on under a long string, as it does under text, so
        // a tune is never cut at the window's edge and shown as letters.
        refill_if_due();
        // The end of the data ends the string too, and then the file; a NUL
        // inside the data is stepped over like any other byte.
        if (*feed.read_ptr == SO || *feed.read_ptr == CR || feed.read_ptr == feed.data_end) return;

        if (pc().key_available() && pc().read_char() == ESC) feed.abort_flag = -1;

        const std::uint8_t command = upper(*feed.read_ptr++);
        switch (command) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G': play_letter(command); break;
            case 'O': {
                const std::int16_t n = read_number();
                if (n != -1) music.octave = n;
                if (music.octave > 6) music.octave = 6;
                if (music.octave < 0) music.octave = 0;
                break;
            }
            case '>':
                if (music.octave < 5) ++music.octave;
                break;
            case '<':
                if (music.octave > 1) --music.octave;
                break;
            case 'L': {
                const std::int16_t n = read_number();
                if (n > 0) music.note_length = n;  // L0 is ignored
                break;
            }
            case 'T': {
                const std::int16_t n = read_number();
                if (n > 0) music.tempo = n;  // T0 is ignored
                break;
            }
            case 'P': play_pause(); break;
            case 'M': style(); break;
            default: break;  // everything else is stepped over
        }
    }
}

void play_note(std::int16_t units, std::int16_t frequency, std::int16_t articulation) {
    if (feed.abort_flag) return;
    // Whole notes at slow tempos outgrow 16 bits: the waits are formed in long.
    const long a = static_cast<long>(units) * 80 / music.tempo;
    if (options.music_mode == 1) pc().tone_on(frequency);
    pc().wait_ms(articulation * a);
    pc().tone_off();
    pc().wait_ms((16 - articulation) * a);
}

}  // namespace engine
