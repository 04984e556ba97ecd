// SPDX-License-Identifier: GPL-2.0-or-later
// GIF frames from the export's rows, through giflib.
#include "frontends/export/gif_out.h"

#include <dlfcn.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/png/png_out.h"
#include "platform/extra.h"

namespace exporter {

using platform::png_row_bytes;
using platform::PngHeader;

namespace {

// giflib, opened at the first GIF: a process a PNG then maps one library less.
// clang-format off
#define ZRK_GIF_FUNCTIONS \
    X(EGifOpen) X(EGifSetGifVersion) X(EGifCloseFile) \
    X(GifMakeMapObject) X(GifFreeMapObject) X(EGifPutScreenDesc) \
    X(EGifPutExtensionLeader) X(EGifPutExtensionBlock) X(EGifPutExtensionTrailer) \
    X(EGifGCBToExtension) X(EGifPutExtension) X(EGifPutImageDesc) X(EGifPutLine)
// clang-format on

struct Giflib {
#define X(name) decltype(&::name) name = nullptr;
    ZRK_GIF_FUNCTIONS
#undef X
    bool loaded = false;
};

const Giflib& giflib() {
    static const Giflib lib = [] {
        Giflib l;
        void* so = dlopen("libgif.so.7", RTLD_NOW | RTLD_LOCAL);
        bool all = so != nullptr;
#define X(name) all = all && (l.name = reinterpret_cast<decltype(l.name)>(dlsym(so, #name))) != nullptr;
        ZRK_GIF_FUNCTIONS
#undef X
        l.loaded = all;
        return l;
    }();
    return lib;
}

int put_bytes(GifFileType* gif, const GifByteType* p, int n) {
    auto* out = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(p, 1, static_cast<std::size_t>(n), out));
}

// The 256 colours of a picture with exact ones: its own 16, then the xterm
// cube and greys, which its exact colours are mostly taken from.
std::array<platform::Rgb, 256> wide_palette(const platform::Look& look) {
    std::array<platform::Rgb, 256> p{};
    for (int i = 0; i < 16; ++i) p[static_cast<std::size_t>(i)] = look.palette[static_cast<std::size_t>(i)];
    for (int i = 16; i < 256; ++i) p[static_cast<std::size_t>(i)] = platform::xterm_colour(i);
    return p;
}

constexpr int cube_level(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

struct GifTarget final : RowTarget {
    GifFileType* gif = nullptr;
    const Motion* m = nullptr;
    std::size_t frame = 0;
    bool ok = true;
    bool first = true;
    int line_height = 16;
    PngHeader header;
    std::vector<std::uint8_t> row_bytes, line;
    std::array<platform::Rgb, 256> colours{};

    int index_of(const std::uint8_t* rgb) const {
        const platform::Rgb c{rgb[0], rgb[1], rgb[2]};
        for (int i = 0; i < 16; ++i)
            if (colours[static_cast<std::size_t>(i)].r == c.r && colours[static_cast<std::size_t>(i)].g == c.g &&
                colours[static_cast<std::size_t>(i)].b == c.b)
                return i;
        // The nearest of the cube and of the greys.
        const int r = cube_level(c.r), g = cube_level(c.g), b = cube_level(c.b);
        const int cube = 16 + 36 * r + 6 * g + b;
        const int grey_level = std::clamp((c.r + c.g + c.b) / 3 - 8 + 5, 0, 239) / 10;
        const int grey = 232 + std::min(grey_level, 23);
        const auto dist = [&](int i) {
            const platform::Rgb& p = colours[static_cast<std::size_t>(i)];
            const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
            return dr * dr + dg * dg + db * db;
        };
        return dist(grey) < dist(cube) ? grey : cube;
    }

    void begin(const PngHeader& h) override {
        header = h;
        if (first) {
            first = false;
            line_height = static_cast<int>(h.height) / std::max(m->rows, 1);
            const int n = h.rgb ? 256 : 16;
            if (h.rgb)
                colours = wide_palette(m->look);
            else
                for (int i = 0; i < 16; ++i)
                    colours[static_cast<std::size_t>(i)] = m->look.palette[static_cast<std::size_t>(i)];
            GifColorType map[256];
            for (int i = 0; i < n; ++i)
                map[i] = {colours[static_cast<std::size_t>(i)].r, colours[static_cast<std::size_t>(i)].g,
                          colours[static_cast<std::size_t>(i)].b};
            ColorMapObject* cmap = giflib().GifMakeMapObject(n, map);
            ok = cmap && giflib().EGifPutScreenDesc(gif, static_cast<int>(h.width), static_cast<int>(h.height), 8, 0,
                                                    cmap) == GIF_OK;
            giflib().GifFreeMapObject(cmap);
            // Looping for ever.
            static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            static const GifByteType loop[] = {1, 0, 0};
            ok = ok && giflib().EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                 giflib().EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
                 giflib().EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
                 giflib().EGifPutExtensionTrailer(gif) == GIF_OK;
        }
        const MotionFrame& f = m->frames[frame];
        const long next = frame + 1 < m->frames.size() ? m->frames[frame + 1].start : m->end;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = static_cast<int>(std::min(gif_centiseconds(next) - gif_centiseconds(f.start), 65535L));
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        giflib().EGifGCBToExtension(&gcb, ext);
        ok = ok && giflib().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) == GIF_OK &&
             giflib().EGifPutImageDesc(gif, f.rect.col * m->cell_width, f.rect.row * line_height,
                                       static_cast<int>(h.width), static_cast<int>(h.height), false, nullptr) == GIF_OK;
        row_bytes.assign(png_row_bytes(h) + 16, 0);
        line.assign(h.width, 0);
    }
    std::uint8_t* row() override { return row_bytes.data(); }
    void put() override {
        const std::uint32_t w = header.width;
        if (header.rgb) {
            for (std::uint32_t x = 0; x < w; ++x) line[x] = static_cast<std::uint8_t>(index_of(&row_bytes[3 * x]));
        } else {
            for (std::uint32_t x = 0; x < w; ++x)
                line[x] = static_cast<std::uint8_t>(x & 1 ? row_bytes[x / 2] & 0x0F : row_bytes[x / 2] >> 4);
        }
        repeat();
    }
    void repeat() override {
        ok = ok && giflib().EGifPutLine(gif, line.data(), static_cast<int>(line.size())) == GIF_OK;
    }
};

}  // namespace

bool write_gif(std::FILE* out, const Motion& m) {
    if (m.frames.empty()) return false;
    if (!giflib().loaded) {
        errno = ELIBACC;
        return false;
    }
    int error = 0;
    GifFileType* gif = giflib().EGifOpen(out, put_bytes, &error);
    if (!gif) return false;
    giflib().EGifSetGifVersion(gif, true);
    GifTarget to;
    to.gif = gif;
    to.m = &m;
    for (std::size_t i = 0; to.ok && i < m.frames.size(); ++i) {
        to.frame = i;
        to.ok = draw_motion_frame(m, i, to) && to.ok;
    }
    const bool closed = giflib().EGifCloseFile(gif, &error) == GIF_OK;
    return std::fflush(out) == 0 && !std::ferror(out) && to.ok && closed;
}

}  // namespace exporter
