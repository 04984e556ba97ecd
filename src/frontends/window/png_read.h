// SPDX-License-Identifier: GPL-2.0-or-later
// A small PNG reader for thumbnails: inflate, the five row filters, 8-bit
// grey, RGB, palette and alpha images, and the tEXt chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gallery {

struct PngImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;                        // opaque 0xFFRRGGBB, alpha blended on black
    std::vector<std::pair<std::string, std::string>> text;  // tEXt keyword and value
    const std::string* find_text(const std::string& key) const {
        for (const auto& t : text)
            if (t.first == key) return &t.second;
        return nullptr;
    }
};

// Decodes a whole PNG file held in memory. False for anything broken,
// interlaced, of another depth than 8, or larger than max_pixels.
bool read_png(const std::uint8_t* data, std::size_t n, PngImage& out, std::size_t max_pixels = 4096 * 4096);

// A PNG's bytes with tEXt chunks added after its header chunk: empty when
// png does not start with a signature and an IHDR chunk.
std::vector<std::uint8_t> png_with_text(const std::vector<std::uint8_t>& png,
                                        const std::vector<std::pair<std::string, std::string>>& text);

}  // namespace gallery
