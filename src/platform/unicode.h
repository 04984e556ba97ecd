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

// East Asian Wide and Fullwidth, with the emoji that terminals draw two
// cells wide.
inline constexpr Range wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take no cell of their own: combining marks, the
// zero-width ones, variation selectors, the byte-order mark, tags.
inline constexpr Range zero_width[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200D}, {0x2060, 0x2064},   {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
};

// Bidirectional controls and separators a terminal could act on, which
// could make a line show other than its cells.
inline constexpr Range unsafe[] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069}, {0xD800, 0xDFFF}, {0xFFFE, 0xFFFF},
};

}  // namespace unicode_detail

// 0, 1 or 2 cells.
constexpr int unicode_width(char32_t cp) {
    using namespace unicode_detail;
    if (cp < 0x300) return 1;
    if (in(zero_width, sizeof zero_width / sizeof(Range), cp)) return 0;
    return in(wide, sizeof wide / sizeof(Range), cp) ? 2 : 1;
}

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
