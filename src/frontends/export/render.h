// Whole pictures out of the back-scroll buffer into files: a PNG of the VGA
// picture, UTF-8 with 24-bit colours for a modern terminal, and plain UTF-8.
// A picture is `lines` rows of `cols` cells, as the buffer holds them; `ice`
// makes attribute bit 7 a bright background instead of blink.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/look.h"
#include "platform/platform.h"

namespace platform {
struct PngHeader;
}

namespace exporter {

struct Picture {
    const platform::Cell* cells = nullptr;
    int cols = platform::video_cols;  // 1 to platform::max_text_cols
    int lines = 0;
    // The picture's palette, font and aspect; the plain VGA look when null.
    const platform::Look* look = nullptr;
    // The exact colours and the characters CP437 does not have, for a
    // picture that has them; both nullptr for any other. Either laid out as
    // cells, or read a line at a time: line (from 0)'s cols Extras, or
    // nullptr for a line that holds none, room having space for
    // max_text_cols of them.
    const platform::Extra* extras = nullptr;
    using ExtraLine = const platform::Extra* (*)(int line, platform::Extra* room);
    ExtraLine extra_lines = nullptr;
};

// Whether the picture has extras, and line l's (from 0) as picture_extras
// gives them, whichever way the picture holds them: nullptr for a line
// without any.
inline bool has_extras(const Picture& p) { return p.extras || p.extra_lines; }
inline const platform::Extra* line_extras(const Picture& p, int l, platform::Extra* room) {
    if (p.extra_lines) return p.extra_lines(l, room);
    return p.extras ? p.extras + static_cast<std::ptrdiff_t>(l) * p.cols : nullptr;
}

// Lines from the first to the last one that shows anything but black, at
// least 1 (0 only when max_lines < 1). A cell shows nothing when its
// background is black and its character is empty (space, NUL, 0xFF) or drawn
// in black too.
int picture_lines(const platform::Cell* cells, int cols, int max_lines, bool ice, Picture::ExtraLine extras = nullptr);

// Text for the PNG's tEXt/iTXt chunks, as CP437 bytes (a SAUCE record's
// fields); trailing spaces and NULs are dropped and empty fields left out.
struct PngText {
    std::string_view title, author, group;
};

// A 16-colour indexed PNG, cell_width (9 or 8) x the font's height pixels a
// cell, of the picture in its look's font and palette (the VGA 8x16 font
// without one); a look that asks for stretched pixels makes every scan line
// 1.35 (9-pixel cells) or 1.2 (8) as tall, the shape the screen gave them.
// A blinking cell without iCE is in its visible phase. A picture with
// extras is a 24-bit RGB PNG instead, in its exact colours, its other
// characters from Unifont. text may be null. False for bad arguments or when
// writing fails.
bool write_png_picture(std::FILE* out, const Picture& picture, bool ice, int cell_width, const PngText* text);
// The same into the file at path, written under a temporary name in its
// directory and renamed when complete; "-" is standard output.
bool write_png_picture(const std::string& path, const Picture& picture, bool ice, int cell_width, const PngText* text);

// Where draw_picture's rows go, in order, as PngHeader describes them
// (platform/png/png_out.h): each filled at row() and then put, or the last
// one again.
using platform::PngHeader;
struct RowTarget {
    virtual void begin(const PngHeader& h) = 0;
    virtual std::uint8_t* row() = 0;
    virtual void put() = 0;
    virtual void repeat() = 0;

protected:
    ~RowTarget() = default;
};

// The size in pixels of what draw_picture draws; false for bad arguments.
bool drawn_size(const Picture& picture, int cell_width, std::uint32_t& width, std::uint32_t& height);

// The pixels write_png_picture writes, into to; false for bad arguments.
bool draw_picture(const Picture& picture, bool ice, int cell_width, RowTarget& to);

// Runs write on the output at path as put_output (output.h) does: a
// regular file replaced whole or not at all, "-" standard output; false with
// errno the reason.
bool write_to_path(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Each line as UTF-8 with SGR colours in the exact VGA values, or a cell's
// own exact colours (blink as SGR 5 without iCE), ending with a reset and
// LF; trailing black cells are left out; a wide character once, for both
// of its cells. The only bytes below 0x20 are the ESC of these sequences and LF.
// False when writing failed.
bool write_utf8_picture(std::FILE* out, const Picture& picture, bool ice);

// The characters only, as UTF-8 lines ending in LF, trailing blanks cut; no
// control bytes at all. False when writing failed.
bool write_text_picture(std::FILE* out, const Picture& picture);

}  // namespace exporter
