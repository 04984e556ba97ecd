// ANSI music: strings from 'M' to SO or CR played on the speaker.
#pragma once

#include <cstdint>

namespace engine {

inline std::int16_t note_length = 4;
inline std::int16_t tempo = 125;
inline std::int16_t octave = 3;
inline std::int16_t articulation = 15;

void play_music();
void play_note(std::int16_t units, std::int16_t frequency, std::int16_t articulation);

// The per-file start values of the music state.
void reset_music_state();

}  // namespace engine
