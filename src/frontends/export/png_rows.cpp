#include "frontends/export/png_rows.h"

#include <algorithm>
#include <cstdlib>

#include "frontends/export/cell_deflate.h"

namespace exporter {

namespace {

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

}  // namespace

void begin_png_rows(PngRows& r, png_structp png, std::size_t row_bytes, std::uint32_t rows, int across) {
    r = PngRows{png, row_bytes, rows, filtered, false, across};
    r.buffered = row_bytes + 1 <= png_buffered_bytes / std::max<std::uint32_t>(rows, 1);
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
    const std::size_t bound = cell_deflate_bound(in);
    if (bound > out_size) {
        std::free(out);
        out_size = 0;
        out = static_cast<std::uint8_t*>(std::malloc(bound));
        if (!out) png_error(r.png, "no memory for the image data");
        out_size = bound;
    }
    // Where the same pixels are likely again: the pixel before, the scan
    // line above, the two cells before, the glyph's rows 2 and 4 above
    // (shades repeat so) and the line of cells above; in that order, as
    // measured on the corpus (a row 8 above found too little to pay).
    const int stride = static_cast<int>(r.row_bytes + 1);
    int distances[8], n_distances = 0;
    for (const int d : {1, stride, r.across, 2 * stride, 4 * stride, 16 * stride})
        if (d > 0) distances[n_distances++] = d;
    const std::size_t n = cell_deflate(filtered, in, distances, n_distances, out);
    for (std::size_t at = 0; at < n; at += chunk_bytes)
        png_write_chunk(r.png, reinterpret_cast<png_const_bytep>("IDAT"), out + at, std::min(chunk_bytes, n - at));
    png_write_chunk(r.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
}

}  // namespace exporter
