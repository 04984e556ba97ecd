// SPDX-License-Identifier: GPL-2.0-or-later
// PNG chunks, CRC-32 and Adler-32 around the cell encoder, rows streamed as they are drawn.
#include "platform/png/png_out.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/png/cell_deflate.h"

namespace platform {

namespace {

// Eight tables, so that eight bytes go at a time.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crc_tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = t[k - 1][i] >> 8 ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}();

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct Writer {
    std::FILE* out = nullptr;
    bool ok = true;
    std::size_t row_bytes = 0;
    std::uint32_t rows_left = 0, height = 0;
    std::uint8_t* row = nullptr;  // where the row being filled starts, its filter byte before
    // A row too wide to be drawn in the encoder's space is drawn here and
    // added in pieces; it stays here to be repeated.
    std::vector<std::uint8_t> wide;
};
Writer writer;

void put_bytes(const void* p, std::size_t n) {
    if (writer.ok && std::fwrite(p, 1, n, writer.out) != n) writer.ok = false;
}

// A chunk whose data comes in pieces: its length first, its CRC last.
void chunk(const char* type, const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8];
    put32(head, static_cast<std::uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, n);
    std::uint8_t tail[4];
    put32(tail, crc);
    put_bytes(head, 8);
    if (n) put_bytes(data, n);
    put_bytes(tail, 4);
}

void emit_idat(void*, const std::uint8_t* p, std::size_t n) { chunk("IDAT", p, n); }

}  // namespace

void png_chunk(const char* type, const std::uint8_t* data, std::size_t n) { chunk(type, data, n); }

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const auto& t = crc_tables;
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (std::endian::native == std::endian::big) lo = __builtin_bswap32(lo), hi = __builtin_bswap32(hi);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
              t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; --n) crc = t[0][(crc ^ *p++) & 0xFF] ^ crc >> 8;
    return ~crc;
}

std::size_t png_row_bytes(const PngHeader& h) {
    return h.rgb ? std::size_t{h.width} * 3 : (std::size_t{h.width} * static_cast<std::size_t>(h.depth) + 7) / 8;
}

void png_begin(std::FILE* out, const PngHeader& h, const PngTextChunk* text, int n_text, int repeat_across) {
    writer.out = out;
    writer.ok = true;
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_bytes(signature, 8);
    std::uint8_t ihdr[13];
    put32(ihdr, h.width);
    put32(ihdr + 4, h.height);
    ihdr[8] = static_cast<std::uint8_t>(h.depth);
    ihdr[9] = h.rgb ? 2 : 3;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
    chunk("IHDR", ihdr, sizeof ihdr);
    if (h.srgb) {
        const std::uint8_t perceptual = 0;
        chunk("sRGB", &perceptual, 1);
    }
    if (!h.rgb) {
        std::uint8_t plte[256 * 3];
        const int n = std::clamp(h.palette_size, 0, 256);
        for (int i = 0; i < n; ++i) {
            plte[3 * i] = h.palette[i].r;
            plte[3 * i + 1] = h.palette[i].g;
            plte[3 * i + 2] = h.palette[i].b;
        }
        chunk("PLTE", plte, static_cast<std::size_t>(3 * n));
    }
    for (int i = 0; i < n_text; ++i) {
        // tEXt: key, NUL, Latin-1 text. iTXt: key, NUL, uncompressed (0, 0),
        // no language tag nor translated key (two NULs), UTF-8 text.
        static std::uint8_t data[80 + 5 + 4096];
        const std::size_t key = std::strlen(text[i].key);
        const std::size_t head = key + (text[i].utf8 ? 5 : 1);
        const std::size_t n = std::min(text[i].text.size(), sizeof data - head);
        std::memcpy(data, text[i].key, key);
        std::memset(data + key, 0, head - key);
        std::memcpy(data + head, text[i].text.data(), n);
        chunk(text[i].utf8 ? "iTXt" : "tEXt", data, head + n);
    }
    png_image_begin(h, emit_idat, nullptr, repeat_across);
}

void png_image_begin(const PngHeader& h, void (*emit)(void*, const std::uint8_t*, std::size_t), void* context,
                     int repeat_across) {
    writer.row_bytes = png_row_bytes(h);
    writer.rows_left = writer.height = h.height;
    writer.row = nullptr;
    // Kept between files: a wide screenshot after another takes no new block.
    if (writer.row_bytes + 1 > deflate_max_add) writer.wide.resize(writer.row_bytes + 1 + png_row_slack);
    const int stride = static_cast<int>(writer.row_bytes + 1);
    // Five places, so that the encoder's unrolled path takes them: a picture
    // at its own size repeats two cells across, where 4 rows above seldom
    // pays; a scaled one (no distance across given) repeats there.
    const int fourth = repeat_across ? repeat_across : 4 * stride;
    const int distances[] = {h.rgb ? 3 : 1, stride, fourth, 2 * stride, 16 * stride};
    deflate_begin(distances, 5, emit, context, static_cast<std::size_t>(stride) * h.height);
}

namespace {

bool row_is_wide() { return writer.row_bytes + 1 > deflate_max_add; }

// The wide row, in pieces the encoder takes.
void add_wide_row() {
    const std::uint8_t* p = writer.wide.data();
    for (std::size_t left = writer.row_bytes + 1; left > 0;) {
        const std::size_t n = std::min(left, deflate_max_add);
        std::memcpy(deflate_space(n), p, n);
        deflate_add(n);
        p += n;
        left -= n;
    }
}

}  // namespace

std::uint8_t* png_row() {
    static_assert(deflate_slack >= png_row_slack);
    if (row_is_wide()) {
        assert(writer.wide.size() >= writer.row_bytes + 1 + png_row_slack);
        writer.row = writer.wide.data();
    } else {
        writer.row = deflate_space(writer.row_bytes + 1);
        assert(writer.row);
    }
    writer.row[0] = 0;  // filter None: PNG's advice for indexed images, and the fastest
    return writer.row + 1;
}

void png_put_row() {
    assert(writer.row);
    if (writer.rows_left == 0) {
        writer.ok = false;
        return;
    }
    --writer.rows_left;
    if (row_is_wide())
        add_wide_row();
    else
        deflate_add(writer.row_bytes + 1);
}

void png_repeat_row() {
    if (writer.rows_left == 0 || writer.rows_left == writer.height) {
        writer.ok = false;
        return;
    }
    if (row_is_wide()) {
        // The last row is still in its own buffer.
        --writer.rows_left;
        add_wide_row();
        return;
    }
    // The encoder keeps the last add whole behind the next: the row before
    // this one, filter byte and all, is its last row_bytes + 1 bytes.
    const std::size_t stride = writer.row_bytes + 1;
    static_assert(deflate_max_add >= 1);
    assert(stride <= deflate_max_add);
    std::uint8_t* const row = deflate_space(stride);
    std::memcpy(row, row - stride, stride);
    --writer.rows_left;
    deflate_add(stride);
}

bool png_image_end() {
    deflate_end();
    return writer.ok && writer.rows_left == 0;
}

bool png_end() {
    const bool ok = png_image_end();
    chunk("IEND", nullptr, 0);
    return std::fflush(writer.out) == 0 && !std::ferror(writer.out) && ok && writer.ok;
}

}  // namespace platform
