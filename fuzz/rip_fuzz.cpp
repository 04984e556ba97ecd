// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes drawn by the RIPscrip reader: it must end, stay on the canvas and leave only palette indexes there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/readers/readers.h"
#include "platform/pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::read_rip(data, size);
    for (const std::uint8_t p : platform::pixels.index)
        if (p > 15) {
            std::fprintf(stderr, "a pixel outside the 16 palette indexes: %d\n", p);
            std::abort();
        }
    return 0;
}
