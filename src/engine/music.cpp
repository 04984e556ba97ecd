#include "engine/music.h"

#include "engine/feed.h"

namespace engine {

// Until the player lands: the string is skipped to its SO or CR.
void play_music() {
    while (*read_ptr != 0x0E && *read_ptr != 0x0D && *read_ptr != 0) ++read_ptr;
}

void play_note(std::int16_t, std::int16_t, std::int16_t) {}

void reset_music_state() {
    note_length = 4;
    tempo = 125;
    octave = 3;
    articulation = 15;
}

}  // namespace engine
