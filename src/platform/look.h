// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's loadable parts: the 16 colours of the DAC's text palette and
// the character generator's font, which a picture may bring its own of, and
// the shape of its cells. Held by the platform beside video memory, as the
// adapter holds them; every file starts from the plain VGA look.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga_palette.h"

namespace platform {

// The fonts the build makes from the system's console fonts, by the SAUCE
// names of the modes and code pages they stand for. `mode` is the text
// mode's own: 16 lines in 25 rows, 14 in 43, 8 in 50.
enum class BuiltinFont : std::uint8_t {
    mode,
    vga16,
    vga14,
    vga8,
    cp850_16,
    cp850_14,
    cp850_8,
    cp857_16,
    cp857_14,
    cp857_8,
    cp865_16,
    cp865_14,
    cp865_8,
    cp866_16,
    cp737_16,
    cp737_14,
    cp737_8,
    cp775_16,
    cp775_14,
    cp775_8,
    cp852_16,
    cp852_14,
    cp852_8,
    cp855_16,
    cp855_14,
    cp855_8,
    vga25g,     // 19 lines: the 480-line text mode's
    amiga,      // the Amiga's 8x8 font, each line twice; 8 lines in 50 rows
    c64_upper,  // the C64's screen codes, capitals and graphics; 128 on reversed
    c64_lower,  // the same, small letters and capitals
};

// Everything of a look but its font's glyphs.
struct LookSettings {
    static constexpr int max_glyphs = 512, max_height = 32;

    std::array<Rgb, 16> palette = {
        vga_palette[0],  vga_palette[1],  vga_palette[2],  vga_palette[3],  vga_palette[4],  vga_palette[5],
        vga_palette[6],  vga_palette[7],  vga_palette[8],  vga_palette[9],  vga_palette[10], vga_palette[11],
        vga_palette[12], vga_palette[13], vga_palette[14], vga_palette[15],
    };
    // A font of the build's, chosen by name, when the file has none of its own.
    BuiltinFont builtin = BuiltinFont::mode;
    // The file's own font, in glyphs.
    bool own_font = false;
    int font_height = 16;  // 1..max_height
    // 512 characters: attribute bit 3 picks the second 256 glyphs instead of
    // a bright foreground.
    bool chars512 = false;
    int letter_spacing = 0;  // 8 or 9 pixels a cell; 0 the device's own
    int aspect = 0;          // as SAUCE: 0 legacy, 1 stretched to 4:3, 2 square pixels
};

struct Look : LookSettings {
    // The file's own font: glyph g's rows at glyphs[g * font_height], one
    // byte a row, the leftmost pixel in the top bit. Read only with own_font,
    // and so written only when a font is loaded: a Look of static storage
    // (every device's) is zero without 16 KB written at its start, and
    // Look{} is zeroed whole.
    std::array<std::uint8_t, max_glyphs * max_height> glyphs;

    // The plain VGA look. The glyphs, unread without a font of the file's,
    // stay as they are: 16 KB not written for every file.
    void reset() { static_cast<LookSettings&>(*this) = LookSettings{}; }
};

// 6-bit VGA DAC value as 8 bits: 63 is 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    v &= 63;
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

}  // namespace platform

namespace platform {

// The build's font for a SAUCE font name (TInfoS): "IBM VGA", "IBM VGA50",
// "IBM VGA25G", "IBM EGA", "IBM EGA43", each with an optional code page
// ("IBM VGA 850"), and the Amiga fonts' names with or without "Amiga "
// ("Amiga Topaz 2+", "MicroKnight"). An empty name is the mode's own font.
// A name the build has no font for gives vga16, the 8x16 VGA font, and
// known = false.
BuiltinFont font_named(const char* name, bool& known);
// What the build draws a name in where that is not the name's own font
// ("shown in IBM VGA, 8x16"), for the record's listing; nullptr where it
// is.
const char* font_note(const char* name);
// The character each of a font's 256 codes shows, for text written out of
// a picture in it: CP437's for the VGA's and the mode's fonts.
const char32_t* font_unicode(BuiltinFont f);
// The same for a look: CP437's for a file's own font, whose glyphs are its
// own to choose.
inline const char32_t* look_unicode(const LookSettings& look) {
    return look.own_font ? font_unicode(BuiltinFont::mode) : font_unicode(look.builtin);
}

// Whether a font is one of a computer whose characters are 8 pixels wide,
// which no 9th column is added to.
constexpr bool eight_pixel_font(BuiltinFont f) {
    return f == BuiltinFont::amiga || f == BuiltinFont::c64_upper || f == BuiltinFont::c64_lower;
}
// "IBM VGA 850" and the like for a font of the build's.
const char* builtin_font_name(BuiltinFont f);

}  // namespace platform
