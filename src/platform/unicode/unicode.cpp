// SPDX-License-Identifier: GPL-2.0-or-later
// Looks characters up in the width and composition tables built from the Unicode data.
#include "platform/unicode.h"

#include <algorithm>

namespace platform {

namespace {

bool in_ranges(const unicode_detail::Range* r, int n, char32_t cp) {
    const unicode_detail::Range* end = r + n;
    const unicode_detail::Range* at =
        std::upper_bound(r, end, cp, [](char32_t c, const unicode_detail::Range& range) { return c < range.first; });
    return at != r && cp <= (at - 1)->last;
}

}  // namespace

int unicode_width(char32_t cp) {
    using namespace unicode_detail;
    if (cp < 0x300) return 1;  // no mark before the combining diacritics
    if (in_ranges(zero_width, zero_width_count, cp)) return 0;
    return in_ranges(wide, wide_count, cp) ? 2 : 1;
}

char32_t unicode_compose(char32_t base, char32_t mark) {
    using namespace unicode_detail;
    const Composition* end = compositions + compositions_count;
    const Composition* at =
        std::lower_bound(compositions, end, Composition{base, mark, 0}, [](const Composition& x, const Composition& y) {
            return x.base != y.base ? x.base < y.base : x.mark < y.mark;
        });
    return at != end && at->base == base && at->mark == mark ? at->composed : 0;
}

}  // namespace platform
