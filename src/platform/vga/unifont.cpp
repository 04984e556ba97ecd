// SPDX-License-Identifier: GPL-2.0-or-later
// Glyphs for characters beyond CP437, from GNU Unifont, built into the program.
#include "platform/vga/unifont.h"

#include <algorithm>
#include <cstring>

extern "C" const std::uint8_t zrk_unifont_data[];

namespace platform::unifont {

namespace {

struct Table {
    std::uint32_t count = 0;
    const std::uint8_t* keys = nullptr;  // count little-endian words
    const std::uint8_t* rows = nullptr;  // 32 bytes each
    std::uint32_t key(std::uint32_t i) const {
        std::uint32_t k;
        std::memcpy(&k, keys + 4 * i, sizeof k);
        return k;
    }
};

const Table& table() {
    static const Table t = [] {
        Table t;
        std::memcpy(&t.count, zrk_unifont_data, sizeof t.count);
        t.keys = zrk_unifont_data + 4;
        t.rows = t.keys + 4 * std::size_t{t.count};
        return t;
    }();
    return t;
}

bool find(char32_t cp, Glyph& out) {
    const Table& t = table();
    std::uint32_t lo = 0, hi = t.count;
    while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if ((t.key(mid) & 0x7FFFFFFF) < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == t.count || (t.key(lo) & 0x7FFFFFFF) != cp) return false;
    out = {t.rows + 32 * std::size_t{lo}, (t.key(lo) & 0x80000000u) != 0};
    return true;
}

}  // namespace

Glyph glyph(char32_t cp) {
    Glyph g{};
    if (find(cp, g)) return g;
    static const Glyph replacement = [] {
        Glyph r{};
        find(0xFFFD, r);
        return r;
    }();
    return replacement;
}

}  // namespace platform::unifont
