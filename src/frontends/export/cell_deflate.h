// A zlib stream (RFC 1950/1951) of a picture made of character cells, for a
// PNG's image data. A picture of cells repeats itself at a few distances
// known in advance: the pixel before, the cells before, the scan line above,
// the glyph's rows a power of two above, the line of cells above. Matches
// are looked for there first, then in a small hash table, and coded with
// Huffman codes made for each block: files the size of zlib's level 6 in
// about a sixth of its time (bench/RESULTS.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace exporter {

// Room enough for the stream of n bytes, whatever they are.
std::size_t cell_deflate_bound(std::size_t n);

// Compresses in[0..n) into out, which holds cell_deflate_bound(n) bytes;
// distances (n_distances of them, each 1 to 32,768) are where the data is
// likely to repeat. Returns the stream's length.
std::size_t cell_deflate(const std::uint8_t* in, std::size_t n, const int* distances, int n_distances,
                         std::uint8_t* out);

}  // namespace exporter
