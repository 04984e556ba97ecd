// Showing one file from start to finish: the road every caller takes, from
// the command line, a list file or the menu.
#pragma once

namespace review {

// Opens the file at path as current_file, shows it, reviews the picture and
// closes it. False, with nothing shown, when it cannot be opened.
bool show_file(const char* path);

}  // namespace review
