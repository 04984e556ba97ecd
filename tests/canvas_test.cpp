// The canvas: pictures as wide as their SAUCE record or -W says, and as
// long as they run, through the viewer, the overview and the export.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>

#include "engine/options.h"
#include "engine/screen.h"
#include "support/harness.h"

namespace {

using zrk_test::Session;

// A SAUCE record after the end-of-file mark, for a file of the given data
// type, file type and first number (the width of a character file).
std::string sauce(std::uint8_t data_type, std::uint8_t file_type, std::uint16_t tinfo1) {
    std::string r = "\x1aSAUCE00" + std::string(35 + 20 + 20, ' ') + "19960417";
    r += std::string(4, '\0');  // file size
    r.push_back(static_cast<char>(data_type));
    r.push_back(static_cast<char>(file_type));
    r.push_back(static_cast<char>(tinfo1 & 0xFF));
    r.push_back(static_cast<char>(tinfo1 >> 8));
    r += std::string(8, '\0');  // no height, comments or flags
    r += std::string(22, '\0');
    return r;
}

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST(Canvas, WidthComesFromACharacterFilesRecord) {
    const std::string text(200, 'x');
    const struct {
        const char* what;
        std::string record;
        int cols;
    } cases[] = {
        {"no record", "", 80},
        {"ANSI, 160 wide", sauce(1, 1, 160), 160},
        {"ASCII, 132 wide", sauce(1, 0, 132), 132},
        {"ANSI, 40 wide", sauce(1, 1, 40), 80},
        {"ANSI, far too wide", sauce(1, 1, 5000), 1024},
        {"a bitmap's width is not a text width", sauce(2, 1, 160), 80},
        {"RIPscript", sauce(1, 3, 160), 80},
    };
    for (const auto& c : cases) {
        Session s;
        s.view(text + c.record);
        EXPECT_EQ(engine::screen.cols, c.cols) << c.what;
        // The line wraps at the picture's width, not at 80.
        const std::string first = s.buffer_text(1);
        EXPECT_EQ(first.size(), static_cast<std::size_t>(std::min(c.cols, 200))) << c.what;
        EXPECT_EQ(first.size() + s.buffer_text(2).size() + s.buffer_text(3).size(), 200u) << c.what;
    }
}

TEST(Canvas, CursorMovesStopAtTheWidth) {
    Session s;
    // 170 columns on, the cursor wraps at 160; a row and column beyond the
    // edge land on the last column as they do at 80.
    s.view("\x1b[170Ca\x1b[3;500Hb\x1b[5;160Hc" + sauce(1, 1, 160));
    EXPECT_EQ(s.buffer_cell(2, 1).ch, 'a');
    EXPECT_EQ(s.buffer_cell(5, 160).ch, 'c');
    EXPECT_EQ(engine::screen.cursor_col, 1);  // c filled the last column: the cursor wrapped
}

TEST(Canvas, OptionForcesTheWidth) {
    Session s;
    const std::string file = s.dir.file("wide.ans", std::string(120, 'y') + sauce(1, 1, 160));
    ASSERT_EQ(s.run({"-W", "100", file}), 0);
    EXPECT_EQ(engine::screen.cols, 100);
    EXPECT_EQ(s.buffer_text(1), std::string(100, 'y'));
    EXPECT_EQ(s.buffer_text(2), std::string(20, 'y'));

    for (const char* bad : {"79", "1025", "wide"}) {
        Session t;
        EXPECT_EQ(t.run({"-W", bad, file}), 1) << bad;
    }
}

TEST(Canvas, TheReviewOpensOnTheLastScreenOfALongPicture) {
    Session s("@1 end pgup esc");  // End: the last page, where the review opens
    s.view(lines(450) + "the end");
    ASSERT_GE(s.blocks.size(), 1u);
    EXPECT_EQ(s.blocks[0].row_text(25), "the end");
    EXPECT_EQ(s.blocks[0].row_text(1), "line 427");
    EXPECT_EQ(s.blocks[2].row_text(1), "line 405");  // a page of 22 lines up
}

TEST(Canvas, TheOverviewScalesAPictureTallerThanItsScreen) {
    // 1,000 lines need every second line and column to fit: strips of 240
    // lines, 80 pixels wide. Lines 999 and 1,000 are the 500th shown, the
    // fifth strip's 20th: a square of four red blocks stays red; one red
    // block among three black cells is their average in linear light.
    Session s("@1 kp+ kp+ esc esc");
    std::string breaks;
    for (int i = 1; i < 999; ++i) breaks += "\r\n";
    s.view("\x1b[1;31m" + breaks + "\xDB\xDB  \xDB\r\n\xDB\xDB");
    ASSERT_EQ(engine::last_line(), 1000);
    ASSERT_GE(s.blocks.size(), 3u);
    ASSERT_TRUE(s.blocks[2].graphics);
    EXPECT_EQ(s.blocks[2].pixel(4 * 80, 19 * 4), 12);
    EXPECT_EQ(s.blocks[2].exact_pixel(4 * 80, 19 * 4), 0u);
    EXPECT_EQ(s.blocks[2].pixel(4 * 80, 20 * 4), 0);
    // Columns 5 and 6: bright red (FF5555) a quarter of the light, nearest VGA red.
    EXPECT_EQ(s.blocks[2].exact_pixel(4 * 80 + 4, 19 * 4 + 1), platform::exact_rgb(137, 42, 42));
    EXPECT_EQ(s.blocks[2].pixel(4 * 80 + 4, 19 * 4 + 1), 4);
}

#ifdef ZRK_EXPORT_BIN
TEST(Canvas, TheExportWritesEveryLineAtTheFullWidth) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("long.ans", lines(450));
    const zrk_test::Process text = zrk_test::run_program(ZRK_EXPORT_BIN, {"-f", "text", file});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, [] {
        std::string s;
        for (int i = 1; i <= 450; ++i) s += "line " + std::to_string(i) + "\n";
        return s;
    }());

    const std::string wide = dir.file("wide.ans", std::string(150, 'w') + sauce(1, 1, 160));
    for (const auto& [args, width] :
         {std::pair<std::vector<std::string>, int>{{}, 1440}, {{"-8"}, 1280}, {{"-W", "200"}, 1800}}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-o", dir.path() + "/wide.png", wide});
        const zrk_test::Process png = zrk_test::run_program(ZRK_EXPORT_BIN, a);
        ASSERT_EQ(png.code, 0) << png.err;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir.path() + "/wide.png").c_str()));
        EXPECT_EQ(static_cast<int>(image.width), width);
        EXPECT_EQ(image.height, 16u);
        png_image_free(&image);
    }
}
#endif

}  // namespace
