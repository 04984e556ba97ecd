// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's loadable parts: the text palette and the glyphs of the font in use.
#include "platform/look.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "platform/cp437.h"
#include "platform/petscii.h"
#include "platform/unicode.h"

namespace platform {

namespace {

struct Named {
    const char* name;
    BuiltinFont font;
};

// "IBM VGA" and "IBM VGA 437" are the same font.
constexpr Named fonts[] = {
    {"IBM VGA", BuiltinFont::vga16},
    {"IBM VGA50", BuiltinFont::vga8},
    {"IBM EGA", BuiltinFont::vga14},
    {"IBM EGA43", BuiltinFont::vga8},
    {"IBM VGA 850", BuiltinFont::cp850_16},
    {"IBM VGA50 850", BuiltinFont::cp850_8},
    {"IBM EGA 850", BuiltinFont::cp850_14},
    {"IBM EGA43 850", BuiltinFont::cp850_8},
    {"IBM VGA 857", BuiltinFont::cp857_16},
    {"IBM VGA50 857", BuiltinFont::cp857_8},
    {"IBM EGA 857", BuiltinFont::cp857_14},
    {"IBM EGA43 857", BuiltinFont::cp857_8},
    {"IBM VGA 865", BuiltinFont::cp865_16},
    {"IBM VGA50 865", BuiltinFont::cp865_8},
    {"IBM EGA 865", BuiltinFont::cp865_14},
    {"IBM EGA43 865", BuiltinFont::cp865_8},
    {"IBM VGA 866", BuiltinFont::cp866_16},
    {"IBM VGA 737", BuiltinFont::cp737_16},
    {"IBM VGA50 737", BuiltinFont::cp737_8},
    {"IBM EGA 737", BuiltinFont::cp737_14},
    {"IBM EGA43 737", BuiltinFont::cp737_8},
    {"IBM VGA 775", BuiltinFont::cp775_16},
    {"IBM VGA50 775", BuiltinFont::cp775_8},
    {"IBM EGA 775", BuiltinFont::cp775_14},
    {"IBM EGA43 775", BuiltinFont::cp775_8},
    {"IBM VGA 852", BuiltinFont::cp852_16},
    {"IBM VGA50 852", BuiltinFont::cp852_8},
    {"IBM EGA 852", BuiltinFont::cp852_14},
    {"IBM EGA43 852", BuiltinFont::cp852_8},
    {"IBM VGA 855", BuiltinFont::cp855_16},
    {"IBM VGA50 855", BuiltinFont::cp855_8},
    {"IBM EGA 855", BuiltinFont::cp855_14},
    {"IBM EGA43 855", BuiltinFont::cp855_8},
    {"IBM VGA25G", BuiltinFont::vga25g},
    {"C64 PETSCII unshifted", BuiltinFont::c64_upper},
    {"C64 PETSCII shifted", BuiltinFont::c64_lower},
};

// The Amiga's fonts, after an optional "Amiga ", in any case: the build has
// one, Topaz's shapes, which the others are shown in.
struct AmigaName {
    const char* name;
    bool topaz;
};
constexpr AmigaName amiga_fonts[] = {
    {"Topaz", true},       {"Topaz+", true},       {"Topaz 1", true},       {"Topaz 1+", true},   {"Topaz 2", true},
    {"Topaz 2+", true},    {"Topaz 500", true},    {"Topaz 500+", true},    {"Topaz 1200", true}, {"Topaz 1200+", true},
    {"P0T-NOoDLE", false}, {"MicroKnight", false}, {"MicroKnight+", false}, {"mO'sOul", false},   {"mOsOul", false},
};

const AmigaName* amiga_font(const char* name) {
    if (strncasecmp(name, "Amiga ", 6) == 0) name += 6;
    for (const AmigaName& a : amiga_fonts)
        if (strcasecmp(name, a.name) == 0) return &a;
    return nullptr;
}

}  // namespace

BuiltinFont font_named(const char* name, bool& known) {
    known = true;
    if (!name || !*name) return BuiltinFont::mode;
    char plain[32];
    std::strncpy(plain, name, sizeof plain - 1);
    plain[sizeof plain - 1] = '\0';
    const std::size_t len = std::strlen(plain);
    if (len > 4 && std::strcmp(plain + len - 4, " 437") == 0) plain[len - 4] = '\0';
    for (const Named& f : fonts)
        if (std::strcmp(plain, f.name) == 0) return f.font;
    if (amiga_font(plain)) return BuiltinFont::amiga;
    known = false;
    return BuiltinFont::vga16;
}

const char* font_note(const char* name) {
    bool known;
    font_named(name, known);
    if (!known) return "not in this build: shown in IBM VGA, 8x16";
    const AmigaName* a = name ? amiga_font(name) : nullptr;
    return a && !a->topaz ? "not in this build: shown in its Amiga font, Topaz's shapes, 8x16" : nullptr;
}

const char32_t* font_unicode(BuiltinFont f) {
    using B = BuiltinFont;
    // The C64's screen codes, reversed ones as themselves but the reversed
    // space, a block; the Amiga's Latin-1, blanks where it has no glyph.
    static constexpr auto c64 = [](const std::array<char32_t, 128>& set) {
        std::array<char32_t, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = set[static_cast<std::size_t>(c & 0x7F)];
        t[0xA0] = t[0xE0] = U'\u2588';
        return t;
    };
    static constexpr std::array<char32_t, 256> c64_upper = c64(c64::upper), c64_lower = c64(c64::lower);
    static constexpr std::array<char32_t, 256> latin1 = [] {
        std::array<char32_t, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] = (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? static_cast<char32_t>(c) : U' ';
        return t;
    }();
    switch (f) {
        case B::cp737_16:
        case B::cp737_14:
        case B::cp737_8: return cp737_unicode;
        case B::cp775_16:
        case B::cp775_14:
        case B::cp775_8: return cp775_unicode;
        case B::cp850_16:
        case B::cp850_14:
        case B::cp850_8: return cp850_unicode;
        case B::cp852_16:
        case B::cp852_14:
        case B::cp852_8: return cp852_unicode;
        case B::cp855_16:
        case B::cp855_14:
        case B::cp855_8: return cp855_unicode;
        case B::cp857_16:
        case B::cp857_14:
        case B::cp857_8: return cp857_unicode;
        case B::cp865_16:
        case B::cp865_14:
        case B::cp865_8: return cp865_unicode;
        case B::cp866_16: return cp866_unicode;
        case B::amiga: return latin1.data();
        case B::c64_upper: return c64_upper.data();
        case B::c64_lower: return c64_lower.data();
        default: return cp437_unicode;
    }
}

const char* builtin_font_name(BuiltinFont f) {
    if (f == BuiltinFont::mode) return "the text mode's";
    if (f == BuiltinFont::amiga) return "Amiga Topaz";
    for (const Named& n : fonts)
        if (n.font == f) return n.name;
    return "IBM VGA";
}

}  // namespace platform
