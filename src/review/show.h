// SPDX-License-Identifier: GPL-2.0-or-later
// Showing one file from start to finish: the road every caller takes, from
// the command line, a list file or the menu.
#pragma once

#include "platform/dos.h"

namespace review {

// Opens the file at path as current_file, shows it, reviews the picture and
// closes it. False, with nothing shown, when it cannot be opened.
bool show_file(const char* path);
// The same for a file already open (standard input); it is closed after.
// name, if any, titles the window when the file has no SAUCE title.
void show_open_file(platform::File* file, const char* name = nullptr);

}  // namespace review
