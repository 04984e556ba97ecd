// SPDX-License-Identifier: GPL-2.0-or-later
// A zlib stream (RFC 1950/1951) of a picture made of character cells, for a
// PNG's image data, made as its rows come. A picture of cells repeats itself
// at a few distances known in advance: the pixel before, the cells before,
// the scan line above, the glyph's rows a power of two above, the line of
// cells above. Matches are looked for there first, then in a small hash
// table (text, which repeats its glyphs everywhere in short pieces, in a
// second one of longer strings as well), and coded with Huffman codes made
// for each block. Measured on held-out real art, 1.16 times zlib level 6's
// bytes in a fourteenth of its time, and on screen-sized art libdeflate
// level 6's bytes at 3.5 times its speed; on bench/png_deflate_bench's
// long and wide pictures 0.99 times libdeflate 6's bytes in a fifth of its
// time (docs/performance.md). The bytes pass through a window of fixed
// size, so a picture of any size takes the same memory; one stream at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Starts a stream; distances (n_distances of them, up to 8, each 1 to
// 32,768: others are left out) are where the data is likely to repeat.
// emit is given the compressed bytes, in pieces, as they are made.
// expected_bytes, when known (0 if not), is how many bytes the stream will
// be given: a small stream then looks less far back and touches fewer
// pages; any number may still be given.
void deflate_begin(const int* distances, int n_distances, void (*emit)(void* context, const std::uint8_t*, std::size_t),
                   void* context, std::size_t expected_bytes = 0);

// The most bytes added at a time: more than the widest row, 1,024 columns
// of 9-pixel cells scaled 4 times at a byte a pixel, and its filter byte.
constexpr std::size_t deflate_max_add = 40 << 10;

// What may be written past the bytes asked for at deflate_space.
constexpr std::size_t deflate_slack = 64;

// Where the next n bytes (up to deflate_max_add) are to be written,
// followed by deflate_slack bytes that do not count; nullptr for more. The
// last add stays in place just behind it, so that it can be copied whole.
std::uint8_t* deflate_space(std::size_t n);
// Adds the n bytes written at deflate_space(n).
void deflate_add(std::size_t n);

// The rest of the stream and its Adler-32, through emit.
void deflate_end();

}  // namespace platform
