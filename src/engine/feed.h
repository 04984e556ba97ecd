// SPDX-License-Identifier: GPL-2.0-or-later
// Feeding a file through the fixed read window, and the viewing loop.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/readers/format.h"
#include "platform/platform.h"
#include "platform/sauce.h"

namespace engine {

inline constexpr int window_size = 10000;
inline constexpr int refill_mark = 9950;  // refill once read_ptr passes this offset

// The file being shown: the read window, the 0 byte that always follows its
// data, and the one reading position. The data ends at data_end, where that
// 0 byte stands: a NUL inside the file is a character like any other.
// Starts afresh with each file.
struct Feed {
    std::array<std::uint8_t, window_size + 1> read_window{};
    std::uint8_t* read_ptr = nullptr;  // into read_window once a file is shown
    std::uint8_t* data_end = nullptr;  // one past the data read, on its 0 byte
    bool more_data = false;
    long window_base = 0;  // offset in the file of read_window's first byte
    // Baud-rate pacing: the file offset up to which bytes may go now, the
    // remainder of the line speed's share not yet a whole byte, and the
    // frame within the second.
    long paced_to = 0;
    long pace_credit = 0;
    int pace_frame = 0;
    long delayed_to = 0;  // with -D: the file offset up to which bytes have had their delay
    platform::File* current_file = nullptr;
    std::int16_t abort_flag = 0;
    bool cut = false;  // the picture filled the buffer and the file ended there
    // The file's SAUCE record, read as it opens; present = false without one.
    platform::Sauce sauce;
    Format format = Format::ansi;  // as the file was read
    // A binary format's own size; 0 for text, whose size is where it ends.
    PictureSize picture;
    // A file read whole and turned into ANSI (its BBS codes): the window
    // is filled from here instead of from the file.
    const std::uint8_t* memory = nullptr;
    std::size_t memory_left = 0;
    bool utf8 = false;  // the text is read as UTF-8, not CP437
    // A byte read ahead of the window, to know whether the file goes on.
    std::uint8_t ahead = 0;
    bool has_ahead = false;
};
inline Feed feed;

// Shows the open file until its text ends or Esc; the picture stays in
// scrollback for the review, the file's SAUCE record in feed.sauce and its
// iCE colours in the platform's blink bit. name, if given, titles the window
// when the record has no title.
void view_file(platform::File* file, const char* name = nullptr);
void refill_window();
// Appends what is left of file to data, a megabyte at a time, until its end
// or `most` bytes in all.
void read_rest(platform::File* file, std::vector<std::uint8_t>& data, std::size_t most);
// Whether a file is read as UTF-8 when neither -U nor -C says: when its
// record asks for no PC font ("IBM ..."), and its first n bytes, up to the
// 0x1A that ends the text, are well-formed UTF-8 holding at least one
// character of more than one byte. A character cut by the end of the bytes
// counts as well-formed when more of the file follows them.
bool text_is_utf8(const std::uint8_t* data, std::size_t n, bool more, const platform::Sauce& sauce);
// The lines of the picture just shown that its file made its own: to the
// last one a character was written to, invisible ones included, or the
// SAUCE height of a character file where that is more and the buffer holds
// it. Lines only a line break or the end of the screen reached are no part.
int written_height();
// The data ends at read_ptr, as if the file did: nothing after it is read.
void end_data();

inline int read_offset() { return static_cast<int>(feed.read_ptr - feed.read_window.data()); }
inline long file_offset() { return feed.window_base + read_offset(); }

// With -B or -D, waits until every byte up to and including last (in the
// window) has come: a baud rate lets its share of bytes through at each
// screen refresh, a delay is waited for each byte. A sequence, a line end
// or a tune is paced through its last byte before it is carried out, as a
// terminal acts on it once it has it whole. Esc read here ends the waiting
// and the file.
void pace_through(const std::uint8_t* last);

// Before each step through the window: moves it on once read_ptr has passed
// the refill mark, so no sequence or tune is cut at its edge.
inline void refill_if_due() {
    if (feed.more_data && read_offset() > refill_mark) refill_window();
}

}  // namespace engine
