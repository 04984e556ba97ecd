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
    if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
    for (int b = 1; b < 256; ++b)
        if (b != 0x20 && platform::cp437_unicode[b] == cp) return static_cast<std::uint8_t>(b);
    return unknown_glyph;
}

// Decodes the UTF-8 character at p and moves p past it; a byte that does not
// start a well-formed sequence is one character of its own and shows as '?'.
constexpr std::uint8_t next_cp437(const char*& p) {
    const auto b0 = static_cast<unsigned char>(*p++);
    if (b0 < 0x80) return b0 < 0x20 || b0 == 0x7F ? unknown_glyph : b0;
    int extra = 0;  // continuation bytes that must follow
    if (b0 >= 0xC2 && b0 <= 0xDF)
        extra = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        extra = 2;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        extra = 3;
    else
        return unknown_glyph;
    char32_t cp = b0 & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80) return unknown_glyph;  // the bad byte starts the next character
        cp = cp << 6 | (b & 0x3F);
    }
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return unknown_glyph;
    p += extra;
    return cp437_from_unicode(cp);
}

// A field's CP437 text as UTF-8 bytes for the file system; false if it does
// not fit in size bytes with its terminator.
inline bool cp437_to_utf8(const char* text, char* out, std::size_t size) {
    std::size_t n = 0;
    for (; *text; ++text) {
        char buf[4];
        const std::size_t len = platform::utf8_encode(platform::cp437_unicode[static_cast<unsigned char>(*text)], buf);
        if (n + len + 1 > size) return false;
        for (std::size_t i = 0; i < len; ++i) out[n++] = buf[i];
    }
    out[n] = '\0';
    return true;
}

}  // namespace menu
