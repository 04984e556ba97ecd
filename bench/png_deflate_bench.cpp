// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG encoder on long and wide pictures (over 4 MB of pixels) beside libdeflate level 6 on the same rows.
//
// Each picture is made by zrkview-export from a file written here: the
// corpus's files one after the other, the generated art and text of
// ansi_mix.h, today's art (UTF-8 and CP437 with exact colours, RGB PNGs),
// and 160- and 400-column BINs of the generated art's and the corpus's
// cells and of formats_bench's synthetic 160 x 1,000 cells. Its image data,
// inflated by zlib, gives the filtered scan lines; those same rows go
// through the export's writer (png_out, cell_deflate) and through
// libdeflate's zlib encoder at level 6, turn about, one thread. Bytes are
// the zlib stream (the IDAT payload); x_libdeflate6_bytes is ours over
// theirs, x_libdeflate6_time our time over theirs.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ansi_mix.h"
#include "corpus.h"
#include "engine/screen.h"
#include "platform/png/png_out.h"
#include "process_run.h"
#include "support/harness.h"
#include "todays_art.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
    std::string name;
    platform::PngHeader header;
    int across = 0;                  // the distance across the export gives its writer
    std::vector<std::uint8_t> rows;  // filter byte and pixels, row after row
    std::size_t file_idat = 0;       // the IDAT payload of the export's own file
};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The header and the inflated image data of a PNG file; false if it is
// not one this writer makes.
bool read_png(const std::string& bytes, Picture& pic) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (bytes.size() < 8 + 25 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    std::vector<std::uint8_t> idat;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t n = be32(p + at);
        if (at + 12 + n > bytes.size()) return false;
        if (std::memcmp(p + at + 4, "IDAT", 4) == 0) idat.insert(idat.end(), p + at + 8, p + at + 8 + n);
        at += 12 + n;
    }
    pic.header.width = be32(p + 16);
    pic.header.height = be32(p + 20);
    pic.header.depth = p[24];
    pic.header.rgb = p[25] == 2;
    pic.file_idat = idat.size();
    const std::size_t stride = platform::png_row_bytes(pic.header) + 1;
    pic.rows.resize(stride * pic.header.height);
    uLongf n = pic.rows.size();
    return uncompress(pic.rows.data(), &n, idat.data(), idat.size()) == Z_OK && n == pic.rows.size();
}

// The cells of the back-scroll buffer after the viewer has shown bytes:
// 80 columns, the lines it holds.
std::vector<platform::Cell> cells_after(const std::string& bytes, int& lines) {
    zrk_test::Session session;
    session.view(bytes);
    lines = std::min(engine::screen.scroll_max + 24, engine::scrollback_lines);
    std::vector<platform::Cell> cells;
    for (int l = 1; l <= lines; ++l)
        for (int c = 1; c <= 80; ++c) cells.push_back(session.buffer_cell(l, c));
    return cells;
}

std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string bin_sauce(int cols) {
    std::string r = "\x1aSAUCE00" + std::string(75, ' ') + "20270103" + std::string(4, '\0');
    r += std::string{5, static_cast<char>(cols / 2)} + le16(0) + le16(0);
    return r + std::string(4, '\0') + std::string(2, '\0') + std::string(22, '\0');
}

// A BIN cols wide and `lines` tall of 80-column cells: each 80 columns
// across from another place down the source, so that the halves differ.
std::string wide_bin(const std::vector<platform::Cell>& src, int src_lines, int cols, int lines) {
    std::string out;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < cols; ++x) {
            const int sy = (y + (x / 80) * (src_lines / 3 + 7)) % src_lines;
            const platform::Cell c = src[static_cast<std::size_t>(sy) * 80 + static_cast<std::size_t>(x % 80)];
            out += static_cast<char>(c.ch);
            out += static_cast<char>(c.attr);
        }
    return out + bin_sauce(cols);
}

// formats_bench's cells as a BIN of the given size.
std::string synthetic_bin(int cols, int lines) { return zrk_bench::bin_cells(cols, lines) + bin_sauce(cols); }

// Lines up to `lines` of a picture's UTF-8 or ANSI text, cut at a line end.
std::string first_lines(const std::string& s, int lines) {
    std::size_t at = 0;
    for (int l = 0; l < lines && at < s.size(); ++l) {
        const std::size_t nl = s.find('\n', at);
        if (nl == std::string::npos) return s;
        at = nl + 1;
    }
    return s.substr(0, at);
}

std::vector<Picture> make_set() {
    std::vector<Picture> set;
    zrk_test::TempDir dir;
    const auto add = [&](const std::string& name, const std::string& file, const std::string& bytes,
                         std::vector<std::string> options) {
        if (bytes.empty()) return;
        const std::string in = dir.file(file, bytes), out = dir.path() + "/out.png";
        std::vector<std::string> args{ZRK_EXPORT_BIN, "-q", "-o", out};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(in);
        Picture pic;
        pic.name = name;
        if (zrk_bench::run_seconds(args) < 0 || !read_png(zrk_test::read_file(out), pic)) {
            std::fprintf(stderr, "png_deflate_bench: %s not exported\n", name.c_str());
            return;
        }
        if (std::uint64_t{pic.header.width} * pic.header.height <= 4'000'000) {
            std::fprintf(stderr, "png_deflate_bench: %s has only %ux%u pixels\n", name.c_str(), pic.header.width,
                         pic.header.height);
            return;
        }
        // The export's distance across: two cells of 4-bit pixels.
        const int cols = std::stoi(options.size() > 1 && options[0] == "-W" ? options[1] : "80");
        pic.across = pic.header.rgb ? 0 : static_cast<int>(pic.header.width) / cols;
        set.push_back(std::move(pic));
    };
    const std::string corpus = zrk_bench::corpus_stream(96 << 10);
    add("corpus_80", "corpus.ans", corpus, {});
    add("art_80", "art.ans", zrk_bench::ansi_mix(zrk_bench::Mix::art, 96 << 10), {});
    add("text_80", "text.ans", zrk_bench::ansi_mix(zrk_bench::Mix::text, 64 << 10), {});
    add("mix_80", "mix.ans", zrk_bench::ansi_mix(zrk_bench::Mix::all, 64 << 10), {});
    int art_lines = 0;
    const std::vector<platform::Cell> art = cells_after(zrk_bench::ansi_mix(zrk_bench::Mix::art, 48 << 10), art_lines);
    add("art_bin_160", "art160.bin", wide_bin(art, art_lines, 160, 500), {"-W", "160"});
    add("art_bin_400", "art400.bin", wide_bin(art, art_lines, 400, 240), {"-W", "400"});
    if (!corpus.empty()) {
        int corpus_lines = 0;
        const std::vector<platform::Cell> c = cells_after(corpus, corpus_lines);
        add("corpus_bin_160", "corpus160.bin", wide_bin(c, corpus_lines, 160, 500), {"-W", "160"});
        add("corpus_bin_240", "corpus240.bin", wide_bin(c, corpus_lines, 240, 300), {"-W", "240"});
    }
    add("synthetic_bin_160x1000", "synthetic.bin", synthetic_bin(160, 1000), {"-W", "160"});
    const zrk_bench::TodaysArt today = zrk_bench::todays_art(1 << 20);
    add("todays_utf8_80", "today.utf8.ans", first_lines(today.utf8, 440), {"-U"});
    add("todays_cp437_80", "today.cp437.ans", first_lines(today.cp437, 440), {"-C"});
    return set;
}

const std::vector<Picture>& pictures() {
    static const std::vector<Picture> set = make_set();
    return set;
}

void count(void* total, const std::uint8_t*, std::size_t n) { *static_cast<std::size_t*>(total) += n; }

// The rows through the export's writer, as it gives them; the zlib
// stream's bytes.
std::size_t ours(const Picture& pic) {
    std::size_t total = 0;
    platform::png_image_begin(pic.header, count, &total, pic.across);
    const std::size_t stride = platform::png_row_bytes(pic.header) + 1;
    for (std::uint32_t y = 0; y < pic.header.height; ++y) {
        std::memcpy(platform::png_row(), pic.rows.data() + y * stride + 1, stride - 1);
        platform::png_put_row();
    }
    return platform::png_image_end() ? total : 0;
}

struct Libdeflate {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> out;
    ~Libdeflate() { libdeflate_free_compressor(c); }
    std::size_t compress(const Picture& pic) {
        out.resize(libdeflate_zlib_compress_bound(c, pic.rows.size()));
        return libdeflate_zlib_compress(c, pic.rows.data(), pic.rows.size(), out.data(), out.size());
    }
};

struct Totals {
    double ours_s = 0, theirs_s = 0;
    std::size_t ours_bytes = 0, theirs_bytes = 0;
};

// Ours then libdeflate's on each of the pictures, in turn.
void run(benchmark::State& state, const std::vector<const Picture*>& set, bool whole_set) {
    Libdeflate ld;
    Totals t;
    double pixels = 0;
    for (const Picture* p : set) pixels += double(p->header.width) * p->header.height;
    for (auto _ : state) {
        t.ours_bytes = t.theirs_bytes = 0;
        for (const Picture* p : set) {
            const auto t0 = Clock::now();
            const std::size_t a = ours(*p);
            const auto t1 = Clock::now();
            const std::size_t b = ld.compress(*p);
            const auto t2 = Clock::now();
            if (a == 0 || b == 0) state.SkipWithError("not encoded");
            if (a != p->file_idat) state.SkipWithError("not the bytes the export wrote");
            t.ours_bytes += a;
            t.theirs_bytes += b;
            t.ours_s += std::chrono::duration<double>(t1 - t0).count();
            t.theirs_s += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["Mpixels"] = pixels / 1e6;
    state.counters["ours_bytes"] = static_cast<double>(t.ours_bytes);
    state.counters["libdeflate6_bytes"] = static_cast<double>(t.theirs_bytes);
    state.counters["x_libdeflate6_bytes"] = static_cast<double>(t.ours_bytes) / static_cast<double>(t.theirs_bytes);
    state.counters["ours_ms"] = t.ours_s / runs * 1e3;
    state.counters["libdeflate6_ms"] = t.theirs_s / runs * 1e3;
    state.counters["x_libdeflate6_time"] = t.ours_s / t.theirs_s;
    if (whole_set) state.SetLabel("target: x_libdeflate6_bytes <= 1.0");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<const Picture*> all;
    for (const Picture& p : pictures()) {
        all.push_back(&p);
        benchmark::RegisterBenchmark(("png_deflate/" + p.name).c_str(), [q = &p](benchmark::State& s) {
            run(s, {q}, false);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("png_deflate/all", [all](benchmark::State& s) {
        run(s, all, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
