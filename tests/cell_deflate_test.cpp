// SPDX-License-Identifier: GPL-2.0-or-later
// The export's own deflate encoder: whatever the bytes, and however they
// come in pieces, zlib inflates its stream back to them.
#include "platform/png/cell_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void collect(void* to, const std::uint8_t* p, std::size_t n) {
    static_cast<std::vector<std::uint8_t>*>(to)->insert(static_cast<std::vector<std::uint8_t>*>(to)->end(), p, p + n);
}

// The stream of the bytes added in pieces of piece bytes, each written
// past its end with garbage as a row's drawing may; told: the size the
// encoder is told to expect.
std::vector<std::uint8_t> stream_of(const std::vector<std::uint8_t>& in, const std::vector<int>& distances,
                                    std::size_t piece, std::size_t told = 0) {
    std::vector<std::uint8_t> z;
    platform::deflate_begin(distances.data(), static_cast<int>(distances.size()), collect, &z, told);
    for (std::size_t at = 0; at < in.size(); at += piece) {
        const std::size_t n = std::min(piece, in.size() - at);
        std::uint8_t* to = platform::deflate_space(n);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, to);
        std::fill_n(to + n, 16, static_cast<std::uint8_t>(at));
        platform::deflate_add(n);
    }
    platform::deflate_end();
    return z;
}

// The same stream inflated back by zlib.
std::vector<std::uint8_t> round_trip(const std::vector<std::uint8_t>& in, const std::vector<int>& distances,
                                     std::size_t piece, std::size_t told) {
    std::vector<std::uint8_t> z = stream_of(in, distances, piece, told);
    std::vector<std::uint8_t> out(in.size() + 1);
    uLongf out_n = out.size();
    EXPECT_EQ(uncompress(out.data(), &out_n, z.data(), z.size()), Z_OK);
    out.resize(out_n);
    return out;
}

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Rows of a picture of text, 80 cells of 9x16 4-bit pixels a line: words of
// letters from one small font, the kind whose short matches send the
// encoder to its thorough parse, with lines of noise between that send it
// back.
std::vector<std::uint8_t> text_rows(std::uint32_t& seed) {
    std::uint16_t font[27][16] = {};  // 9 bits a scan line; the first is space
    for (int c = 1; c < 27; ++c)
        for (auto& line : font[c]) line = static_cast<std::uint16_t>(next(seed) & 0x1FF);
    std::vector<std::uint8_t> rows;
    for (int line = 0; line < 240; ++line) {
        const bool noise = line % 60 >= 50;
        int cells[80];
        for (int& c : cells) c = next(seed) % 5 == 0 ? 0 : 1 + static_cast<int>(next(seed) % 26);
        for (int y = 0; y < 16; ++y) {
            rows.push_back(0);
            std::uint8_t pixels[720];
            for (int x = 0; x < 720; ++x)
                pixels[x] =
                    noise ? static_cast<std::uint8_t>(next(seed) & 15) : (font[cells[x / 9]][y] >> (x % 9) & 1 ? 7 : 0);
            for (int x = 0; x < 720; x += 2) rows.push_back(static_cast<std::uint8_t>(pixels[x] << 4 | pixels[x + 1]));
        }
    }
    return rows;
}

TEST(CellDeflate, InflatesBackToTheBytes) {
    std::uint32_t seed = 0x2545F491u;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}});
    cases.push_back({"one byte", {0x42}});
    cases.push_back({"a long run of one byte", std::vector<std::uint8_t>(1 << 20, 0x77)});
    std::vector<std::uint8_t> noise(300000);  // incompressible, several blocks of literals
    for (auto& b : noise) b = static_cast<std::uint8_t>(next(seed));
    cases.push_back({"noise", noise});
    // Rows of a picture: a filter byte, patterns that repeat across and
    // down, and now and then a changed byte, for matches of every length
    // and distance, over more symbols than a block takes.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 4000; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 360; ++x)
            rows.push_back(next(seed) % 97 == 0 ? static_cast<std::uint8_t>(next(seed))
                                                : static_cast<std::uint8_t>((x % 9) * 17 + (y / 16 % 5)));
    }
    cases.push_back({"rows", rows});
    cases.push_back({"text", text_rows(seed)});
    std::vector<std::uint8_t> few(200000);  // two symbols only
    for (auto& b : few) b = next(seed) & 1 ? 'a' : 'b';
    cases.push_back({"two letters", few});
    for (const Case& c : cases) {
        // With the distances of the rows (five, as a PNG gives them, take a
        // path of their own), with one past the window, one past a small
        // stream's reach, and without; added a row at a time, in odd
        // pieces, and in the largest; the size not told, told (a small
        // stream's shorter reach), and told too small.
        for (const std::vector<int>& d :
             {std::vector<int>{361, 1, 9, 722, 1444, 2888, 5776}, {1, 361, 9, 722, 5776}, {40000, 3}, {20000, 1}, {}})
            for (const std::size_t piece : {std::size_t{361}, std::size_t{4093}, platform::deflate_max_add})
                for (const std::size_t told : {std::size_t{0}, c.bytes.size(), std::size_t{1}})
                    EXPECT_TRUE(round_trip(c.bytes, d, piece, told) == c.bytes)
                        << c.what << " with " << d.size() << " distances in pieces of " << piece << ", told " << told;
    }
}

// A picture gives the same stream however its rows come and whatever came
// before it: the parse, its tables and its choice of the thorough parse
// depend on the bytes alone.
TEST(CellDeflate, SameBytesSameStream) {
    std::uint32_t seed = 0x9E3779B9u;
    const std::vector<std::uint8_t> text = text_rows(seed);
    const std::vector<int> distances{1, 361, 9, 722, 5776};
    const std::vector<std::uint8_t> whole = stream_of(text, distances, platform::deflate_max_add);
    for (const std::size_t piece : {std::size_t{361}, std::size_t{4093}, platform::deflate_max_add})
        EXPECT_TRUE(stream_of(text, distances, piece) == whole) << "in pieces of " << piece;
    // A picture of noise in between, leaving its tables behind.
    std::vector<std::uint8_t> noise(150000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(next(seed));
    (void)stream_of(noise, distances, 4093);
    EXPECT_TRUE(stream_of(text, distances, 361) == whole);
    // Told its size, the same again.
    const std::vector<std::uint8_t> told = stream_of(text, distances, platform::deflate_max_add, text.size());
    for (const std::size_t piece : {std::size_t{361}, std::size_t{4093}})
        EXPECT_TRUE(stream_of(text, distances, piece, text.size()) == told) << "told, in pieces of " << piece;
}

// A picture long enough for the long parse, whose chains and lazy step
// start a few MB in: art-like rows, text, noise and text again, so that
// both of its kinds of block meet what the blocks before them left. It
// inflates back, and its stream is the same however its rows come.
TEST(CellDeflate, LongPictureInflatesBackInAnyPieces) {
    std::uint32_t seed = 0x1B873593u;
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 6000; ++y) {
        bytes.push_back(0);
        for (int x = 0; x < 360; ++x)
            bytes.push_back(next(seed) % 61 == 0 ? static_cast<std::uint8_t>(next(seed))
                                                 : static_cast<std::uint8_t>((x % 9) * 17 + (y / 16 % 7)));
    }
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::uint8_t> text = text_rows(seed);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    ASSERT_GT(bytes.size(), std::size_t{5} << 20);
    const std::vector<int> distances{361, 1, 9, 722, 5776};
    const std::vector<std::uint8_t> whole = stream_of(bytes, distances, platform::deflate_max_add, bytes.size());
    std::vector<std::uint8_t> out(bytes.size() + 1);
    uLongf out_n = out.size();
    ASSERT_EQ(uncompress(out.data(), &out_n, whole.data(), whole.size()), Z_OK);
    out.resize(out_n);
    EXPECT_TRUE(out == bytes);
    EXPECT_TRUE(stream_of(bytes, distances, 361, bytes.size()) == whole);
    EXPECT_TRUE(round_trip(bytes, {}, 4093, 0) == bytes);
}

}  // namespace
