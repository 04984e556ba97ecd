// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time tool: turns Debian's console fonts (PSF1, decompressed by the
// build) into the constexpr glyph tables of the window front end, so the
// viewer itself needs no font files at run time.
//
//   zrk_fontgen OUT.h NAME HEIGHT BASE.psf [PATCH.psf CODE...] [-- NAME ...]
//   zrk_fontgen OUT.h NAME HEIGHT =CHARMAP BASE.psf FONT.psf... [-- NAME ...]
//
// BASE holds its 256 glyphs in CP437 order. Each CODE listed after PATCH is
// taken from PATCH instead, found through PATCH's Unicode table by the code
// point CP437 gives that character.
//
// With a charmap (glibc's format, or "437" for CP437 itself) each of the
// 256 codes is looked up by its code point in the fonts' Unicode tables,
// the first font that has it giving the glyph. The controls below 0x20 and
// DEL keep CP437's pictures, as every DOS code page's font does: found so
// too, or else the one at their code in BASE, a font in CP437 order. A font
// shorter than HEIGHT fills in for what the taller ones lack; one named
// ^FONT.psf gives its line drawing, blocks and shades first, stretched to
// fill the cell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/generator_io.h"

namespace {

struct Psf {
    int height = 0;
    int glyphs = 0;
    std::vector<std::uint8_t> bitmap;            // glyphs * height bytes
    std::vector<std::vector<char32_t>> unicode;  // code points per glyph
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zrk_fontgen: %s\n", what.c_str());
    std::exit(1);
}

Psf load_psf1(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) fail(std::string("cannot open ") + path);
    std::vector<std::uint8_t> data;
    std::uint8_t buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
    std::fclose(f);

    // PSF1: magic 36 04, mode (bit 0: 512 glyphs, bit 1: Unicode table), height.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) fail(std::string(path) + " is not a PSF1 font");
    Psf psf;
    const std::uint8_t mode = data[2];
    psf.height = data[3];
    psf.glyphs = (mode & 1) ? 512 : 256;
    const std::size_t bytes = static_cast<std::size_t>(psf.glyphs) * static_cast<std::size_t>(psf.height);
    if (psf.height == 0 || data.size() < 4 + bytes) fail(std::string(path) + " is cut short");
    psf.bitmap.assign(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(bytes));

    psf.unicode.resize(static_cast<std::size_t>(psf.glyphs));
    if (mode & 2) {
        // Per glyph: 16-bit code points, sequences after 0xFFFE, 0xFFFF ends.
        int glyph = 0;
        bool in_sequence = false;
        for (std::size_t i = 4 + bytes; i + 1 < data.size() && glyph < psf.glyphs; i += 2) {
            const char32_t u = static_cast<char32_t>(data[i] | data[i + 1] << 8);
            if (u == 0xFFFF) {
                ++glyph;
                in_sequence = false;
            } else if (u == 0xFFFE) {
                in_sequence = true;
            } else if (!in_sequence) {
                psf.unicode[static_cast<std::size_t>(glyph)].push_back(u);
            }
        }
    }
    return psf;
}

int find_glyph(const Psf& psf, char32_t cp) {
    for (int g = 0; g < psf.glyphs; ++g)
        for (char32_t u : psf.unicode[static_cast<std::size_t>(g)])
            if (u == cp) return g;
    return -1;
}

int glyph_for(const Psf& psf, char32_t cp, const char* path) {
    if (const int g = find_glyph(psf, cp); g >= 0) return g;
    char msg[96];
    std::snprintf(msg, sizeof msg, "U+%04X not in the Unicode table of ", static_cast<unsigned>(cp));
    fail(msg + std::string(path));
}

// Glyph g of a shorter font over the whole of a taller cell, so that lines
// and blocks join the cells around them: the spare lines above repeat the
// glyph's top line and those below its bottom one, as the lines run on;
// the shades' patterns go on instead.
void stretch_glyph(const Psf& from, int g, char32_t cp, int height, std::uint8_t* out) {
    const int h = from.height, above = (height - h) * 2 / 3;
    const bool shade = cp >= 0x2591 && cp <= 0x2593;
    for (int y = 0; y < height; ++y) {
        int src = y - above;
        src = shade ? (src % h + h) % h : src < 0 ? 0 : src >= h ? h - 1 : src;
        out[y] = from.bitmap[static_cast<std::size_t>(g * h + src)];
    }
}

// Code point per code from a glibc charmap: lines "<U0391>  /x80  NAME".
std::vector<char32_t> load_charmap(const char* path) {
    std::vector<char32_t> map(platform::cp437_unicode, platform::cp437_unicode + 256);
    if (std::strcmp(path, "437") == 0) return map;
    std::vector<bool> seen;
    if (!platform::generator::read_charmap(path, map, seen)) fail(std::string("cannot open ") + path);
    for (int b = 0x20; b < 256; ++b)
        if (!seen[static_cast<std::size_t>(b)]) fail(std::string(path) + " leaves codes out");
    return map;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) fail("usage: zrk_fontgen OUT.h NAME HEIGHT BASE.psf [PATCH.psf CODE...] [-- NAME ...]");
    std::string out =
        "// Generated by zrk_fontgen from Debian's console fonts; do not edit.\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace platform::fonts {\n";

    for (int i = 2; i < argc;) {
        if (argc - i < 3) fail("a font needs NAME HEIGHT BASE.psf");
        const std::string name = argv[i];
        const int height = std::atoi(argv[i + 1]);
        const char* base_path = argv[i + 2];
        i += 3;
        std::vector<std::uint8_t> rows(256 * static_cast<std::size_t>(height));
        if (base_path[0] == '=') {
            const std::vector<char32_t> map = load_charmap(base_path + 1);
            if (i >= argc) fail("a charmap needs a base font");
            const Psf base = load_psf1(argv[i++]);
            if (base.height > height) fail("the base font is taller than " + name);
            std::vector<Psf> sources;
            std::vector<bool> stretch;
            for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
                stretch.push_back(argv[i][0] == '^');
                sources.push_back(load_psf1(argv[i] + (stretch.back() ? 1 : 0)));
                if (sources.back().height > height) fail(std::string(argv[i]) + " is taller than the font");
            }
            for (int c = 0; c < 256; ++c) {
                const char32_t cp = map[static_cast<std::size_t>(c)];
                int g = -1;
                const Psf* from = nullptr;
                // Lines and blocks from a stretched font first: they must
                // fill the cell to join their neighbours.
                const bool fills = cp >= 0x2500 && cp <= 0x259F;
                for (int pass = fills ? 0 : 1; pass < 2 && !from; ++pass)
                    for (std::size_t s = 0; s < sources.size(); ++s)
                        if ((pass == 1 || stretch[s]) && (g = find_glyph(sources[s], cp)) >= 0) {
                            from = &sources[s];
                            if (fills && stretch[s]) {
                                stretch_glyph(*from, g, cp, height, &rows[static_cast<std::size_t>(c * height)]);
                                g = -2;
                            }
                            break;
                        }
                if (g == -2) continue;
                if (!from && (c < 0x20 || c == 0x7F)) {
                    from = &base;
                    g = c;
                }
                if (!from) {
                    char msg[96];
                    std::snprintf(msg, sizeof msg, "no font has U+%04X for %s", static_cast<unsigned>(cp),
                                  name.c_str());
                    fail(msg);
                }
                // A shorter font's glyph stands in the taller cell two
                // thirds of the spare lines down, where a VGA font of more
                // lines keeps its letters.
                const int h = from->height, above = (height - h) * 2 / 3;
                std::memcpy(&rows[static_cast<std::size_t>(c * height + above)],
                            &from->bitmap[static_cast<std::size_t>(g * h)], static_cast<std::size_t>(h));
            }
        } else {
            const Psf base = load_psf1(base_path);
            if (base.height != height) fail(std::string(base_path) + " has another height than " + argv[i - 2]);
            // Glyph rows per CP437 code, from the base font in its own order.
            std::memcpy(rows.data(), base.bitmap.data(), rows.size());
        }

        if (base_path[0] != '=' && i < argc && std::strcmp(argv[i], "--") != 0) {
            const char* patch_path = argv[i++];
            const Psf patch = load_psf1(patch_path);
            if (patch.height != height) fail(std::string(patch_path) + " has another height than the base font");
            for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
                const long code = std::strtol(argv[i], nullptr, 0);
                if (code < 0 || code > 255) fail(std::string("bad character code ") + argv[i]);
                const int g = glyph_for(patch, platform::cp437_unicode[code], patch_path);
                std::memcpy(&rows[static_cast<std::size_t>(code * height)],
                            &patch.bitmap[static_cast<std::size_t>(g * height)], static_cast<std::size_t>(height));
            }
        }
        if (i < argc) ++i;  // the "--" between fonts

        char line[128];
        std::snprintf(line, sizeof line, "\ninline constexpr std::uint8_t %s[256][%d] = {\n", name.c_str(), height);
        out += line;
        for (int c = 0; c < 256; ++c) {
            out += "    {";
            for (int r = 0; r < height; ++r) {
                std::snprintf(line, sizeof line, "%s0x%02X", r ? ", " : "",
                              rows[static_cast<std::size_t>(c * height + r)]);
                out += line;
            }
            std::snprintf(line, sizeof line, "},  // %02X\n", c);
            out += line;
        }
        out += "};\n";
    }
    out += "\n}  // namespace platform::fonts\n";

    if (!platform::generator::write_file(argv[1], out)) fail(std::string("cannot write ") + argv[1]);
    return 0;
}
