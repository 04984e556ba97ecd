// SPDX-License-Identifier: GPL-2.0-or-later
// The picture behind the menu: 25 rows of 80 cells, copied to the screen as
// it is. Its fields and the box of names are blanks in attribute 0x0F.
#pragma once

#include <array>

#include "platform/platform.h"

namespace menu {

inline constexpr int template_rows = 25;
inline constexpr int template_cells = template_rows * platform::video_cols;

extern const std::array<platform::Cell, template_cells> menu_template;

}  // namespace menu
