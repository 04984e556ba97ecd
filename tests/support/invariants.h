// SPDX-License-Identifier: GPL-2.0-or-later
// Soundness checks of the engine's state, shared by the tests and the fuzz
// targets: each returns an empty string when all is well, else what broke.
#pragma once

#include <string>

namespace zrk_test {

// The cursor inside the screen, the scroll counters within the buffer, and
// read_ptr on or before data_end, the 0 byte that ends the loaded data. Files are
// shown in the 25-row mode, which bounds scroll_top even while the review
// holds another.
std::string engine_invariants();

// The 1,536 bytes behind line 400 of scrollback are never written: fill
// them after the buffer is obtained, check them before it is given back.
void guard_scrollback_tail();
std::string scrollback_tail_intact();

// The viewer's standard output holds nothing but its own "Incomplete
// sequence at N" messages, so nothing of a file reaches the terminal there.
std::string standard_output_sound(const std::string& out);

}  // namespace zrk_test
