#include "frontends/export/png_rows.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>

namespace exporter {

namespace {

// Measured on the corpus against zlib's levels (bench/RESULTS.md): level 6
// is the smallest before libdeflate's slower matchers, within a few per cent
// of zlib's level 6 at about the time zlib's level 2 takes.
constexpr int deflate_level = 6;
// The streamed rows of a larger picture: zlib's default, for the same sizes.
constexpr int zlib_level = 6;
// IDAT chunks of at most this many bytes.
constexpr std::size_t chunk_bytes = 256 << 10;

// The slack after the last row takes what a drawing loop writes past a row's
// end (a padding cell), which the next row's filter byte and pixels then
// overwrite.
constexpr std::size_t slack = 64;
alignas(64) std::uint8_t filtered[png_buffered_bytes + slack];
// One row at a time for a larger picture: wider than any picture's row.
std::uint8_t streamed_row[(1 << 16) + slack];

// Made once and kept: a batch then pays for the compressor's tables once.
libdeflate_compressor* compressor() {
    static libdeflate_compressor* c = libdeflate_alloc_compressor(deflate_level);
    return c;
}

}  // namespace

void begin_png_rows(PngRows& r, png_structp png, std::size_t row_bytes, std::uint32_t rows) {
    r = PngRows{png, row_bytes, rows, filtered, false};
    r.buffered = row_bytes + 1 <= png_buffered_bytes / std::max<std::uint32_t>(rows, 1) && compressor();
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (!r.buffered) png_set_compression_level(png, zlib_level);
    if (row_bytes > sizeof streamed_row - slack) png_error(png, "row too long");
}

std::uint8_t* png_row(PngRows& r) {
    if (!r.buffered) return streamed_row;
    if (r.row_bytes + 1 > static_cast<std::size_t>(filtered + png_buffered_bytes - r.at))
        png_error(r.png, "more rows than the header gave");
    r.at[0] = 0;  // PNG's filter type None
    return r.at + 1;
}

void put_png_row(PngRows& r) {
    if (r.buffered)
        r.at += r.row_bytes + 1;
    else
        png_write_row(r.png, streamed_row);
}

void end_png_rows(PngRows& r, png_infop info) {
    if (!r.buffered) {
        png_write_end(r.png, info);
        return;
    }
    const std::size_t in = static_cast<std::size_t>(r.at - filtered);
    static std::uint8_t* out = nullptr;
    static std::size_t out_size = 0;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor(), in);
    if (bound > out_size) {
        std::free(out);
        out_size = 0;
        out = static_cast<std::uint8_t*>(std::malloc(bound));
        if (!out) png_error(r.png, "no memory for the image data");
        out_size = bound;
    }
    const std::size_t n = libdeflate_zlib_compress(compressor(), filtered, in, out, out_size);
    if (n == 0) png_error(r.png, "image data not compressed");
    for (std::size_t at = 0; at < n; at += chunk_bytes)
        png_write_chunk(r.png, reinterpret_cast<png_const_bytep>("IDAT"), out + at, std::min(chunk_bytes, n - at));
    png_write_chunk(r.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
}

}  // namespace exporter
