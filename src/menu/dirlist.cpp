// SPDX-License-Identifier: GPL-2.0-or-later
// The directory listing: folders then files matching the mask, sorted, with their short aliases.
#include "menu/dirlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/fail.h"
#include "menu/cp437_text.h"

namespace menu {

namespace {

// Room for dir_text, a separator and a mask.
char dir_pattern[2 * platform::path_max + 2];
char file_pattern[2 * platform::path_max + 2];
static_assert(sizeof file_pattern >= sizeof Listing::dir_text - 1 + 1 + sizeof Listing::mask_text,
              "a directory, its separator and a mask, with the closing 0");

// Which entries of a search go into the list.
using Test = bool (*)(const platform::FindEntry&);

bool is_listed_dir(const platform::FindEntry& e) {
    return (e.attr & platform::attr_directory) && std::strcmp(e.name, ".") != 0;
}

bool any_entry(const platform::FindEntry&) { return true; }

// Entries of a search that pass the test, never more than limit.
std::int16_t count_matches(const char* pattern, std::uint8_t mask, int limit, Test test) {
    std::int16_t n = 0;
    platform::FindEntry e;
    for (bool found = platform::dos().find_first(pattern, mask, e); found && n < limit;
         found = platform::dos().find_next(e))
        if (test(e)) ++n;
    return n;
}

// Stores copies of the names a search passes into slots from first on, no
// more than room of them: the directory may have changed since it was
// counted. Returns how many were stored, so no slot is left without a name.
std::int16_t store_matches(const char* pattern, std::uint8_t mask, int first, int room, Test test) {
    std::int16_t n = 0;
    platform::FindEntry e;
    for (bool found = platform::dos().find_first(pattern, mask, e); found && n < room;
         found = platform::dos().find_next(e)) {
        if (!test(e)) continue;
        const std::size_t size = std::strlen(e.name) + 1;
        auto* copy = static_cast<char*>(platform::dos().heap_alloc(size));
        if (!copy) continue;  // left out, like a name that vanished meanwhile
        std::memcpy(copy, e.name, size);
        listing.entry_names[first + n++] = copy;
    }
    return n;
}

void sort_names(int first, int last) {
    std::sort(listing.entry_names + first, listing.entry_names + last,
              [](const char* a, const char* b) { return compare_names(a, b) < 0; });
}

// ---- short aliases --------------------------------------------------------

constexpr char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Shown names compare as DOS compares names: without regard to case.
struct FoldHash {
    std::size_t operator()(std::string_view s) const {
        std::size_t h = 14695981039346656037u;
        for (const char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211u;
        return h;
    }
};
struct FoldEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
    }
};

// The CP437 cell a character of a name takes in an alias, or 0 for none
// (spaces and dots are dropped). Letters are upper case; what DOS refused in
// a short name, control characters and what the PC font lacks become '_'.
std::uint8_t alias_char(char32_t cp) {
    if (cp == ' ' || cp == '.') return 0;
    if (cp >= 'a' && cp <= 'z') return static_cast<std::uint8_t>(cp - 'a' + 'A');
    // Accented small letters whose capitals the PC font has.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
        if (const int upper = platform::cp437_byte_of(cp - 0x20)) return static_cast<std::uint8_t>(upper);
    }
    if (cp < 0x20 || cp == 0x7F || (cp < 0x80 && std::strchr("\"*+,/:;<=>?[\\]|", static_cast<int>(cp)))) return '_';
    const int b = platform::cp437_byte_of(cp);
    return b != 0 ? static_cast<std::uint8_t>(b) : '_';
}

// The characters of [p, end) as alias cells, at most max of them.
int alias_part(const char* p, const char* end, char* out, int max) {
    int n = 0;
    while (p < end && *p && n < max)
        if (const std::uint8_t c = alias_char(platform::utf8_decode(p))) out[n++] = static_cast<char>(c);
    return n;
}

// A name that fits its slot: its cells, or none ("") if it has more than a
// slot; every real name has at least one cell.
bool fitting_cells(const char* name, ShownName out) {
    int n = 0;
    for (const char* p = name; *p; ++n) {
        if (n == name_cells) {
            out[0] = '\0';
            return false;
        }
        out[n] = static_cast<char>(next_cp437(p));
    }
    out[n] = '\0';
    return true;
}

// The stem of a long name's aliases: up to six base cells, a '.' and up to
// three extension cells (the base from before the last dot, the extension
// from after it; leading dots belong to neither).
struct Stem {
    char base[7];
    char ext[4];
    int base_len, ext_len;
};

Stem stem_of(const char* name) {
    while (*name == '.') ++name;
    const char* dot = std::strrchr(name, '.');
    const char* base_end = dot ? dot : name + std::strlen(name);
    Stem s{};
    s.base_len = alias_part(name, base_end, s.base, 6);
    s.ext_len = dot ? alias_part(dot + 1, dot + std::strlen(dot), s.ext, 3) : 0;
    if (s.base_len == 0) s.base[s.base_len++] = '_';  // a base of spaces and dots only
    return s;
}

// BASE~N.EXT, with the base cut so that BASE~N keeps to eight cells.
void alias_of(const Stem& s, int number, ShownName out) {
    char tail[12];
    const int tail_len = std::snprintf(tail, sizeof tail, "~%d", number);
    const int base_len = std::min(s.base_len, 8 - tail_len);
    int n = 0;
    for (int i = 0; i < base_len; ++i) out[n++] = s.base[i];
    for (int i = 0; i < tail_len; ++i) out[n++] = tail[i];
    if (s.ext_len > 0) {
        out[n++] = '.';
        for (int i = 0; i < s.ext_len; ++i) out[n++] = s.ext[i];
    }
    out[n] = '\0';
}

}  // namespace

void scan_directory() {
    // Only the root ends in a separator; everything else needs one added.
    const std::size_t len = std::strlen(listing.dir_text);
    const char* sep = len > 0 && listing.dir_text[len - 1] == '/' ? "" : "/";
    std::snprintf(dir_pattern, sizeof dir_pattern, "%s%s*.*", listing.dir_text, sep);
    std::snprintf(file_pattern, sizeof file_pattern, "%s%s%s", listing.dir_text, sep, listing.mask_text);

    listing.dir_count = count_matches(dir_pattern, platform::attr_directory, max_entries, is_listed_dir);
    listing.file_count = count_matches(file_pattern, 0, max_entries - listing.dir_count, any_entry);
    listing.entry_count = static_cast<std::int16_t>(listing.dir_count + listing.file_count);
    listing.entry_names = nullptr;
    if (listing.entry_count == 0) return;

    const auto count = static_cast<std::size_t>(listing.entry_count);
    listing.entry_names = static_cast<char**>(platform::dos().heap_alloc(count * (sizeof(char*) + sizeof(ShownName))));
    if (!listing.entry_names)
        engine::fail("Can't allocate memory for directory entries!", engine::exit_no_entry_memory);
    listing.shown_names = reinterpret_cast<ShownName*>(listing.entry_names + count);

    listing.dir_count = store_matches(dir_pattern, platform::attr_directory, 0, listing.dir_count, is_listed_dir);
    listing.file_count = store_matches(file_pattern, 0, listing.dir_count, listing.file_count, any_entry);
    listing.entry_count = static_cast<std::int16_t>(listing.dir_count + listing.file_count);
    if (listing.entry_count == 0) {  // everything vanished between the searches
        platform::dos().heap_free(listing.entry_names);
        listing.entry_names = nullptr;
        listing.shown_names = nullptr;
        return;
    }
    sort_names(0, listing.dir_count);
    sort_names(listing.dir_count, listing.entry_count);
    make_shown_names();
}

void make_shown_names() {
    bool any_long = false;
    for (int i = 0; i < listing.entry_count; ++i)
        if (!fitting_cells(listing.entry_names[i], listing.shown_names[i])) any_long = true;
    if (!any_long) return;
    // An empty shown name is a long one, still to be given its alias. Names
    // that fit are taken first, so no alias looks like one of them.
    const auto is_long = [](int i) { return listing.shown_names[i][0] == '\0'; };
    std::unordered_set<std::string_view, FoldHash, FoldEqual> taken;
    taken.reserve(static_cast<std::size_t>(listing.entry_count));
    for (int i = 0; i < listing.entry_count; ++i)
        if (!is_long(i)) taken.emplace(listing.shown_names[i]);
    // Numbers count up from ~1 in list order; each stem goes on from its last
    // number, since every number below it is taken for good.
    std::unordered_map<std::string, int> last_number;
    for (int i = 0; i < listing.entry_count; ++i) {
        if (!is_long(i)) continue;
        const Stem s = stem_of(listing.entry_names[i]);
        int& number = last_number[std::string(s.base, static_cast<std::size_t>(s.base_len)) + '.' +
                                  std::string(s.ext, static_cast<std::size_t>(s.ext_len))];
        do alias_of(s, ++number, listing.shown_names[i]);
        while (!taken.emplace(listing.shown_names[i]).second);
    }
}

void free_entries() {
    if (!listing.entry_names) return;
    for (int i = 0; i < listing.entry_count; ++i) platform::dos().heap_free(listing.entry_names[i]);
    platform::dos().heap_free(listing.entry_names);
    listing.entry_names = nullptr;
    listing.shown_names = nullptr;
}

int compare_names(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace menu
