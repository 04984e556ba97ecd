// SPDX-License-Identifier: GPL-2.0-or-later
// The binary readers, one a format; each is handed the file's data without
// its SAUCE record.
#pragma once

#include "engine/readers/canvas.h"

namespace engine::readers {

// width: the picture's, from the record; 160 when it gives none.
PictureSize read_bin(const std::uint8_t* data, std::size_t n, int width);
PictureSize read_xbin(const std::uint8_t* data, std::size_t n, platform::Look& look);
PictureSize read_adf(const std::uint8_t* data, std::size_t n, platform::Look& look);
PictureSize read_idf(const std::uint8_t* data, std::size_t n, platform::Look& look);
// width: the picture's, from the record; 80 when it gives none.
PictureSize read_tundra(const std::uint8_t* data, std::size_t n, int width);
// A C64's PETSCII stream printed on its 40x25 screen, in its font and
// palette.
PictureSize read_petscii(const std::uint8_t* data, std::size_t n, platform::Look& look);
bool looks_petscii(const platform::Sauce& sauce, const std::uint8_t* head, std::size_t n, const char* name);
// Atari ST VT52 text on the ST's 40- or 80-column screen, in its colours.
PictureSize read_vt52(const std::uint8_t* data, std::size_t n, platform::Look& look);
bool looks_vt52(const std::uint8_t* head, std::size_t n, const char* name);
// An IcyDraw document: its layers composed, in its font and palette, at
// its own width and height.
PictureSize read_icy(const std::uint8_t* data, std::size_t n, platform::Look& look);
bool looks_icy(const std::uint8_t* head, std::size_t n, const char* name);

}  // namespace engine::readers
