// SPDX-License-Identifier: GPL-2.0-or-later
// The streaming deflate encoder for pictures of character cells, tuned to the distances such rows repeat at.
#include "platform/png/cell_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The C library's record of the processor's features: asking the processor
// itself (cpuid) costs microseconds a question under a hypervisor.
#if defined(__x86_64__) && defined(__GNUC__) && __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
#if defined(__clang__)
#define _Bool bool  // the header is written for C, which clang's C++ does not take
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define ZRK_ADLER_AVX2 1
#endif

namespace platform {

namespace {

constexpr int min_match = 4, max_match = 258, window = 32768;
constexpr int litlen_symbols = 286, dist_symbols = 30, codelen_symbols = 19;
constexpr int max_code_bits = 15, max_codelen_bits = 7;
constexpr int end_of_block = 256;
// A block's symbols; each takes at least one input byte.
constexpr std::size_t block_symbols = 1 << 14;
// The longest a block's header can be, in bytes, with room to spare.
constexpr std::size_t max_header_bytes = 1024;
constexpr int hash_bits = 13;
// A stream known to be small (a screen-sized picture) looks no further back
// than this, or its farthest known distance, with half the table: the
// same bytes within 0.2% on the samples and the corpus, 6 pages fewer.
constexpr std::size_t small_stream = 1 << 20;
constexpr int small_reach = 16 << 10, small_hash_bits = 12;
// Text: a block where more than this share of the symbols (in percent) were
// short matches the hash table found is followed by one parsed thoroughly.
constexpr std::size_t text_share = 35;
constexpr int short_match = 16;
constexpr int long_hash_bits = 14;
// Past this many bytes of a stream (beyond the 400 lines of art most long
// files hold) the picture is long and its blocks are parsed with chains:
// each place the parse passes, but those inside a long match, is chained
// to the last with the same four bytes, chain_depth of them are tried (in
// text, whose matches are short and everywhere, fewer, beside the last
// place of the same eight bytes), and a match shorter than lazy_below
// waits a byte for a longer one. Screen-sized art never gets here and pays
// nothing for it.
constexpr std::size_t long_from = 3 << 20;
constexpr int chain_hash_bits = 15, chain_depth = 8, text_chain_depth = 4, chain_nice = 64, lazy_below = 32,
              chain_insert_below = 16;

// A literal (dist 0) or a match, as the parse found it.
struct Symbol {
    std::uint16_t len;  // the byte of a literal, the length of a match
    std::uint16_t dist;
};

// Length 3..258 as its code (257..285) and extra bits.
struct LengthCode {
    std::uint16_t symbol;
    std::uint8_t extra_bits;
    std::uint8_t extra;
};
constexpr std::array<LengthCode, max_match + 1> length_codes = [] {
    std::array<LengthCode, max_match + 1> t{};
    for (int len = 3; len <= max_match; ++len) {
        const unsigned x = static_cast<unsigned>(len - 3);
        if (len == max_match) {
            t[len] = {285, 0, 0};
        } else if (x < 8) {
            t[len] = {static_cast<std::uint16_t>(257 + x), 0, 0};
        } else {
            const int hb = std::bit_width(x) - 1;
            t[len] = {static_cast<std::uint16_t>(257 + 4 * (hb - 1) + ((x >> (hb - 2)) & 3)),
                      static_cast<std::uint8_t>(hb - 2), static_cast<std::uint8_t>(x & ((1u << (hb - 2)) - 1))};
        }
    }
    return t;
}();

struct DistCode {
    int symbol, extra_bits;
    unsigned extra;
};
constexpr DistCode dist_code_of(int dist) {
    const unsigned x = static_cast<unsigned>(dist - 1);
    if (x < 4) return {static_cast<int>(x), 0, 0};
    const int hb = std::bit_width(x) - 1;
    return {2 * hb + static_cast<int>((x >> (hb - 1)) & 1), hb - 1, x & ((1u << (hb - 1)) - 1)};
}
// Distance codes by table, as zlib has them: distances up to 256 one by
// one, the longer by 128s (their codes' extra bits are 7 or more).
struct DistSymbol {
    std::uint8_t symbol, extra_bits;
};
constexpr std::array<DistSymbol, 512> dist_symbols_table = [] {
    std::array<DistSymbol, 512> t{};
    for (int i = 0; i < 256; ++i) {
        const DistCode near = dist_code_of(i + 1), far = dist_code_of((i << 7) + 1);
        t[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(near.symbol),
                                          static_cast<std::uint8_t>(near.extra_bits)};
        t[static_cast<std::size_t>(256 + i)] = {static_cast<std::uint8_t>(far.symbol),
                                                static_cast<std::uint8_t>(far.extra_bits)};
    }
    return t;
}();
constexpr std::array<std::uint16_t, dist_symbols> dist_base = [] {
    std::array<std::uint16_t, dist_symbols> b{};
    for (int d = window; d >= 1; --d)
        b[static_cast<std::size_t>(dist_code_of(d).symbol)] = static_cast<std::uint16_t>(d - 1);
    return b;
}();
[[gnu::always_inline]] inline DistCode dist_code(int dist) {
    const unsigned x = static_cast<unsigned>(dist - 1);
    const DistSymbol ds = dist_symbols_table[x < 256 ? x : 256 + (x >> 7)];
    return {ds.symbol, ds.extra_bits, x - dist_base[ds.symbol]};
}

// Bits out, the first in the lowest bit of each byte.
struct Bits {
    std::uint8_t* out;
    std::uint64_t acc = 0;
    int n = 0;
    // At most 32 bits at a time.
    void put(std::uint32_t v, int bits) {
        acc |= std::uint64_t{v} << n;
        n += bits;
        if (n >= 32) {
            auto word = static_cast<std::uint32_t>(acc);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
            std::memcpy(out, &word, 4);
            out += 4;
            acc >>= 32;
            n -= 32;
        }
    }
    // Up to 57 bits put since the last spill, unchecked; then whole bytes
    // out at once (8 bytes written, the room after out allows it).
    void put_unchecked(std::uint64_t v, int bits) {
        acc |= v << n;
        n += bits;
    }
    void spill() {
        std::uint64_t word = acc;
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::memcpy(out, &word, 8);
        out += n >> 3;
        acc >>= n & ~7;
        n &= 7;
    }
    void flush() {
        while (n > 0) {
            *out++ = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            n -= 8;
        }
        n = 0;
        acc = 0;
    }
};

// Code lengths for freq[0..n), none longer than limit: Huffman's, with the
// counts halved (each used symbol keeping at least one) until they fit. At
// least two symbols get a code, so that every code is complete.
void code_lengths(std::uint32_t* freq, int n, int limit, std::uint8_t* lengths) {
    int used = 0;
    for (int i = 0; i < n; ++i) used += freq[i] != 0;
    for (int i = 0; used < 2; ++i)
        if (!freq[i]) freq[i] = 1, ++used;
    for (;;) {
        // Leaves sorted by count, then the two-queue construction.
        std::array<std::uint32_t, 2 * litlen_symbols> weight{};
        std::array<int, 2 * litlen_symbols> parent{};
        std::array<int, litlen_symbols> leaf{};
        int leaves = 0;
        for (int i = 0; i < n; ++i)
            if (freq[i]) leaf[leaves++] = i;
        std::sort(leaf.begin(), leaf.begin() + leaves, [&](int a, int b) { return freq[a] < freq[b]; });
        for (int i = 0; i < leaves; ++i) weight[i] = freq[leaf[i]];
        int next_leaf = 0, next_node = leaves, nodes = leaves;
        const auto take = [&] {
            if (next_leaf < leaves && (next_node == nodes || weight[next_leaf] <= weight[next_node]))
                return next_leaf++;
            return next_node++;
        };
        while (nodes < 2 * leaves - 1) {
            const int a = take(), b = take();
            weight[nodes] = weight[a] + weight[b];
            parent[a] = parent[b] = nodes;
            ++nodes;
        }
        // Depths from the root (the last node) down.
        std::array<int, 2 * litlen_symbols> depth{};
        int deepest = 0;
        for (int i = nodes - 2; i >= 0; --i) {
            depth[i] = depth[parent[i]] + 1;
            if (i < leaves) deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) {
            std::fill_n(lengths, n, 0);
            for (int i = 0; i < leaves; ++i) lengths[leaf[i]] = static_cast<std::uint8_t>(depth[i]);
            return;
        }
        for (int i = 0; i < n; ++i)
            if (freq[i]) freq[i] = std::max<std::uint32_t>(1, freq[i] >> 1);
    }
}

// Canonical codes for the lengths, bit-reversed for writing.
void make_codes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    std::array<int, max_code_bits + 2> count{}, next{};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    for (int bits = 1, code = 0; bits <= max_code_bits + 1; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        if (!len) continue;
        const unsigned code = static_cast<unsigned>(next[len]++);
        unsigned rev = 0;
        for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
        codes[i] = static_cast<std::uint16_t>(rev);
    }
}

// One dynamic-Huffman block of the symbols.
void write_block(Bits& to, const Symbol* syms, std::size_t n_syms, bool last) {
    // Counted into two tables in turn, without a branch: a run of one
    // symbol then does not wait on each count's store.
    std::array<std::array<std::uint32_t, litlen_symbols>, 2> lit_counts{};
    std::array<std::array<std::uint32_t, dist_symbols + 1>, 2> dist_counts{};  // the last: literals
    const auto count = [&](const Symbol s, int t) {
        const bool match = s.dist != 0;
        ++lit_counts[t][match ? length_codes[s.len].symbol : s.len];
        ++dist_counts[t][match ? static_cast<std::size_t>(dist_code(s.dist | !match).symbol) : dist_symbols];
    };
    std::size_t i = 0;
    for (; i + 2 <= n_syms; i += 2) count(syms[i], 0), count(syms[i + 1], 1);
    if (i < n_syms) count(syms[i], 0);
    std::array<std::uint32_t, litlen_symbols> lit_freq;
    std::array<std::uint32_t, dist_symbols> dist_freq;
    for (int k = 0; k < litlen_symbols; ++k) lit_freq[k] = lit_counts[0][k] + lit_counts[1][k];
    for (int k = 0; k < dist_symbols; ++k) dist_freq[k] = dist_counts[0][k] + dist_counts[1][k];
    // A local copy, so that the bytes written do not make the compiler
    // read where they go again.
    Bits bits = to;
    lit_freq[end_of_block] = 1;
    std::array<std::uint8_t, litlen_symbols + dist_symbols> lengths{};
    code_lengths(lit_freq.data(), litlen_symbols, max_code_bits, lengths.data());
    code_lengths(dist_freq.data(), dist_symbols, max_code_bits, lengths.data() + litlen_symbols);
    int hlit = litlen_symbols, hdist = dist_symbols;
    while (hlit > 257 && !lengths[static_cast<std::size_t>(hlit - 1)]) --hlit;
    while (hdist > 1 && !lengths[static_cast<std::size_t>(litlen_symbols + hdist - 1)]) --hdist;

    // The lengths of both codes in one run, as code-length symbols: 16
    // repeats the last 3-6 times, 17 and 18 are 3-10 and 11-138 zeros.
    std::array<std::uint8_t, litlen_symbols + dist_symbols> all{};
    std::copy_n(lengths.begin(), hlit, all.begin());
    std::copy_n(lengths.begin() + litlen_symbols, hdist, all.begin() + hlit);
    const int total = hlit + hdist;
    std::array<std::uint8_t, litlen_symbols + dist_symbols> rle{}, rle_extra{};
    int n_rle = 0;
    for (int i = 0; i < total;) {
        const std::uint8_t len = all[static_cast<std::size_t>(i)];
        int run = 1;
        while (i + run < total && all[static_cast<std::size_t>(i + run)] == len) ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                const int k = std::min(run, 138);
                rle[n_rle] = 18, rle_extra[n_rle++] = static_cast<std::uint8_t>(k - 11);
                run -= k;
            }
            if (run >= 3) {
                rle[n_rle] = 17, rle_extra[n_rle++] = static_cast<std::uint8_t>(run - 3);
                run = 0;
            }
        } else {
            rle[n_rle++] = len;
            --run;
            while (run >= 3) {
                const int k = std::min(run, 6);
                rle[n_rle] = 16, rle_extra[n_rle++] = static_cast<std::uint8_t>(k - 3);
                run -= k;
            }
        }
        while (run-- > 0) rle[n_rle++] = len;
    }
    std::array<std::uint32_t, codelen_symbols> cl_freq{};
    for (int i = 0; i < n_rle; ++i) ++cl_freq[rle[static_cast<std::size_t>(i)]];
    std::array<std::uint8_t, codelen_symbols> cl_lengths{};
    code_lengths(cl_freq.data(), codelen_symbols, max_codelen_bits, cl_lengths.data());
    std::array<std::uint16_t, codelen_symbols> cl_codes{};
    make_codes(cl_lengths.data(), codelen_symbols, cl_codes.data());
    static constexpr int order[codelen_symbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = codelen_symbols;
    while (hclen > 4 && !cl_lengths[static_cast<std::size_t>(order[hclen - 1])]) --hclen;

    std::array<std::uint16_t, litlen_symbols> lit_codes{};
    std::array<std::uint16_t, dist_symbols> dist_codes{};
    make_codes(lengths.data(), litlen_symbols, lit_codes.data());
    make_codes(lengths.data() + litlen_symbols, dist_symbols, dist_codes.data());
    const std::uint8_t* lit_len = lengths.data();
    const std::uint8_t* dist_len = lengths.data() + litlen_symbols;

    bits.put(last ? 1 : 0, 1);
    bits.put(2, 2);  // dynamic Huffman codes
    bits.put(static_cast<std::uint32_t>(hlit - 257), 5);
    bits.put(static_cast<std::uint32_t>(hdist - 1), 5);
    bits.put(static_cast<std::uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) bits.put(cl_lengths[static_cast<std::size_t>(order[i])], 3);
    for (int i = 0; i < n_rle; ++i) {
        const int s = rle[static_cast<std::size_t>(i)];
        bits.put(cl_codes[static_cast<std::size_t>(s)], cl_lengths[static_cast<std::size_t>(s)]);
        if (s == 16) bits.put(rle_extra[static_cast<std::size_t>(i)], 2);
        if (s == 17) bits.put(rle_extra[static_cast<std::size_t>(i)], 3);
        if (s == 18) bits.put(rle_extra[static_cast<std::size_t>(i)], 7);
    }
    // Each length's code and extra bits as one put, and each distance
    // code's with its extra bits' place.
    std::array<std::uint32_t, max_match + 1> length_put{};
    std::array<std::uint8_t, max_match + 1> length_put_bits{};
    for (int len = min_match; len <= max_match; ++len) {
        const LengthCode lc = length_codes[static_cast<std::size_t>(len)];
        length_put[static_cast<std::size_t>(len)] = lit_codes[lc.symbol] | std::uint32_t{lc.extra}
                                                                               << lit_len[lc.symbol];
        length_put_bits[static_cast<std::size_t>(len)] = static_cast<std::uint8_t>(lit_len[lc.symbol] + lc.extra_bits);
    }
    // A symbol is at most 15 + 5 + 15 + 13 bits: each one put unchecked,
    // then spilled.
    bits.spill();
#pragma GCC unroll 2
    for (std::size_t i = 0; i < n_syms; ++i) {
        const Symbol s = syms[i];
        if (s.dist == 0) {
            bits.put_unchecked(lit_codes[s.len], lit_len[s.len]);
        } else {
            bits.put_unchecked(length_put[s.len], length_put_bits[s.len]);
            const DistCode dc = dist_code(s.dist);
            const int code_bits = dist_len[dc.symbol];
            bits.put_unchecked(dist_codes[static_cast<std::size_t>(dc.symbol)] | std::uint64_t{dc.extra} << code_bits,
                               code_bits + dc.extra_bits);
        }
        bits.spill();
    }
    bits.put(lit_codes[end_of_block], lit_len[end_of_block]);
    to = bits;
}

// How far p matches q, up to limit bytes. Both may be read up to 32 bytes
// past limit (the slack after the bytes added), which saves a byte-by-byte
// tail.
inline int match_length(const std::uint8_t* p, const std::uint8_t* q, int limit) {
    int len = 0;
#if defined(__SSE2__)
    const auto differ_at = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) ^ 0xFFFF;
    };
    for (; len < limit; len += 32) {
        const unsigned lo = differ_at(len), hi = differ_at(len + 16);
        if (lo | hi) return std::min(limit, len + std::countr_zero(lo | hi << 16));
    }
    return limit;
#endif
    while (len + 8 <= limit) {
        std::uint64_t a, b;
        std::memcpy(&a, p + len, 8);
        std::memcpy(&b, q + len, 8);
        if (a != b) return len + (std::countr_zero(a ^ b) >> 3);
        len += 8;
    }
    while (len < limit && p[len] == q[len]) ++len;
    return len;
}

// shift: 32 less the table's bits.
inline std::uint32_t hash4(const std::uint8_t* p, int shift) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> shift;
}
// Of eight bytes, for the thorough parse: the place it gives is more often
// the start of a long match than the last place of the same four.
inline std::uint32_t hash8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - long_hash_bits));
}

// History before the bytes being parsed (the window, or the longest add if
// that is more, so that a row added whole can be copied from the one before
// it), those bytes, and room for the rows that come while they wait: a
// picture of any size goes through this much memory.
constexpr std::size_t history = std::max<std::size_t>(window, deflate_max_add);
constexpr std::size_t parse_step = 32 << 10;
constexpr std::size_t slack = deflate_slack;
constexpr std::size_t input_bytes = history + parse_step + deflate_max_add + slack;
// A picture's first 4 MB slide on sooner, the reach and a short step
// behind the row, so that the screen-sized art most files hold touches 9
// pages of input and a longer picture 13, not 28 (a page first touched
// costs more here than a slide's copy); the longer step from there on,
// where pages cost nothing beside the work.
constexpr std::size_t short_step = 16 << 10;
constexpr std::size_t short_steps_until = 4 << 20;
// Compressed bytes are handed on once this many have gathered, and at the end.
constexpr std::size_t emit_bytes = 64 << 10;
// A parse takes at most input_bytes and writes under two bytes a byte.
constexpr std::size_t output_bytes =
    emit_bytes + 2 * input_bytes + max_header_bytes * (input_bytes / block_symbols + 2) + 16;

static_assert(history >= static_cast<std::size_t>(window), "matches reach a window back");
static_assert(history >= deflate_max_add, "the last add stays whole behind the next");
// Each slide parses all but the last match's reach, and must move forward.
static_assert(parse_step > max_match + 4 && short_step > max_match + 4);
static_assert(small_reach >= max_match && small_hash_bits <= hash_bits);
// match_length reads 32 bytes past its limit, the Bits 8 bytes at a time.
static_assert(slack >= 32 && slack >= 16 + 8);
static_assert(window <= 1 << 16, "heads keep 16 bits of a place");

// The arrays in the order a small picture reaches them, the state between
// the first two, so that the pages a process touches are few.
struct alignas(4096) Stream {
    // The low 16 bits of where in the stream each hash was last seen: an
    // entry gone stale only offers a place whose bytes are compared like
    // any other's, so the table is never rebased as the bytes slide.
    std::uint16_t heads[1 << hash_bits];
    bool longs_cleared = false;
    bool thorough = false;       // the parse of this block
    std::size_t short_hash = 0;  // short matches the hash table found in this block
    int distances[8];
    int n_distances = 0;
    int reach = window;  // how far back a match may start
    int hash_shift = 32 - hash_bits;
    std::size_t n_syms = 0;
    std::size_t at = 0, fill = 0;  // the next byte to parse, the end of the bytes added
    std::size_t dropped = 0;       // bytes slid out of in before its start
    std::size_t last_add = 0;
    std::uint32_t adler = 1;
    Bits bits{nullptr};
    void (*emit)(void*, const std::uint8_t*, std::size_t) = nullptr;
    void* context = nullptr;
    Symbol symbols[block_symbols];
    alignas(64) std::uint8_t in[input_bytes];
    std::uint8_t out[output_bytes];
    // The same for eight bytes, kept while the parse is thorough; cleared
    // the first time it is in a stream.
    std::uint16_t longs[1 << long_hash_bits];
    // A long picture's chains: the last place of each hash, and for each
    // place the one before it with the same hash (by its low 15 bits);
    // cleared the first time a stream gets that far.
    bool chains_cleared = false;
    std::uint16_t chain_heads[1 << chain_hash_bits];
    std::uint16_t chain_prev[window];
};
Stream stream;

#if defined(ZRK_ADLER_AVX2)
// The sums of k bytes (fewer than 5,553) for processors with AVX2, thirty-
// two bytes at a step: a gains their sum, b thirty-two times the a before
// them and each byte weighted by how many of the thirty-two come from it
// on, multiplied and paired in one instruction. Leaves fewer than 32.
[[gnu::target("avx2")]] void adler_sums_avx2(std::uint64_t& a, std::uint64_t& b, const std::uint8_t*& p,
                                             std::size_t& k) {
    const std::size_t blocks = k / 32;
    if (!blocks) return;
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    __m256i sum = zero, before = zero, weighted = zero;
    for (std::size_t i = 0; i < blocks; ++i, p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        before = _mm256_add_epi64(before, sum);
        sum = _mm256_add_epi64(sum, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) std::uint64_t s[4], w[4], f[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(f), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    std::uint64_t weights_total = 0;
    for (const std::uint64_t x : w) weights_total += (x & 0xFFFFFFFF) + (x >> 32);
    b += 32 * blocks * a + 32 * (f[0] + f[1] + f[2] + f[3]) + weights_total;
    a += s[0] + s[1] + s[2] + s[3];
    k -= 32 * blocks;
}
const bool has_avx2 = CPU_FEATURE_ACTIVE(AVX2);
#endif

// The Adler-32 of the bytes so far: a in the low half, b in the high.
std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
    std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        // 5,552 bytes are the most whose sums cannot overflow 32 bits.
        std::size_t k = std::min<std::size_t>(n, 5552);
        n -= k;
#if defined(ZRK_ADLER_AVX2)
        if (has_avx2) adler_sums_avx2(a, b, p, k);
#endif
#if defined(__SSE2__)
        // Thirty-two bytes at a time: a gains their sum, b thirty-two times
        // the a before them, and each byte weighted by how many of the
        // thirty-two come from it on. The bytes are summed by column in
        // 16-bit lanes, weighted once at the end: 128 blocks at most, so
        // that no lane passes the signed 16 bits the weighing takes.
        while (k >= 32) {
            const std::size_t blocks = std::min<std::size_t>(k / 32, 128);
            const __m128i zero = _mm_setzero_si128();
            __m128i sum = zero, before = zero, cols0 = zero, cols1 = zero, cols2 = zero, cols3 = zero;
#pragma GCC unroll 4
            for (std::size_t i = 0; i < blocks; ++i, p += 32) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
                before = _mm_add_epi32(before, sum);
                sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(v, zero), _mm_sad_epu8(w, zero)));
                cols0 = _mm_add_epi16(cols0, _mm_unpacklo_epi8(v, zero));
                cols1 = _mm_add_epi16(cols1, _mm_unpackhi_epi8(v, zero));
                cols2 = _mm_add_epi16(cols2, _mm_unpacklo_epi8(w, zero));
                cols3 = _mm_add_epi16(cols3, _mm_unpackhi_epi8(w, zero));
            }
            const __m128i weighted =
                _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(cols0, _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25)),
                                            _mm_madd_epi16(cols1, _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17))),
                              _mm_add_epi32(_mm_madd_epi16(cols2, _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9)),
                                            _mm_madd_epi16(cols3, _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1))));
            const auto total = [](__m128i x) {
                alignas(16) std::uint32_t l[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(l), x);
                return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
            };
            b += 32 * blocks * a + 32 * total(before) + total(weighted);
            a += total(sum);
            k -= 32 * blocks;
        }
#endif
        for (; k > 0; --k) b += a += *p++;
        a %= 65521;
        b %= 65521;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

// A block full of symbols written out; the next is parsed thoroughly when
// this one's short matches from the hash table make it text.
inline void end_block(Stream& s, std::size_t& n_syms, std::size_t& short_hash, bool last) {
    write_block(s.bits, s.symbols, n_syms, last);
    n_syms = 0;
    s.thorough = short_hash * 100 > text_share * block_symbols;
    short_hash = 0;
}

// A parse's place and counts kept for the next, and the checksum taken
// over what it passed.
inline void end_parse(Stream& s, std::size_t at, std::size_t n_syms, std::size_t short_hash) {
    s.short_hash = short_hash;
    s.n_syms = n_syms;
    s.adler = adler32(s.adler, s.in + s.at, at - s.at);
    s.at = at;
}

// Parses in[at..end) into symbols, up to the end of a block, writing the
// block when it fills; the bytes up to fill are there to match against.
// Matches never reach past fill, so a picture added in pieces parses as it
// would whole. The thorough parse, for text, also looks where the same
// eight bytes were last, and hashes the places inside short matches: a
// line of letters repeats its glyphs' scan lines everywhere, in pieces a
// few bytes long, and the last place of the same four bytes is seldom the
// longest match. Other pictures find their matches at the known distances
// and pay nothing for it.
template <bool thorough>
void parse_block(Stream& s, std::size_t end, bool last) {
    // Locals, so that the stores into the symbols and the hash table do not
    // make the compiler read the state again.
    const std::uint8_t* const in = s.in;
    const std::size_t n = s.fill;
    const std::size_t dropped = s.dropped;
    int distances[8];
    const int n_distances = s.n_distances;
    const int reach = s.reach, hash_shift = s.hash_shift;
    std::copy_n(s.distances, n_distances, distances);
    const std::size_t farthest =
        n_distances ? static_cast<std::size_t>(*std::max_element(distances, distances + n_distances)) : 0;
    Symbol* const symbols = s.symbols;
    std::uint16_t* const heads = s.heads;
    std::uint16_t* const longs = s.longs;
    std::size_t n_syms = s.n_syms;
    std::size_t at = s.at;
    std::size_t short_hash = s.short_hash;
    while (at < end) {
        const int limit = static_cast<int>(std::min<std::size_t>(max_match, n - at));
        const std::uint8_t* const p = in + at;
        const std::size_t pos = dropped + at;  // from the start of the stream
        int best = 0, best_dist = 0;
        bool from_hash = false;
        if (limit >= min_match) {
            // A place whose first four bytes differ is left at once: most are.
            std::uint32_t first;
            std::memcpy(&first, p, 4);
            const auto at_least_4 = [&](const std::uint8_t* q) {
                std::uint32_t there;
                std::memcpy(&there, q, 4);
                return there == first ? 4 + match_length(p + 4, q + 4, limit - 4) : 0;
            };
            const auto try_distance = [&](int d) {
                const int len = at_least_4(p - d);
                if (len > best) best = len, best_dist = d;
                return best == limit;
            };
            if (pos >= farthest && n_distances == 5) {
                // A PNG's five, all behind: unrolled, without the check.
                (void)(try_distance(distances[0]) || try_distance(distances[1]) || try_distance(distances[2]) ||
                       try_distance(distances[3]) || try_distance(distances[4]));
            } else {
                for (int i = 0; i < n_distances; ++i) {
                    const int d = distances[i];
                    if (static_cast<std::size_t>(d) <= pos && try_distance(d)) break;
                }
            }
            if constexpr (thorough) {
                if (at + 8 <= n) {
                    std::uint16_t& long_head = longs[hash8(p)];
                    const int long_back = static_cast<std::uint16_t>(pos - long_head);
                    long_head = static_cast<std::uint16_t>(pos);
                    if (best < 32 && long_back > 0 && long_back <= reach &&
                        static_cast<std::size_t>(long_back) <= pos) {
                        const int len = at_least_4(p - long_back);
                        if (len > best + 1) best = len, best_dist = long_back, from_hash = true;
                    }
                }
            }
            std::uint16_t& head = heads[hash4(p, hash_shift)];
            const int back = static_cast<std::uint16_t>(pos - head);
            head = static_cast<std::uint16_t>(pos);
            // Where the known distances found little, the last place these
            // four bytes were.
            if (best < 32 && back > 0 && back <= reach && static_cast<std::size_t>(back) <= pos &&
                (!thorough || back != best_dist)) {
                const int len = at_least_4(p - back);
                if (len > best + 1) best = len, best_dist = back, from_hash = true;
            }
        }
        if (best >= min_match) {
            symbols[n_syms++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(best_dist)};
            short_hash += from_hash && best < short_match;
            // The bytes just after the start of a match the hash table
            // found are hashed too: the next match often starts there. Those
            // of a match at a known distance would only push out places the
            // known distances do not reach, except in text, where every
            // place inside a short match is hashed.
            const int hashed = thorough && best <= short_match ? best - 1 : 2;
            for (int j = 1; (thorough || from_hash) && j <= hashed &&
                            at + static_cast<std::size_t>(j) + (thorough ? 8 : 4) <= n && j < best;
                 ++j) {
                heads[hash4(p + j, hash_shift)] = static_cast<std::uint16_t>(pos + static_cast<std::size_t>(j));
                if constexpr (thorough)
                    longs[hash8(p + j)] = static_cast<std::uint16_t>(pos + static_cast<std::size_t>(j));
            }
            at += static_cast<std::size_t>(best);
        } else {
            symbols[n_syms++] = {*p, 0};
            ++at;
        }
        if (n_syms == block_symbols) {
            end_block(s, n_syms, short_hash, last && at == n);
            break;
        }
    }
    end_parse(s, at, n_syms, short_hash);
}

// A long picture's parse: the known distances, then up to chain_depth
// places of the same four bytes, each place chained as it is passed; a
// match shorter than lazy_below is put off by a byte when the next byte
// starts a longer one. Text also tries the last place of the same eight
// bytes, as the thorough parse does.
template <bool text>
[[gnu::noinline]] void parse_block_long(Stream& s, std::size_t end, bool last) {
    const std::uint8_t* const in = s.in;
    const std::size_t n = s.fill;
    const std::size_t dropped = s.dropped;
    int distances[8];
    const int n_distances = s.n_distances;
    std::copy_n(s.distances, n_distances, distances);
    Symbol* const symbols = s.symbols;
    std::uint16_t* const heads = s.chain_heads;
    std::uint16_t* const prev = s.chain_prev;
    std::uint16_t* const longs = s.longs;
    std::size_t n_syms = s.n_syms;
    std::size_t at = s.at;
    std::size_t short_hash = s.short_hash;
    bool from_chain = false;  // the last match found came from a chain
    // Chains the place at k; a place chained already is left as it is.
    const auto insert = [&](std::size_t k) {
        if (k + 4 > n) return;
        const auto pos = static_cast<std::uint16_t>(dropped + k);
        if constexpr (text)
            if (k + 8 <= n) longs[hash8(in + k)] = pos;
        std::uint16_t& head = heads[hash4(in + k, 32 - chain_hash_bits)];
        if (head == pos) return;
        prev[pos & (window - 1)] = head;
        head = pos;
    };
    // The longest match at k (its length 0 if under min_match), k chained.
    const auto find = [&](std::size_t k, int& best_dist) {
        const int limit = static_cast<int>(std::min<std::size_t>(max_match, n - k));
        int best = 0;
        best_dist = 0;
        from_chain = false;
        if (limit < min_match) return 0;
        const std::uint8_t* const p = in + k;
        const std::size_t pos = dropped + k;
        std::uint32_t first;
        std::memcpy(&first, p, 4);
        const auto try_at = [&](int d) {
            const std::uint8_t* const q = p - d;
            std::uint32_t there;
            std::memcpy(&there, q, 4);
            if (there != first || q[best] != p[best]) return;
            const int len = 4 + match_length(p + 4, q + 4, limit - 4);
            if (len > best) best = len, best_dist = d;
        };
        for (int i = 0; i < n_distances && best < limit; ++i)
            if (static_cast<std::size_t>(distances[i]) <= pos) try_at(distances[i]);
        const auto here = static_cast<std::uint16_t>(pos);
        std::uint16_t& head = heads[hash4(p, 32 - chain_hash_bits)];
        std::uint16_t cand = head;
        if (head != here) {
            prev[here & (window - 1)] = head;
            head = here;
        }
        const int known = best;
        if constexpr (text) {
            if (k + 8 <= n) {
                std::uint16_t& long_head = longs[hash8(p)];
                const int long_back = static_cast<std::uint16_t>(pos - long_head);
                long_head = static_cast<std::uint16_t>(pos);
                if (long_back > 0 && long_back <= window && static_cast<std::size_t>(long_back) <= pos)
                    try_at(long_back);
            }
        }
        int last_dist = 0;
        for (int depth = text ? text_chain_depth : chain_depth; depth > 0 && best < chain_nice && best < limit;
             --depth) {
            const int d = static_cast<std::uint16_t>(here - cand);
            // A place overwritten since, or beyond the window, ends the chain.
            if (d <= last_dist || d > window || static_cast<std::size_t>(d) > pos) break;
            if (d != best_dist) try_at(d);
            last_dist = d;
            cand = prev[cand & (window - 1)];
        }
        from_chain = best > known;
        return best >= min_match ? best : 0;
    };
    while (at < end) {
        int dist = 0;
        int len = find(at, dist);
        if (len && len < lazy_below && at + 1 < n) {
            int next_dist = 0;
            const int next = find(at + 1, next_dist);
            if (next > len) {
                symbols[n_syms++] = {in[at], 0};
                ++at;
                len = next, dist = next_dist;
                if (n_syms == block_symbols) {
                    // The match waits for the next block's parse.
                    end_block(s, n_syms, short_hash, last && at == n);
                    break;
                }
            }
        }
        if (len) {
            symbols[n_syms++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)};
            short_hash += from_chain && len < short_match;
            // The places inside a long match are left out of the chains:
            // a run or a repeated row would fill them with one string.
            for (int j = 1; j < std::min(len, chain_insert_below); ++j) insert(at + static_cast<std::size_t>(j));
            at += static_cast<std::size_t>(len);
        } else {
            symbols[n_syms++] = {in[at], 0};
            ++at;
        }
        if (n_syms == block_symbols) {
            end_block(s, n_syms, short_hash, last && at == n);
            break;
        }
    }
    end_parse(s, at, n_syms, short_hash);
}

// One block of a long picture's parse, its tables cleared the first time.
[[gnu::noinline]] void parse_long(Stream& s, std::size_t end, bool last) {
    if (s.thorough && !s.longs_cleared) {
        std::fill(std::begin(s.longs), std::end(s.longs), 0);
        s.longs_cleared = true;
    }
    if (!s.chains_cleared) {
        std::fill(std::begin(s.chain_heads), std::end(s.chain_heads), 0);
        std::fill(std::begin(s.chain_prev), std::end(s.chain_prev), 0);
        s.chains_cleared = true;
    }
    if (s.thorough)
        parse_block_long<true>(s, end, last);
    else
        parse_block_long<false>(s, end, last);
}

// Parses in[at..end), each block as the one before it asks.
void parse(Stream& s, std::size_t end, bool last) {
    // Room for the parse's output, which output_bytes reckons from here.
    assert(static_cast<std::size_t>(s.bits.out - s.out) < emit_bytes && end <= s.fill && s.fill <= input_bytes);
    while (s.at < end) {
        if (s.dropped + s.at >= long_from) [[unlikely]] {
            parse_long(s, end, last);
            continue;
        }
        if (s.thorough && !s.longs_cleared) {
            std::fill(std::begin(s.longs), std::end(s.longs), 0);
            s.longs_cleared = true;
        }
        if (s.thorough)
            parse_block<true>(s, end, last);
        else
            parse_block<false>(s, end, last);
    }
}

void emit_output(Stream& s) {
    const std::size_t n = static_cast<std::size_t>(s.bits.out - s.out);
    if (n) s.emit(s.context, s.out, n);
    s.bits.out = s.out;
}

}  // namespace

void deflate_begin(const int* distances, int n_distances, void (*emit)(void*, const std::uint8_t*, std::size_t),
                   void* context, std::size_t expected_bytes) {
    Stream& s = stream;
    s.n_distances = 0;
    for (int i = 0; i < n_distances && s.n_distances < 8; ++i)
        if (distances[i] > 0 && distances[i] <= window) s.distances[s.n_distances++] = distances[i];
    const bool small = expected_bytes > 0 && expected_bytes <= small_stream;
    int farthest = 0;
    for (int i = 0; i < s.n_distances; ++i) farthest = std::max(farthest, s.distances[i]);
    s.reach = small ? std::max(small_reach, farthest) : window;
    s.hash_shift = 32 - (small ? small_hash_bits : hash_bits);
    s.n_syms = s.at = s.fill = s.dropped = s.last_add = 0;
    s.adler = 1;
    s.emit = emit;
    s.context = context;
    // Cleared all the same, so that the same picture gives the same bytes
    // (and written before it is read: a page of zeros read first is
    // faulted in twice).
    std::fill_n(s.heads, std::size_t{1} << (32 - s.hash_shift), 0);
    s.longs_cleared = s.thorough = s.chains_cleared = false;
    s.short_hash = 0;
    s.out[0] = 0x78;  // deflate, 32 KB window
    s.out[1] = 0x5E;  // no dictionary; (0x78 << 8 | 0x5E) % 31 == 0
    s.bits = Bits{s.out + 2};
}

std::uint8_t* deflate_space(std::size_t n) {
    Stream& s = stream;
    if (n > deflate_max_add) return nullptr;
    const std::size_t short_keep = std::max<std::size_t>(static_cast<std::size_t>(s.reach), s.last_add);
    const bool short_slide = s.fill > short_keep + short_step && s.dropped < short_steps_until;
    if (short_slide || s.fill + n + slack > input_bytes) {
        // Everything but the last longest match parsed, then slid down so
        // that the reach (or the last add, if longer) stays behind the next
        // byte to parse.
        parse(s, s.fill - max_match - 4, false);
        const std::size_t keep = short_slide ? short_keep : history;
        assert(s.at >= keep && s.at <= s.fill);
        const std::size_t shift = s.at - keep;
        std::memmove(s.in, s.in + shift, s.fill - shift);
        s.at -= shift;
        s.fill -= shift;
        s.dropped += shift;
        if (static_cast<std::size_t>(s.bits.out - s.out) >= emit_bytes) emit_output(s);
    }
    assert(s.fill + n + slack <= input_bytes);
    assert(s.fill >= s.last_add);
    return s.in + s.fill;
}

void deflate_add(std::size_t n) {
    assert(n <= deflate_max_add && stream.fill + n + slack <= input_bytes);
    stream.fill += n;
    stream.last_add = n;
}

void deflate_end() {
    Stream& s = stream;
    parse(s, s.fill, true);
    if (s.n_syms > 0 || s.dropped + s.fill == 0) write_block(s.bits, s.symbols, s.n_syms, true);
    s.n_syms = 0;
    s.bits.flush();
    for (int i = 3; i >= 0; --i) *s.bits.out++ = static_cast<std::uint8_t>(s.adler >> (8 * i));
    emit_output(s);
}

}  // namespace platform
