// SPDX-License-Identifier: GPL-2.0-or-later
// Large zeroed memory whose pages are taken only as they are written, for
// buffers sized for the longest picture that most pictures barely touch.
#pragma once

#include <cstddef>

namespace platform {

// nullptr when the address space is not there.
void* reserve_pages(std::size_t bytes);
// Reads as zero again, the pages given back.
void zero_pages(void* at, std::size_t bytes);
// The address space itself given back; nullptr does nothing.
void release_pages(void* at, std::size_t bytes);

}  // namespace platform
