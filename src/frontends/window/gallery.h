// SPDX-License-Identifier: GPL-2.0-or-later
// The window's thumbnail gallery: a folder or an archive as a grid of its
// pictures' first screens, each picture viewed and reviewed as from the menu.
#pragma once

#include <string>

#include "frontends/window/window.h"

namespace gallery {

// Shows a picture: open, view, review, close, as the menu does.
using ViewFile = void (*)(const char* path);

// Runs the gallery on folder (a directory, an archive or a folder in one)
// in the window until Esc; a folder in it opens a gallery of its own. False,
// with the reason in why, when folder cannot be listed.
bool run(platform::Window& window, const char* folder, ViewFile view, std::string& why);

}  // namespace gallery
