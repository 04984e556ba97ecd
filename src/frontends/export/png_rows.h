// The image data of a PNG that libpng is writing: its rows, compressed.
// libpng writes the chunks before and after; the rows go through here, so
// the encoder is chosen in one place.
//
// A picture whose filtered rows fit in a buffer of png_buffered_bytes is
// compressed whole by cell_deflate, which knows where a picture of cells
// repeats itself: files as small as zlib's level 6 in a fraction of its
// time (bench/RESULTS.md). A larger one streams through libpng's zlib a row
// at a time, so memory stays bounded.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace exporter {

// Filtered image bytes (a filter byte and the row, for every row) held
// whole before they are compressed: about 700 lines of an 80-column
// picture in 9-pixel cells.
constexpr std::size_t png_buffered_bytes = std::size_t{4} << 20;

struct PngRows {
    png_structp png = nullptr;
    std::size_t row_bytes = 0;
    std::uint32_t rows = 0;
    std::uint8_t* at = nullptr;  // the next row's filter byte, when buffered
    bool buffered = false;
    int across = 0;  // bytes in which a row's pixels repeat across, as two cells take
};

// After png_write_info: rows rows of row_bytes bytes each are to follow.
// Sets no filter for them (PNG's advice for indexed images, and the
// fastest).
// across (0 if none) is the width in bytes of two cells.
void begin_png_rows(PngRows& r, png_structp png, std::size_t row_bytes, std::uint32_t rows, int across = 0);

// Where the next row's row_bytes go, to be filled and then put; there is
// room for up to 16 bytes more, which do not count.
std::uint8_t* png_row(PngRows& r);
void put_png_row(PngRows& r);

// After the last row: the image data and the end of the file (IEND).
// Errors go through png_error like libpng's own.
void end_png_rows(PngRows& r, png_infop info);

}  // namespace exporter
