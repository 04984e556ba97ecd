// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures in pixels for terminals that take them: asking which protocol a terminal has, and a picture as sixel or
// kitty graphics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vga_palette.h"

namespace platform::pixel_protocols {

enum class Protocol { none, sixel, kitty };

// A kitty graphics query, then the primary device attributes, which every
// terminal answers: a kitty terminal answers the first before the second.
inline constexpr char query[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
// Whether the reply read so far holds the device attributes' answer.
bool reply_complete(std::string_view reply);
// What the terminal said it has: kitty graphics, else sixel (attribute 4).
Protocol protocol_of(std::string_view reply);

// A picture of width x height palette indexes (0..15, row after row) as
// a sixel image, appended to out.
void append_sixel(const std::uint8_t* pixels, int width, int height, const Rgb* palette, std::string& out);
// The same as a kitty graphics image scaled by the terminal to cols x rows
// cells; any earlier image is deleted first.
void append_kitty(const std::uint8_t* pixels, int width, int height, const Rgb* palette, int cols, int rows,
                  std::string& out);
// Deletes the kitty images shown.
inline constexpr char kitty_delete[] = "\x1b_Ga=d,q=2\x1b\\";

}  // namespace platform::pixel_protocols
