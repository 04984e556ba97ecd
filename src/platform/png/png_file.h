// PNG files of screens, for the headless dumps and the window's screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Writes a width x height RGB picture whose row y the callback fills (3 bytes
// a pixel). Written under another name and renamed, so a reader never sees
// half a file. False if the file could not be written.
bool write_png(const std::string& path, int width, int height,
               const std::function<void(int y, std::uint8_t* rgb_row)>& fill_row);

}  // namespace platform
