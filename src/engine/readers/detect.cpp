#include <strings.h>

#include <cstring>

#include "engine/options.h"
#include "engine/readers/binary.h"

namespace engine {

namespace {

constexpr const char* names[] = {"auto",   "ansi",  "bin",  "xbin", "adf",     "idf",  "tnd", "pcboard",
                                 "avatar", "ctrla", "pipe", "wwiv", "petscii", "vt52", "icy"};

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
            case 0:
            case 1:
            case 2: return Format::automatic;
            default: return Format::ansi;  // RIP, HTML, source: read as text, as always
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
                      {".pcb", Format::pcboard}, {".avt", Format::avatar}, {".msg", Format::ctrla}};
    for (const auto& e : extensions)
        if (strcasecmp(dot, e.ext) == 0) return e.format;
    return Format::automatic;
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

Format detect_format(const platform::Sauce& sauce, const std::uint8_t* head, std::size_t n, const char* name) {
    if (readers::looks_petscii(sauce, head, n, name)) return Format::petscii;
    if (!sauce.present && readers::looks_vt52(head, n, name)) return Format::vt52;
    if (readers::looks_icy(head, n, name)) return Format::icy;
    const Format record = by_record(sauce);
    const Format header = by_header(head, n);
    const Format named = by_name(name);
    // Binary text is the record's word for every format of stored cells:
    // a header or a name that says which one is more precise.
    if (record == Format::bin) {
        if (header != Format::automatic) return header;
        return named != Format::automatic && is_binary(named) ? named : Format::bin;
    }
    if (record != Format::automatic) return record;
    if (header != Format::automatic) return header;
    // A record that calls the file text leaves room for BBS codes in it, not
    // for a binary format.
    if (named != Format::automatic && !(sauce.present && sauce.data_type == 1 && is_binary(named))) return named;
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
    switch (f) {
        case Format::bin: {
            // The record's file type is half the width.
            int width = options.width;
            if (!width && sauce.present && sauce.data_type == 5) width = 2 * sauce.file_type;
            return readers::read_bin(data, n, width ? width : 160);
        }
        case Format::xbin: return readers::read_xbin(data, n, look);
        case Format::adf: return readers::read_adf(data, n, look);
        case Format::idf: return readers::read_idf(data, n, look);
        case Format::tnd: return readers::read_tundra(data, n);
        case Format::petscii: return readers::read_petscii(data, n, look);
        case Format::vt52: return readers::read_vt52(data, n, look);
        case Format::icy: return readers::read_icy(data, n, look);
        default: return {};
    }
}

}  // namespace engine
