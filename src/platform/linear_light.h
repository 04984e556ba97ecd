// SPDX-License-Identifier: GPL-2.0-or-later
// sRGB bytes to linear light and back, by table: colours are averaged between the two.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {

namespace linear_detail {

// x to the power 1/5, x in [0, 1], by Newton's method from above: the
// tables are made by the compiler, and the programs need no libm for them.
constexpr double fifth_root(double x) {
    if (x <= 0) return 0;
    double y = 1;
    for (int i = 0; i < 64; ++i) y -= (y * y * y * y * y - x) / (5 * y * y * y * y);
    return y;
}

// The sRGB transfer function's inverse: a byte's linear light, 0 to 1.
constexpr double decode(int v) {
    const double c = v / 255.0;
    if (c <= 0.04045) return c / 12.92;
    const double b = (c + 0.055) / 1.055;  // b^2.4 = b^2 * (b^2)^(1/5)
    return b * b * fifth_root(b * b);
}

}  // namespace linear_detail

// Linear light as 0 to 65,535 for each sRGB byte.
inline constexpr std::array<std::uint16_t, 256> srgb_linear = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(linear_detail::decode(i) * 65535.0 + 0.5);
    return t;
}();

// Where linear light passes from one byte's value to the next's: halfway.
inline constexpr std::array<std::uint32_t, 255> srgb_thresholds = [] {
    std::array<std::uint32_t, 255> t{};
    for (int i = 0; i < 255; ++i)
        t[static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>((linear_detail::decode(i) + linear_detail::decode(i + 1)) / 2 * 65535.0 + 0.5);
    return t;
}();

// The byte for each 16 steps of linear light, at the step's start: a value
// is then at most a few thresholds on from it.
inline constexpr std::array<std::uint8_t, 4096> srgb_coarse = [] {
    std::array<std::uint8_t, 4096> t{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (b < srgb_thresholds.size() && srgb_thresholds[b] <= i << 4) ++b;
        t[i] = static_cast<std::uint8_t>(b);
    }
    return t;
}();

// The sRGB byte whose linear light is nearest v (0 to 65,535).
inline std::uint8_t to_srgb(std::uint32_t v) {
    std::size_t b = srgb_coarse[std::min<std::uint32_t>(v, 65535) >> 4];
    while (b < srgb_thresholds.size() && srgb_thresholds[b] <= v) ++b;
    return static_cast<std::uint8_t>(b);
}

static_assert(srgb_linear[0] == 0 && srgb_linear[255] == 65535);
// Each byte's own light comes back to it: a colour averaged with itself stays.
static_assert([] {
    for (int i = 0; i < 256; ++i)
        if ((i > 0 && srgb_linear[i] < srgb_thresholds[i - 1]) || (i < 255 && srgb_linear[i] >= srgb_thresholds[i]))
            return false;
    return true;
}());

}  // namespace platform
