// SPDX-License-Identifier: GPL-2.0-or-later
// The scene's formats beside ANSI: which one a file is, and the readers that
// draw each into the same canvas the interpreter writes (the back-scroll
// buffer, the review opening on its last screen, video memory showing it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/readers/format.h"
#include "platform/platform.h"
#include "platform/sauce.h"

namespace engine {

// -T's names: ansi bin xbin adf idf tnd pcboard avatar ctrla pipe wwiv petscii
// vt52 icy rip.
bool format_by_name(const char* name, Format& out);
const char* format_name(Format f);

// The format of a file from its SAUCE record, the first n bytes of its data
// and its name (nullptr for standard input), in that order, then from the
// BBS codes its text holds; ANSI when none of them names another. A C64
// stream is one whose record names a C64 font, or a .seq file with
// PETSCII's own control codes; an Atari ST one a .vt52 file with VT52
// escapes and none of ANSI's; an IcyDraw document a PNG named .icy or
// holding the document's chunks. why, when
// given, gets a phrase saying what decided, for the SAUCE listing.
Format detect_format(const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n, const char* name,
                     const char** why = nullptr);
// Whether detect_format needs the whole data, not its first window: a
// record of plain text on a file named as a binary format, whose layout
// decides.
bool detection_reads_whole(const platform::Sauce& sauce, const char* name);

// The height of the font a file of format f brings with it, from the first
// n bytes of its data (an XBin's header says whether it has one; ADF and
// IDF always do); 0 when it has none and a font of the build's is shown.
int own_font_height(Format f, const std::uint8_t* head, std::size_t n);

// Formats drawn whole by a reader of their own, not by the interpreter:
// cells stored as they are shown, and the home computers' streams.
constexpr bool is_binary(Format f) {
    return f == Format::bin || f == Format::xbin || f == Format::adf || f == Format::idf || f == Format::tnd ||
           f == Format::petscii || f == Format::vt52 || f == Format::icy;
}

// Draws the data of a binary-format file (the SAUCE record and its EOF byte
// already cut off) into the canvas, and the file's font and palette into
// look. A broken file is drawn as far as it is sound, with a note through
// write_out; nothing is drawn when its header is unusable. Returns the size.
PictureSize read_binary(Format f, const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n,
                        platform::Look& look);

// The text of a file with BBS codes as the ANSI the interpreter reads: each
// code becomes the sequence with its effect, every other byte stays.
void translate_bbs(Format f, const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out);

// Draws a RIPscrip file's data onto the pixel canvas (platform::pixels),
// the text between its command lines in the text window there.
void read_rip(const std::uint8_t* data, std::size_t n);

// The data of a file that has a SAUCE record: the record, its comments and
// the EOF byte before them cut off.
std::size_t data_size(const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n);

}  // namespace engine
