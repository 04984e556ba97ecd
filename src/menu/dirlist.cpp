#include "menu/dirlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/shell.h"

namespace menu {

using platform::pc;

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
    for (bool found = pc().find_first(pattern, mask, e); found && n < limit; found = pc().find_next(e))
        if (test(e)) ++n;
    return n;
}

// Stores copies of the names a search passes into slots from first on, no
// more than room of them: the directory may have changed since it was
// counted. Returns how many were stored, so no slot is left without a name.
std::int16_t store_matches(const char* pattern, std::uint8_t mask, int first, int room, Test test) {
    std::int16_t n = 0;
    platform::FindEntry e;
    for (bool found = pc().find_first(pattern, mask, e); found && n < room; found = pc().find_next(e)) {
        if (!test(e)) continue;
        const std::size_t size = std::strlen(e.name) + 1;
        auto* copy = static_cast<char*>(pc().heap_alloc(size));
        if (!copy) continue;  // left out, like a name that vanished meanwhile
        std::memcpy(copy, e.name, size);
        entry_names[first + n++] = copy;
    }
    return n;
}

void sort_names(int first, int last) {
    std::sort(entry_names + first, entry_names + last,
              [](const char* a, const char* b) { return compare_names(a, b) < 0; });
}

}  // namespace

void scan_directory() {
    // Only the root ends in a separator; everything else needs one added.
    const std::size_t len = std::strlen(dir_text);
    const char* sep = len > 0 && dir_text[len - 1] == '/' ? "" : "/";
    std::snprintf(dir_pattern, sizeof dir_pattern, "%s%s*.*", dir_text, sep);
    std::snprintf(file_pattern, sizeof file_pattern, "%s%s%s", dir_text, sep, mask_text);

    dir_count = count_matches(dir_pattern, platform::attr_directory, max_entries, is_listed_dir);
    file_count = count_matches(file_pattern, 0, max_entries - dir_count, any_entry);
    entry_count = static_cast<std::int16_t>(dir_count + file_count);
    entry_names = nullptr;
    if (entry_count == 0) return;

    entry_names = static_cast<char**>(pc().heap_alloc(static_cast<std::size_t>(entry_count) * sizeof(char*)));
    if (!entry_names) shell::quit_viewer("Can't allocate memory for directory entries!", shell::exit_no_entry_memory);

    dir_count = store_matches(dir_pattern, platform::attr_directory, 0, dir_count, is_listed_dir);
    file_count = store_matches(file_pattern, 0, dir_count, file_count, any_entry);
    entry_count = static_cast<std::int16_t>(dir_count + file_count);
    if (entry_count == 0) {  // everything vanished between the searches
        pc().heap_free(entry_names);
        entry_names = nullptr;
        return;
    }
    sort_names(0, dir_count);
    sort_names(dir_count, entry_count);
}

void free_entries() {
    if (!entry_names) return;
    for (int i = 0; i < entry_count; ++i) pc().heap_free(entry_names[i]);
    pc().heap_free(entry_names);
    entry_names = nullptr;
}

int compare_names(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace menu
