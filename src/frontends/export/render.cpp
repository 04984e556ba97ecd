// SPDX-License-Identifier: GPL-2.0-or-later
// Whole pictures from the back-scroll buffer to PNG, UTF-8 or plain text.
#include "frontends/export/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontends/export/output.h"
#include "platform/cp437.h"
#include "platform/png/png_out.h"
#include "platform/vga/raster.h"
#include "platform/vga_palette.h"
#include "vga_fonts.h"

namespace exporter {

using platform::png_begin;
using platform::png_end;
using platform::png_put_row;
using platform::png_repeat_row;
using platform::png_row;
using platform::png_row_bytes;
using platform::PngTextChunk;

using platform::Cell;

namespace {

constexpr int max_cols = platform::max_text_cols;
constexpr int glyph_height = 16;

constexpr bool empty_glyph(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

static_assert([] {
    for (int ch : {0x00, 0x20, 0xFF})
        for (int y = 0; y < glyph_height; ++y)
            if (platform::fonts::vga16[ch][y] != 0) return false;
    return true;
}());

using platform::background_of;
using platform::raster::repeats_column;

bool shows_black(Cell c, bool ice) {
    return background_of(c.attr, ice) == 0 && (empty_glyph(c.ch) || (c.attr & 0x0F) == 0);
}

// The same for a cell with its Extra.
bool shows_black(Cell c, const platform::Extra& e, bool ice) {
    if (e == platform::Extra{}) return shows_black(c, ice);
    const auto black = [](std::uint32_t exact, int vga) { return exact ? (exact & 0xFFFFFF) == 0 : vga == 0; };
    const bool empty = e.ch == platform::wide_tail || (!e.ch && empty_glyph(c.ch));
    return black(e.bg, background_of(c.attr, ice)) && (empty || black(e.fg, c.attr & 0x0F));
}

// ---- PNG ---------------------------------------------------------------------

// A font row as eight 4-bit pixels, leftmost in the top nibble: 0xF where the
// bit is set, so a scan line of a cell is (fg & mask) | (bg & ~mask).
constexpr std::array<std::uint32_t, 256> nibble_masks = [] {
    std::array<std::uint32_t, 256> m{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x)
            if (bits & (0x80u >> x)) m[bits] |= 0xFu << (28 - 4 * x);
    return m;
}();

// Eight bytes, the first from the top of v, as one store.
inline void put64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// One line of cells, ready to be turned into its 16 scan lines.
// The same, nine pixels in the low 36 bits; bit 8 of the index set for a
// character that carries its eighth pixel into the ninth.
constexpr std::array<std::uint64_t, 512> nibble_masks9 = [] {
    std::array<std::uint64_t, 512> m{};
    for (unsigned i = 0; i < 512; ++i)
        m[i] = std::uint64_t{nibble_masks[i & 0xFF]} << 4 | ((i & 0x100) && (i & 1) ? 0xF : 0);
    return m;
}();

// A cell's pixels are bg ^ (fg_xor_bg & mask), the colours in every nibble.
struct CellPaint {
    const std::uint8_t* glyph;
    std::uint64_t bg, fx;  // background, and foreground xor background
    std::uint32_t ninth;   // 0x100 for a character whose ninth pixel repeats
};

// What a cell's attribute gives its paint: where its half of the font
// starts, its colours in every nibble. Made once a picture, so that a cell
// costs two loads.
struct AttrPaint {
    const std::uint8_t* glyphs;
    std::uint64_t bg, fx;
};

void attr_paints(bool ice, const platform::raster::Font& font, AttrPaint* paints) {
    constexpr std::uint64_t every_nibble = 0x111111111;
    for (int attr = 0; attr < 256; ++attr) {
        const Cell cell{0, static_cast<std::uint8_t>(attr)};
        const std::uint64_t bg = static_cast<std::uint64_t>(background_of(cell.attr, ice));
        paints[attr] = {font.glyph(cell), bg * every_nibble,
                        (static_cast<std::uint64_t>(font.foreground(cell)) ^ bg) * every_nibble};
    }
}

// An odd width gets a black cell after its last, which the scan lines
// draw and the PNG's width leaves out.
void paint_line(const Cell* line, int cols, const platform::raster::Font& font, const AttrPaint* paints,
                CellPaint* paint) {
    if (cols % 2) paint[cols] = {font.rows, 0, 0, 0};
    const auto height = static_cast<std::size_t>(font.height);
#pragma GCC unroll 4
    for (int c = 0; c < cols; ++c) {
        const Cell cell = line[c];
        const AttrPaint& a = paints[cell.attr];
        paint[c] = {a.glyphs + cell.ch * height, a.bg, a.fx, repeats_column(cell.ch) ? 0x100u : 0u};
    }
}

// The masks in the order of their bytes in memory, so that a cell's four
// bytes go out as they are (its colours are the same in every nibble).
constexpr std::array<std::uint32_t, 256> nibble_masks_stored = [] {
    std::array<std::uint32_t, 256> m = nibble_masks;
    if constexpr (std::endian::native == std::endian::little)
        for (std::uint32_t& v : m) v = __builtin_bswap32(v);
    return m;
}();

// Scan line y of a line of cells as 4-bit indices, 8 pixels a cell, two
// cells at a time.
void scan_line8(const CellPaint* paint, int cols, int y, std::uint8_t* out) {
    // Unrolled, as the other loops over a line's cells: the loop's own
    // count and branch were a fifth of a pair's instructions.
#pragma GCC unroll 4
    for (int c = 0; c < cols; c += 2, out += 8) {
        const CellPaint& a = paint[c];
        const CellPaint& b = paint[c + 1];
        const auto pa = static_cast<std::uint32_t>(a.bg ^ (a.fx & nibble_masks_stored[a.glyph[y]]));
        const auto pb = static_cast<std::uint32_t>(b.bg ^ (b.fx & nibble_masks_stored[b.glyph[y]]));
        std::memcpy(out, &pa, 4);
        std::memcpy(out + 4, &pb, 4);
    }
}

// The same, 9 pixels a cell: two cells fill nine bytes, the first cell's
// ninth pixel sharing a byte with the second cell's first.
void scan_line9(const CellPaint* paint, int cols, int y, std::uint8_t* out) {
#pragma GCC unroll 4
    for (int c = 0; c < cols; c += 2, out += 9) {
        const CellPaint& a = paint[c];
        const CellPaint& b = paint[c + 1];
        const std::uint64_t pa = a.bg ^ (a.fx & nibble_masks9[a.glyph[y] | a.ninth]);
        const std::uint64_t pb = b.bg ^ (b.fx & nibble_masks9[b.glyph[y] | b.ninth]);
        put64(out, pa << 28 | pb >> 8);
        out[8] = static_cast<std::uint8_t>(pb);
    }
}

// Bit y set when scan line y of the line of cells is the one above it
// again, every glyph's row y being its row y - 1 (the ninth pixel follows
// the eighth): blocks, halves and blanks make most of a picture's so.
std::uint32_t rows_like_above(const CellPaint* paint, int cols, int height) {
    static_assert(platform::Look::max_height <= 32);
#if defined(__SSE2__)
    // A 16-line glyph is one load: each of its rows against the one above.
    if (height == 16) {
        unsigned same16 = 0xFFFE;
        for (int c = 0; c < cols && same16; ++c) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(paint[c].glyph));
            same16 &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(g, _mm_slli_si128(g, 1))));
        }
        return same16;
    }
#endif
    std::uint32_t same = 0;
    for (int y = 1; y < height; ++y) {
        int c = 0;
        while (c < cols && paint[c].glyph[y] == paint[c].glyph[y - 1]) ++c;
        if (c == cols) same |= 1u << y;
    }
    return same;
}

// A field without its padding, as Latin-1 when every character has a code
// there (tEXt, which every reader shows) and as UTF-8 otherwise (iTXt), so
// box drawing and Greek letters in a title survive.
struct TextField {
    std::string bytes;
    bool utf8 = false;
};

TextField text_field(std::string_view cp437) {
    while (!cp437.empty() && (cp437.back() == ' ' || cp437.back() == '\0')) cp437.remove_suffix(1);
    TextField f;
    for (const char b : cp437) f.utf8 |= platform::cp437_unicode[static_cast<std::uint8_t>(b)] > 0xFF;
    for (const char b : cp437) {
        const char32_t u = platform::cp437_unicode[static_cast<std::uint8_t>(b)];
        if (f.utf8) {
            char enc[4];
            f.bytes.append(enc, platform::utf8_encode(u, enc));
        } else {
            f.bytes.push_back(static_cast<char>(u));
        }
    }
    return f;
}

}  // namespace

int picture_lines(const Cell* cells, int cols, int max_lines, bool ice, Picture::ExtraLine extras) {
    if (max_lines < 1) return 0;
    static platform::Extra room[max_cols];
    for (int line = max_lines; line > 1; --line) {
        const Cell* row = cells + static_cast<std::ptrdiff_t>(line - 1) * cols;
        const platform::Extra* x = extras ? extras(line - 1, room) : nullptr;
        for (int c = 0; c < cols; ++c)
            if (x ? !shows_black(row[c], x[c], ice) : !shows_black(row[c], ice)) return line;
    }
    return 1;
}

namespace {

// The scan lines of a picture with extras, 3 bytes a pixel; extras are the
// line's.
void rgb_scan_line(const Picture& picture, const platform::raster::Font& font, int line, const platform::Extra* extras,
                   int y, bool ice, int cell_width, std::uint8_t* out) {
    static const platform::Look plain{};
    const auto& palette = (picture.look ? *picture.look : plain).palette;
    const auto colour = [&palette](std::uint32_t exact, int index) {
        return exact ? platform::rgb_of_exact(exact) : palette[static_cast<std::size_t>(index & 15)];
    };
    const Cell* cells = picture.cells + static_cast<std::ptrdiff_t>(line) * picture.cols;
    for (int c = 0; c < picture.cols; ++c) {
        const Cell cell = cells[c];
        const platform::Extra& e = extras[c];
        const platform::Rgb fg = colour(e.fg, cell.attr & 0x0F);
        const platform::Rgb bg = colour(e.bg, background_of(cell.attr, ice));
        bool repeats = false;
        const std::uint8_t bits =
            platform::raster::glyph_line(cell.ch, &e, c > 0 ? &extras[c - 1] : nullptr, font, y, repeats);
        for (int x = 0; x < cell_width; ++x) {
            const bool on = x < 8 ? (bits & (0x80u >> x)) != 0 : repeats && (bits & 1);
            const platform::Rgb& p = on ? fg : bg;
            *out++ = p.r;
            *out++ = p.g;
            *out++ = p.b;
        }
    }
}

}  // namespace

namespace {

const platform::Look& look_of(const Picture& picture) {
    static const platform::Look plain{};
    return picture.look ? *picture.look : plain;
}

// Stretched: each scan line num / den as tall, as the screen showed it.
struct Stretch {
    int num, den;
};
Stretch stretch_of(int cell_width) { return cell_width == 9 ? Stretch{27, 20} : Stretch{6, 5}; }

}  // namespace

bool drawn_size(const Picture& picture, int cell_width, std::uint32_t& width, std::uint32_t& height) {
    const platform::Look& look = look_of(picture);
    const int cols = picture.cols, lines = picture.lines;
    if (!picture.cells || lines < 1 || lines > INT_MAX / 2 / platform::Look::max_height || cols < 1 ||
        cols > max_cols || (cell_width != 8 && cell_width != 9))
        return false;
    const int font_height = platform::raster::text_font(look, 25).height;
    const Stretch st = stretch_of(cell_width);
    width = static_cast<std::uint32_t>(cols * cell_width);
    // A picture with extras is drawn in RGB, its font's scan lines a line,
    // without stretching; any other in its look's 16 indexed colours.
    if (has_extras(picture))
        height = static_cast<std::uint32_t>(static_cast<long>(lines) * font_height);
    else if (look.aspect == 1)
        height = static_cast<std::uint32_t>((static_cast<long>(lines) * font_height * st.num + st.den - 1) / st.den);
    else
        height = static_cast<std::uint32_t>(static_cast<long>(lines) * font_height);
    return true;
}

bool draw_picture(const Picture& picture, bool ice, int cell_width, RowTarget& to) {
    const platform::Look& look = look_of(picture);
    const platform::raster::Font font = platform::raster::text_font(look, 25);
    const Cell* const cells = picture.cells;
    const int cols = picture.cols, lines = picture.lines;
    const bool stretch = look.aspect == 1;
    const int num = stretch_of(cell_width).num, den = stretch_of(cell_width).den;
    std::uint32_t width = 0, drawn_height = 0;
    if (!drawn_size(picture, cell_width, width, drawn_height)) return false;
    const long height = static_cast<long>(drawn_height);
    static CellPaint paint[max_cols + 1];
    const bool rgb = has_extras(picture);

    PngHeader h;
    h.width = width;
    h.height = drawn_height;
    h.rgb = rgb;
    h.depth = rgb ? 8 : 4;
    h.palette = look.palette.data();
    h.palette_size = 16;
    to.begin(h);

    if (rgb) {
        static platform::Extra room[max_cols], none[max_cols];
        for (int line = 0; line < lines; ++line) {
            const platform::Extra* extras = line_extras(picture, line, room);
            if (!extras) extras = none;
            for (int y = 0; y < font.height; ++y) {
                rgb_scan_line(picture, font, line, extras, y, ice, cell_width, to.row());
                to.put();
            }
        }
        return true;
    }

    AttrPaint attrs[256];
    attr_paints(ice, font, attrs);
    long written = 0;  // rows of the image so far
    for (int line = 0; line < lines; ++line) {
        paint_line(cells + static_cast<std::ptrdiff_t>(line) * cols, cols, font, attrs, paint);
        const std::uint32_t same = rows_like_above(paint, cols, font.height);
        bool drawn = false;  // a row of this line is out, to repeat
        for (int y = 0; y < font.height; ++y) {
            // Stretched, scan line s covers the image's rows up to
            // (s + 1) * num / den, rounded up: the rows after its first
            // are copies.
            const long s = static_cast<long>(line) * font.height + y;
            const long until = stretch ? ((s + 1) * num + den - 1) / den : s + 1;
            for (bool again = drawn && (same >> y & 1); written < until && written < height; ++written, again = true) {
                if (again) {
                    to.repeat();
                } else {
                    std::uint8_t* const row = to.row();
                    if (cell_width == 9)
                        scan_line9(paint, cols, y, row);
                    else
                        scan_line8(paint, cols, y, row);
                    to.put();
                }
                drawn = true;
            }
        }
    }
    return true;
}

bool write_png_picture(std::FILE* out, const Picture& picture, bool ice, int cell_width, const PngText* text) {
    if (!out) return false;
    TextField fields[3];
    PngTextChunk chunks[3];
    int n_chunks = 0;
    if (text) {
        const std::string_view given[3] = {text->title, text->author, text->group};
        static const char* const keys[3] = {"Title", "Author", "Group"};
        for (int i = 0; i < 3; ++i) {
            fields[i] = text_field(given[i]);
            if (!fields[i].bytes.empty()) chunks[n_chunks++] = {keys[i], fields[i].bytes, fields[i].utf8};
        }
    }
    struct ToPng final : RowTarget {
        std::FILE* out;
        const PngTextChunk* chunks;
        int n_chunks, across;
        void begin(const PngHeader& h) override { png_begin(out, h, chunks, n_chunks, h.rgb ? 0 : across); }
        std::uint8_t* row() override { return png_row(); }
        void put() override { png_put_row(); }
        void repeat() override { png_repeat_row(); }
    } to;
    to.out = out;
    to.chunks = chunks;
    to.n_chunks = n_chunks;
    to.across = cell_width;  // two cells of 4-bit pixels
    if (!draw_picture(picture, ice, cell_width, to)) return false;
    return png_end();
}

bool write_png_picture(const std::string& path, const Picture& picture, bool ice, int cell_width, const PngText* text) {
    return write_to_path(path, [&](std::FILE* f) { return write_png_picture(f, picture, ice, cell_width, text); });
}

bool write_to_path(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    return put_output(path, write);
}

// ---- UTF-8 -------------------------------------------------------------------

namespace {

// Room for a line: each cell at most one SGR of blink, foreground and
// background (2 + 2 + 17 + 17 + 1 bytes) and a 4-byte character.
constexpr int max_cell_bytes = 48;
constexpr int max_line_bytes = max_cols * max_cell_bytes + 8;

char* put_decimal(char* p, unsigned v) {
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* put_str(char* p, const char* s) {
    while (*s) *p++ = *s++;
    return p;
}

char* put_rgb(char* p, const char* prefix, platform::Rgb c) {
    p = put_str(p, prefix);
    p = put_decimal(p, c.r);
    *p++ = ';';
    p = put_decimal(p, c.g);
    *p++ = ';';
    return put_decimal(p, c.b);
}

// A cell's character: the one its code shows in the picture's font (chars),
// its own code point where the font has none, a space for the right half of
// a wide one that lost its left.
char* put_cell_char(char* p, std::uint8_t ch, const platform::Extra& e, const char32_t* chars) {
    if (!e.ch) return p + platform::utf8_encode(chars[ch], p);
    if (e.ch == platform::wide_tail) return p + platform::utf8_encode(U' ', p);
    return p + platform::utf8_encode(e.ch, p);
}

const char32_t* picture_chars(const Picture& picture) {
    return picture.look ? platform::look_unicode(*picture.look) : platform::cp437_unicode;
}

bool put_line(std::FILE* out, const char* line, const char* end) {
    const auto n = static_cast<std::size_t>(end - line);
    return std::fwrite(line, 1, n, out) == n;
}

}  // namespace

namespace {

// Line l of a picture: its cells, and beside them their extras or none.
struct PictureLine {
    const Cell* cells;
    const platform::Extra* extras;
    const platform::Extra& extra(int c) const {
        static const platform::Extra none{};
        return extras ? extras[c] : none;
    }
};

// The extras are good until the next call.
PictureLine line_of(const Picture& picture, int l) {
    static platform::Extra room[max_cols];
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(l) * picture.cols;
    return {picture.cells + at, line_extras(picture, l, room)};
}

}  // namespace

bool write_utf8_picture(std::FILE* out, const Picture& picture, bool ice) {
    static const platform::Look plain{};
    const platform::Look& look = picture.look ? *picture.look : plain;
    const bool chars512 = look.own_font && look.chars512;
    const char32_t* chars = platform::look_unicode(look);
    static char line[max_line_bytes];
    const int cols = std::min(picture.cols, max_cols);
    bool ok = true;
    for (int l = 0; l < picture.lines; ++l) {
        const PictureLine at = line_of(picture, l);
        const Cell* row = at.cells;
        const auto extra = [&at](int c) -> const platform::Extra& { return at.extra(c); };
        int keep = cols;
        while (keep > 0 && shows_black(row[keep - 1], extra(keep - 1), ice)) --keep;

        // Each line starts from the terminal's defaults, as the last one
        // ended with a reset: every line stands on its own. Colours are
        // compared as the RGB they are written as.
        std::uint32_t fg = 0, bg = 0;  // 0: none yet
        bool blink = false;
        char* p = line;
        for (int c = 0; c < keep; ++c) {
            const Cell cell = row[c];
            const platform::Extra& e = extra(c);
            if (e.ch == platform::wide_tail) {
                // Its character came with the cell before; a tail without
                // one is a blank.
                if (c > 0 && extra(c - 1).ch && extra(c - 1).ch != platform::wide_tail) continue;
            }
            const bool visible = e.ch ? e.ch != platform::wide_tail : !empty_glyph(cell.ch);
            const auto exact = [&look](std::uint32_t x, int index) {
                const platform::Rgb c = look.palette[static_cast<std::size_t>(index)];
                return x ? x : platform::exact_rgb(c.r, c.g, c.b);
            };
            // An empty character keeps the colour and blink it does not show.
            const std::uint32_t want_fg = visible ? exact(e.fg, cell.attr & (chars512 ? 0x07 : 0x0F)) : fg;
            const bool want_blink = visible ? !ice && (cell.attr & 0x80) : blink;
            const std::uint32_t want_bg = exact(e.bg, background_of(cell.attr, ice));
            if (want_fg != fg || want_bg != bg || want_blink != blink) {
                *p++ = '\x1b';
                *p++ = '[';
                const char* sep = "";
                if (want_blink != blink) {
                    p = put_str(p, want_blink ? "5" : "25");
                    sep = ";";
                }
                if (want_fg != fg) {
                    p = put_rgb(p, *sep ? ";38;2;" : "38;2;", platform::rgb_of_exact(want_fg));
                    sep = ";";
                }
                if (want_bg != bg) p = put_rgb(p, *sep ? ";48;2;" : "48;2;", platform::rgb_of_exact(want_bg));
                *p++ = 'm';
                fg = want_fg;
                bg = want_bg;
                blink = want_blink;
            }
            p = put_cell_char(p, cell.ch, e, chars);
        }
        for (const char b : {'\x1b', '[', '0', 'm', '\n'}) *p++ = b;
        ok &= put_line(out, line, p);
    }
    return ok && !std::ferror(out);
}

bool write_text_picture(std::FILE* out, const Picture& picture) {
    static char line[max_cols * 4 + 1];
    const char32_t* chars = picture_chars(picture);
    const int cols = std::min(picture.cols, max_cols);
    bool ok = true;
    for (int l = 0; l < picture.lines; ++l) {
        const PictureLine at = line_of(picture, l);
        const Cell* row = at.cells;
        const auto extra = [&at](int c) -> const platform::Extra& { return at.extra(c); };
        const auto blank = [&](int c) {
            const char32_t ch = extra(c).ch;
            return ch ? ch == platform::wide_tail : empty_glyph(row[c].ch);
        };
        int keep = cols;
        while (keep > 0 && blank(keep - 1)) --keep;
        char* p = line;
        for (int c = 0; c < keep; ++c) {
            const platform::Extra& e = extra(c);
            if (e.ch == platform::wide_tail && c > 0 && extra(c - 1).ch && extra(c - 1).ch != platform::wide_tail)
                continue;
            p = put_cell_char(p, row[c].ch, e, chars);
        }
        *p++ = '\n';
        ok &= put_line(out, line, p);
    }
    return ok && !std::ferror(out);
}

}  // namespace exporter
