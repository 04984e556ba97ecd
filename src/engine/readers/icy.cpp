// SPDX-License-Identifier: GPL-2.0-or-later
// IcyDraw documents (.icy): a PNG preview whose text chunks (the first layout) or icYD records (today's) carry the
// picture's layers, font and palette, drawn as an XBin.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/options.h"
#include "engine/readers/binary.h"
#include "platform/extra.h"
#include "platform/inflate.h"
#include "platform/unicode.h"
#include "platform/zstd.h"

namespace engine::readers {

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Compressed text grows by its own ratio: far more of it than any picture
// the canvas holds is no picture.
constexpr std::size_t most_payload = std::size_t{64} << 20;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

// Base64's standard alphabet; false at a byte outside it.
bool base64(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = in[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            return false;
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return true;
}

// A colour as the document stores it: one of the palette's, an exact one,
// or none (the layer below shows through).
struct Colour {
    bool none = true;
    int index = 0;          // into the palette, when not exact
    std::uint32_t rgb = 0;  // 0x01RRGGBB when exact
};

struct Document {
    bool header = false, newer = false;
    // Today's layout: its records' compression (0 none, 2 Zstandard), and
    // what kept a file of it from being read.
    int compression = 0;
    const char* trouble = nullptr;
    bool damaged = false;  // a record skipped, said once
    // The picture, composed in the canvas layer by layer as the chunks come.
    Canvas canvas;
    std::vector<platform::Rgb> palette;
    bool own_font = false;
    int font_height = 0;
    std::vector<std::uint8_t> glyphs;
    // The layer a continuation goes on with.
    struct Layer {
        long x = 0, y = 0, width = 0, height = 0, next_line = 0;
        int mode = 0;
        bool visible = true;
    } layer;
    int layers = 0;
};

// The 256 colours of xterm, for the extended palette.
Colour xterm(int n) {
    const platform::Rgb c = platform::xterm_colour(n);
    return {false, 0, 0x01000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b};
}

Colour colour_of(std::uint32_t raw, std::uint8_t ext, bool foreground) {
    if (raw == 0x80000000u) return {};
    if (ext & (foreground ? 1 : 2)) return {false, 0, 0x01000000u | (raw & 0xFFFFFF)};
    if (ext & (foreground ? 4 : 8)) return xterm(static_cast<int>(raw & 0xFF));
    return {false, static_cast<int>(raw & 0xFF), 0};
}

std::uint32_t exact_rgb(const platform::Rgb& v) {
    return 0x01000000u | static_cast<std::uint32_t>(v.r) << 16 | static_cast<std::uint32_t>(v.g) << 8 | v.b;
}

// A colour of the document as the attribute's colour (0..15) and an exact
// one beside it (0 for none): the first 16 of the palette are the
// attribute's, any further one and every 24-bit one exact.
void shown(const Document& d, const Colour& c, int& index, std::uint32_t& exact) {
    if (c.rgb) {
        exact = c.rgb;
        return;
    }
    index = c.index & 15;
    exact = 0;
    if (c.index >= 16)
        exact = exact_rgb(static_cast<std::size_t>(c.index) < d.palette.size()
                              ? d.palette[static_cast<std::size_t>(c.index)]
                              : platform::xterm_colour(c.index));
}

// One cell of a layer over what the layers below put there: its character
// where the layer has characters, each of its colours but none.
void put(Document& d, long x, long y, bool with_char, char32_t ch, const Colour& fg, const Colour& bg) {
    const Canvas& c = d.canvas;
    if (x < 0 || y < 0 || x >= c.cols || y >= c.lines) return;
    Cell& cell = scrollback_cell(static_cast<int>(y) + 1, static_cast<int>(x) + 1);
    Extra e = screen.extras ? scrollback_extra(static_cast<int>(y) + 1, static_cast<int>(x) + 1) : Extra{};
    int f = cell.attr & 15, b = cell.attr >> 4;
    if (!fg.none) shown(d, fg, f, e.fg);
    if (!bg.none) shown(d, bg, b, e.bg);
    if (with_char) {
        e.ch = 0;
        if (ch < 256) {
            cell.ch = static_cast<std::uint8_t>(ch);
        } else if (const int code = platform::cp437_code(ch)) {
            cell.ch = static_cast<std::uint8_t>(code);
        } else {
            cell.ch = '?';
            e.ch = platform::unicode_unsafe(ch) ? platform::utf8_broken : ch;
        }
    }
    cell.attr = static_cast<std::uint8_t>(b << 4 | f);
    if ((e.fg || e.bg || e.ch) && !screen.extras) use_extras();
    if (screen.extras) store_extra(static_cast<int>(y) + 1, static_cast<int>(x) + 1, e);
}

// Lines of cells from p on, for the current layer, from its next line.
void layer_cells(Document& d, const std::uint8_t* p, std::size_t n) {
    Document::Layer& l = d.layer;
    std::size_t o = 0;
    for (; l.next_line < l.height && o < n; ++l.next_line) {
        for (long x = 0; x < l.width; ++x) {
            if (o + 2 > n) return;
            std::uint16_t attr = static_cast<std::uint16_t>(p[o] | p[o + 1] << 8);
            o += 2;
            if (attr == 0xC000) break;  // the rest of the line is empty
            const bool short_form = attr & 0x4800;
            attr = static_cast<std::uint16_t>(attr & ~0x4800);
            if (attr == 0x8000) continue;  // an empty cell
            char32_t ch;
            Colour fg, bg;
            if (short_form) {
                if (o + 4 > n) return;
                ch = p[o];
                fg = {false, p[o + 1], 0};
                bg = {false, p[o + 2], 0};
                o += 4;
            } else {
                if (o + 14 > n) return;
                ch = le32(p + o);
                fg = colour_of(le32(p + o + 4), p[o + 13], true);
                bg = colour_of(le32(p + o + 8), p[o + 13], false);
                o += 14;
            }
            if (l.visible)
                put(d, l.x + x, l.y + l.next_line, l.mode != 2, ch, l.mode != 1 ? fg : Colour{},
                    l.mode != 1 ? bg : Colour{});
        }
    }
}

void layer(Document& d, const std::uint8_t* p, std::size_t n) {
    if (!d.header || n < 4) return;
    std::size_t o = 4 + le32(p);  // the title
    if (o > n || n - o < 1 + 4 + 1 + 4 + 4 + 1 + 16 + 2 + 8) return;
    const int role = p[o];
    Document::Layer l;
    l.mode = p[o + 5];
    const std::uint32_t flags = le32(p + o + 10);
    l.visible = flags & 1;
    l.x = static_cast<std::int32_t>(le32(p + o + 15));
    l.y = static_cast<std::int32_t>(le32(p + o + 19));
    l.width = static_cast<std::int32_t>(le32(p + o + 23));
    l.height = static_cast<std::int32_t>(le32(p + o + 27));
    o += 31 + 2 + 8;
    ++d.layers;
    if (role != 0 || l.width <= 0 || l.height <= 0 || l.width > 1L << 16 || l.height > 1L << 20) {
        d.layer = Document::Layer{};  // an image layer, or nothing: no cells
        return;
    }
    d.layer = l;
    layer_cells(d, p + o, n - o);
}

// "ICE Palette", then a line "RRGGBB" a colour; lines from '#' are notes.
void palette(Document& d, const std::uint8_t* p, std::size_t n) {
    std::string text(reinterpret_cast<const char*>(p), n);
    std::size_t at = 0;
    d.palette.clear();
    while (at < text.size() && d.palette.size() < 256) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.size() != 6 || line[0] == '#') continue;
        char* stop;
        const unsigned long v = std::strtoul(line.c_str(), &stop, 16);
        if (*stop) continue;
        d.palette.push_back(
            {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    }
}

// FONT_0: its name, then a PSF2 font of 8-pixel glyphs.
void font(Document& d, const std::uint8_t* p, std::size_t n) {
    if (n < 4) return;
    const std::size_t o = 4 + le32(p);
    if (o > n || n - o < 32) return;
    const std::uint8_t* f = p + o;
    if (le32(f) != 0x864AB572u) return;
    const std::uint32_t header = le32(f + 8), count = le32(f + 16), bytes = le32(f + 20), height = le32(f + 24),
                        width = le32(f + 28);
    if (width != 8 || height < 1 || height > static_cast<std::uint32_t>(platform::Look::max_height) ||
        bytes != height || count < 256 || header > n - o || (n - o - header) / bytes < 256)
        return;
    d.glyphs.assign(f + header, f + header + 256 * static_cast<std::size_t>(height));
    d.font_height = static_cast<int>(height);
    d.own_font = true;
}

// ---- Today's layout: icYD records, their cells' colours tagged -------------------

// A tagged colour at p; false for a tag it does not know or one cut short.
bool tagged(const std::uint8_t* p, std::size_t n, std::size_t& o, Colour& c) {
    if (o >= n) return false;
    const std::uint8_t tag = p[o++];
    const std::size_t more = tag == 17 || tag == 19 ? 1 : tag == 18 ? 3 : 0;
    if (tag > 19 || n - o < more) return false;
    if (tag == 0)
        c = {};
    else if (tag <= 16)
        c = {false, tag - 1, 0};
    else if (tag == 17)
        c = xterm(p[o]);
    else if (tag == 18)
        c = {false, 0, 0x01000000u | static_cast<std::uint32_t>(p[o]) << 16 | p[o + 1] << 8 | p[o + 2]};
    else
        c = {false, p[o], 0};  // the document's own palette, past its first 16
    o += more;
    return true;
}

// A text layer: its title, mode, colour, flags, place and size, then each
// cell as a code point, two tagged colours, a font page and style flags.
void today_layer(Document& d, const std::uint8_t* p, std::size_t n) {
    if (n < 4) return;
    std::size_t o = le32(p);
    if (o > n - 4 || n - 4 - o < 25) return;
    o += 4;
    const int mode = p[o];
    const bool visible = le32(p + o + 5) & 1;
    const long x0 = static_cast<std::int32_t>(le32(p + o + 9)), y0 = static_cast<std::int32_t>(le32(p + o + 13));
    const long width = static_cast<std::int32_t>(le32(p + o + 17)),
               height = static_cast<std::int32_t>(le32(p + o + 21));
    o += 25;
    ++d.layers;
    // Every cell takes nine bytes or more, so a forged size ends with the
    // data: what it holds is drawn, as in a file cut short.
    if (!visible || width <= 0 || height <= 0) return;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            if (n - o < 4) return;
            const char32_t ch = le32(p + o);
            o += 4;
            Colour fg, bg;
            if (!tagged(p, n, o, fg) || !tagged(p, n, o, bg) || n - o < 3) return;
            const unsigned style = p[o + 1] | p[o + 2] << 8;
            o += 3;
            // Bold brightens a colour of the first eight, as the attribute
            // byte the editor makes of a cell.
            if ((style & 1) && !fg.none && !fg.rgb && fg.index < 8) fg.index += 8;
            // A blank glyph drawn in no colour lets the character below show.
            const bool blank = fg.none && (ch == ' ' || ch == 0);
            put(d, x0 + x, y0 + y, mode != 2 && !blank, ch, mode != 1 ? fg : Colour{}, mode != 1 ? bg : Colour{});
        }
}

void today_header(Document& d, const std::uint8_t* p, std::size_t n) {
    if (d.header || d.trouble) return;  // one document a file
    const unsigned version = n >= 2 ? p[0] | p[1] << 8 : 0;
    if (n < 19 || version < 1 || version > 2) {
        d.newer = true;
        return;
    }
    d.compression = p[2];
    if (d.compression != 0 && d.compression != 2) {
        d.trouble = "IcyDraw file compressed in a way this build does not know";
        return;
    }
    if (d.compression == 2 && !platform::zstd_available()) {
        d.trouble = "IcyDraw file compressed with Zstandard, and libzstd (libzstd1) is not installed";
        return;
    }
    const long width = le32(p + 9), height = le32(p + 13);
    if (width < 1 || height < 1) return;
    d.header = true;
    d.canvas = begin_picture(width, height);
}

// One icYD chunk: a version, a keyword, the data's length, the data.
// False where reading stops: the END record, or what broke the file.
bool today_record(Document& d, const std::uint8_t* p, std::size_t n, std::size_t& budget,
                  std::vector<std::uint8_t>& out) {
    if (n < 7 || p[0] != 1) return true;
    const std::size_t kw = p[1] | p[2] << 8;
    if (n - 7 < kw) return true;
    const std::string keyword(reinterpret_cast<const char*>(p + 3), kw);
    const std::size_t len = le32(p + 3 + kw);
    const std::uint8_t* data = p + 7 + kw;
    if (len > n - 7 - kw) {
        d.damaged = true;
        return true;
    }
    if (keyword == "END") return false;
    if (keyword == "ICED") {
        today_header(d, data, len);
        return true;
    }
    if (!d.header) return true;  // the header comes first, or nothing is read
    std::size_t size = len;
    if (d.compression == 2 && keyword != "SIXEL") {
        const platform::Unzstd r = platform::zstd_decompress(data, len, out, budget);
        if (r == platform::Unzstd::too_large) {
            // What came before stands, as in a file cut short.
            note("IcyDraw file unpacks to more than 64 MiB: read no further");
            return false;
        }
        if (r != platform::Unzstd::ok) {
            d.damaged = true;
            return true;
        }
        budget -= out.size();
        data = out.data();
        size = out.size();
    }
    if (keyword == "PALETTE")
        palette(d, data, size);
    else if (keyword == "FONT" && size > 0 && data[0] == 0)
        font(d, data + 1, size - 1);  // slot 0, the font the picture is drawn in
    else if (keyword == "LAYER")
        today_layer(d, data, size);
    return true;
}

// ---- The first layout: Base64 in text chunks -------------------------------------

void record(Document& d, const std::string& keyword, const std::uint8_t* p, std::size_t n) {
    if (keyword == "ICED") {
        if (n < 19 || (p[0] | p[1] << 8) != 0) {
            d.newer = n >= 2;
            return;
        }
        if (d.header) return;  // one document a file
        const long width = le32(p + 11), height = le32(p + 15);
        if (width < 1 || height < 1) return;
        d.header = true;
        d.canvas = begin_picture(width, height);
    } else if (keyword == "PALETTE") {
        palette(d, p, n);
    } else if (keyword == "FONT_0") {
        font(d, p, n);
    } else if (keyword.rfind("LAYER_", 0) == 0) {
        if (keyword.find('~') != std::string::npos)
            layer_cells(d, p, n);
        else
            layer(d, p, n);
    }
}

}  // namespace

bool looks_icy(const std::uint8_t* head, std::size_t n, const char* name) {
    if (n < 8 || std::memcmp(head, png_signature, 8) != 0) return false;
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (dot && !std::strchr(dot, '/') && strcasecmp(dot, ".icy") == 0) return true;
    // Else its document's chunks among the first: the header's text chunk,
    // or the records of the newer layout.
    for (std::size_t i = 8; i + 9 <= n; ++i)
        if ((std::memcmp(head + i, "tEXtICED", 9) == 0 || std::memcmp(head + i, "zTXtICED", 9) == 0 ||
             std::memcmp(head + i, "icYD", 4) == 0))
            return true;
    return false;
}

PictureSize read_icy(const std::uint8_t* data, std::size_t n, platform::Look& look) {
    if (n < 8 || std::memcmp(data, png_signature, 8) != 0) {
        note("IcyDraw file is not a PNG");
        return {};
    }
    static Document d;
    d = Document{};
    static std::vector<std::uint8_t> text, payload;
    std::size_t budget = most_payload;  // of decompressed text, the file's whole
    for (std::size_t at = 8; at + 12 <= n;) {
        const std::uint32_t len = be32(data + at);
        const std::uint8_t* type = data + at + 4;
        if (len > n - at - 12) break;  // cut short: what came before stands
        const std::uint8_t* body = data + at + 8;
        at += 12 + std::size_t{len};
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "icYD", 4) == 0) {
            if (!today_record(d, body, len, budget, text)) break;
            continue;
        }
        const bool compressed = std::memcmp(type, "zTXt", 4) == 0;
        if (!compressed && std::memcmp(type, "tEXt", 4) != 0) continue;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body, 0, std::min<std::size_t>(len, 80)));
        if (!nul) continue;
        const std::string keyword(reinterpret_cast<const char*>(body), static_cast<std::size_t>(nul - body));
        const std::uint8_t* value = nul + 1;
        std::size_t value_len = len - static_cast<std::size_t>(value - body);
        if (compressed) {
            if (value_len < 1 || value[0] != 0 || !platform::zlib_inflate(value + 1, value_len - 1, text, budget))
                continue;
            budget -= text.size();
            value = text.data();
            value_len = text.size();
        }
        if (keyword == "END") break;
        if (!base64(value, value_len, payload)) continue;
        record(d, keyword, payload.data(), payload.size());
    }
    if (d.damaged) note("IcyDraw file has damaged records, skipped");
    if (d.trouble) {  // met at the header, before any picture was begun
        note(d.trouble);
        return {};
    }
    if (!d.header) {
        note(d.newer ? "IcyDraw file of a newer layout, which this build does not read"
                     : "IcyDraw file has no document header");
        return {};
    }
    // Backgrounds of all 16 colours, as XBin's non-blink mode.
    platform::pc().set_blink_enabled(false);

    for (std::size_t i = 0; i < 16; ++i)
        if (i < d.palette.size()) look.palette[i] = d.palette[i];
    if (d.own_font) read_font(d.glyphs.data(), 256, d.font_height, look);
    if (!options.letter_spacing) look.letter_spacing = 8;  // as an XBin
    return finish_picture(d.canvas);
}

}  // namespace engine::readers
