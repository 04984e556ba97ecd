// SPDX-License-Identifier: GPL-2.0-or-later
// Real ANSI art from the shared corpus loads whole and without complaint.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

TEST(Corpus, RealArtLoadsWithoutError) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(ZRK_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << ZRK_CORPUS_DIR;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(ZRK_CORPUS_DIR)) {
        if (e.path().extension() != ".ans") continue;
        ++files;
        zrk_test::TempDir dump;
        const auto p = zrk_test::run_headless({"-N", e.path().string()}, {"ZRKVIEW_DUMP=" + dump.path()});
        EXPECT_EQ(p.code, 0) << e.path();
        EXPECT_EQ(p.out, "") << e.path();
        // The picture has something on its last screen.
        const std::string screen = zrk_test::read_file(dump.path() + "/0001.txt");
        EXPECT_GT(screen.size(), 500u) << e.path();
    }
    EXPECT_GT(files, 0);
}
