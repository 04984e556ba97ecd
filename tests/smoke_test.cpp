#include <gtest/gtest.h>

#include "support/harness.h"

TEST(Smoke, ShowsText) {
    zrk_test::Session s;
    s.view("Hello");
    ASSERT_FALSE(s.blocks.empty());
    EXPECT_EQ(s.blocks[0].row_text(1), "Hello");
}
