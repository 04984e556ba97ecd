// SPDX-License-Identifier: GPL-2.0-or-later
// Ending an in-process run of the viewer: what the program holds until its
// exit is released, and every subsystem goes back to its program-start state.
#pragma once

#include <cstdint>

#include "engine/feed.h"
#include "engine/screen.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace zrk_test {

inline void end_in_process_run(platform::Dos& dos) {
    if (engine::feed.current_file) dos.close(engine::feed.current_file);
    engine::feed.current_file = nullptr;
    if (engine::screen.scrollback) dos.Dos::block_free(reinterpret_cast<std::uint8_t*>(engine::screen.scrollback));
    engine::screen.scrollback = nullptr;
    reset_viewer_state();
    platform::install(nullptr, nullptr);
}

}  // namespace zrk_test
