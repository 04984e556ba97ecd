// SPDX-License-Identifier: GPL-2.0-or-later
// The SAUCE record written as `key: value` lines for zrkview-export -s.
#include "frontends/export/sauce_listing.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/look.h"

namespace exporter {

namespace {

using platform::Sauce;

// The longest field is a comment line: 64 characters of up to 3 bytes.
struct Utf8Field {
    char text[Sauce::comment_line * 3 + 1];
};

Utf8Field utf8_of(const char* cp437) {
    Utf8Field f;
    platform::cp437_to_utf8(cp437, f.text, sizeof f.text);  // every field fits
    return f;
}

const char* name_in(const char* const* names, int count, int i) { return i < count ? names[i] : nullptr; }

const char* data_type_name(int t) {
    static const char* const names[] = {"none",        "character", "bitmap",  "vector",    "audio",
                                        "binary text", "XBin",      "archive", "executable"};
    return name_in(names, 9, t);
}

const char* file_type_name(int data_type, int t) {
    static const char* const character[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                            "Avatar", "HTML", "source",     "TundraDraw"};
    static const char* const bitmap[] = {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
                                         "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
    static const char* const vector[] = {"DXF", "DWG", "WPG", "3DS"};
    static const char* const audio[] = {"MOD",   "669",    "STM",    "S3M",     "MTM",  "FAR", "ULT", "AMF",  "DMF",
                                        "OKT",   "ROL",    "CMF",    "MID",     "SADT", "VOC", "WAV", "SMP8", "SMP8S",
                                        "SMP16", "SMP16S", "PATCH8", "PATCH16", "XM",   "HSC", "IT"};
    static const char* const archive[] = {"ZIP", "ARJ", "LZH", "ARC", "TAR", "ZOO", "RAR", "UC2", "PAK", "SQZ"};
    switch (data_type) {
        case 1: return name_in(character, 9, t);
        case 2: return name_in(bitmap, 14, t);
        case 3: return name_in(vector, 4, t);
        case 4: return name_in(audio, 25, t);
        case 7: return name_in(archive, 10, t);
        default: return t == 0 ? "none" : nullptr;
    }
}

bool put(std::FILE* out, const char* key, const char* value) {
    return std::fprintf(out, *value ? "%s: %s\n" : "%s:%s\n", key, value) > 0;
}

bool put_number(std::FILE* out, const char* key, unsigned value, const char* name) {
    return name ? std::fprintf(out, "%s: %u (%s)\n", key, value, name) > 0
                : std::fprintf(out, "%s: %u\n", key, value) > 0;
}

// Width and height, in the units the record's type gives them.
bool put_size(std::FILE* out, const Sauce& s) {
    unsigned width = s.tinfo1, height = s.tinfo2;
    const char *w_unit = "", *h_unit = "";
    if (s.data_type == 1 && s.file_type == 3) {
        w_unit = h_unit = " pixels";
    } else if (s.data_type == 1 || s.data_type == 6) {
        w_unit = " characters";
        h_unit = " lines";
    } else if (s.data_type == 2) {
        w_unit = h_unit = " pixels";
    } else if (s.data_type == 5) {
        // Binary text: two bytes a cell, the width in cells / 2 as the file
        // type; the height follows from the size.
        width = s.file_type * 2u;
        height = width ? s.file_size / (width * 2) : 0;
        w_unit = " characters";
        h_unit = " lines";
    }
    return std::fprintf(out, "width: %u%s\nheight: %u%s\n", width, w_unit, height, h_unit) > 0;
}

bool put_flags(std::FILE* out, const Sauce& s) {
    static const char* const spacing[] = {"legacy letter spacing", "8-pixel letter spacing", "9-pixel letter spacing",
                                          "reserved letter spacing"};
    static const char* const aspect[] = {"legacy aspect ratio", "stretched for a 4:3 screen", "square pixels",
                                         "reserved aspect ratio"};
    return std::fprintf(out, "flags: %s, %s, %s (0x%02X)\n", s.ice() ? "iCE colours" : "blink",
                        spacing[s.letter_spacing()], aspect[s.aspect()], s.flags) > 0;
}

bool put_date(std::FILE* out, const char* date) {
    bool digits = std::strlen(date) == 8;
    for (int i = 0; digits && i < 8; ++i) digits = date[i] >= '0' && date[i] <= '9';
    if (digits) return std::fprintf(out, "date: %.4s-%.2s-%.2s\n", date, date + 4, date + 6) > 0;
    return put(out, "date", utf8_of(date).text);
}

}  // namespace

bool write_sauce_listing(std::FILE* out, const char* name, const Sauce& s, int own_font_height) {
    bool ok = put(out, "file", name);
    if (!s.present) return put(out, "sauce", "none") && ok && !std::ferror(out);
    ok &= put(out, "title", utf8_of(s.title).text);
    ok &= put(out, "author", utf8_of(s.author).text);
    ok &= put(out, "group", utf8_of(s.group).text);
    ok &= put_date(out, s.date);
    ok &= put_number(out, "file size", s.file_size, nullptr);
    ok &= put_number(out, "data type", s.data_type, data_type_name(s.data_type));
    ok &= put_number(out, "file type", s.file_type, file_type_name(s.data_type, s.file_type));
    ok &= put_size(out, s);
    ok &= put_flags(out, s);
    if (own_font_height > 0)
        ok &= std::fprintf(out, "font: %s%s(the file's own 8x%d font is used)\n", utf8_of(s.font).text,
                           s.font[0] ? " " : "", own_font_height) > 0;
    else if (const char* note = platform::font_note(s.font))
        ok &= std::fprintf(out, "font: %s (%s)\n", utf8_of(s.font).text, note) > 0;
    else
        ok &= put(out, "font", utf8_of(s.font).text);
    for (int i = 0; i < s.comment_count; ++i) ok &= put(out, "comment", utf8_of(s.comments[i]).text);
    return ok && !std::ferror(out);
}

}  // namespace exporter
