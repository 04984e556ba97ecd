// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time tool: the cells each character takes, and the pairs that compose, from Debian's Unicode data.
//
//   zrk_widthgen EastAsianWidth.txt UnicodeData.txt DerivedAge.txt CompositionExclusions.txt VERSION OUT.cpp
//
// Only characters of Unicode VERSION or before (Unifont's, whose glyphs
// the programs draw) are given other than one cell: a newer one shows as
// Unifont's replacement glyph, in one cell. No cell of their own: the
// nonspacing and enclosing marks, the format characters but the soft
// hyphen, Hangul's medial vowels and final consonants. Two cells: East
// Asian Wide and Fullwidth, and the unassigned code points of the CJK
// blocks, which the data gives Wide by default.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/generator_io.h"

namespace {

constexpr std::uint32_t code_points = 0x110000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zrk_widthgen: %s\n", what.c_str());
    std::exit(1);
}

// Each line "FIRST[..LAST];FIELD..." of a data file, comments cut.
template <typename F>
void each_line(const char* path, F&& f) {
    std::FILE* in = std::fopen(path, "r");
    if (!in) fail(std::string("cannot open ") + path);
    char line[1024];
    while (std::fgets(line, sizeof line, in)) {
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        char* end;
        const unsigned long first = std::strtoul(line, &end, 16);
        if (end == line) continue;
        unsigned long last = first;
        if (end[0] == '.' && end[1] == '.') last = std::strtoul(end + 2, &end, 16);
        while (*end == ' ') ++end;
        if (*end != ';' || last >= code_points || last < first) continue;
        std::string rest = end + 1;
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        f(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), rest);
    }
    std::fclose(in);
}

// "15.0" as 1500.
int version_number(const std::string& v) {
    const int major = std::atoi(v.c_str());
    const std::size_t dot = v.find('.');
    return major * 100 + (dot == std::string::npos ? 0 : std::atoi(v.c_str() + dot + 1));
}

std::string field(const std::string& fields, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = fields.find(';', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return fields.substr(at, fields.find(';', at) - at);
}

void put_ranges(std::string& out, const char* name, const std::vector<std::uint8_t>& width, int value) {
    out += "extern const Range " + std::string(name) + "[] = {\n";
    int count = 0;
    for (std::uint32_t cp = 0; cp < code_points;) {
        if (width[cp] != value) {
            ++cp;
            continue;
        }
        std::uint32_t last = cp;
        while (last + 1 < code_points && width[last + 1] == value) ++last;
        char line[64];
        std::snprintf(line, sizeof line, "    {0x%05X, 0x%05X},\n", cp, last);
        out += line;
        ++count;
        cp = last + 1;
    }
    out += "};\nextern const int " + std::string(name) + "_count = " + std::to_string(count) + ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        fail(
            "usage: zrk_widthgen EastAsianWidth.txt UnicodeData.txt DerivedAge.txt "
            "CompositionExclusions.txt VERSION OUT.cpp");
    const int version = version_number(argv[5]);
    if (version < 900) fail(std::string("Unicode version ") + argv[5] + " is too old");

    std::vector<bool> known(code_points);  // assigned by that version
    each_line(argv[3], [&](std::uint32_t first, std::uint32_t last, const std::string& age) {
        if (version_number(age) <= version)
            for (std::uint32_t cp = first; cp <= last; ++cp) known[cp] = true;
    });

    std::vector<std::uint8_t> width(code_points, 1);
    for (const auto& [first, last] :
         {std::pair{0x3400u, 0x4DBFu}, std::pair{0x4E00u, 0x9FFFu}, std::pair{0xF900u, 0xFAFFu},
          std::pair{0x20000u, 0x2FFFDu}, std::pair{0x30000u, 0x3FFFDu}})
        for (std::uint32_t cp = first; cp <= last; ++cp) width[cp] = 2;
    int wide = 0;
    each_line(argv[1], [&](std::uint32_t first, std::uint32_t last, const std::string& eaw) {
        if (eaw != "W" && eaw != "F") return;
        for (std::uint32_t cp = first; cp <= last; ++cp)
            if (known[cp]) width[cp] = 2, ++wide;
    });

    // UnicodeData: CODE;NAME;CATEGORY;COMBINING CLASS;BIDI;DECOMPOSITION;...
    struct Pair {
        std::uint32_t base, mark, composed;
    };
    std::vector<Pair> pairs;
    std::vector<std::uint8_t> combining_class(code_points);
    int zero = 0;
    std::uint32_t range_first = 0;
    each_line(argv[2], [&](std::uint32_t cp, std::uint32_t, const std::string& fields) {
        const std::string name = field(fields, 0), category = field(fields, 1);
        std::uint32_t first = cp;
        if (name.find(", First>") != std::string::npos) {
            range_first = cp;
            return;
        }
        if (name.find(", Last>") != std::string::npos) first = range_first;
        combining_class[cp] = static_cast<std::uint8_t>(std::atoi(field(fields, 2).c_str()));
        const bool none = category == "Mn" || category == "Me" || (category == "Cf" && cp != 0x00AD) ||
                          (cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF);
        for (std::uint32_t c = first; c <= cp; ++c)
            if (none && known[c]) width[c] = 0, ++zero;
        const std::string decomposition = field(fields, 4);
        unsigned a, b;
        if (known[cp] && !decomposition.empty() && decomposition[0] != '<' &&
            std::sscanf(decomposition.c_str(), "%x %x", &a, &b) == 2)
            pairs.push_back({a, b, cp});
    });
    if (wide < 1000 || zero < 1000) fail("the Unicode data is not whole");

    std::vector<bool> excluded(code_points);
    each_line(argv[4], [&](std::uint32_t first, std::uint32_t last, const std::string&) {
        for (std::uint32_t cp = first; cp <= last; ++cp) excluded[cp] = true;
    });
    // Composed as canonical composition does: not excluded, and from a
    // starter (combining class 0).
    std::erase_if(pairs, [&](const Pair& p) { return excluded[p.composed] || combining_class[p.base] != 0; });
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& x, const Pair& y) { return x.base != y.base ? x.base < y.base : x.mark < y.mark; });

    std::string out = "// Generated by zrk_widthgen from the Unicode data, version " + std::string(argv[5]) +
                      "; do not edit.\n#include \"platform/unicode.h\"\n\nnamespace platform::unicode_detail {\n\n";
    put_ranges(out, "zero_width", width, 0);
    put_ranges(out, "wide", width, 2);
    out += "extern const Composition compositions[] = {\n";
    for (const Pair& p : pairs) {
        char line[80];
        std::snprintf(line, sizeof line, "    {0x%05X, 0x%05X, 0x%05X},\n", p.base, p.mark, p.composed);
        out += line;
    }
    out += "};\nextern const int compositions_count = " + std::to_string(pairs.size()) +
           ";\n\n}  // namespace platform::unicode_detail\n";

    if (!platform::generator::write_file(argv[6], out)) fail(std::string("cannot write ") + argv[6]);
    return 0;
}
