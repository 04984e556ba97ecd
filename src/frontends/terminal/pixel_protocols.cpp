// SPDX-License-Identifier: GPL-2.0-or-later
// Sixel and kitty graphics: the terminal's answer read, and pictures encoded for each.
#include "frontends/terminal/pixel_protocols.h"

#include <algorithm>
#include <cstdio>

namespace platform::pixel_protocols {

namespace {

// The device attributes' answer: ESC [ ? params c.
std::string_view attributes(std::string_view r) {
    const std::size_t at = r.find("\x1b[?");
    if (at == std::string_view::npos) return {};
    const std::size_t end = r.find('c', at);
    if (end == std::string_view::npos) return {};
    return r.substr(at + 3, end - at - 3);
}

}  // namespace

bool reply_complete(std::string_view reply) { return !attributes(reply).empty(); }

Protocol protocol_of(std::string_view reply) {
    const std::size_t kitty = reply.find("\x1b_Gi=31;OK");
    const std::string_view da = attributes(reply);
    if (kitty != std::string_view::npos && kitty < reply.find("\x1b[?")) return Protocol::kitty;
    for (std::size_t i = 0; i < da.size();) {
        std::size_t j = da.find(';', i);
        if (j == std::string_view::npos) j = da.size();
        if (da.substr(i, j - i) == "4") return Protocol::sixel;
        i = j + 1;
    }
    return Protocol::none;
}

void append_sixel(const std::uint8_t* pixels, int width, int height, const Rgb* palette, std::string& out) {
    char buf[64];
    // Pixel aspect 1:1, background left as drawn.
    std::snprintf(buf, sizeof buf, "\x1bP0;1;0q\"1;1;%d;%d", width, height);
    out += buf;
    for (int c = 0; c < 16; ++c) {
        std::snprintf(buf, sizeof buf, "#%d;2;%d;%d;%d", c, palette[c].r * 100 / 255, palette[c].g * 100 / 255,
                      palette[c].b * 100 / 255);
        out += buf;
    }
    for (int band = 0; band < height; band += 6) {
        bool used[16] = {};
        for (int y = band; y < std::min(band + 6, height); ++y)
            for (int x = 0; x < width; ++x) used[pixels[y * width + x] & 15] = true;
        bool first = true;
        for (int c = 0; c < 16; ++c) {
            if (!used[c]) continue;
            if (!first) out += '$';  // back to the band's start for the next colour
            first = false;
            std::snprintf(buf, sizeof buf, "#%d", c);
            out += buf;
            // Runs of one sixel character as !count.
            int run = 0;
            char last = 0;
            const auto flush = [&] {
                if (run > 3) {
                    std::snprintf(buf, sizeof buf, "!%d%c", run, last);
                    out += buf;
                } else {
                    out.append(static_cast<std::size_t>(run), last);
                }
            };
            for (int x = 0; x < width; ++x) {
                int bits = 0;
                for (int k = 0; k < 6 && band + k < height; ++k)
                    if ((pixels[(band + k) * width + x] & 15) == c) bits |= 1 << k;
                const char ch = static_cast<char>(63 + bits);
                if (run > 0 && ch == last) {
                    ++run;
                } else {
                    if (run > 0) flush();
                    last = ch;
                    run = 1;
                }
            }
            flush();
        }
        out += '-';
    }
    out += "\x1b\\";
}

void append_kitty(const std::uint8_t* pixels, int width, int height, const Rgb* palette, int cols, int rows,
                  std::string& out) {
    static constexpr char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += kitty_delete;
    const long bytes = 3L * width * height;
    // The RGB bytes, three at a time (a whole pixel) into four characters.
    std::string data;
    data.reserve(static_cast<std::size_t>(bytes / 3 * 4));
    for (long i = 0; i < static_cast<long>(width) * height; ++i) {
        const Rgb c = palette[pixels[i] & 15];
        const unsigned v = static_cast<unsigned>(c.r) << 16 | static_cast<unsigned>(c.g) << 8 | c.b;
        data += b64[v >> 18 & 63];
        data += b64[v >> 12 & 63];
        data += b64[v >> 6 & 63];
        data += b64[v & 63];
    }
    // At most 4096 characters a chunk; the first carries the keys.
    char buf[128];
    for (std::size_t at = 0; at < data.size(); at += 4096) {
        const bool last = at + 4096 >= data.size();
        if (at == 0)
            std::snprintf(buf, sizeof buf, "\x1b_Ga=T,f=24,s=%d,v=%d,c=%d,r=%d,C=1,q=2,m=%d;", width, height, cols,
                          rows, last ? 0 : 1);
        else
            std::snprintf(buf, sizeof buf, "\x1b_Gm=%d;", last ? 0 : 1);
        out += buf;
        out.append(data, at, 4096);
        out += "\x1b\\";
    }
}

}  // namespace platform::pixel_protocols
