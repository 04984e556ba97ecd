// SPDX-License-Identifier: GPL-2.0-or-later
// sRGB to linear light and back: every value to its nearest byte, and the averages the eye sees.
#include "platform/linear_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

TEST(LinearLight, EveryValueGoesToItsNearestByte) {
    // Against the sRGB curve itself: the byte whose light is nearest, by
    // search, for each of the 65,536 values the tables take.
    const auto light = [](int b) {
        const double c = b / 255.0;
        return (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)) * 65535.0;
    };
    for (int b = 0; b < 256; ++b) ASSERT_NEAR(platform::srgb_linear[static_cast<std::size_t>(b)], light(b), 0.5) << b;
    int near = 0;
    for (std::uint32_t v = 0; v <= 65535; ++v) {
        const std::uint8_t got = platform::to_srgb(v);
        const auto* t = platform::srgb_thresholds.data();
        const auto want = static_cast<std::uint8_t>(std::upper_bound(t, t + 255, v) - t);
        ASSERT_EQ(got, want) << v;
        // Nearer to its own byte's light than to its neighbours', but for
        // values within rounding of the halfway point.
        for (const int other : {got - 1, got + 1})
            if (other >= 0 && other <= 255 && std::abs(light(other) - v) + 1 < std::abs(light(got) - v)) ++near;
    }
    EXPECT_EQ(near, 0);
}

TEST(LinearLight, AveragesAreThoseOfTheLight) {
    struct Case {
        std::uint8_t a, b, mean;
    };
    // Half white, half black: half the light, 188, not the bytes' 128.
    for (const Case& c :
         {Case{0, 255, 188}, Case{255, 255, 255}, Case{0, 0, 0}, Case{0xAA, 0xAA, 0xAA}, Case{0x55, 0xFF, 195}}) {
        const std::uint32_t sum = platform::srgb_linear[c.a] + platform::srgb_linear[c.b];
        EXPECT_EQ(platform::to_srgb((sum + 1) / 2), c.mean) << int{c.a} << " and " << int{c.b};
    }
}

}  // namespace
