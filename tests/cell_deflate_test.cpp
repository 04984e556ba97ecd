// The export's own deflate encoder: whatever the bytes, zlib inflates its
// stream back to them, within the bound it gives.
#include "frontends/export/cell_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> round_trip(const std::vector<std::uint8_t>& in, const std::vector<int>& distances) {
    std::vector<std::uint8_t> z(exporter::cell_deflate_bound(in.size()));
    const std::size_t n =
        exporter::cell_deflate(in.data(), in.size(), distances.data(), static_cast<int>(distances.size()), z.data());
    EXPECT_LE(n, z.size());
    std::vector<std::uint8_t> out(in.size() + 1);
    uLongf out_n = out.size();
    EXPECT_EQ(uncompress(out.data(), &out_n, z.data(), n), Z_OK);
    out.resize(out_n);
    return out;
}

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

TEST(CellDeflate, InflatesBackToTheBytes) {
    std::uint32_t seed = 0x2545F491u;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}});
    cases.push_back({"one byte", {0x42}});
    cases.push_back({"a long run of one byte", std::vector<std::uint8_t>(1 << 20, 0x77)});
    std::vector<std::uint8_t> noise(300000);  // incompressible, several blocks of literals
    for (auto& b : noise) b = static_cast<std::uint8_t>(next(seed));
    cases.push_back({"noise", noise});
    // Rows of a picture: a filter byte, patterns that repeat across and
    // down, and now and then a changed byte, for matches of every length
    // and distance, over more symbols than a block takes.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 4000; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 360; ++x)
            rows.push_back(next(seed) % 97 == 0 ? static_cast<std::uint8_t>(next(seed))
                                                : static_cast<std::uint8_t>((x % 9) * 17 + (y / 16 % 5)));
    }
    cases.push_back({"rows", rows});
    std::vector<std::uint8_t> few(200000);  // two symbols only
    for (auto& b : few) b = next(seed) & 1 ? 'a' : 'b';
    cases.push_back({"two letters", few});
    for (const Case& c : cases) {
        // With the distances of the rows, with one past the window, and without.
        for (const std::vector<int>& d : {std::vector<int>{361, 1, 9, 722, 1444, 2888, 5776}, {40000, 3}, {}})
            EXPECT_TRUE(round_trip(c.bytes, d) == c.bytes) << c.what << " with " << d.size() << " distances";
    }
}

}  // namespace
