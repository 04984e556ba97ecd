// SPDX-License-Identifier: GPL-2.0-or-later
// Slideshows: the review runs them, one picture at a time, from here.
#include "menu/slideshow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "menu/dirlist.h"
#include "platform/dos.h"
#include "review/review.h"
#include "review/show.h"

namespace menu {

void run_slideshow(std::vector<std::string> paths, bool shuffle) {
    if (shuffle) {
        std::mt19937 order(std::random_device{}());
        std::shuffle(paths.begin(), paths.end(), order);
    }
    review::Slideshow& show = review::slideshow;
    const bool was_on = show.on;
    show.on = true;
    show.stopped = show.paused = false;
    for (const std::string& p : paths) {
        review::show_file(p.c_str());
        if (show.stopped) break;
    }
    show.on = was_on;
}

void play_folder(const char* mask_path) {
    static platform::PathParts parts;
    platform::Dos::split_path(mask_path, parts);
    const Listing kept = listing;  // the menu's, should one be open
    std::snprintf(listing.dir_text, sizeof listing.dir_text, "%s", parts.dir[0] ? parts.dir : ".");
    if (std::snprintf(listing.mask_text, sizeof listing.mask_text, "%s%s", parts.name, parts.ext) < 0)
        std::strcpy(listing.mask_text, "*.*");
    scan_directory();
    std::vector<std::string> paths;
    const std::string dir = listing.dir_text;
    for (int i = listing.dir_count; i < listing.entry_count; ++i)
        paths.push_back(dir + (dir.back() == '/' ? "" : "/") + listing.entry_names[i]);
    free_entries();
    listing = kept;
    run_slideshow(std::move(paths), review::slideshow.shuffle);
}

}  // namespace menu
