// SPDX-License-Identifier: GPL-2.0-or-later
// The nearest VGA colours of an exact colour, all 16 distances at once, for the interpreter's every colour change.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/vga_palette.h"

namespace platform {

struct NearestVga {
    std::uint8_t of16, of8;  // nearest_vga(..., 16) and nearest_vga(..., 8)
};

// nearest_vga of 16 and of 8 for an exact colour 0x..RRGGBB, in eight lanes
// of 16 bits a half of the palette. A channel's square, at most 255², fits
// a lane; the sum saturates at 65,535, which changes no result, the nearest
// being far closer: every colour lies within 85 a channel of one of the
// bright eight (3 × 85² = 21,675), and the first eight's nearest is at most
// 36,566 away (all 2^24 colours checked). Ties go to the lower index, as in
// nearest_vga.
inline NearestVga nearest_vga_pair(std::uint32_t exact) {
    struct Channels {
        alignas(16) std::int16_t of[3][16];
    };
    static constexpr Channels palette = [] {
        Channels c{};
        for (int i = 0; i < 16; ++i) {
            c.of[0][i] = vga_palette[i].r;
            c.of[1][i] = vga_palette[i].g;
            c.of[2][i] = vga_palette[i].b;
        }
        return c;
    }();
    const auto& channel = palette.of;
    const __m128i r = _mm_set1_epi16(static_cast<short>((exact >> 16) & 0xFF)),
                  g = _mm_set1_epi16(static_cast<short>((exact >> 8) & 0xFF)),
                  b = _mm_set1_epi16(static_cast<short>(exact & 0xFF));
    const auto square = [](__m128i v, const std::int16_t* c) {
        const __m128i d = _mm_sub_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(c)));
        return _mm_mullo_epi16(d, d);
    };
    // Distances with their top bit flipped, so that signed order is theirs.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const auto distances = [&](int from) {
        return _mm_xor_si128(_mm_adds_epu16(_mm_adds_epu16(square(r, channel[0] + from), square(g, channel[1] + from)),
                                            square(b, channel[2] + from)),
                             flip);
    };
    const __m128i low = distances(0), high = distances(8);
    // The least lane, in every lane.
    const auto least = [](__m128i m) {
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_min_epi16(
            m, _mm_shufflehi_epi16(_mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
    };
    const __m128i least8 = least(low), least16 = least(_mm_min_epi16(low, high));
    const unsigned at16 = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, least16), _mm_cmpeq_epi16(high, least16))));
    const unsigned at8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(low, least8)));
    return {static_cast<std::uint8_t>(__builtin_ctz(at16)), static_cast<std::uint8_t>(__builtin_ctz(at8) / 2)};
}

}  // namespace platform
