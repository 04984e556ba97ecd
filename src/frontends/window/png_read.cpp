// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail cache's PNG reader: its chunks, the platform's inflate and
// the row filters, checked against libpng in the tests.
#include "frontends/window/png_read.h"

#include <array>
#include <cstring>

#include "platform/inflate.h"
#include "platform/png/png_out.h"

namespace gallery {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool read_png(const std::uint8_t* data, std::size_t n, PngImage& out, std::size_t max_pixels) {
    out = PngImage{};
    if (n < 8 || std::memcmp(data, signature, 8) != 0) return false;
    std::size_t at = 8;
    std::uint32_t w = 0, h = 0;
    int type = -1, channels = 0;
    std::vector<std::uint8_t> idat;
    std::array<std::uint32_t, 256> palette{};
    int palette_size = 0;
    bool ended = false;
    while (at + 12 <= n && !ended) {
        const std::uint32_t len = be32(data + at);
        if (len > n - at - 12) return false;
        const std::uint8_t* kind = data + at + 4;
        const std::uint8_t* body = kind + 4;
        if (platform::crc32(0, kind, len + 4) != be32(body + len)) return false;
        if (std::memcmp(kind, "IHDR", 4) == 0) {
            if (len != 13) return false;
            w = be32(body);
            h = be32(body + 4);
            type = body[9];
            channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
            if (body[8] != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
            if (w == 0 || h == 0 || static_cast<std::uint64_t>(w) * h > max_pixels) return false;
        } else if (std::memcmp(kind, "PLTE", 4) == 0) {
            if (len % 3 || len > 768) return false;
            palette_size = static_cast<int>(len / 3);
            for (int i = 0; i < palette_size; ++i)
                palette[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(body[3 * i]) << 16 |
                                                       body[3 * i + 1] << 8 | body[3 * i + 2];
        } else if (std::memcmp(kind, "IDAT", 4) == 0) {
            idat.insert(idat.end(), body, body + len);
        } else if (std::memcmp(kind, "tEXt", 4) == 0) {
            const void* nul = std::memchr(body, 0, len);
            if (nul) {
                const std::size_t k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - body);
                out.text.emplace_back(std::string(reinterpret_cast<const char*>(body), k),
                                      std::string(reinterpret_cast<const char*>(body) + k + 1, len - k - 1));
            }
        } else if (std::memcmp(kind, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + len;
    }
    if (!ended || channels == 0 || (type == 3 && palette_size == 0)) return false;
    const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
    const std::size_t expected = (stride + 1) * h;
    std::vector<std::uint8_t> raw;
    raw.reserve(expected);
    if (!platform::zlib_inflate(idat.data(), idat.size(), raw, expected) || raw.size() != expected) return false;
    // Undo the filters in place: each row against the one before it.
    const std::size_t bpp = static_cast<std::size_t>(channels);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = raw.data() + y * (stride + 1);
        const std::uint8_t filter = row[0];
        std::uint8_t* cur = row + 1;
        const std::uint8_t* up = y ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= bpp ? cur[x - bpp] : 0, b = up ? up[x] : 0, c = up && x >= bpp ? up[x - bpp] : 0;
            int pred;
            switch (filter) {
                case 0: pred = 0; break;
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = paeth(a, b, c); break;
                default: return false;
            }
            cur[x] = static_cast<std::uint8_t>(cur[x] + pred);
        }
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.argb.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* p = raw.data() + y * (stride + 1) + 1;
        for (std::size_t x = 0; x < w; ++x, p += bpp) {
            std::uint32_t r, g, b, a = 255;
            switch (type) {
                case 0: r = g = b = p[0]; break;
                case 4: r = g = b = p[0], a = p[1]; break;
                case 3: {
                    if (p[0] >= palette_size) return false;
                    const std::uint32_t c = palette[p[0]];
                    r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                    break;
                }
                case 2: r = p[0], g = p[1], b = p[2]; break;
                default: r = p[0], g = p[1], b = p[2], a = p[3]; break;
            }
            r = r * a / 255, g = g * a / 255, b = b * a / 255;
            out.argb[y * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return true;
}

std::vector<std::uint8_t> png_with_text(const std::vector<std::uint8_t>& png,
                                        const std::vector<std::pair<std::string, std::string>>& text) {
    if (png.size() < 33 || std::memcmp(png.data(), signature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0 ||
        be32(png.data() + 8) != 13)
        return {};
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
    for (const auto& [key, value] : text) {
        const std::size_t start = out.size();
        put_be32(out, static_cast<std::uint32_t>(key.size() + 1 + value.size()));
        out.insert(out.end(), {'t', 'E', 'X', 't'});
        out.insert(out.end(), key.begin(), key.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
        put_be32(out, platform::crc32(0, out.data() + start + 4, out.size() - start - 4));
    }
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

}  // namespace gallery
