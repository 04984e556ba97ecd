// SPDX-License-Identifier: GPL-2.0-or-later
// The thumbnail gallery a front end may offer, reached by the menu's G key
// and by the -G option.
#pragma once

#include <cstddef>

namespace menu {

// Shows folder (a directory, an archive or a folder in one) as a gallery
// until the user leaves it; false, with the reason in why, when it cannot
// be listed. nullptr where the front end has no gallery.
inline bool (*open_gallery)(const char* folder, char* why, std::size_t why_size) = nullptr;

}  // namespace menu
