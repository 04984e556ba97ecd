// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's details view: one line a file with its SAUCE fields, sorted by
// a column, and the search over a folder tree that fills it.
#pragma once

#include <string>

namespace menu {

// Where the details view is: the first item on screen and the selected one.
struct DetailsPage {
    int first = 0, sel = 0;
};
inline DetailsPage details_page;

// Rows of the screen the list takes, and where it starts.
inline constexpr int details_top = 2, details_rows = 19;

// What the view hands back to the menu's loop.
enum class DetailsExit { classic, enter_folder, quit };

// Runs the view over collection until a key leaves it; for enter_folder,
// folder is the path to go into. search_first starts with the search prompt.
DetailsExit run_details(std::string& folder, bool search_first);
void draw_details();

// Looks through the current directory, its folders and packs for files
// whose name, record or text hold query, collecting them as they are found;
// Esc stops it. found runs after each one found, and now and then.
void search_tree(const std::string& query, void (*found)());

}  // namespace menu
