// SPDX-License-Identifier: GPL-2.0-or-later
// Reads Zstandard frames whole, through libzstd loaded at first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class Unzstd { ok, broken, too_large, missing };

// Whether libzstd could be loaded (once; later calls are free).
bool zstd_available();

// The data of the Zstandard frames in[0..n) into out, at most limit bytes.
// Windows past 8 MiB are refused, so that no header makes the decoder
// allocate more than that.
Unzstd zstd_decompress(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out, std::size_t limit);

}  // namespace platform
