// SPDX-License-Identifier: GPL-2.0-or-later
// What the viewer needs to know of a Unicode character to put it in cells:
// how many it takes, and whether it could be taken for a control.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace platform {

namespace unicode_detail {

struct Range {
    char32_t first, last;
};

constexpr bool in(const Range* r, int n, char32_t cp) {
    for (int i = 0; i < n; ++i)
        if (cp >= r[i].first && cp <= r[i].last) return true;
    return false;
}

// Built from the Unicode data (src/platform/unicode/widthgen.cpp): sorted,
// apart ranges.
extern const Range zero_width[], wide[];
extern const int zero_width_count, wide_count;
struct Composition {
    char32_t base, mark, composed;
};
// Sorted by base, then mark.
extern const Composition compositions[];
extern const int compositions_count;

// Bidirectional controls and separators a terminal could act on, which
// could make a line show other than its cells.
inline constexpr Range unsafe[] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069}, {0xD800, 0xDFFF}, {0xFFFE, 0xFFFF},
};

}  // namespace unicode_detail

// The characters of the DOS code pages the build has fonts of, by code,
// from glibc's charmaps (src/platform/unicode/cpgen.cpp).
extern const char32_t cp737_unicode[256], cp775_unicode[256], cp850_unicode[256], cp852_unicode[256],
    cp855_unicode[256], cp857_unicode[256], cp865_unicode[256], cp866_unicode[256];

// 0, 1 or 2 cells: no cell of its own for a combining mark or a format
// character, which joins the character before it; two for East Asian wide
// ones; as the Unicode data of Unifont's version says.
int unicode_width(char32_t cp);

// The one character base followed by mark is, canonically composed; 0 for
// none.
char32_t unicode_compose(char32_t base, char32_t mark);

// A character that is never written as itself: controls (C0, DEL, C1),
// the bidirectional controls, what is no character.
constexpr bool unicode_unsafe(char32_t cp) {
    using namespace unicode_detail;
    return is_control(cp) || cp > 0x10FFFF || in(unsafe, sizeof unsafe / sizeof(Range), cp) || (cp & 0xFFFE) == 0xFFFE;
}

// CP437's code for cp, 0 for none: cp437_byte_of as a table.
inline constexpr char32_t cp437_table_end = 0x2670;
inline constexpr std::array<std::uint8_t, cp437_table_end> cp437_of_unicode = [] {
    std::array<std::uint8_t, cp437_table_end> t{};
    for (int b = 255; b >= 1; --b)
        if (cp437_unicode[b] < cp437_table_end) t[cp437_unicode[b]] = static_cast<std::uint8_t>(b);
    for (char32_t c = 0x20; c < 0x7F; ++c) t[c] = static_cast<std::uint8_t>(c);
    return t;
}();
constexpr int cp437_code(char32_t cp) { return cp < cp437_table_end ? cp437_of_unicode[cp] : 0; }

}  // namespace platform
