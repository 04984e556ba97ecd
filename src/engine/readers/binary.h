// The binary readers, one a format; each is handed the file's data without
// its SAUCE record.
#pragma once

#include "engine/readers/canvas.h"

namespace engine::readers {

// width: the picture's, from the record; 160 when it gives none.
PictureSize read_bin(const std::uint8_t* data, std::size_t n, int width);
PictureSize read_xbin(const std::uint8_t* data, std::size_t n, platform::Look& look);
PictureSize read_adf(const std::uint8_t* data, std::size_t n, platform::Look& look);
PictureSize read_idf(const std::uint8_t* data, std::size_t n, platform::Look& look);
// width: the picture's, from the record; 80 when it gives none.
PictureSize read_tundra(const std::uint8_t* data, std::size_t n, int width);

}  // namespace engine::readers
