// SPDX-License-Identifier: GPL-2.0-or-later
// The line field's answer to a key it does not take: nothing here, where a PC might beep.
#include "menu/line_input.h"

namespace menu {

void refuse_key() {}

}  // namespace menu
