// Ending an in-process run of the viewer: what the program holds until its
// exit is released, and every subsystem goes back to its program-start state.
#pragma once

#include <cstdint>

#include "engine/feed.h"
#include "engine/screen.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace zrk_test {

inline void end_in_process_run(platform::Platform& plat) {
    if (engine::current_file) plat.close(engine::current_file);
    engine::current_file = nullptr;
    if (engine::scrollback) plat.Platform::block_free(reinterpret_cast<std::uint8_t*>(engine::scrollback));
    engine::scrollback = nullptr;
    reset_viewer_state();
    platform::install(nullptr);
}

}  // namespace zrk_test
