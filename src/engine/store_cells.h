// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of text as cells, stored at once in video memory and the back-scroll
// buffer: the interpreter's fast path and the viewing loop's both write
// them so.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/screen.h"
#include "platform/platform.h"

namespace engine {

using platform::Cell;

// The n bytes at text as cells of attr, at both places: 16 at a time
// interleaved with the attribute, the Cell layout. `wide` says that 16
// bytes may be read at the end of the run and 16 cells touched.
inline void store_cells(const std::uint8_t* text, int n, std::uint8_t attr, Cell* video, Cell* buffer, bool wide) {
    static_assert(sizeof(Cell) == 2);
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    for (; n >= 16; n -= 16, text += 16, video += 16, buffer += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i low = _mm_unpacklo_epi8(v, attrs), high = _mm_unpackhi_epi8(v, attrs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(video), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(video + 8), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 8), high);
    }
    if (!wide) {
        for (int i = 0; i < n; ++i) video[i] = buffer[i] = Cell{text[i], attr};
        return;
    }
    // What is left, fewer than 16 and maybe none: the cells there are read
    // and written back with the new ones blended in, without a branch on a
    // count that art makes as good as random.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const auto blend = [](Cell* at, __m128i cells, __m128i mask) {
        __m128i* const to = reinterpret_cast<__m128i*>(at);
        const __m128i old = _mm_loadu_si128(to);
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(mask, cells), _mm_andnot_si128(mask, old)));
    };
    // The mask of the first k bytes of 16, read out of a row of ones and zeros.
    alignas(16) static constexpr std::uint8_t ones_then_zeros[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto first_bytes = [](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ones_then_zeros + 16 - k));
    };
    const __m128i low = _mm_unpacklo_epi8(v, attrs);
    if (n <= 8) {
        const __m128i mask = first_bytes(2 * n);
        blend(video, low, mask);
        blend(buffer, low, mask);
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(video), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer), low);
    const __m128i mask = first_bytes(2 * n - 16);
    const __m128i high = _mm_unpackhi_epi8(v, attrs);
    blend(video + 8, high, mask);
    blend(buffer + 8, high, mask);
}

// The Extras of n cells from (row, col) of the screen, at both places as
// store_cells puts the cells: video memory's row and the buffer's line.
inline void store_extras(int row, int col, int line, int n, const Extra& e) {
    std::fill_n(platform::pc().extra_row(row - 1) + (col - 1), n, e);
    fill_extras(line, col, n, e);
}

}  // namespace engine
