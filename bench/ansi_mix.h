// SPDX-License-Identifier: GPL-2.0-or-later
// A deterministic stand-in for what ANSI art files hold, for the benchmarks:
// colour-dense art, long runs of scrolling text, and pictures drawn with
// cursor moves. The same seed gives the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrk_bench {

enum class Mix { all, art, text, moves };

inline const char* mix_name(Mix m) {
    switch (m) {
        case Mix::art: return "art";
        case Mix::text: return "text";
        case Mix::moves: return "moves";
        default: return "mix";
    }
}

namespace detail {

// xorshift32: tiny, and unlike the standard distributions the same everywhere.
struct Rng {
    std::uint32_t s = 0x2545F491u;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// The colour changes real art is made of, most common first.
constexpr const char* sgr_forms[] = {"\x1b[0;35m", "\x1b[40m",      "\x1b[0m",  "\x1b[47m",   "\x1b[1m",
                                     "\x1b[1;30m", "\x1b[37m",      "\x1b[31m", "\x1b[0;31m", "\x1b[46m",
                                     "\x1b[1;33m", "\x1b[1;34;43m", "\x1b[35m"};
// Shades, blocks and halves. 0x80..0x9F are left out: a terminal emulator
// in 8-bit mode takes them for C1 controls, which would not be a fair race.
constexpr std::uint8_t art_glyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE, 0xFA, ' ', ' ', 'x'};

inline void append_number(std::string& s, int n) { s += std::to_string(n); }

// 25 lines of up to 79 columns, a colour change every few cells.
inline void art_block(Rng& rng, std::string& s) {
    for (int line = 0; line < 25; ++line) {
        for (int col = 0; col < 79;) {
            const int r = rng.below(16);
            if (r < 5) {
                s += sgr_forms[rng.below(sizeof sgr_forms / sizeof *sgr_forms)];
            } else if (r == 5) {
                const int n = 1 + rng.below(6);
                s += "\x1b[";
                append_number(s, n);
                s += 'C';
                col += n;
            } else {
                const std::uint8_t g = art_glyphs[rng.below(sizeof art_glyphs)];
                for (int k = 1 + rng.below(4); k > 0 && col < 79; --k, ++col) s += static_cast<char>(g);
            }
        }
        s += "\r\n";
    }
}

// 100 lines of words in one colour, as in the text that scrolls past.
inline void text_block(Rng& rng, std::string& s) {
    for (int line = 0; line < 100; ++line) {
        const int len = 20 + rng.below(59);
        for (int col = 0; col < len; ++col) s += rng.below(6) == 0 ? ' ' : static_cast<char>('a' + rng.below(26));
        s += "\r\n";
    }
}

// Jumps all over the screen with a few cells after each.
inline void moves_block(Rng& rng, std::string& s) {
    for (int op = 0; op < 60; ++op) {
        s += "\x1b[";
        switch (rng.below(6)) {
            case 0:
            case 1:
                append_number(s, 1 + rng.below(25));
                s += ';';
                append_number(s, 1 + rng.below(80));
                s += 'H';
                break;
            case 2:
                append_number(s, 1 + rng.below(5));
                s += "ABCD"[rng.below(4)];
                break;
            case 3: s += 's'; break;
            case 4: s += 'u'; break;
            default: s += 'K'; break;
        }
        for (int k = rng.below(8); k > 0; --k) s += static_cast<char>(art_glyphs[rng.below(sizeof art_glyphs)]);
    }
}

}  // namespace detail

// About size bytes (whole blocks) of the given kind; the full mix starts with
// a clear screen, as many files do, and rotates art, text and moves.
inline std::string ansi_mix(Mix kind, std::size_t size) {
    detail::Rng rng;
    std::string s;
    s.reserve(size + 16384);
    if (kind == Mix::all) s += "\x1b[2J";
    for (int block = 0; s.size() < size; ++block) {
        const Mix k = kind == Mix::all ? static_cast<Mix>(1 + block % 3) : kind;
        if (k == Mix::art)
            detail::art_block(rng, s);
        else if (k == Mix::text)
            detail::text_block(rng, s);
        else
            detail::moves_block(rng, s);
    }
    return s;
}

// A BIN's cells, two bytes each, like art's: runs of blocks and shades in
// a few colours, and some text.
inline std::string bin_cells(int cols, int lines) {
    std::string out;
    unsigned seed = 1;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < cols; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool text = (y % 7 == 3) && x > 10 && x < 60;
            const char ch = text ? static_cast<char>('a' + (seed >> 16) % 26)
                                 : static_cast<char>(0xB0 + ((x / 7 + y / 3) % 4 == 3 ? 0x2B : (x / 7 + y / 3) % 3));
            const char attr = static_cast<char>(text ? 0x0F : ((x / 20 + y / 9) % 16) | (((y / 25) % 8) << 4));
            out += ch;
            out += attr;
        }
    return out;
}

}  // namespace zrk_bench
