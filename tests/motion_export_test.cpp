// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-export's moving pictures read back by decoders of their own: APNG through libpng, GIF through giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/square_wave.h"
#include "support/harness.h"

namespace {

zrk_test::Process export_run(const std::vector<std::string>& args) {
    return zrk_test::run_program(ZRK_EXPORT_BIN, args, {});
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// libpng's simplified reader, which knows nothing of animation: what a
// gallery shows of the file.
Image decode_png(const std::string& bytes) {
    Image img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return img;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) << image.message;
    img.width = static_cast<int>(image.width);
    img.height = static_cast<int>(image.height);
    img.rgb.resize(px.size() / 3);
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = std::uint32_t{px[3 * i]} << 16 | std::uint32_t{px[3 * i + 1]} << 8 | px[3 * i + 2];
    return img;
}

std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    return v;
}
std::string put32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}
std::string chunk(const std::string& type, const std::string& data) {
    const std::string td = type + data;
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size())));
    return put32(static_cast<std::uint32_t>(data.size())) + td + put32(crc);
}

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    double delay = 0;  // seconds
    int dispose = -1, blend = -1;
    Image image;
};

struct Apng {
    int plays = -1;
    long frame_count = -1;
    bool default_is_frame = false;
    Image still;  // what an APNG-unaware decoder shows
    std::vector<Frame> frames;
    std::vector<Image> canvases;  // the whole picture after each frame
};

// Walks the chunks (checking every CRC and the sequence numbers) and makes
// each frame a PNG of its own, for libpng to decode.
Apng read_apng(const std::string& file) {
    Apng a;
    a.still = decode_png(file);
    EXPECT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::string ihdr, plte, data;
    std::uint32_t next_seq = 0;
    bool seen_idat = false;
    const auto end_frame = [&] {
        if (a.frames.empty() || data.empty()) return;
        Frame& f = a.frames.back();
        std::string head = ihdr;
        head.replace(0, 4, put32(static_cast<std::uint32_t>(f.width)));
        head.replace(4, 4, put32(static_cast<std::uint32_t>(f.height)));
        const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", head) +
                                (plte.empty() ? "" : chunk("PLTE", plte)) + chunk("IDAT", data) + chunk("IEND", "");
        f.image = decode_png(png);
        data.clear();
    };
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t n = get32(file, at);
        const std::string type = file.substr(at + 4, 4), body = file.substr(at + 8, n);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), static_cast<uInt>(n + 4)));
        EXPECT_EQ(crc, get32(file, at + 8 + n)) << type;
        at += 12 + n;
        if (type == "IHDR") ihdr = body;
        if (type == "PLTE") plte = body;
        if (type == "acTL") {
            EXPECT_FALSE(seen_idat) << "acTL after the image data";
            a.frame_count = get32(body, 0);
            a.plays = static_cast<int>(get32(body, 4));
        }
        if (type == "fcTL") {
            end_frame();
            EXPECT_EQ(get32(body, 0), next_seq++);
            Frame f;
            f.width = static_cast<int>(get32(body, 4));
            f.height = static_cast<int>(get32(body, 8));
            f.x = static_cast<int>(get32(body, 12));
            f.y = static_cast<int>(get32(body, 16));
            const int num = static_cast<std::uint8_t>(body[20]) << 8 | static_cast<std::uint8_t>(body[21]);
            const int den = static_cast<std::uint8_t>(body[22]) << 8 | static_cast<std::uint8_t>(body[23]);
            f.delay = static_cast<double>(num) / (den ? den : 100);
            f.dispose = body[24];
            f.blend = body[25];
            a.frames.push_back(f);
            if (!seen_idat) a.default_is_frame = true;
        }
        if (type == "IDAT") {
            seen_idat = true;
            if (a.default_is_frame) data += body;
        }
        if (type == "fdAT") {
            EXPECT_EQ(get32(body, 0), next_seq++);
            data += body.substr(4);
        }
        if (type == "IEND") end_frame();
    }
    // Each frame drawn over the one before, as a player shows them.
    Image canvas;
    canvas.width = static_cast<int>(get32(ihdr, 0));
    canvas.height = static_cast<int>(get32(ihdr, 4));
    canvas.rgb.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 0);
    for (const Frame& f : a.frames) {
        EXPECT_LE(f.x + f.width, canvas.width);
        EXPECT_LE(f.y + f.height, canvas.height);
        EXPECT_EQ(f.image.width, f.width);
        for (int y = 0; y < f.image.height && f.y + y < canvas.height; ++y)
            for (int x = 0; x < f.image.width && f.x + x < canvas.width; ++x)
                canvas.rgb[static_cast<std::size_t>(f.y + y) * canvas.width + f.x + x] = f.image.at(x, y);
        a.canvases.push_back(canvas);
    }
    return a;
}

struct GifFrame {
    int x, y, width, height, delay_cs, disposal;
};
struct Gif {
    int width = 0, height = 0, colours = 0;
    bool loops = false;
    std::vector<GifFrame> frames;
    std::vector<Image> canvases;
};

// giflib's own decoder.
Gif read_gif(const std::string& path) {
    Gif g;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        ADD_FAILURE() << "no GIF at " << path;
        return g;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    g.colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    Image canvas;
    canvas.width = g.width;
    canvas.height = g.height;
    canvas.rgb.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        for (int e = 0; e < im.ExtensionBlockCount; ++e)
            if (im.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) g.loops = true;
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        const GifImageDesc& d = im.ImageDesc;
        g.frames.push_back({d.Left, d.Top, d.Width, d.Height, gcb.DelayTime, gcb.DisposalMode});
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[im.RasterBits[static_cast<std::size_t>(y) * d.Width + x]];
                canvas.rgb[static_cast<std::size_t>(d.Top + y) * g.width + d.Left + x] =
                    std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
            }
        g.canvases.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return g;
}

constexpr std::uint32_t black = 0, red = 0xAA0000, grey = 0xAAAAAA;
constexpr double blink_phase = 32.0 / 70;

// Whether the cell at (col, row) of a 9x16-cell picture is all of colour.
bool cell_is(const Image& img, int col, int row, std::uint32_t colour) {
    for (int y = row * 16; y < row * 16 + 16; ++y)
        for (int x = col * 9; x < col * 9 + 9; ++x)
            if (img.at(x, y) != colour) return false;
    return true;
}

// A still picture with blinking cells: the picture, then the same with the
// blinking cells blank, each for one phase of the VGA's blink; the second
// frame only the cells that blink. The image a PNG decoder shows is the
// still export's.
TEST(MotionExport, StillBlinkIsATwoFrameLoop) {
    zrk_test::TempDir dir;
    // "ok" steady, four cells blinking in red on black, "end" steady on the next line.
    const std::string file = dir.file("blink.ans", "ok\x1b[5;31mWAIT\x1b[0m!\r\nend");
    ASSERT_EQ(export_run({"-f", "apng", file}).code, 0);
    ASSERT_EQ(export_run({"-f", "gif", file}).code, 0);
    ASSERT_EQ(export_run({file}).code, 0);
    const Image still = decode_png(zrk_test::read_file(file + ".png"));

    const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
    EXPECT_EQ(a.plays, 0);
    EXPECT_EQ(a.frame_count, 2);
    EXPECT_TRUE(a.default_is_frame);
    EXPECT_EQ(a.still.rgb, still.rgb);
    ASSERT_EQ(a.frames.size(), 2u);
    EXPECT_EQ(a.frames[0].width, 720);
    EXPECT_EQ(a.frames[0].height, 32);
    EXPECT_EQ(a.canvases[0].rgb, still.rgb);
    const Frame& hidden = a.frames[1];
    EXPECT_EQ(hidden.x, 2 * 9);
    EXPECT_EQ(hidden.y, 0);
    EXPECT_EQ(hidden.width, 4 * 9);
    EXPECT_EQ(hidden.height, 16);
    for (const Frame& f : a.frames) {
        EXPECT_DOUBLE_EQ(f.delay, blink_phase);
        EXPECT_EQ(f.dispose, 0);
        EXPECT_EQ(f.blend, 0);
    }
    for (int col = 2; col < 6; ++col) EXPECT_TRUE(cell_is(a.canvases[1], col, 0, black)) << col;
    EXPECT_FALSE(cell_is(a.canvases[0], 2, 0, black));

    const Gif g = read_gif(file + ".gif");
    EXPECT_TRUE(g.loops);
    EXPECT_EQ(g.colours, 16);
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.frames[1].x, 18);
    EXPECT_EQ(g.frames[1].width, 36);
    EXPECT_EQ(g.frames[1].height, 16);
    // Hundredths as the clock rounds them: 0.46 s, then 0.91 s for the loop.
    EXPECT_EQ(g.frames[0].delay_cs, 46);
    EXPECT_EQ(g.frames[1].delay_cs, 45);
    EXPECT_EQ(g.frames[0].disposal, DISPOSE_DO_NOT);
    EXPECT_EQ(g.canvases[0].rgb, still.rgb);
    EXPECT_EQ(g.canvases[1].rgb, a.canvases[1].rgb);
}

// Nothing blinks: with iCE colours bit 7 is a bright background, and a
// picture without it is still. One frame either way.
TEST(MotionExport, PicturesThatDoNotBlinkAreOneFrame) {
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{{"-i"}, {}}) {
        zrk_test::TempDir dir;
        const std::string file =
            dir.file("still.ans", extra.empty() ? "plain \x1b[1;32mtext" : "\x1b[5;41mbright red background");
        std::vector<std::string> args = {"-f", "apng", "-o", dir.path() + "/out.apng"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        ASSERT_EQ(export_run(args).code, 0);
        const Apng a = read_apng(zrk_test::read_file(dir.path() + "/out.apng"));
        EXPECT_EQ(a.frame_count, 1);
        ASSERT_EQ(a.frames.size(), 1u);
        EXPECT_EQ(a.canvases[0].rgb, a.still.rgb);
    }
}

// A picture of exact colours moves as one of 16: an RGB APNG in its own
// colours, a GIF in the nearest of its 256 (the 16, the cube, the greys);
// its blinking cells blank in the second phase.
TEST(MotionExport, ExactColoursBlinkToo) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("rgb.ans", "\x1b[38;2;255;128;0mO\x1b[5;38;2;10;200;30mB\x1b[0m");
    ASSERT_EQ(export_run({"-f", "apng", file}).code, 0);
    ASSERT_EQ(export_run({"-f", "gif", file}).code, 0);
    const auto has = [](const Image& img, int col, std::uint32_t colour) {
        for (int y = 0; y < 16; ++y)
            for (int x = col * 9; x < col * 9 + 9; ++x)
                if (img.at(x, y) == colour) return true;
        return false;
    };
    const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
    ASSERT_EQ(a.frames.size(), 2u);
    EXPECT_TRUE(has(a.canvases[0], 0, 0xFF8000));
    EXPECT_TRUE(has(a.canvases[0], 1, 0x0AC81E));
    EXPECT_TRUE(cell_is(a.canvases[1], 1, 0, black));
    EXPECT_TRUE(has(a.canvases[1], 0, 0xFF8000));
    const Gif g = read_gif(file + ".gif");
    EXPECT_EQ(g.colours, 256);
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_TRUE(has(g.canvases[0], 0, 0xFF8700));  // the cube's nearest
    EXPECT_TRUE(has(g.canvases[0], 1, 0x00D700));
    EXPECT_TRUE(cell_is(g.canvases[1], 1, 0, black));
}

// With -B the drawing itself: a frame at each refresh that changed the
// screen, of the cells it changed; then the final screen held 3.2 s. The
// image a PNG decoder shows is that final screen, outside the animation.
TEST(MotionExport, DrawingAtALineSpeed) {
    zrk_test::TempDir dir;
    // 600 baud: a byte every refresh of 1/60 s (16, 17, 17, 16, 17, 17 ms).
    const std::string file = dir.file("draw.ans", "ab\r\ncd");
    const zrk_test::Process p = export_run({"-B", "600", "-f", "apng", file});
    ASSERT_EQ(p.code, 0) << p.err;
    const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
    EXPECT_FALSE(a.default_is_frame);
    EXPECT_EQ(a.still.width, 720);
    EXPECT_EQ(a.still.height, 400);
    const struct {
        int x, y, width, height;
        double delay;
    } want[] = {
        {0, 0, 720, 400, 0.016},  // the cleared screen until the first byte has come
        {0, 0, 9, 16, 0.017},     // a
        {9, 0, 9, 16, 0.050},     // b, then the line end's two bytes
        {0, 16, 9, 16, 0.017},    // c
        {9, 16, 9, 16, 3.2},      // d, held
    };
    ASSERT_EQ(a.frames.size(), std::size(want));
    EXPECT_EQ(a.frame_count, static_cast<long>(std::size(want)));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(a.frames[i].x, want[i].x) << i;
        EXPECT_EQ(a.frames[i].y, want[i].y) << i;
        EXPECT_EQ(a.frames[i].width, want[i].width) << i;
        EXPECT_EQ(a.frames[i].height, want[i].height) << i;
        EXPECT_NEAR(a.frames[i].delay, want[i].delay, 1e-9) << i;
    }
    EXPECT_EQ(a.canvases.back().rgb, a.still.rgb);
    EXPECT_TRUE(cell_is(a.canvases[0], 0, 0, black));
    EXPECT_FALSE(cell_is(a.canvases[1], 0, 0, black));
    EXPECT_TRUE(cell_is(a.canvases[1], 1, 0, black));

    // GIF keeps frames two hundredths apart at least: the first refresh's
    // frame takes the black one's place.
    ASSERT_EQ(export_run({"-B", "600", "-f", "gif", file}).code, 0);
    const Gif g = read_gif(file + ".gif");
    long total = 0;
    for (const GifFrame& f : g.frames) {
        EXPECT_GE(f.delay_cs, 2);
        total += f.delay_cs;
    }
    EXPECT_EQ(total, 330);
    EXPECT_EQ(g.canvases.back().rgb, a.still.rgb);
}

// The drawing's time is the viewer's: every byte at the line speed, the
// tunes' notes and pauses (played silently), as zrkview-headless -Q takes.
TEST(MotionExport, DrawingTakesTheViewersTime) {
    const std::string files[] = {
        "\x1b[MFT200L8CDEFG\x0e"
        "after the tune",
        "\x1b[1;31mred\x1b[0m\r\n\x1b[10Cmoved\x1b[2J\x1b[5;5Hcleared",
    };
    for (const std::string& bytes : files) {
        zrk_test::Session s;
        const std::string file = s.dir.file("f.ans", bytes);
        ASSERT_EQ(s.run({"-Q", "-B", "2400", file}), 0);
        ASSERT_FALSE(s.blocks.empty());
        const long viewer_ms = s.blocks[0].time_ms;
        ASSERT_EQ(export_run({"-B", "2400", "-f", "apng", file}).code, 0);
        const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
        double total = 0;
        for (const Frame& f : a.frames) total += f.delay;
        EXPECT_NEAR(total, viewer_ms / 1000.0 + 3.2, 1e-9) << bytes;
    }
}

// A drawing blinks as the window does, on the same clock, while it is
// drawn and while its last screen is held.
TEST(MotionExport, DrawingBlinks) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("b.ans", "\x1b[5;37mX");
    ASSERT_EQ(export_run({"-D", "100", "-f", "apng", file}).code, 0);
    const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
    // Seven bytes of sequence and the X, 0.1 s each: the X comes at 0.8 s,
    // in a hidden phase (the second, from 32/70 s), and first shows in the
    // third; then it blinks through the 3.2 s hold.
    double t = 0;
    std::vector<std::pair<double, bool>> shown;  // when, and whether the X shows
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        shown.push_back({t, !cell_is(a.canvases[i], 0, 0, black)});
        t += a.frames[i].delay;
    }
    EXPECT_NEAR(t, 0.8 + 3.2, 1e-9);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_FALSE(shown[0].second);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].first, blink_phase * static_cast<double>(i + 1), 1e-9) << i;
        EXPECT_EQ(shown[i].second, i % 2 == 1) << i;
    }
}

// The limits cut a long drawing where it reaches them, with a message and
// exit code 2; what was drawn until then is written. Values out of range
// are usage errors, as is -B for a still format.
TEST(MotionExport, LimitsCutWithAMessage) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("long.ans", std::string(600, 'x'));  // ten seconds at 600 baud
    {
        const zrk_test::Process p = export_run({"-B", "600", "--max-frames", "5", "-f", "apng", file});
        EXPECT_EQ(p.code, 2);
        EXPECT_NE(p.err.find("long.ans: cut at"), std::string::npos) << p.err;
        const Apng a = read_apng(zrk_test::read_file(file + ".apng"));
        EXPECT_EQ(a.frame_count, 5);
        EXPECT_EQ(a.frames.size(), 5u);
    }
    {
        const zrk_test::Process p = export_run({"-B", "600", "--max-seconds", "2", "-f", "gif", file});
        EXPECT_EQ(p.code, 2);
        EXPECT_NE(p.err.find("cut at"), std::string::npos) << p.err;
        const Gif g = read_gif(file + ".gif");
        long total = 0;
        for (const GifFrame& f : g.frames) total += f.delay_cs;
        EXPECT_EQ(total, 200);
    }
    // A tune's long note that runs past the limit, nothing on screen
    // changing through it, is cut there too; a drawing within the limit
    // whose hold would run past it only has its hold shortened.
    const struct {
        std::string bytes;
        int code;
        long total_cs;
    } ends[] = {
        {"\x1b[MFT40L1C\x0e", 2, 300},
        {std::string(60, 'y'), 0, 300},
    };
    for (const auto& e : ends) {
        const std::string f = dir.file("end.ans", e.bytes);
        const zrk_test::Process p = export_run({"-B", "600", "--max-seconds", "3", "-f", "gif", f});
        EXPECT_EQ(p.code, e.code) << p.err;
        long total = 0;
        for (const GifFrame& g : read_gif(f + ".gif").frames) total += g.delay_cs;
        EXPECT_EQ(total, e.total_cs) << e.bytes;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-B", "600", file},
             {"-D", "5", "-f", "utf8", file},
             {"-f", "apng", "--max-frames", "0", file},
             {"-f", "gif", "--max-seconds", "x", file},
             {"-f", "apng", "-B", "0", file},
         }) {
        const zrk_test::Process p = export_run(args);
        EXPECT_EQ(p.code, 1) << testing::PrintToString(args);
    }
}

}  // namespace

namespace {

// The 16-bit samples of a WAV file of the speaker's format.
std::vector<std::int16_t> wav_samples(const std::string& bytes) {
    std::vector<std::int16_t> s;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0) {
        ADD_FAILURE() << "not a WAV";
        return s;
    }
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(u16(20), 1);                                      // PCM
    EXPECT_EQ(u16(22), 1);                                      // mono
    EXPECT_EQ(u16(24) | std::uint32_t{u16(26)} << 16, 48000u);  // rate
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(bytes.compare(36, 4, "data"), 0);
    const std::uint32_t n = u16(40) | std::uint32_t{u16(42)} << 16;
    EXPECT_EQ(n, bytes.size() - 44);
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) s.push_back(static_cast<std::int16_t>(u16(at)));
    return s;
}

const std::string tune_file = "\x1b[MFT150L8O3CEG>C<P8MLCD\x0e\x1b[1;33mafter the tune";

// The tune of a video is the viewer's own, sample for sample: the headless
// viewer's speaker log rendered by the speaker's square wave gives the WAV
// the export writes (when it has no FFmpeg), as long as the drawing and
// its hold; its notes have their pitch.
TEST(MotionExport, TuneIsTheSpeakersSampleForSample) {
    zrk_test::Session s;
    const std::string file = s.dir.file("tune.ans", tune_file);
    ASSERT_EQ(s.run({file}), 0);
    ASSERT_FALSE(s.blocks.empty());
    const long viewer_ms = s.blocks[0].time_ms;
    std::vector<platform::ToneAt> log;
    std::istringstream lines(s.speaker_log());
    for (std::string line; std::getline(lines, line);) {
        long ms = 0;
        int hz = 0;
        char what[4] = "";
        ASSERT_GE(std::sscanf(line.c_str(), "%ld %3s %d", &ms, what, &hz), 2) << line;
        log.push_back({ms * 48, std::strcmp(what, "on") == 0 ? hz : 0});
    }
    ASSERT_GT(log.size(), 8u);

    const zrk_test::Process p = zrk_test::run_program(
        ZRK_EXPORT_BIN, {"-f", "mp4", "-o", s.dir.path() + "/tune.mp4", file}, {"ZRKVIEW_FFMPEG=0"});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_NE(p.err.find("tune.apng and"), std::string::npos) << p.err;
    const std::vector<std::int16_t> wav = wav_samples(zrk_test::read_file(s.dir.path() + "/tune.wav"));
    ASSERT_EQ(static_cast<long>(wav.size()), (viewer_ms + 3200) * 48);

    std::vector<std::int16_t> want(wav.size());
    platform::SquareWave wave;
    std::size_t next = 0;
    platform::render_tune(wave, log.data(), log.size(), &next, 0, want.data(), want.size());
    EXPECT_TRUE(want == wav);

    // The first note, C of octave 3 (523 Hz), counted by its rising edges
    // over its middle 100 ms.
    const std::int64_t from = log[0].sample + 4800;
    int rising = 0;
    for (std::int64_t i = from; i < from + 4800; ++i) rising += wav[i - 1] <= 0 && wav[i] > 0;
    EXPECT_NEAR(rising * 10, 523, 10);
    // Its APNG beside it is the drawing, as long as the sound.
    const Apng a = read_apng(zrk_test::read_file(s.dir.path() + "/tune.apng"));
    double total = 0;
    for (const Frame& f : a.frames) total += f.delay;
    EXPECT_NEAR(total, (viewer_ms + 3200) / 1000.0, 1e-9);
}

std::string probe(const std::string& path, const std::string& entries) {
    const zrk_test::Process p = zrk_test::run_program(
        "/usr/bin/ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1", path});
    EXPECT_EQ(p.code, 0) << p.err;
    return p.out;
}

// With FFmpeg: the containers and codecs, the picture's size, the sound's
// length the tune's, as ffprobe reads them.
TEST(MotionExport, VideosAsFfprobeReadsThem) {
    if (access("/usr/bin/ffprobe", X_OK) != 0) GTEST_SKIP() << "no ffprobe";
    zrk_test::TempDir dir;
    const std::string file = dir.file("tune.ans", tune_file);
    const zrk_test::Process help = export_run({"--help"});
    if (help.out.find("mp4 (H.264, AAC)") == std::string::npos) GTEST_SKIP() << "no FFmpeg encoders: " << help.out;
    zrk_test::Session s;
    ASSERT_EQ(s.run({"-Q", s.dir.file("tune.ans", tune_file)}), 0);
    const double seconds = (s.blocks[0].time_ms + 3200) / 1000.0;
    const struct {
        const char* format;
        const char* video;
        const char* audio;
    } cases[] = {{"mp4", "h264", "aac"}, {"webm", "vp9", "opus"}};
    for (const auto& c : cases) {
        const zrk_test::Process p = export_run({"-f", c.format, file});
        ASSERT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(p.err, "");
        const std::string out = file + "." + c.format;
        const std::string streams = probe(out, "stream=codec_name,width,height");
        EXPECT_NE(streams.find(std::string("codec_name=") + c.video + "\nwidth=720\nheight=400"), std::string::npos)
            << streams;
        EXPECT_NE(streams.find(std::string("codec_name=") + c.audio), std::string::npos) << streams;
        const std::string format = probe(out, "format=duration");
        double duration = 0;
        ASSERT_EQ(std::sscanf(format.c_str(), "duration=%lf", &duration), 1) << format;
        EXPECT_NEAR(duration, seconds, 0.05) << c.format;
    }
}

}  // namespace
