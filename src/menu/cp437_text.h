// SPDX-License-Identifier: GPL-2.0-or-later
// Names on Linux are UTF-8 bytes; the screen holds CP437 cells. These turn
// one into the other for the menu's fields, and build the menu's art at
// compile time from UTF-8 source text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"

namespace menu {

inline constexpr std::uint8_t unknown_glyph = '?';

// The CP437 byte that shows code point cp, or unknown_glyph. Control
// characters have no glyph of their own: 0x00-0x1F of the character ROM are
// pictures (U+263A and so on), so a name's newline shows as '?'.
constexpr std::uint8_t cp437_from_unicode(char32_t cp) {
    const int b = platform::cp437_byte_of(cp);
    return b != 0 ? static_cast<std::uint8_t>(b) : unknown_glyph;
}

// Decodes the UTF-8 character at p and moves p past it; a byte that does not
// start a well-formed sequence is one character of its own and shows as '?'.
constexpr std::uint8_t next_cp437(const char*& p) { return cp437_from_unicode(platform::utf8_decode(p)); }

// A field's CP437 text as UTF-8 bytes for the file system.
using platform::cp437_to_utf8;

}  // namespace menu
