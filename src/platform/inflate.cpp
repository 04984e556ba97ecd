// SPDX-License-Identifier: GPL-2.0-or-later
// Deflate's decoder: stored, fixed and dynamic Huffman blocks, decoded a bit at a time from canonical code counts.
#include "platform/inflate.h"

#include <cstring>

namespace platform {

namespace {

struct Bits {
    const std::uint8_t* in;
    std::size_t n, pos = 0;
    std::uint32_t buffer = 0;
    int count = 0;
    bool broken = false;

    int get(int need) {
        std::uint32_t v = buffer;
        while (count < need) {
            if (pos == n) {
                broken = true;
                return 0;
            }
            v |= static_cast<std::uint32_t>(in[pos++]) << count;
            count += 8;
        }
        buffer = v >> need;
        count -= need;
        return static_cast<int>(v & ((1u << need) - 1));
    }
};

// Canonical Huffman code: how many codes of each length, the symbols in
// code order.
struct Huffman {
    std::uint16_t count[16];
    std::uint16_t symbol[320];
};

// False for lengths that make no code (too many of a length).
bool build(Huffman& h, const std::uint8_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    if (h.count[0] == n) return true;  // no codes: only a block that uses none is sound
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0) return false;
    }
    std::uint16_t offsets[16];
    offsets[1] = 0;
    for (int len = 1; len < 15; ++len) offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
        if (lengths[s]) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return true;
}

int decode(Bits& b, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= b.get(1);
        if (b.broken) return -1;
        const int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool codes(Bits& b, std::vector<std::uint8_t>& out, std::size_t limit, const Huffman& lengths,
           const Huffman& distances) {
    for (;;) {
        int symbol = decode(b, lengths);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return false;
        const std::size_t len = length_base[symbol] + static_cast<std::size_t>(b.get(length_extra[symbol]));
        const int d = decode(b, distances);
        if (d < 0 || d >= 30) return false;
        const std::size_t dist = distance_base[d] + static_cast<std::size_t>(b.get(distance_extra[d]));
        if (b.broken || dist > out.size() || out.size() + len > limit) return false;
        const std::size_t from = out.size() - dist;
        for (std::size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
    }
}

bool fixed_block(Bits& b, std::vector<std::uint8_t>& out, std::size_t limit) {
    static const auto tables = [] {
        struct Tables {
            Huffman lengths, distances;
        } t;
        std::uint8_t l[288];
        int s = 0;
        for (; s < 144; ++s) l[s] = 8;
        for (; s < 256; ++s) l[s] = 9;
        for (; s < 280; ++s) l[s] = 7;
        for (; s < 288; ++s) l[s] = 8;
        build(t.lengths, l, 288);
        std::uint8_t d[30];
        std::memset(d, 5, sizeof d);
        build(t.distances, d, 30);
        return t;
    }();
    return codes(b, out, limit, tables.lengths, tables.distances);
}

bool dynamic_block(Bits& b, std::vector<std::uint8_t>& out, std::size_t limit) {
    static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = b.get(5) + 257, ndist = b.get(5) + 1, ncode = b.get(4) + 4;
    if (b.broken || nlen > 286 || ndist > 30) return false;
    std::uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<std::uint8_t>(b.get(3));
    Huffman code_lengths;
    if (b.broken || !build(code_lengths, lengths, 19)) return false;
    std::memset(lengths, 0, sizeof lengths);
    for (int i = 0; i < nlen + ndist;) {
        const int symbol = decode(b, code_lengths);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + b.get(2);
        } else if (symbol == 17) {
            repeat = 3 + b.get(3);
        } else {
            repeat = 11 + b.get(7);
        }
        if (b.broken || i + repeat > nlen + ndist) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // a block without its end
    Huffman literal, distance;
    if (!build(literal, lengths, nlen) || !build(distance, lengths + nlen, ndist)) return false;
    return codes(b, out, limit, literal, distance);
}

}  // namespace

bool zlib_inflate(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out, std::size_t limit) {
    out.clear();
    // The zlib header: deflate, a window of at most 32 KB, no dictionary.
    if (n < 2 || (in[0] & 0x0F) != 8 || (in[0] >> 4) > 7 || (in[0] << 8 | in[1]) % 31 != 0 || (in[1] & 0x20))
        return false;
    Bits b{in + 2, n - 2};
    for (bool last = false; !last;) {
        last = b.get(1) != 0;
        const int type = b.get(2);
        if (b.broken) return false;
        bool sound = false;
        if (type == 0) {
            b.buffer = 0;
            b.count = 0;  // to the byte's end
            if (b.pos + 4 > b.n) return false;
            const std::size_t len = b.in[b.pos] | b.in[b.pos + 1] << 8;
            const std::size_t nlen = b.in[b.pos + 2] | b.in[b.pos + 3] << 8;
            b.pos += 4;
            if (len != (~nlen & 0xFFFF) || b.pos + len > b.n || out.size() + len > limit) return false;
            out.insert(out.end(), b.in + b.pos, b.in + b.pos + len);
            b.pos += len;
            sound = true;
        } else if (type == 1) {
            sound = fixed_block(b, out, limit);
        } else if (type == 2) {
            sound = dynamic_block(b, out, limit);
        }
        if (!sound) return false;
    }
    // The Adler-32 of the data follows in whole bytes: a stream damaged in
    // its codes' bits may still decode, to other bytes.
    b.buffer = 0;
    b.count = 0;
    if (b.pos + 4 > b.n) return false;
    std::uint32_t s1 = 1, s2 = 0;
    for (const std::uint8_t c : out) {
        s1 = (s1 + c) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    const std::uint32_t stored =
        static_cast<std::uint32_t>(b.in[b.pos]) << 24 | b.in[b.pos + 1] << 16 | b.in[b.pos + 2] << 8 | b.in[b.pos + 3];
    return stored == (s2 << 16 | s1);
}

}  // namespace platform
