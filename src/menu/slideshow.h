// SPDX-License-Identifier: GPL-2.0-or-later
// Slideshows over a list of pictures: each shown, scrolled and left in turn.
#pragma once

#include <string>
#include <vector>

namespace menu {

// Shows the pictures one after another (in a random order with shuffle)
// until the last or until Esc.
void run_slideshow(std::vector<std::string> paths, bool shuffle);
// The same over the files of a folder that match the mask path's mask.
void play_folder(const char* mask_path);

}  // namespace menu
