// SPDX-License-Identifier: GPL-2.0-or-later
// How the engine and the layers above it end the program: the message, then
// the exit code. Defined by the program's shell; the engine never comes back
// from it.
#pragma once

namespace engine {

// Exit codes of the viewer's own where the classic ones say nothing.
inline constexpr int exit_key_redefinition = 2;
inline constexpr int exit_no_entry_memory = 4;

[[noreturn]] void fail(const char* message, int code);

}  // namespace engine
