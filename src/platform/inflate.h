// SPDX-License-Identifier: GPL-2.0-or-later
// Reads zlib streams (deflate, RFC 1950/1951) whole: the compressed chunks of PNG files, text and images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The data of the zlib stream in[0..n) into out, at most limit bytes.
// False for a broken stream or one that would pass the limit.
bool zlib_inflate(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out, std::size_t limit);

}  // namespace platform
