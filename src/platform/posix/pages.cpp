// SPDX-License-Identifier: GPL-2.0-or-later
// Reserved zeroed memory whose pages are taken only as they are written (mmap with MAP_NORESERVE).
#include "platform/pages.h"

#include <sys/mman.h>

#include <cstring>

namespace platform {

void* reserve_pages(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void zero_pages(void* at, std::size_t bytes) {
    // Private anonymous pages read as zero once dropped.
    if (madvise(at, bytes, MADV_DONTNEED) != 0) std::memset(at, 0, bytes);
}

void release_pages(void* at, std::size_t bytes) {
    if (at) munmap(at, bytes);
}

}  // namespace platform
