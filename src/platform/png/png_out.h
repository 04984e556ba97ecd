// PNG files written here, chunk by chunk: the header, the palette, text,
// the image data as its rows come (through cell_deflate) and the end. The
// export, the headless dumps and the window's screenshots need nothing else
// of a PNG library, so no program loads one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/vga_palette.h"

namespace platform {

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 8;     // bits a sample: 4 or 8
    bool rgb = false;  // 8-bit RGB; else indexed through palette
    const Rgb* palette = nullptr;
    int palette_size = 0;
    bool srgb = false;  // an sRGB chunk, perceptual
};

// A tEXt chunk, or iTXt for utf8 text.
struct PngTextChunk {
    const char* key;
    std::string_view text;
    bool utf8;
};

// The bytes of one row, without its filter byte.
std::size_t png_row_bytes(const PngHeader& h);

// Starts the file: everything before the image data. repeat_across (0 for
// none) is a distance in bytes at which a row's pixels often repeat, as two
// cells make. One file at a time.
void png_begin(std::FILE* out, const PngHeader& h, const PngTextChunk* text, int n_text, int repeat_across);

// What may be written past a row's png_row_bytes at png_row().
inline constexpr std::size_t png_row_slack = 16;

// Where the next row's png_row_bytes go, to be filled and then put; up to
// png_row_slack bytes more may be written, which do not count. Rows of any
// width; those the encoder takes in place (up to deflate_max_add bytes)
// cost no copy.
std::uint8_t* png_row();
void png_put_row();
// The next row the same as the last put (after at least one).
void png_repeat_row();

// The image data's end and IEND, flushed; false when writing failed or the
// rows were not the header's.
bool png_end();

// For the frames of an animation: another image, of h's size, into the
// same file after the one png_begin started has ended (png_image_end); its
// zlib stream goes to emit, which wraps it in its chunks.
void png_image_begin(const PngHeader& h, void (*emit)(void* context, const std::uint8_t*, std::size_t), void* context,
                     int repeat_across);
// The image's zlib stream ended; false when writing failed or the rows were
// not its header's.
bool png_image_end();

// A chunk of the type (4 letters) and data into the file being written,
// its length and CRC around it: for chunks this writer does not make
// itself (animation control, say): after png_begin, outside an image's rows.
void png_chunk(const char* type, const std::uint8_t* data, std::size_t n);

// CRC-32 as PNG and zlib's gzip use it.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n);

}  // namespace platform
