// PNG files of screens, for the headless dumps and the window's screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Writes a width x height RGB picture whose row y the callback fills (3 bytes
// a pixel; up to png_row_slack more may be written). Written under a name of
// its own beside path and renamed, so a reader never sees half a file and
// two writers of the same picture never share one; nothing is left under
// that name on failure. False if the file could not be written.
bool write_png(const std::string& path, int width, int height,
               const std::function<void(int y, std::uint8_t* rgb_row)>& fill_row);

}  // namespace platform
