// SPDX-License-Identifier: GPL-2.0-or-later
// A SAUCE record as readable `key: value` lines, for zrkview-export -s.
#pragma once

#include <cstdio>

#include "platform/sauce.h"

namespace exporter {

// "file: NAME", then the record's fields, or "sauce: none" for a file
// without one. name is written as given (the caller makes it printable); the
// record's text is CP437 and comes out as UTF-8, its control bytes as the
// PC's glyphs, so nothing in it reaches a terminal as a control character.
// own_font_height is that of the font the file brings, which is shown
// whatever the record names (0 for none). False when writing failed.
bool write_sauce_listing(std::FILE* out, const char* name, const platform::Sauce& sauce, int own_font_height = 0);

}  // namespace exporter
