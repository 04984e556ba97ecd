// SPDX-License-Identifier: GPL-2.0-or-later
// Today's art for the benchmarks: the UTF-8 pictures bench/todays-art makes
// with chafa, and the same pictures as CP437 art with ESC[...t colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/extra.h"
#include "platform/unicode.h"
#include "support/harness.h"

namespace zrk_bench {

inline std::string todays_art_dir() {
    const char* env = std::getenv("ZRK_TODAYS_ART_DIR");
    return env && *env ? env : ZRK_TODAYS_ART_DIR;
}

inline std::string no_todays_art() {
    return "no art of today at " + todays_art_dir() + " (bench/todays-art DIR; chafa, adwaita-icon-theme)";
}

inline std::vector<std::string> todays_art_paths() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(todays_art_dir(), ec))
        if (e.path().extension() == ".ans") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

namespace detail {

// A block character's cover on a grid of 2 columns by 6 rows, bit
// row * 2 + column; -1 for a character that is none.
inline int block_cover(char32_t cp) {
    const auto rows = [](int from, int to) {  // rows from..to-1, both columns
        int m = 0;
        for (int r = from; r < to; ++r) m |= 3 << (2 * r);
        return m;
    };
    constexpr int left = 0x555, right = 0xAAA;
    if (cp >= 0x1FB00 && cp <= 0x1FB3B) {
        // The sextants, in the order of their six-bit masks but the two
        // half blocks CP437 has.
        int n = static_cast<int>(cp - 0x1FB00) + 1;
        if (n >= 21) ++n;
        if (n >= 42) ++n;
        int m = 0;
        for (int k = 0; k < 6; ++k)
            if (n & (1 << k)) m |= 5 << ((k / 2) * 4 + (k % 2));  // its two rows of the grid
        return m;
    }
    if (cp >= 0x2581 && cp <= 0x2587) return rows(6 - (static_cast<int>(cp - 0x2580) * 6 + 4) / 8, 6);
    if (cp == 0x2594) return rows(0, 1);
    if (cp >= 0x2589 && cp <= 0x258F) {  // left seven eighths to one eighth
        const int eighths = 0x2590 - static_cast<int>(cp);
        return eighths >= 6 ? 0xFFF : eighths >= 3 ? left : 0;
    }
    if (cp == 0x2595) return 0;
    if (cp >= 0x2596 && cp <= 0x259F) {
        // Quadrants: upper left, upper right, lower left, lower right.
        constexpr int quads[10] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
        const int q = quads[cp - 0x2596];
        return (q & 1 ? left & rows(0, 3) : 0) | (q & 2 ? right & rows(0, 3) : 0) | (q & 4 ? left & rows(3, 6) : 0) |
               (q & 8 ? right & rows(3, 6) : 0);
    }
    return -1;
}

// The CP437 character nearest a character it does not have: of the blocks
// it has, the one that covers most alike; '?' for any other.
inline std::uint8_t nearest_cp437(char32_t cp) {
    if (const int code = platform::cp437_code(cp)) return static_cast<std::uint8_t>(code);
    const int cover = block_cover(cp);
    if (cover < 0) return '?';
    const struct {
        std::uint8_t ch;
        int cover;
    } blocks[] = {{' ', 0}, {0xDB, 0xFFF}, {0xDF, 0x03F}, {0xDC, 0xFC0}, {0xDD, 0x555}, {0xDE, 0xAAA}};
    std::uint8_t best = ' ';
    int least = 13;
    for (const auto& b : blocks)
        if (const int d = __builtin_popcount(static_cast<unsigned>(b.cover ^ cover)); d < least) {
            least = d;
            best = b.ch;
        }
    return best;
}

inline void put_true_colour(std::string& out, bool fg, platform::Rgb c) {
    out += "\x1b[" + std::to_string(fg ? 1 : 0) + ";" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
           std::to_string(c.b) + "t";
}

}  // namespace detail

// A picture of UTF-8 art as CP437 art would hold it: its characters as
// CP437's (blocks it lacks as the nearest it has), 38/48 colours as
// ESC[1;R;G;Bt and ESC[0;R;G;Bt, other SGR values as they were, and a line
// break after a full line left to the wrap, as DOS art has it.
inline std::string as_cp437_art(const std::string& utf8) {
    std::string out;
    int col = 0;
    const char* p = utf8.c_str();
    const char* const end = p + utf8.size();
    while (p < end) {
        if (*p == '\x1b' && p[1] == '[') {
            const char* q = p + 2;
            std::vector<int> v;
            int n = 0;
            bool digits = false;
            for (; q < end && ((*q >= '0' && *q <= '9') || *q == ';'); ++q) {
                if (*q == ';') {
                    v.push_back(digits ? n : 0);
                    n = 0;
                    digits = false;
                } else {
                    n = n * 10 + (*q - '0');
                    digits = true;
                }
            }
            v.push_back(digits ? n : 0);
            if (q < end && *q == 'm') {
                std::string plain;
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if ((v[i] == 38 || v[i] == 48) && i + 1 < v.size()) {
                        const bool fg = v[i] == 38;
                        if (v[i + 1] == 2 && i + 4 < v.size()) {
                            detail::put_true_colour(
                                out, fg,
                                {static_cast<std::uint8_t>(v[i + 2]), static_cast<std::uint8_t>(v[i + 3]),
                                 static_cast<std::uint8_t>(v[i + 4])});
                            i += 4;
                        } else if (v[i + 1] == 5 && i + 2 < v.size()) {
                            detail::put_true_colour(out, fg, platform::xterm_colour(v[i + 2] & 255));
                            i += 2;
                        }
                        continue;
                    }
                    plain += (plain.empty() ? "" : ";") + std::to_string(v[i]);
                }
                if (!plain.empty()) out += "\x1b[" + plain + "m";
            } else if (q < end) {
                out.append(p, q + 1);
            }
            p = q < end ? q + 1 : end;
            continue;
        }
        if (*p == '\n') {
            if (col < 80) out += "\r\n";
            col = 0;
            ++p;
            continue;
        }
        const char32_t cp = platform::utf8_decode(p);
        out.push_back(static_cast<char>(detail::nearest_cp437(cp)));
        ++col;
    }
    return out;
}

// The pictures, as the benchmarks read them: each after a reset, repeated
// to at least size bytes; empty without the set.
struct TodaysArt {
    std::string utf8, cp437;
};

inline TodaysArt todays_art(std::size_t size) {
    std::vector<std::string> utf8, cp437;
    for (const std::string& p : todays_art_paths()) {
        const std::string bytes = zrk_test::read_file(p);
        utf8.push_back("\x1b[0m" + bytes);
        cp437.push_back("\x1b[0m" + as_cp437_art(bytes));
    }
    TodaysArt art;
    for (std::size_t i = 0; !utf8.empty() && art.utf8.size() < size; i = (i + 1) % utf8.size()) art.utf8 += utf8[i];
    for (std::size_t i = 0; !cp437.empty() && art.cp437.size() < size; i = (i + 1) % cp437.size())
        art.cp437 += cp437[i];
    return art;
}

}  // namespace zrk_bench
