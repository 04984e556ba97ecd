// SPDX-License-Identifier: GPL-2.0-or-later
// MD5 (RFC 1321), for the names of the freedesktop thumbnail cache.
#pragma once

#include <cstddef>
#include <string>

namespace gallery {

// The 32 lower-case hex digits of the MD5 digest of n bytes.
std::string md5_hex(const void* data, std::size_t n);
inline std::string md5_hex(const std::string& s) { return md5_hex(s.data(), s.size()); }

}  // namespace gallery
