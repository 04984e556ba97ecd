// SPDX-License-Identifier: GPL-2.0-or-later
// Whatever a writer of FILE streams writes (the export's renderers), as a
// string; the writer's own result is expected to be true.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zrk_test {

template <typename Write>
std::string capture(Write write) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    EXPECT_TRUE(write(f));
    std::fclose(f);
    std::string s(data, size);
    std::free(data);
    return s;
}

}  // namespace zrk_test
