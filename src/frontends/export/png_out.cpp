#include "frontends/export/png_out.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "frontends/export/cell_deflate.h"

namespace exporter {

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
    std::uint32_t rows_left = 0;
    std::uint8_t* row = nullptr;  // where the row being filled starts, its filter byte before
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
    writer = Writer{out, true, png_row_bytes(h), h.height, nullptr};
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
    writer.rows_left = h.height;
    writer.row = nullptr;
    const int stride = static_cast<int>(writer.row_bytes + 1);
    // Five places, so that the encoder's unrolled path takes them: a picture
    // at its own size repeats two cells across, where 4 rows above seldom
    // pays; a scaled one (no distance across given) repeats there.
    const int fourth = repeat_across ? repeat_across : 4 * stride;
    const int distances[] = {h.rgb ? 3 : 1, stride, fourth, 2 * stride, 16 * stride};
    deflate_begin(distances, 5, emit, context);
}

void png_chunk(const char* type, const std::uint8_t* data, std::size_t n) { chunk(type, data, n); }

std::uint8_t* png_row() {
    writer.row = deflate_space(writer.row_bytes + 1);
    if (!writer.row) {
        // A row wider than any picture's: drawn nowhere, and the file fails.
        static std::vector<std::uint8_t> nowhere;
        nowhere.resize(writer.row_bytes + 64);
        writer.ok = false;
        return nowhere.data();
    }
    writer.row[0] = 0;  // filter None: PNG's advice for indexed images, and the fastest
    return writer.row + 1;
}

void png_put_row() {
    if (!writer.row) return;
    if (writer.rows_left == 0) {
        writer.ok = false;
        return;
    }
    --writer.rows_left;
    deflate_add(writer.row_bytes + 1);
}

void png_repeat_row() {
    std::uint8_t* const row = png_row();
    if (writer.row) std::memcpy(row, row - (writer.row_bytes + 1), writer.row_bytes);
    png_put_row();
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

}  // namespace exporter
