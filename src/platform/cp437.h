// SPDX-License-Identifier: GPL-2.0-or-later
// CP437 as Unicode, the glyphs of the PC's character ROM: 0x00-0x1F are the
// picture symbols (smileys, suits, arrows), not control characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr char32_t cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The CP437 byte in 1..255 whose glyph is code point cp, or 0 if none is.
constexpr int cp437_byte_of(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);  // printable ASCII is itself
    for (int b = 1; b < 256; ++b)
        if (cp437_unicode[b] == cp) return b;
    return 0;
}

static_assert([] {
    for (char32_t c = 0x20; c < 0x7F; ++c)
        if (cp437_unicode[c] != c) return false;
    for (int b = 1; b < 0x20; ++b)
        if (cp437_unicode[b] >= 0x20 && cp437_unicode[b] < 0x7F) return false;
    return true;
}());

inline constexpr char32_t utf8_broken = 0xFFFD;

// Decodes the UTF-8 character at p and moves p past it. A byte that does
// not start a well-formed sequence is a character of its own, utf8_broken;
// a bad continuation byte is left to start the next character.
constexpr char32_t utf8_decode(const char*& p) {
    const auto b0 = static_cast<unsigned char>(*p++);
    if (b0 < 0x80) return b0;
    int extra = 0;  // continuation bytes that must follow
    if (b0 >= 0xC2 && b0 <= 0xDF)
        extra = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        extra = 2;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        extra = 3;
    else
        return utf8_broken;
    char32_t cp = b0 & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80) return utf8_broken;
        cp = cp << 6 | (b & 0x3F);
    }
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return utf8_broken;
    p += extra;
    return cp;
}

// What a terminal or a window manager could take for a control: C0, DEL
// and C1.
constexpr bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// The character at p as a message or a title shows it, p moved past it:
// control characters and what is not UTF-8 as '?', so that a name from a
// directory or a file can never drive the terminal.
constexpr char32_t plain_char(const char*& p) {
    const char32_t cp = utf8_decode(p);
    return is_control(cp) || cp == utf8_broken ? U'?' : cp;
}

// UTF-8 of one code point into out (at least 4 bytes); returns the length.
inline std::size_t utf8_encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// CP437 text (a field's, a SAUCE record's) as UTF-8; false if it does not
// fit in size bytes with its terminator.
inline bool cp437_to_utf8(const char* text, char* out, std::size_t size) {
    std::size_t n = 0;
    for (; *text; ++text) {
        char buf[4];
        const std::size_t len = utf8_encode(cp437_unicode[static_cast<unsigned char>(*text)], buf);
        if (n + len + 1 > size) return false;
        for (std::size_t i = 0; i < len; ++i) out[n++] = buf[i];
    }
    out[n] = '\0';
    return true;
}

}  // namespace platform
