// SPDX-License-Identifier: GPL-2.0-or-later
// The platform's PNG writer read back with libpng, row by row, at widths around the encoder's window and add.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png/png_file.h"
#include "platform/png/png_out.h"
#include "support/capture.h"
#include "support/harness.h"

namespace {

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Rows as libpng decodes them: 3 bytes a pixel.
std::vector<std::vector<std::uint8_t>> decode_rows(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::vector<std::uint8_t>> rows;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << "libpng: " << image.message;
        return rows;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng: " << image.message;
        return rows;
    }
    const std::size_t stride = std::size_t{image.width} * 3;
    for (std::size_t y = 0; y < image.height; ++y)
        rows.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(y * stride),
                          bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    return rows;
}

// Rows a few times wider than a scan line is alike, put fresh or repeated
// as a scaled picture repeats them, must come back as they went in, on
// both sides of the encoder's 32 KB window and of its largest add (the
// filter byte and 40,959 bytes), where rows are taken in pieces.
TEST(PngWriter, RowsAroundTheWindowComeBackAsTheyWent) {
    struct Case {
        const char* what;
        bool rgb;
        int depth;
        std::uint32_t width;  // pixels
    };
    const Case cases[] = {
        {"indexed, 32,767 bytes", false, 8, 32767}, {"indexed, 32,768 bytes", false, 8, 32768},
        {"indexed, 33,100 bytes", false, 8, 33100}, {"indexed, 36,865 bytes", false, 8, 36865},
        {"indexed, 40,959 bytes", false, 8, 40959}, {"indexed, 40,960 bytes", false, 8, 40960},
        {"indexed, 49,000 bytes", false, 8, 49000}, {"4-bit, 40,959 bytes", false, 4, 81918},
        {"RGB, 32,766 bytes", true, 8, 10922},      {"RGB, 32,769 bytes", true, 8, 10923},
        {"RGB, 36,864 bytes", true, 8, 12288},      {"RGB, 40,959 bytes", true, 8, 13653},
        {"RGB, 40,962 bytes", true, 8, 13654},
    };
    // Palette entries told apart by their red alone.
    platform::Rgb palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 7)};
    for (const Case& c : cases)
        for (const int repeat : {1, 3}) {  // at its own size, and scaled 3 times
            SCOPED_TRACE(std::string(c.what) + (repeat > 1 ? ", scaled" : ""));
            platform::PngHeader h;
            h.width = c.width;
            h.height = 14;
            h.rgb = c.rgb;
            h.depth = c.depth;
            h.palette = palette;
            h.palette_size = c.depth == 4 ? 16 : 256;
            const std::size_t row_bytes = platform::png_row_bytes(h);
            std::vector<std::vector<std::uint8_t>> given;  // each row as its pixels' RGB
            std::uint32_t seed = 0x9E3779B9u ^ c.width;
            const std::string png = zrk_test::capture([&](std::FILE* f) {
                platform::png_begin(f, h, nullptr, 0, repeat > 1 ? 0 : 9);
                for (std::uint32_t y = 0; y < h.height; ++y) {
                    if (y % repeat) {
                        platform::png_repeat_row();
                        given.push_back(given.back());
                        continue;
                    }
                    // Runs of a few values, as drawn cells make, with noise.
                    std::uint8_t* row = platform::png_row();
                    for (std::size_t i = 0; i < row_bytes; ++i)
                        row[i] = next(seed) % 5 == 0 ? static_cast<std::uint8_t>(next(seed))
                                                     : static_cast<std::uint8_t>((i / 7 + y) % 13);
                    std::vector<std::uint8_t> rgb;
                    for (std::uint32_t x = 0; x < c.width; ++x) {
                        if (c.rgb) {
                            rgb.insert(rgb.end(), row + 3 * x, row + 3 * x + 3);
                            continue;
                        }
                        const std::uint8_t index = c.depth == 8 ? row[x] : (x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4);
                        rgb.insert(rgb.end(), {palette[index].r, palette[index].g, palette[index].b});
                    }
                    given.push_back(std::move(rgb));
                    platform::png_put_row();
                }
                return platform::png_end();
            });
            const auto rows = decode_rows(png);
            ASSERT_EQ(rows.size(), given.size());
            for (std::size_t y = 0; y < rows.size(); ++y) ASSERT_TRUE(rows[y] == given[y]) << "row " << y;
        }
}

// A file is written under a temporary name of its own and renamed; when the
// rename fails (a folder in the way), the temporary goes too.
TEST(PngWriter, FilesAppearWholeOrNotAtAll) {
    zrk_test::TempDir dir;
    const auto fill = [](int y, std::uint8_t* row) {
        for (int x = 0; x < 5 * 3; ++x) row[x] = static_cast<std::uint8_t>(x * 16 + y);
    };
    const std::string path = dir.path() + "/shot.png";
    ASSERT_TRUE(platform::write_png(path, 5, 2, fill));
    const auto rows = decode_rows(zrk_test::read_file(path));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], 1);
    EXPECT_EQ(rows[1][14], 14 * 16 + 1);

    std::filesystem::create_directories(dir.path() + "/taken/inside");
    EXPECT_FALSE(platform::write_png(dir.path() + "/taken", 5, 2, fill));
    EXPECT_FALSE(platform::write_png(dir.path() + "/missing/shot.png", 5, 2, fill));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"shot.png", "taken"}));
}

}  // namespace
