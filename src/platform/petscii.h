// SPDX-License-Identifier: GPL-2.0-or-later
// The C64's text: its screen codes' characters in its two character sets, PETSCII's printable codes, its palette.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga_palette.h"

namespace platform::c64 {

// The character screen codes 0..127 show, as Unicode (Symbols for Legacy
// Computing where the C64 has its own); 128..255 are the same reversed.
// upper: capitals and graphics, the set a C64 starts in.
inline constexpr std::array<char32_t, 128> upper = [] {
    std::array<char32_t, 128> t{};
    t[0] = U'@';
    for (int i = 1; i <= 26; ++i) t[static_cast<std::size_t>(i)] = U'A' + static_cast<char32_t>(i - 1);
    t[0x1B] = U'[';
    t[0x1C] = U'\u00A3';
    t[0x1D] = U']';
    t[0x1E] = U'\u2191';
    t[0x1F] = U'\u2190';
    for (int i = 0x20; i < 0x40; ++i) t[static_cast<std::size_t>(i)] = static_cast<char32_t>(i);
    constexpr char32_t graphics[64] = {
        U'\u2500',     U'\u2660',     U'\U0001FB72', U'\U0001FB78', U'\U0001FB77', U'\U0001FB76', U'\U0001FB7A',
        U'\U0001FB71', U'\U0001FB74', U'\u256E',     U'\u2570',     U'\u256F',     U'\U0001FB7C', U'\u2572',
        U'\u2571',     U'\U0001FB7D', U'\U0001FB7E', U'\u25CF',     U'\U0001FB7B', U'\u2665',     U'\U0001FB70',
        U'\u256D',     U'\u2573',     U'\u25CB',     U'\u2663',     U'\U0001FB75', U'\u2666',     U'\u253C',
        U'\U0001FB8C', U'\u2502',     U'\u03C0',     U'\u25E5',  // 0x40..0x5F
        U'\u00A0',     U'\u258C',     U'\u2584',     U'\u2594',     U'\u2581',     U'\u258F',     U'\u2592',
        U'\u2595',     U'\U0001FB8F', U'\u25E4',     U'\U0001FB87', U'\u251C',     U'\u2597',     U'\u2514',
        U'\u2510',     U'\u2582',     U'\u250C',     U'\u2534',     U'\u252C',     U'\u2524',     U'\u258E',
        U'\u258D',     U'\U0001FB88', U'\U0001FB82', U'\U0001FB83', U'\u2583',     U'\U0001FB7F', U'\u2596',
        U'\u259D',     U'\u2518',     U'\u2598',     U'\u259A',  // 0x60..0x7F
    };
    for (int i = 0; i < 64; ++i) t[static_cast<std::size_t>(0x40 + i)] = graphics[i];
    return t;
}();

// lower: small letters, capitals in place of most graphics.
inline constexpr std::array<char32_t, 128> lower = [] {
    std::array<char32_t, 128> t = upper;
    for (int i = 1; i <= 26; ++i) {
        t[static_cast<std::size_t>(i)] = U'a' + static_cast<char32_t>(i - 1);
        t[static_cast<std::size_t>(0x40 + i)] = U'A' + static_cast<char32_t>(i - 1);
    }
    t[0x5E] = U'\u2592';
    t[0x5F] = U'\U0001FB98';
    t[0x69] = U'\U0001FB99';
    t[0x7A] = U'\u2713';
    return t;
}();

// The screen code of a printable PETSCII code; -1 for a control code.
constexpr int screen_code(std::uint8_t p) {
    if (p < 0x20 || (p >= 0x80 && p < 0xA0)) return -1;
    if (p < 0x40) return p;
    if (p < 0x60) return p - 0x40;
    if (p < 0x80) return p - 0x20;
    if (p < 0xC0) return p - 0x40;
    if (p < 0xE0) return p - 0x80;
    if (p < 0xFF) return p - 0x80;
    return 0x5E;  // pi
}

// The colour a PETSCII control code sets (0..15), -1 for none.
constexpr int colour_code(std::uint8_t p) {
    switch (p) {
        case 0x90: return 0;   // black
        case 0x05: return 1;   // white
        case 0x1C: return 2;   // red
        case 0x9F: return 3;   // cyan
        case 0x9C: return 4;   // purple
        case 0x1E: return 5;   // green
        case 0x1F: return 6;   // blue
        case 0x9E: return 7;   // yellow
        case 0x81: return 8;   // orange
        case 0x95: return 9;   // brown
        case 0x96: return 10;  // light red
        case 0x97: return 11;  // dark grey
        case 0x98: return 12;  // grey
        case 0x99: return 13;  // light green
        case 0x9A: return 14;  // light blue
        case 0x9B: return 15;  // light grey
        default: return -1;
    }
}

// The VIC-II's 16 colours, as measured from a PAL machine's output.
inline constexpr std::array<Rgb, 16> palette = {{
    {0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF},
    {0x68, 0x37, 0x2B},
    {0x70, 0xA4, 0xB2},
    {0x6F, 0x3D, 0x86},
    {0x58, 0x8D, 0x43},
    {0x35, 0x28, 0x79},
    {0xB8, 0xC7, 0x6F},
    {0x6F, 0x4F, 0x25},
    {0x43, 0x39, 0x00},
    {0x9A, 0x67, 0x59},
    {0x44, 0x44, 0x44},
    {0x6C, 0x6C, 0x6C},
    {0x9A, 0xD2, 0x84},
    {0x6C, 0x5E, 0xB5},
    {0x95, 0x95, 0x95},
}};

}  // namespace platform::c64
