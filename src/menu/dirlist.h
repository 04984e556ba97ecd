// SPDX-License-Identifier: GPL-2.0-or-later
// The directory listing: the subdirectories of dir_text, then its files
// that match mask_text, each group in byte order of the names.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace menu {

inline constexpr int name_cells = 12;  // the width of a slot
// What a slot shows: CP437 cells, up to name_cells, with a terminator.
using ShownName = char[name_cells + 1];

struct Listing {
    // Linux paths and masks, not DOS's 80 and 12 characters; the fields on
    // the screen still show their first cells only.
    char dir_text[platform::path_max + 1] = "";
    char mask_text[platform::path_max + 1] = "*.zrk";

    // Slots 0..dir_count-1 are directories, then the files. Absent
    // (nullptr) when entry_count is 0. Each name is a heap copy of its own,
    // whole: the menu shows a long name's first cells and opens it by all
    // its bytes.
    char** entry_names = nullptr;
    // For each entry, what its slot shows: the name itself if it fits the
    // slot, else a DOS short alias unique within the list. In the same
    // allocation as entry_names, right behind it.
    ShownName* shown_names = nullptr;
    std::int16_t dir_count = 0;
    std::int16_t file_count = 0;
    std::int16_t entry_count = 0;
};
inline Listing listing;

// The counts are 16 bits: a larger directory lists its first entries only.
inline constexpr int max_entries = INT16_MAX;

void scan_directory();
// Fills shown_names for the list as it stands.
void make_shown_names();
void free_entries();
int compare_names(const char* a, const char* b);

}  // namespace menu
