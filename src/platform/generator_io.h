// SPDX-License-Identifier: GPL-2.0-or-later
// What the build-time table generators share: glibc's charmaps read, and the source file they make written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform::generator {

// Code point per code from a glibc charmap (lines "<U0391>  /x80  NAME"),
// the first mapping of a code counting; the controls below 0x20 and DEL,
// and codes the charmap leaves out, keep CP437's pictures, as every code
// page's font draws them. seen says which codes the charmap gave. False
// when the file cannot be read.
inline bool read_charmap(const char* path, std::vector<char32_t>& map, std::vector<bool>& seen) {
    map.assign(platform::cp437_unicode, platform::cp437_unicode + 256);
    seen.assign(256, false);
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    unsigned cp, code;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "<U%x> /x%x", &cp, &code) == 2 && code < 256 && !seen[code]) {
            seen[code] = true;
            if (code >= 0x20 && code != 0x7F) map[code] = cp;
        }
    std::fclose(f);
    return true;
}

// out written whole to path; false when it cannot be.
inline bool write_file(const char* path, const std::string& out) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace platform::generator
