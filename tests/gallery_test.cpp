// SPDX-License-Identifier: GPL-2.0-or-later
// The window's gallery without a window: cache names, the PNG reader against
// zlib and libpng, cache entries checked by date, the grid's moves, and
// thumbnails made beside a loop that never waits for them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>

#include "frontends/window/gallery_grid.h"
#include "frontends/window/md5.h"
#include "frontends/window/png_read.h"
#include "frontends/window/thumb_cache.h"
#include "frontends/window/thumb_jobs.h"
#include "platform/inflate.h"
#include "support/harness.h"

namespace {

using namespace gallery;

TEST(GalleryCache, NamesAreTheMd5OfThePercentEncodedUri) {
    // RFC 1321's own test suite, then cache names: the freedesktop
    // specification's example, bytes outside the kept set as %XX, and a
    // member keyed under its archive.
    const struct {
        std::string in, md5;
    } digests[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& d : digests) EXPECT_EQ(md5_hex(d.in), d.md5) << d.in;

    const struct {
        std::string path, uri, md5;
    } names[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png", "c6ee772d9e49320e97ec29a7eb5b1697"},
        {"/tmp/a b/\xc3\xa9t\xc3\xa9.ans", "file:///tmp/a%20b/%C3%A9t%C3%A9.ans", "f34fb9b2fb1ac74e94827feda5bd50d7"},
        {"/x/!$&'()*+,-.:=@_~#?%;\x01", "file:///x/!$&'()*+,-.:=@_~%23%3F%25%3B%01", ""},
    };
    for (const auto& n : names) {
        EXPECT_EQ(file_uri(n.path), n.uri);
        if (!n.md5.empty()) {
            EXPECT_EQ(cache_file("/c", n.uri), "/c/" + n.md5 + ".png");
        }
    }

    zrk_test::TempDir dir;
    const std::string pack = dir.file("pack.zip", "PK");
    ThumbSource src;
    ASSERT_TRUE(thumb_source(pack + "/art/one #1.ans", src));
    EXPECT_TRUE(src.member);
    EXPECT_EQ(src.uri, file_uri(pack) + "#art/one%20%231.ans");
    struct stat st {};
    ASSERT_EQ(stat(pack.c_str(), &st), 0);
    EXPECT_EQ(src.mtime, st.st_mtime);  // the archive's date
    EXPECT_FALSE(thumb_source(dir.path() + "/missing/one.ans", src));
    EXPECT_FALSE(thumb_source(dir.path(), src));  // a folder has no thumbnail
}

std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(GalleryPng, InflatesWhatZlibDeflates) {
    // Text-like runs and noise, so every block type and long and short
    // matches occur; then broken streams are refused, not read past.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 200000; ++i)
        data.push_back(i % 5000 < 3000 ? static_cast<std::uint8_t>("\xdb\xdb\xb0 ANSI "[i % 8])
                                       : static_cast<std::uint8_t>(rng()));
    const struct {
        int level, strategy;
    } cases[] = {{0, Z_DEFAULT_STRATEGY},
                 {1, Z_DEFAULT_STRATEGY},
                 {6, Z_DEFAULT_STRATEGY},
                 {9, Z_DEFAULT_STRATEGY},
                 {6, Z_FIXED},
                 {6, Z_HUFFMAN_ONLY},
                 {6, Z_RLE},
                 {9, Z_FILTERED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " strategy " << c.strategy);
        const std::vector<std::uint8_t> z = compressed(data, c.level, c.strategy);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(platform::zlib_inflate(z.data(), z.size(), out, data.size()));
        EXPECT_EQ(out, data);
        out.clear();
        EXPECT_FALSE(platform::zlib_inflate(z.data(), z.size(), out, data.size() - 1));  // more than the limit
        out.clear();
        EXPECT_FALSE(platform::zlib_inflate(z.data(), z.size() / 2, out, data.size()));  // cut
        std::vector<std::uint8_t> bad = z;
        bad.back() ^= 1;  // the Adler-32
        out.clear();
        EXPECT_FALSE(platform::zlib_inflate(bad.data(), bad.size(), out, data.size()));
    }
    std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> z = compressed(empty, 6, Z_DEFAULT_STRATEGY);
    EXPECT_TRUE(platform::zlib_inflate(z.data(), z.size(), empty, 16));
    EXPECT_TRUE(empty.empty());
}

// A PNG from libpng, whose writer picks the filters a row at a time.
std::vector<std::uint8_t> libpng_file(int w, int h, png_uint_32 format, const std::vector<std::uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

TEST(GalleryPng, ReadsLibpngsImagesAndOurTextChunks) {
    const int w = 61, h = 37;
    const struct {
        png_uint_32 format;
        int channels;
    } cases[] = {{PNG_FORMAT_RGB, 3}, {PNG_FORMAT_RGBA, 4}, {PNG_FORMAT_GRAY, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.channels; ++k)
                    pixels.push_back(static_cast<std::uint8_t>(k == 3 ? 255 : (x * 7 + y * 13 + k * 50) ^ (x * y)));
        const std::vector<std::uint8_t> file =
            png_with_text(libpng_file(w, h, c.format, pixels), {{"Thumb::URI", "file:///a"}, {"Thumb::MTime", "12"}});
        PngImage im;
        ASSERT_TRUE(read_png(file.data(), file.size(), im));
        ASSERT_EQ(im.width, w);
        ASSERT_EQ(im.height, h);
        for (int i = 0; i < w * h; ++i) {
            const std::uint8_t* p = &pixels[static_cast<std::size_t>(i * c.channels)];
            const std::uint32_t want =
                c.channels == 1 ? 0xFF000000u | p[0] * 0x010101u : 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
            ASSERT_EQ(im.argb[static_cast<std::size_t>(i)], want) << i;
        }
        ASSERT_NE(im.find_text("Thumb::URI"), nullptr);
        EXPECT_EQ(*im.find_text("Thumb::URI"), "file:///a");
        EXPECT_EQ(*im.find_text("Thumb::MTime"), "12");

        // libpng agrees the added chunks are sound: their CRCs are checked.
        png_image check{};
        check.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_memory(&check, file.data(), file.size()));
        png_image_free(&check);

        std::vector<std::uint8_t> broken = file;
        broken[40] ^= 0x20;  // inside the first text chunk
        EXPECT_FALSE(read_png(broken.data(), broken.size(), im));
        EXPECT_FALSE(read_png(file.data(), file.size() - 13, im));  // no IEND
        EXPECT_FALSE(read_png(file.data(), file.size(), im, static_cast<std::size_t>(w * h - 1)));
    }
}

TEST(GalleryCache, AnEntryIsUsedOnlyForItsUriAndDate) {
    zrk_test::TempDir dir;
    const std::string art = dir.file("art.ans", "x");
    ThumbSource src;
    ASSERT_TRUE(thumb_source(art, src));
    const std::vector<std::uint8_t> png = libpng_file(2, 1, PNG_FORMAT_RGB, {255, 0, 0, 0, 0, 255});
    const std::string cached = cache_file(dir.path() + "/cache/thumbnails/large", src.uri);
    ASSERT_TRUE(store_cached(cached, src, png));
    struct stat st {};
    ASSERT_EQ(stat(cached.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // thumbnails show what files hold
    ASSERT_EQ(stat((dir.path() + "/cache/thumbnails").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    PngImage im;
    ASSERT_TRUE(load_cached(cached, src, im));
    EXPECT_EQ(im.argb, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
    ThumbSource other = src;
    other.uri += "x";
    EXPECT_FALSE(load_cached(cached, other, im));  // a clash of names is not this file's
    utimbuf later{src.mtime + 10, src.mtime + 10};
    ASSERT_EQ(utime(art.c_str(), &later), 0);
    ASSERT_TRUE(thumb_source(art, src));
    EXPECT_FALSE(load_cached(cached, src, im));  // changed since: made again
    EXPECT_FALSE(load_cached(dir.file("junk.png", "\x89PNG\r\n"), src, im));
}

TEST(GalleryCache, AnExportThatHangsOrFailsCostsOneTileOnly) {
    // Stand-ins for the export: one that never ends, one that writes junk,
    // one that fails. Each call comes back, and nothing is cached.
    zrk_test::TempDir dir;
    const auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = dir.file(name, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    };
    const std::string hangs = script("hangs", "exec sleep 60"), junk = script("junk", "echo not a png"),
                      fails = script("fails", "exit 2");
    const std::string art = dir.file("art.ans", "x"), cache = dir.path() + "/cache";
    std::vector<std::uint8_t> png;
    EXPECT_FALSE(run_export(hangs, art, png, 200));  // killed at its time
    std::atomic<bool> cancel{false};
    auto left = std::async(std::launch::async, [&] { return make_thumb(art, hangs, cache, 60000, &cancel); });
    cancel = true;  // the gallery is left: no waiting for the export
    ASSERT_EQ(left.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(left.get().made);
    for (const std::string& exporter : {junk, fails}) {
        const Thumb t = make_thumb(art, exporter, cache, 10000);
        EXPECT_FALSE(t.made) << exporter;
    }
    ThumbSource src;
    ASSERT_TRUE(thumb_source(art, src));
    EXPECT_FALSE(std::filesystem::exists(cache_file(cache, src.uri)));
}

TEST(GalleryGrid, KeysMoveTheSelectionAndTheViewFollows) {
    // 23 tiles, 4 a row (the last row has 3), 2 rows in view.
    const struct {
        int sel, first_row;
        Move move;
        int want_sel, want_first_row;
    } cases[] = {
        {0, 0, Move::left, 0, 0},        {0, 0, Move::right, 1, 0},       {3, 0, Move::right, 4, 0},
        {0, 0, Move::up, 0, 0},          {1, 0, Move::down, 5, 0},        {5, 0, Move::down, 9, 1},
        {18, 4, Move::down, 22, 4},      {21, 4, Move::down, 21, 4},      {22, 4, Move::right, 22, 4},
        {9, 1, Move::up, 5, 1},          {4, 1, Move::up, 0, 0},          {2, 0, Move::page_down, 10, 2},
        {17, 3, Move::page_down, 22, 4}, {22, 4, Move::page_down, 22, 4}, {13, 3, Move::page_up, 5, 1},
        {5, 1, Move::page_up, 0, 0},     {12, 3, Move::home, 0, 0},       {1, 0, Move::end, 22, 4},
    };
    for (const auto& c : cases) {
        Grid g = make_grid(23, 4, 2);
        g.sel = c.sel;
        g.first_row = c.first_row;
        move(g, c.move);
        EXPECT_EQ(g.sel, c.want_sel) << c.sel << " " << static_cast<int>(c.move);
        EXPECT_EQ(g.first_row, c.want_first_row) << c.sel << " " << static_cast<int>(c.move);
    }
    Grid none = make_grid(0, 4, 2);
    move(none, Move::end);
    EXPECT_EQ(none.sel, -1);
    EXPECT_EQ(last_shown(none), -1);

    // The wheel moves the view and keeps the selection in it; a narrower
    // window keeps the selection and shows it.
    Grid g = make_grid(23, 4, 2);
    scroll(g, 3);
    EXPECT_EQ(g.first_row, 3);
    EXPECT_EQ(g.sel, 12);
    scroll(g, 10);
    EXPECT_EQ(g.first_row, 4);
    EXPECT_EQ(first_shown(g), 16);
    EXPECT_EQ(last_shown(g), 22);
    fit(g, 2, 3);
    EXPECT_EQ(g.sel, 16);
    EXPECT_EQ(g.first_row, 6);
}

// Workers whose every job waits for the test to let it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::vector<std::size_t> order;
    Thumb make(std::size_t i) {
        std::unique_lock<std::mutex> hold(m);
        order.push_back(i);
        cv.notify_all();
        cv.wait(hold, [&] { return open; });
        Thumb t;
        t.made = true;
        t.title = std::to_string(i);
        return t;
    }
    void release() {
        std::lock_guard<std::mutex> hold(m);
        open = true;
        cv.notify_all();
    }
    std::size_t started() {
        std::lock_guard<std::mutex> hold(m);
        return order.size();
    }
};

TEST(GalleryJobs, TheLoopNeverWaitsForAThumbnailAndTheViewGoesFirst) {
    Gate gate;
    std::atomic<int> wakes{0};
    {
        ThumbJobs jobs(
            40, 1, [&](std::size_t i) { return gate.make(i); }, [&] { ++wakes; });
        ASSERT_TRUE(zrk_test::eventually([&] { return gate.started() == 1; }));
        // While every worker is stuck in a job, the loop's calls come back: a
        // loop that waited would hang here, and the guard would say so.
        auto loop = std::async(std::launch::async, [&] {
            Grid g = make_grid(40, 4, 2);
            for (int k = 0; k < 100; ++k) {
                move(g, k % 2 ? Move::page_down : Move::right);
                jobs.focus(static_cast<std::size_t>(first_shown(g)));
                EXPECT_TRUE(jobs.take().empty());
            }
            jobs.focus(24);  // the view ends on row 6
        });
        ASSERT_EQ(loop.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the loop waited";
        loop.get();
        EXPECT_EQ(jobs.waiting(), 39u);
        gate.release();
        ASSERT_TRUE(zrk_test::eventually([&] { return jobs.waiting() == 0; }));
        std::vector<std::pair<std::size_t, Thumb>> got;
        ASSERT_TRUE(zrk_test::eventually([&] {
            for (auto& r : jobs.take()) got.push_back(std::move(r));
            return got.size() == 40;
        }));
        EXPECT_EQ(got[5].second.title, std::to_string(got[5].first));
        // While the loop is away (a picture viewed) nothing new starts.
        jobs.pause(true);
        jobs.again(3);  // an image let go is made again
        EXPECT_FALSE(zrk_test::eventually([&] { return gate.started() > 40; }, 200));
        jobs.pause(false);
        ASSERT_TRUE(zrk_test::eventually([&] { return jobs.take().size() == 1; }));
    }
    // The first job, then the view and what follows it, then back from it.
    std::vector<std::size_t> want{0};
    for (std::size_t i = 24; i < 40; ++i) want.push_back(i);
    for (std::size_t i = 24; i-- > 1;) want.push_back(i);
    want.push_back(3);
    EXPECT_EQ(gate.order, want);
    EXPECT_EQ(wakes.load(), 41);
}

}  // namespace
