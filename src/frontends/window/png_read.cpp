// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail cache's PNG reader: a plain inflate (stored, fixed and
// dynamic Huffman blocks) and the row filters, checked against zlib in the
// tests.
#include "frontends/window/png_read.h"

#include <array>
#include <cstring>

namespace gallery {

namespace {

struct Bits {
    const std::uint8_t* p;
    std::size_t n, at = 0;  // at: the next bit
    std::uint32_t bit_buf = 0;
    int bit_count = 0;
    bool over = false;
    std::uint32_t get(int count) {
        while (bit_count < count) {
            const std::size_t byte = at++;
            if (byte >= n) {
                over = true;
                return 0;
            }
            bit_buf |= static_cast<std::uint32_t>(p[byte]) << bit_count;
            bit_count += 8;
        }
        const std::uint32_t v = bit_buf & ((1u << count) - 1);
        bit_buf >>= count;
        bit_count -= count;
        return v;
    }
    void to_byte() {
        bit_buf = 0;
        bit_count = 0;
    }
};

// A canonical Huffman code as counts of each length and symbols in order.
struct Huffman {
    std::array<std::uint16_t, 16> count{};
    std::array<std::uint16_t, 320> symbol{};
    bool build(const std::uint8_t* lengths, int n) {
        count.fill(0);
        for (int i = 0; i < n; ++i) ++count[lengths[i]];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = left * 2 - count[static_cast<std::size_t>(len)];
            if (left < 0) return false;  // over-subscribed
        }
        std::array<std::uint16_t, 16> offs{};
        for (int len = 1; len < 15; ++len)
            offs[static_cast<std::size_t>(len + 1)] =
                static_cast<std::uint16_t>(offs[static_cast<std::size_t>(len)] + count[static_cast<std::size_t>(len)]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) symbol[offs[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return true;
    }
    int decode(Bits& b) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(b.get(1));
            if (b.over) return -1;
            const int c = count[static_cast<std::size_t>(len)];
            if (code - c < first) return symbol[static_cast<std::size_t>(index + (code - first))];
            index += c;
            first = (first + c) << 1;
            code <<= 1;
        }
        return -1;
    }
};

constexpr std::uint16_t len_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t dist_base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool codes(Bits& b, const Huffman& lit, const Huffman& dist, std::vector<std::uint8_t>& out, std::size_t start,
           std::size_t limit) {
    for (;;) {
        const int sym = lit.decode(b);
        if (sym < 0) return false;
        if (sym < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<std::uint8_t>(sym));
            continue;
        }
        if (sym == 256) return true;
        const int li = sym - 257;
        if (li >= 29) return false;
        const std::size_t len = len_base[li] + b.get(len_extra[li]);
        const int di = dist.decode(b);
        if (di < 0 || di >= 30) return false;
        const std::size_t d = dist_base[di] + b.get(dist_extra[di]);
        if (b.over || d > out.size() - start || out.size() + len > limit) return false;
        for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - d]);
    }
}

bool dynamic_tables(Bits& b, Huffman& lit, Huffman& dist) {
    const int nlen = static_cast<int>(b.get(5)) + 257, ndist = static_cast<int>(b.get(5)) + 1,
              ncode = static_cast<int>(b.get(4)) + 4;
    if (nlen > 286 || ndist > 30) return false;
    static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<std::uint8_t>(b.get(3));
    Huffman lencode;
    if (b.over || !lencode.build(lengths, 19)) return false;
    int i = 0;
    while (i < nlen + ndist) {
        const int sym = lencode.decode(b);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        std::uint8_t value = 0;
        int repeat;
        if (sym == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(b.get(2));
        } else if (sym == 17) {
            repeat = 3 + static_cast<int>(b.get(3));
        } else {
            repeat = 11 + static_cast<int>(b.get(7));
        }
        if (b.over || i + repeat > nlen + ndist) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // no end of block
    return lit.build(lengths, nlen) && dist.build(lengths + nlen, ndist);
}

std::uint32_t crc_of(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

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

bool inflate_zlib(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out, std::size_t limit) {
    if (n < 2 || (data[0] & 0x0F) != 8 || ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20)) return false;
    Bits b{data + 2, n - 2};
    const std::size_t start = out.size();
    limit += start;
    for (bool last = false; !last;) {
        last = b.get(1) != 0;
        const std::uint32_t type = b.get(2);
        if (b.over) return false;
        if (type == 0) {
            b.to_byte();
            if (b.at + 4 > b.n) return false;
            const std::size_t len = b.p[b.at] | b.p[b.at + 1] << 8;
            const std::size_t nlen = b.p[b.at + 2] | b.p[b.at + 3] << 8;
            b.at += 4;
            if (len != (~nlen & 0xFFFF) || b.at + len > b.n || out.size() + len > limit) return false;
            out.insert(out.end(), b.p + b.at, b.p + b.at + len);
            b.at += len;
        } else if (type == 1) {
            static const auto fixed = [] {
                std::array<Huffman, 2> h;
                std::uint8_t lengths[320];
                for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                h[0].build(lengths, 288);
                for (int i = 0; i < 30; ++i) lengths[i] = 5;
                h[1].build(lengths, 30);
                return h;
            }();
            if (!codes(b, fixed[0], fixed[1], out, start, limit)) return false;
        } else if (type == 2) {
            Huffman lit, dist;
            if (!dynamic_tables(b, lit, dist) || !codes(b, lit, dist, out, start, limit)) return false;
        } else {
            return false;
        }
    }
    // The Adler-32 of the data follows, whole bytes after the last block.
    b.to_byte();
    if (b.at + 4 > b.n) return false;
    std::uint32_t s1 = 1, s2 = 0;
    for (std::size_t i = start; i < out.size(); ++i) {
        s1 = (s1 + out[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return be32(b.p + b.at) == (s2 << 16 | s1);
}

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
        if (crc_of(kind, len + 4) != be32(body + len)) return false;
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
    if (!inflate_zlib(idat.data(), idat.size(), raw, expected) || raw.size() != expected) return false;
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
        put_be32(out, crc_of(out.data() + start + 4, out.size() - start - 4));
    }
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

}  // namespace gallery
