// SPDX-License-Identifier: GPL-2.0-or-later
// XBin: an 11-byte header ("XBIN", Ctrl-Z, width, height, font height,
// flags), then the palette, the font and the cells as the flags say, the
// cells either as they stand or in runs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/readers/binary.h"

namespace engine::readers {

namespace {

constexpr std::size_t header_size = 11;
constexpr std::uint8_t has_palette = 1, has_font = 2, compressed = 4, non_blink = 8, chars512 = 16;

// The runs: a byte of kind (top two bits) and count - 1 (the others), then
// the cells, with the character, the attribute or both given once for the
// whole run. Returns the number of cells the runs hold, up to total;
// draws them where c is given.
std::size_t draw_runs(const Canvas* c, int width, const std::uint8_t* p, const std::uint8_t* end, std::size_t total) {
    std::size_t cell = 0;
    const auto put = [&](std::uint8_t ch, std::uint8_t attr) {
        if (c && cell < total) c->put(static_cast<long>(cell / width), static_cast<long>(cell % width), {ch, attr});
        ++cell;
    };
    while (cell < total && p < end) {
        const int kind = *p >> 6, count = (*p & 63) + 1;
        ++p;
        switch (kind) {
            case 0:
                for (int i = 0; i < count && end - p >= 2; ++i, p += 2) put(p[0], p[1]);
                break;
            case 1: {
                if (p == end) break;
                const std::uint8_t ch = *p++;
                for (int i = 0; i < count && p < end; ++i) put(ch, *p++);
                break;
            }
            case 2: {
                if (p == end) break;
                const std::uint8_t attr = *p++;
                for (int i = 0; i < count && p < end; ++i) put(*p++, attr);
                break;
            }
            default:
                if (end - p < 2) {
                    p = end;
                    break;
                }
                if (c) c->fill(cell, std::min<std::size_t>(count, total - cell), {p[0], p[1]}, width);
                cell += count;
                p += 2;
        }
    }
    return cell < total ? cell : total;
}

void say(const char* format, long value) {
    char msg[64];
    std::snprintf(msg, sizeof msg, format, value);
    note(msg);
}

}  // namespace

PictureSize read_xbin(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    if (n < header_size) {
        note("XBin header is cut short");
        return {};
    }
    if (std::memcmp(data, "XBIN\x1a", 5) != 0) {
        note("XBin header is missing");
        return {};
    }
    const int width = le16(data + 5), height = le16(data + 7), font_height = data[9], flags = data[10];
    if (width == 0) {
        note("XBin header gives width 0");
        return {};
    }
    if (height == 0) {
        note("XBin header gives height 0");
        return {};
    }
    std::size_t at = header_size;
    if (flags & has_palette) {
        if (n - at < 48) {
            note("XBin palette is cut short");
            return {};
        }
        read_palette(data + at, look);
        at += 48;
    }
    if (flags & has_font) {
        if (font_height < 1 || font_height > platform::Look::max_height) {
            say("XBin header gives font height %ld", font_height);
            return {};
        }
        const int glyphs = (flags & chars512) ? 512 : 256;
        const std::size_t size = static_cast<std::size_t>(glyphs) * static_cast<std::size_t>(font_height);
        if (n - at < size) {
            note("XBin font is cut short");
            return {};
        }
        read_font(data + at, glyphs, font_height, look);
        at += size;
    }
    if (flags & non_blink) platform::pc().set_blink_enabled(false);

    // Data that ends early makes the picture end with it: the lines it has
    // reached are drawn, not the header's height of blanks.
    const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t cells =
        (flags & compressed) ? draw_runs(nullptr, width, data + at, data + n, total) : std::min(total, (n - at) / 2);
    if (cells < total) say("XBin data ends after %ld cells", static_cast<long>(cells));
    const Canvas c = begin_picture(width, static_cast<long>((cells + width - 1) / width));
    if (flags & compressed) {
        draw_runs(&c, width, data + at, data + n, total);
    } else {
        const std::uint8_t* p = data + at;
        for (std::size_t i = 0; i < cells; ++i, p += 2)
            c.put(static_cast<long>(i / width), static_cast<long>(i % width), {p[0], p[1]});
    }
    return finish_picture(c);
}

}  // namespace engine::readers
