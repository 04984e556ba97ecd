// SPDX-License-Identifier: GPL-2.0-or-later
// A program of one layer and those below it, linked whole: it links only if
// no layer calls one above it.
#include <cstdlib>

#ifdef ZRK_LAYER_BELOW_SHELL
namespace engine {
[[noreturn]] void fail(const char*, int) { std::abort(); }
}  // namespace engine
#endif

int main() { return 0; }
