// SPDX-License-Identifier: GPL-2.0-or-later
// The SAUCE record read from real files, broken ones included, and the
// nearest VGA colour the 24-bit colour sequences will use.
#include "platform/sauce.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "platform/vga_palette.h"
#include "support/harness.h"

namespace {

using platform::nearest_vga;
using platform::Sauce;
using zrk_test::Session;

// s cut or filled to width bytes.
std::string pad(std::string s, std::size_t width, char fill = ' ') {
    s.resize(width, fill);
    return s;
}

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    return s;
}

struct Record {
    std::string id = "SAUCE", version = "00";
    std::string title = "Night Tune", author = "zrk", group = "Founders", date = "19960417";
    std::uint32_t file_size = 1234;
    std::uint8_t data_type = 1, file_type = 1;
    std::uint16_t tinfo1 = 80, tinfo2 = 25, tinfo3 = 0, tinfo4 = 0;
    int comments = 0;
    std::uint8_t flags = 0;
    std::string font = "IBM VGA";
};

// The 128 bytes of r.
std::string record(const Record& r) {
    std::string s = pad(r.id, 5) + pad(r.version, 2) + pad(r.title, 35) + pad(r.author, 20) + pad(r.group, 20) +
                    pad(r.date, 8) + le(r.file_size, 4) + le(r.data_type, 1) + le(r.file_type, 1) + le(r.tinfo1, 2) +
                    le(r.tinfo2, 2) + le(r.tinfo3, 2) + le(r.tinfo4, 2) +
                    le(static_cast<std::uint32_t>(r.comments), 1) + le(r.flags, 1) + pad(r.font, 22, '\0');
    EXPECT_EQ(s.size(), 128u);
    return s;
}

Record with_comments(int n) {
    Record r;
    r.comments = n;
    return r;
}

// An id and the 64-byte lines.
std::string comment_block(const std::vector<std::string>& lines, const std::string& id = "COMNT") {
    std::string s = id;
    for (const auto& l : lines) s += pad(l, 64);
    return s;
}

const std::string art = "\x1b[1;33mHello\x1b[0m\r\n\x1a";

struct Case {
    const char* what;
    std::string bytes;
    bool present;
    std::string title;  // when present
    std::vector<std::string> comments;
};

std::vector<Case> cases() {
    Record wrong_id, wrong_version;
    wrong_id.id = "SAUSE";
    wrong_version.version = "01";
    std::vector<std::string> many;
    for (int i = 0; i < 255; ++i) many.push_back("line " + std::to_string(i));
    return {
        {"no record", art, false, "", {}},
        {"empty file", "", false, "", {}},
        {"record, no comments", art + record({}), true, "Night Tune", {}},
        {"record with comments",
         art + comment_block({"Drawn for the founders  ", "greets to all"}) + record(with_comments(2)),
         true,
         "Night Tune",
         {"Drawn for the founders", "greets to all"}},
        {"the record alone, 128 bytes", record({}), true, "Night Tune", {}},
        {"the comment block fills the file before the record",
         comment_block({"only"}) + record(with_comments(1)),
         true,
         "Night Tune",
         {"only"}},
        {"255 comments", art + comment_block(many) + record(with_comments(255)), true, "Night Tune", many},
        {"truncated record", art + record({}).substr(0, 127), false, "", {}},
        {"record followed by a byte", art + record({}) + "\n", false, "", {}},
        {"wrong id", art + record(wrong_id), false, "", {}},
        {"wrong version", art + record(wrong_version), false, "", {}},
        {"shorter than 128 bytes", record({}).substr(0, 127), false, "", {}},
        {"impossible comment count", art + record(with_comments(5)), false, "", {}},
        {"comment block one byte short", comment_block({"a", "b"}).substr(1) + record(with_comments(2)), false, "", {}},
        {"count fits, no COMNT", std::string(200, 'x') + record(with_comments(2)), true, "Night Tune", {}},
        {"COMNT in the wrong case",
         art + comment_block({"a"}, "comnt") + record(with_comments(1)),
         true,
         "Night Tune",
         {}},
    };
}

void expect_case(const Case& c, bool got, const Sauce& s) {
    EXPECT_EQ(got, c.present);
    EXPECT_EQ(s.present, c.present);
    EXPECT_EQ(std::string(s.title), c.present ? c.title : "");
    ASSERT_EQ(s.comment_count, static_cast<int>(c.comments.size()));
    for (std::size_t i = 0; i < c.comments.size(); ++i) EXPECT_EQ(std::string(s.comments[i]), c.comments[i]) << i;
    if (!c.present) {
        EXPECT_EQ(s.flags, 0) << "a broken record leaves nothing behind";
    }
}

// Something for read_sauce and parse_sauce to clear.
void make_stale(Sauce& s) {
    s.present = true;
    std::strcpy(s.title, "stale");
    s.flags = 0xFF;
    s.comment_count = 3;
}

TEST(Sauce, TableOfFiles) {
    zrk_test::TempDir dir;
    auto s = std::make_unique<Sauce>();
    int n = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("art" + std::to_string(n++) + ".ans", c.bytes);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const off_t at = c.bytes.size() >= 3 ? 3 : 0;
        ASSERT_EQ(lseek(fd, at, SEEK_SET), at);

        make_stale(*s);
        expect_case(c, platform::read_sauce(fd, *s), *s);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), at) << "the file offset moved";
        if (c.bytes.size() > 3) {
            char next = 0;
            EXPECT_EQ(read(fd, &next, 1), 1);
            EXPECT_EQ(next, c.bytes[3]);
        }
        close(fd);

        // The same bytes in memory, as the whole tail of the file.
        make_stale(*s);
        expect_case(c, platform::parse_sauce(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), *s),
                    *s);
    }
}

TEST(Sauce, EveryField) {
    Record r;
    r.title = "\xB0\xB1\xB2 Night \xDB";  // CP437 as stored
    r.author = pad("zrk", 20, '\0');
    r.group = std::string("Foun ders  \0\0", 13);
    r.file_size = 0x04030201;
    r.data_type = 5;
    r.file_type = 160;
    r.tinfo1 = 0x0102;
    r.tinfo2 = 0x0304;
    r.tinfo3 = 0x0506;
    r.tinfo4 = 0xFFFF;
    r.flags = 0x01 | 2 << 1 | 1 << 3;
    r.font = "IBM VGA 437";
    const std::string long_line(64, '#');
    const std::string bytes = art + comment_block({long_line, "", "  indented  "}) + [&] {
        r.comments = 3;
        return record(r);
    }();

    auto s = std::make_unique<Sauce>();
    ASSERT_TRUE(platform::parse_sauce(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), *s));
    EXPECT_STREQ(s->title, "\xB0\xB1\xB2 Night \xDB");
    EXPECT_STREQ(s->author, "zrk");
    EXPECT_STREQ(s->group, "Foun ders");
    EXPECT_STREQ(s->date, "19960417");
    EXPECT_STREQ(s->font, "IBM VGA 437");
    EXPECT_EQ(s->file_size, 0x04030201u);
    EXPECT_EQ(s->data_type, 5);
    EXPECT_EQ(s->file_type, 160);
    EXPECT_EQ(s->tinfo1, 0x0102);
    EXPECT_EQ(s->tinfo2, 0x0304);
    EXPECT_EQ(s->tinfo3, 0x0506);
    EXPECT_EQ(s->tinfo4, 0xFFFF);
    EXPECT_TRUE(s->ice());
    EXPECT_EQ(s->letter_spacing(), 2);
    EXPECT_EQ(s->aspect(), 1);
    ASSERT_EQ(s->comment_count, 3);
    EXPECT_EQ(std::string(s->comments[0]), long_line);
    EXPECT_STREQ(s->comments[1], "");
    EXPECT_STREQ(s->comments[2], "  indented");

    r.flags = 0x02 | 2 << 3;
    r.comments = 0;
    const std::string plain = record(r);
    ASSERT_TRUE(platform::parse_sauce(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), *s));
    EXPECT_FALSE(s->ice());
    EXPECT_EQ(s->letter_spacing(), 1);
    EXPECT_EQ(s->aspect(), 2);
    EXPECT_EQ(s->comment_count, 0);
    EXPECT_STREQ(s->comments[0], "") << "the comments of the last parse are gone";
}

TEST(Sauce, NotRegularFiles) {
    const std::string bytes = art + record({});
    auto s = std::make_unique<Sauce>();

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(p[1]);
    make_stale(*s);
    EXPECT_FALSE(platform::read_sauce(p[0], *s));
    EXPECT_FALSE(s->present);
    EXPECT_STREQ(s->title, "");
    std::string left(bytes.size() + 1, '\0');
    EXPECT_EQ(read(p[0], left.data(), left.size()), static_cast<ssize_t>(bytes.size())) << "nothing of the pipe read";
    close(p[0]);

    zrk_test::TempDir dir;
    for (const std::string& path : {std::string("/dev/null"), dir.path()}) {
        SCOPED_TRACE(path);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        make_stale(*s);
        EXPECT_FALSE(platform::read_sauce(fd, *s));
        EXPECT_FALSE(s->present);
        close(fd);
    }
    make_stale(*s);
    EXPECT_FALSE(platform::read_sauce(-1, *s));
    EXPECT_FALSE(s->present);
}

// The examples of the issue, palette entries to themselves, clamping, ties.
static_assert(nearest_vga(255, 85, 85, 16) == 12);
static_assert(nearest_vga(0, 0, 170, 8) == 1);
static_assert(nearest_vga(0, 170, 0, 16) == 2);
static_assert(nearest_vga(300, -5, 999, 16) == 13);  // (255, 0, 255)
static_assert(nearest_vga(0, 0, 85, 16) == 0);       // as near black as blue: the lower index
static_assert(nearest_vga(255, 85, 85, 8) == 6);     // no bright red among 8: brown
static_assert(nearest_vga(255, 255, 255, 8) == 7);

TEST(NearestVga, Table) {
    struct Row {
        int r, g, b, count, want;
    };
    const Row rows[] = {
        {255, 85, 85, 16, 12}, {0, 0, 170, 8, 1},      {0, 170, 0, 16, 2},     {0, 170, 0, 8, 2},
        {170, 85, 0, 16, 6},   {128, 128, 128, 16, 7}, {100, 100, 100, 16, 8}, {256, 256, 256, 16, 15},
        {-1, -1, -1, 16, 0},   {255, 255, 85, 16, 14},
    };
    for (const auto& row : rows)
        EXPECT_EQ(nearest_vga(row.r, row.g, row.b, row.count), row.want)
            << row.r << "," << row.g << "," << row.b << " among " << row.count;
    for (int i = 0; i < 16; ++i) {
        const auto& c = platform::vga_palette[i];
        EXPECT_EQ(nearest_vga(c.r, c.g, c.b, 16), i);
        if (i < 8) {
            EXPECT_EQ(nearest_vga(c.r, c.g, c.b, 8), i);
        }
    }
}

TEST(Sauce, WindowTitle) {
    const auto with = [](std::string title, std::string author, std::string group) {
        Record r;
        r.title = std::move(title);
        r.author = std::move(author);
        r.group = std::move(group);
        return record(r);
    };
    const struct {
        const char* what;
        std::string bytes;  // the file's tail
        const char* name;
        std::size_t size;
        std::string title;
    } cases[] = {
        {"all three", with("Night Tune", "zrk", "Founders"), "a.ans", 512, "Night Tune \u2014 zrk (Founders)"},
        {"title alone", with("Night Tune", "", ""), "a.ans", 512, "Night Tune"},
        {"no group", with("Night Tune", "zrk", ""), "a.ans", 512, "Night Tune \u2014 zrk"},
        {"no author", with("Night Tune", "", "Founders"), "a.ans", 512, "Night Tune (Founders)"},
        {"CP437", with("\xB0\xDB caf\x82 \x01", "", ""), "a.ans", 512, "\u2591\u2588 caf\u00e9 \u263a"},
        {"no title: the name", with("", "zrk", "Founders"), "a.ans", 512, "a.ans"},
        {"no record", art, "a.ans", 512, "a.ans"},
        {"a name's controls and broken bytes", art, "a\x1b]0;x\x07\xff\xc2\x9b\xc3\xa9.ans", 512,
         "a?]0;x???\u00e9.ans"},
        {"neither", art, nullptr, 512, ""},
        {"cut at a whole character", with("\x82\x82\x82", "", ""), "a.ans", 6, "\u00e9\u00e9"},
    };
    auto s = std::make_unique<Sauce>();
    for (const auto& c : cases) {
        platform::parse_sauce(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), *s);
        char out[512];
        platform::sauce_title(*s, c.name, out, c.size);
        EXPECT_EQ(std::string(out), c.title) << c.what;
    }
}

// ---- the record through the viewer --------------------------------------

const std::string picture = "\x1b[5;44mBRIGHT\x1b[0m\r\n";

Record flagged(int comments = 0) {
    Record r = with_comments(comments);
    r.flags = 0x01 | 2 << 1;  // iCE, 9-pixel letters
    return r;
}

TEST(SauceInTheViewer, ICEColoursInTheHeadlessDump) {
    zrk_test::TempDir d;
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> options;
        int ice;
    } cases[] = {
        {"the record's iCE flag", picture + "\x1a" + comment_block({"greets"}) + record(flagged(1)), {}, 1},
        {"-I", picture, {"-I"}, 1},
        {"ESC[?33h", "\x1b[?33h" + picture, {}, 1},
        {"a record without the flag", picture + "\x1a" + record({}), {}, 0},
        {"a flagged record cut short", picture + "\x1a" + record(flagged()).substr(0, 127), {}, 0},
        {"none of them", picture, {}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dump = d.path() + "/dump" + std::to_string(n);
        std::filesystem::create_directory(dump);
        std::vector<std::string> args = c.options;
        args.push_back(d.file("art" + std::to_string(n++) + ".ans", c.bytes));
        const auto p = zrk_test::run_headless(args, {"ZRKVIEW_DUMP=" + dump});
        EXPECT_EQ(p.code, 0) << p.err;
        const std::string txt = zrk_test::read_file(dump + "/0001.txt");
        EXPECT_EQ(txt.substr(0, txt.find('\n')),
                  "rows=25 cursor=hidden graphics=0 time=0 ice=" + std::to_string(c.ice));
        EXPECT_EQ(txt.substr(txt.find('\n') + 1, 7), "BRIGHT\n") << "the record is never shown";
        EXPECT_EQ(txt.find("SAUCE"), std::string::npos);
        const std::string bin = zrk_test::read_file(dump + "/0001.bin");
        ASSERT_EQ(bin.size(), 8000u);
        EXPECT_EQ(static_cast<std::uint8_t>(bin[1]), 0x97) << "the attribute as stored";
    }
}

TEST(SauceInTheViewer, TheRecordIsKeptAndEachFileStartsAfresh) {
    zrk_test::TempDir d;
    const std::string with_record = d.file("a.zrk", picture + "\x1a" + comment_block({"greets"}) + record(flagged(1)));
    const std::string without = d.file("b.zrk", picture);

    {
        // Two files in a row: the second starts without the first one's record.
        Session s;
        std::vector<std::string> titles, comments;
        s.also_on_block([&] {
            titles.emplace_back(engine::feed.sauce.title);
            comments.emplace_back(engine::feed.sauce.comment_count ? engine::feed.sauce.comments[0] : "");
        });
        EXPECT_EQ(s.run({with_record, without}), 0);
        ASSERT_EQ(s.blocks.size(), 2u);
        EXPECT_TRUE(s.blocks[0].ice);
        EXPECT_FALSE(s.blocks[1].ice);
        EXPECT_EQ(titles, (std::vector<std::string>{"Night Tune", ""}));
        EXPECT_EQ(comments, (std::vector<std::string>{"greets", ""}));
    }
    // The menu looks as before once the file's review has ended.
    Session menu("enter @1 esc esc");
    EXPECT_EQ(menu.run({"-m", d.path() + "/a.zrk"}), 0);
    ASSERT_EQ(menu.blocks.size(), 3u);
    EXPECT_FALSE(menu.blocks[0].ice);
    EXPECT_TRUE(menu.blocks[1].ice);
    EXPECT_EQ(menu.blocks[1].row_text(1), "BRIGHT");
    EXPECT_FALSE(menu.blocks[2].ice);
}

}  // namespace
