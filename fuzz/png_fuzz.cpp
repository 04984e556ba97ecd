// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG writer and its encoder round trip: rows, widths and distances from the input, inflated back with zlib.
//
// The first bytes choose a shape; the rest are the pixels, kept between
// guard pages so that a read past them faults. Either the encoder alone
// (bytes added in pieces of chosen sizes, with chosen distances) or the
// PNG writer (rows of a chosen width, put or repeated) runs, and its
// stream, inflated by zlib, must be the bytes given, byte for byte.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/png/cell_deflate.h"
#include "platform/png/png_out.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "zrkview png fuzz: %s\n", what);
    std::abort();
}

// The pixels, ending at a page that cannot be read, after one that cannot.
struct Guarded {
    std::uint8_t* base = nullptr;
    std::size_t mapped = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    Guarded(const std::uint8_t* p, std::size_t n) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t body = (n + page - 1) / page * page;
        mapped = body + 2 * page;
        void* m = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) broken("no memory for the guarded input");
        base = static_cast<std::uint8_t*>(m);
        if (body && mprotect(base + page, body, PROT_READ | PROT_WRITE) != 0) broken("mprotect");
        std::uint8_t* at = base + page + body - n;
        if (n) std::memcpy(at, p, n);
        if (body && mprotect(base + page, body, PROT_READ) != 0) broken("mprotect");
        data = at;
        size = n;
    }
    ~Guarded() { munmap(base, mapped); }
    // n bytes from offset at of the input, tiled, into to.
    void tile(std::size_t at, std::uint8_t* to, std::size_t n) const {
        if (size == 0) {
            std::memset(to, 0, n);
            return;
        }
        at %= size;
        while (n > 0) {
            const std::size_t k = std::min(n, size - at);
            std::memcpy(to, data + at, k);
            to += k;
            n -= k;
            at = 0;
        }
    }
};

void collect(void* to, const std::uint8_t* p, std::size_t n) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(to);
    v->insert(v->end(), p, p + n);
}

// The zlib stream inflated must be expected, and end there.
void check_inflates_to(const std::uint8_t* z, std::size_t n, const std::vector<std::uint8_t>& expected) {
    std::vector<std::uint8_t> out(expected.size() + 1);
    z_stream s{};
    if (inflateInit(&s) != Z_OK) broken("inflateInit");
    s.next_in = const_cast<std::uint8_t*>(z);
    s.avail_in = static_cast<uInt>(n);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&s, Z_FINISH);
    const std::size_t got = out.size() - s.avail_out;
    const bool whole = s.avail_in == 0;
    inflateEnd(&s);
    if (r != Z_STREAM_END) broken("the stream does not inflate to its end");
    if (!whole) broken("bytes after the stream's end");
    if (got != expected.size() || !std::equal(expected.begin(), expected.end(), out.begin()))
        broken("inflated bytes differ from those given");
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The encoder alone: pieces of the sizes chosen, each with garbage in the
// room after it, as a row's drawing leaves.
void encoder_round_trip(FuzzedDataProvider& in, const Guarded& pixels) {
    int distances[10];
    const int n_distances = in.ConsumeIntegralInRange(0, 10);
    for (int i = 0; i < n_distances; ++i) distances[i] = in.ConsumeIntegralInRange(-2, 40000);
    std::size_t pieces[8];
    for (auto& p : pieces) p = in.ConsumeIntegralInRange<std::size_t>(0, platform::deflate_max_add);
    const std::size_t total = in.ConsumeIntegralInRange<std::size_t>(0, 1 << 20);
    // The size told in advance: none, the true one, or a wrong one.
    const int told = in.ConsumeIntegralInRange(0, 2);
    const std::size_t expected_bytes = told == 0 ? 0 : told == 1 ? total : in.ConsumeIntegral<std::uint32_t>() >> 11;
    std::vector<std::uint8_t> z, expected;
    expected.reserve(total);
    platform::deflate_begin(distances, n_distances, collect, &z, expected_bytes);
    for (std::size_t at = 0, k = 0; at < total; ++k) {
        const std::size_t n = std::min(pieces[k % 8] ? pieces[k % 8] : 1, total - at);
        std::uint8_t* to = platform::deflate_space(n);
        if (!to) broken("no space for an add within the limit");
        pixels.tile(at * 7 + k, to, n);
        std::memset(to + n, 0xA5, platform::deflate_slack);
        expected.insert(expected.end(), to, to + n);
        platform::deflate_add(n);
        at += n;
    }
    platform::deflate_end();
    check_inflates_to(z.data(), z.size(), expected);
}

// The PNG writer: rows put or repeated, then the file's chunks walked, the
// image data joined and inflated.
void png_round_trip(FuzzedDataProvider& in, const Guarded& pixels) {
    platform::PngHeader h;
    h.rgb = in.ConsumeBool();
    h.depth = h.rgb || in.ConsumeBool() ? 8 : 4;
    platform::Rgb palette[256] = {};
    h.palette = palette;
    h.palette_size = h.rgb ? 0 : (h.depth == 4 ? 16 : 256);
    // Widths on both sides of the encoder's add: up to about two of them.
    const std::uint32_t max_width = h.rgb ? 30000 : (h.depth == 8 ? 90000 : 180000);
    h.width = in.ConsumeIntegralInRange<std::uint32_t>(1, max_width);
    h.height = in.ConsumeIntegralInRange<std::uint32_t>(1, 40);
    const std::size_t row_bytes = platform::png_row_bytes(h);
    if (row_bytes * h.height > (4u << 20))
        h.height = static_cast<std::uint32_t>(std::max<std::size_t>(1, (4u << 20) / row_bytes));
    const int across = in.ConsumeIntegralInRange(0, 64);
    const std::uint64_t repeats = in.ConsumeIntegral<std::uint64_t>();

    char* file = nullptr;
    std::size_t file_size = 0;
    std::FILE* out = open_memstream(&file, &file_size);
    if (!out) broken("open_memstream");
    std::vector<std::uint8_t> expected;
    expected.reserve((row_bytes + 1) * h.height);
    platform::png_begin(out, h, nullptr, 0, across);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::size_t last = expected.size() - (y ? row_bytes + 1 : 0);
        if (y > 0 && (repeats >> (y % 64) & 1)) {
            expected.insert(expected.end(), expected.begin() + static_cast<std::ptrdiff_t>(last),
                            expected.begin() + static_cast<std::ptrdiff_t>(last + row_bytes + 1));
            platform::png_repeat_row();
            continue;
        }
        std::uint8_t* row = platform::png_row();
        pixels.tile(y * 131, row, row_bytes);
        std::memset(row + row_bytes, 0x5A, platform::png_row_slack);
        expected.push_back(0);
        expected.insert(expected.end(), row, row + row_bytes);
        platform::png_put_row();
    }
    if (!platform::png_end()) broken("the writer failed");
    std::fclose(out);

    // Signature, then chunks; every CRC right, IDATs joined.
    const auto* p = reinterpret_cast<const std::uint8_t*>(file);
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file_size < 8 || std::memcmp(p, signature, 8) != 0) broken("no PNG signature");
    std::vector<std::uint8_t> idat;
    bool ended = false;
    for (std::size_t at = 8; at < file_size;) {
        if (file_size - at < 12) broken("a chunk cut short");
        const std::uint32_t n = be32(p + at);
        if (n > file_size - at - 12) broken("a chunk longer than the file");
        if (static_cast<std::uint32_t>(crc32(0, p + at + 4, n + 4)) != be32(p + at + 8 + n)) broken("a chunk's CRC");
        if (std::memcmp(p + at + 4, "IHDR", 4) == 0 &&
            (n != 13 || be32(p + at + 8) != h.width || be32(p + at + 12) != h.height))
            broken("the header is not the one given");
        if (std::memcmp(p + at + 4, "IDAT", 4) == 0) idat.insert(idat.end(), p + at + 8, p + at + 8 + n);
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) ended = at + 12 + n == file_size;
        at += 12 + n;
    }
    if (!ended) broken("IEND is not the file's end");
    check_inflates_to(idat.data(), idat.size(), expected);
    std::free(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool png = in.ConsumeBool();
    // The shape comes first, from the input's start; the pixels are the rest.
    std::vector<std::uint8_t> shape = in.ConsumeBytes<std::uint8_t>(std::min<std::size_t>(size, 64));
    const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
    const Guarded pixels(rest.data(), rest.size());
    FuzzedDataProvider choose(shape.data(), shape.size());
    if (png)
        png_round_trip(choose, pixels);
    else
        encoder_round_trip(choose, pixels);
    return 0;
}
