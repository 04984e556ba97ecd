// SPDX-License-Identifier: GPL-2.0-or-later
// Which reader a file takes: its SAUCE record, header, name and layout, in that order of trust.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/options.h"
#include "engine/readers/binary.h"

namespace engine {

namespace {

constexpr const char* names[] = {"auto",   "ansi",  "bin",  "xbin", "adf",     "idf",  "tnd", "pcboard",
                                 "avatar", "ctrla", "pipe", "wwiv", "petscii", "vt52", "icy", "rip"};

// A record's data type and file type, where they name a format: binary
// text (its file type is the width), XBin, and the character files of
// PCBoard, Avatar and TundraDraw. Plain ASCII and ANSI say only that the
// file is text, which a BBS flavour of it is too.
Format by_record(const platform::Sauce& s) {
    if (!s.present) return Format::automatic;
    if (s.data_type == 5) return Format::bin;
    if (s.data_type == 6) return Format::xbin;
    if (s.data_type == 1) {
        switch (s.file_type) {
            case 4: return Format::pcboard;
            case 5: return Format::avatar;
            case 8: return Format::tnd;
            case 3: return Format::rip;
            case 0:
            case 1:
            case 2: return Format::automatic;
            default: return Format::ansi;  // HTML, source: read as text, as always
        }
    }
    return Format::automatic;
}

Format by_header(const std::uint8_t* head, std::size_t n) {
    if (n >= 5 && std::memcmp(head, "XBIN\x1a", 5) == 0) return Format::xbin;
    if (n >= 9 && head[0] == 24 && std::memcmp(head + 1, "TUNDRA24", 8) == 0) return Format::tnd;
    return Format::automatic;
}

Format by_name(const char* name) {
    if (!name) return Format::automatic;
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strchr(dot, '/')) return Format::automatic;
    static constexpr struct {
        const char* ext;
        Format format;
    } extensions[] = {{".bin", Format::bin},     {".xb", Format::xbin},    {".xbin", Format::xbin},
                      {".adf", Format::adf},     {".idf", Format::idf},    {".tnd", Format::tnd},
                      {".pcb", Format::pcboard}, {".avt", Format::avatar}, {".msg", Format::ctrla},
                      {".pipe", Format::pipe},   {".wwiv", Format::wwiv},  {".rip", Format::rip}};
    for (const auto& e : extensions)
        if (strcasecmp(dot, e.ext) == 0) return e.format;
    return Format::automatic;
}

// A RIPscrip command line ("!|", or ^A/^B for the '!') at the start of
// one of the first lines: the evidence a .rip name needs.
bool has_rip_commands(const std::uint8_t* d, std::size_t n) {
    n = std::min<std::size_t>(n, 4096);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if ((i == 0 || d[i - 1] == '\n' || d[i - 1] == '\r') && (d[i] == '!' || d[i] == 1 || d[i] == 2) &&
            d[i + 1] == '|')
            return true;
    return false;
}

// A record of plain ASCII or ANSI: the type a drawing program gives any
// file it does not know better, binary ones included.
bool generic_text(const platform::Sauce& s) { return s.present && s.data_type == 1 && s.file_type <= 1; }

// 6-bit DAC values, as a palette stores them; text is mostly letters above.
bool dac_values(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] > 63) return false;
    return true;
}

// Whether the whole data (record cut off) is laid out as the binary format
// its name gives, where the record says only that it is text.
bool fits(Format f, const platform::Sauce& s, const std::uint8_t* d, std::size_t n) {
    switch (f) {
        case Format::adf: {
            constexpr std::size_t cells_at = 1 + 64 * 3 + 256 * 16;
            return n >= cells_at && (n - cells_at) % 2 == 0 && d[0] == 1 && dac_values(d + 1, 64 * 3);
        }
        case Format::idf: {
            constexpr std::size_t tail = 256 * 16 + 48;
            if (n < 12 + tail || d[0] != 4 || d[1] != '1' || d[2] != '.') return false;
            const int x1 = readers::le16(d + 4), x2 = readers::le16(d + 8);
            return x2 >= x1 && dac_values(d + n - 48, 48);
        }
        case Format::bin: {
            // Whole lines of cells, no ANSI sequence, and attributes a text
            // never holds: control bytes beside tab, line ends, Esc, Ctrl-Z.
            const std::size_t width = s.tinfo1 ? s.tinfo1 : 160;
            if (n == 0 || n % (2 * width) != 0) return false;
            for (std::size_t i = 0; i + 1 < n; ++i)
                if (d[i] == 0x1B && d[i + 1] == '[') return false;
            for (std::size_t i = 1; i < n; i += 2)
                if (d[i] < 0x20 && d[i] != 9 && d[i] != 10 && d[i] != 13 && d[i] != 0x1A && d[i] != 0x1B) return true;
            return false;
        }
        default: return false;
    }
}

// BBS codes in a text that nothing names: the format whose codes come
// often enough (four at least, one in 400 bytes), in a text without ANSI
// sequences. A text that happens to hold a `|07` or a heart stays text.
Format by_codes(const std::uint8_t* d, std::size_t n) {
    n = std::min<std::size_t>(n, 10000);
    int pipe = 0, wwiv = 0, ctrla = 0, pcboard = 0, avatar = 0;
    auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    auto is_hex = [&](std::uint8_t c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::uint8_t c = d[i], next = d[i + 1];
        if (c == 0x1B && next == '[') return Format::automatic;
        if (c == 0x1A) {
            n = i;
            break;
        }
        if (c == '|' && i + 2 < n && is_digit(next) && is_digit(d[i + 2]) && (next - '0') * 10 + (d[i + 2] - '0') <= 23)
            ++pipe;
        else if (c == 0x03 && is_digit(next))
            ++wwiv;
        else if (c == 0x01 && (std::strchr("KRGYBMCWHINLEF01234567<>[]-+", next) || next > 0x7F) && next)
            ++ctrla;
        else if (c == '@' && next == 'X' && i + 3 < n && is_hex(d[i + 2]) && is_hex(d[i + 3]))
            ++pcboard;
        else if (c == 0x16 && next >= 1 && next <= 8)
            ++avatar;
    }
    const struct {
        int count;
        Format format;
    } kinds[] = {{pipe, Format::pipe},
                 {wwiv, Format::wwiv},
                 {ctrla, Format::ctrla},
                 {pcboard, Format::pcboard},
                 {avatar, Format::avatar}};
    Format best = Format::automatic;
    int most = 3;
    for (const auto& k : kinds)
        if (k.count > most && static_cast<std::size_t>(k.count) * 400 >= n) {
            most = k.count;
            best = k.format;
        }
    return best;
}

}  // namespace

bool format_by_name(const char* name, Format& out) {
    for (int i = 1; i < static_cast<int>(sizeof names / sizeof names[0]); ++i)
        if (strcasecmp(name, names[i]) == 0) {
            out = static_cast<Format>(i);
            return true;
        }
    return false;
}

const char* format_name(Format f) { return names[static_cast<int>(f)]; }

int own_font_height(Format f, const std::uint8_t* head, std::size_t n) {
    if (f == Format::adf || f == Format::idf) return 16;
    // The XBin header's font height (byte 9) counts only with its font flag
    // (bit 1 of byte 10); read_xbin refuses heights out of range.
    if (f != Format::xbin || n < 11 || std::memcmp(head, "XBIN\x1a", 5) != 0 || !(head[10] & 2)) return 0;
    return head[9] >= 1 && head[9] <= platform::Look::max_height ? head[9] : 0;
}

bool detection_reads_whole(const platform::Sauce& sauce, const char* name) {
    const Format named = by_name(name);
    return generic_text(sauce) && (named == Format::adf || named == Format::idf || named == Format::bin);
}

Format detect_format(const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n, const char* name,
                     const char** why) {
    const char* unused;
    const char*& reason = why ? *why : unused;
    if (readers::looks_petscii(sauce, data, n, name)) {
        reason = "its SAUCE font or its name and PETSCII's own control codes";
        return Format::petscii;
    }
    if (!sauce.present && readers::looks_vt52(data, n, name)) {
        reason = "its name and VT52's escapes, without ANSI's";
        return Format::vt52;
    }
    if (readers::looks_icy(data, n, name)) {
        reason = "its name or the IcyDraw document's chunks";
        return Format::icy;
    }
    Format record = by_record(sauce);
    // A RIPscrip record on a file without RIPscrip's commands: its text.
    if (record == Format::rip && !has_rip_commands(data, n)) record = Format::ansi;
    const Format header = by_header(data, n);
    Format named = by_name(name);
    // A .rip without RIPscrip's commands is the text it was always read as.
    if (named == Format::rip && !has_rip_commands(data, n)) named = Format::automatic;
    // Binary text is the record's word for every format of stored cells:
    // a header or a name that says which one is more precise.
    if (record == Format::bin) {
        if (header != Format::automatic) {
            reason = "its header, within the SAUCE record's binary text";
            return header;
        }
        if (named != Format::automatic && is_binary(named)) {
            reason = "its name, within the SAUCE record's binary text";
            return named;
        }
        reason = "its SAUCE record";
        return Format::bin;
    }
    if (record != Format::automatic) {
        reason = "its SAUCE record";
        return record;
    }
    if (header != Format::automatic) {
        reason = "its header";
        return header;
    }
    if (named != Format::automatic) {
        if (!(sauce.present && sauce.data_type == 1 && is_binary(named))) {
            reason = "its name";
            if (named == Format::rip) reason = "its name and the RIPscrip commands it holds";
            // A .msg of heart codes is WWIV's, not Synchronet's.
            if (named == Format::ctrla && by_codes(data, n) == Format::wwiv) {
                reason = "its name and the codes it holds";
                return Format::wwiv;
            }
            return named;
        }
        // A record that calls the file text leaves room for BBS codes in
        // it; a binary format only where the data is laid out as one.
        if (generic_text(sauce) && fits(named, sauce, data, n)) {
            reason = "its name and the layout of its data, over a SAUCE record that says only text";
            return named;
        }
    }
    if (const Format codes = by_codes(data, n); codes != Format::automatic) {
        reason = "the codes it holds, without ANSI sequences";
        return codes;
    }
    reason = named != Format::automatic ? "its SAUCE record calls it text, and its data does not fit its name's format"
                                        : "nothing names another format";
    return Format::ansi;
}

std::size_t data_size(const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n) {
    // The DOS services end a file's data where its record and comments
    // begin: what is left to drop is the Ctrl-Z before them.
    if (sauce.present && n > 0 && data[n - 1] == 0x1A) --n;
    return n;
}

PictureSize read_binary(Format f, const platform::Sauce& sauce, const std::uint8_t* data, std::size_t n,
                        platform::Look& look) {
    // The editors of the formats with their own font drew 8-pixel cells;
    // -8, -9 or the record's flag still choose.
    if (look.letter_spacing == 0 && (f == Format::xbin || f == Format::adf || f == Format::idf))
        look.letter_spacing = 8;
    switch (f) {
        case Format::bin: {
            // The record's file type is half the width.
            int width = options.width;
            if (!width && sauce.present && sauce.data_type == 5) width = 2 * sauce.file_type;
            // A character record, whose layout made the file BIN, gives its width as text's.
            if (!width && sauce.present && sauce.data_type == 1) width = sauce.tinfo1;
            return readers::read_bin(data, n, width ? width : 160);
        }
        case Format::xbin: return readers::read_xbin(data, n, look);
        case Format::adf: return readers::read_adf(data, n, look);
        case Format::idf: return readers::read_idf(data, n, look);
        case Format::tnd: {
            // A character file's width, as for wide ANSI.
            const int width = sauce.present && sauce.data_type == 1 ? sauce.tinfo1 : 0;
            return readers::read_tundra(data, n, width);
        }
        case Format::petscii: return readers::read_petscii(data, n, look);
        case Format::vt52: return readers::read_vt52(data, n, look);
        case Format::icy: return readers::read_icy(data, n, look);
        default: return {};
    }
}

}  // namespace engine
