#include "menu/dirlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/fail.h"

namespace menu {

namespace {

// Room for dir_text, a separator and a mask.
char dir_pattern[2 * platform::path_max + 2];
char file_pattern[2 * platform::path_max + 2];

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

    listing.entry_names =
        static_cast<char**>(platform::dos().heap_alloc(static_cast<std::size_t>(listing.entry_count) * sizeof(char*)));
    if (!listing.entry_names)
        engine::fail("Can't allocate memory for directory entries!", engine::exit_no_entry_memory);

    listing.dir_count = store_matches(dir_pattern, platform::attr_directory, 0, listing.dir_count, is_listed_dir);
    listing.file_count = store_matches(file_pattern, 0, listing.dir_count, listing.file_count, any_entry);
    listing.entry_count = static_cast<std::int16_t>(listing.dir_count + listing.file_count);
    if (listing.entry_count == 0) {  // everything vanished between the searches
        platform::dos().heap_free(listing.entry_names);
        listing.entry_names = nullptr;
        return;
    }
    sort_names(0, listing.dir_count);
    sort_names(listing.dir_count, listing.entry_count);
}

void free_entries() {
    if (!listing.entry_names) return;
    for (int i = 0; i < listing.entry_count; ++i) platform::dos().heap_free(listing.entry_names[i]);
    platform::dos().heap_free(listing.entry_names);
    listing.entry_names = nullptr;
}

int compare_names(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace menu
