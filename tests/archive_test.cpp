// SPDX-License-Identifier: GPL-2.0-or-later
// Archives as folders: named on the command line, exported, and the hostile
// ones (climbing names, a bomb, damage, old compression methods). The menu's
// side is in menu_test.cpp. Each archive is made here with libarchive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "support/archive_writer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using zrk_test::ArchiveFormat;
using zrk_test::ArchiveMember;
using zrk_test::Session;
using zrk_test::TempDir;

// A SAUCE record that says iCE colours, after the end-of-file mark.
std::string ice_record(const std::string& title) {
    std::string r = "\x1aSAUCE00" + title;
    r.resize(1 + 7 + 35, ' ');
    r += std::string(20, ' ') + std::string(20, ' ') + "19960417";
    r += std::string("\x10\x00\x00\x00\x01\x01\x84\x00\x19\x00\x00\x00\x00\x00\x00", 15);
    r.push_back('\x01');  // iCE colours
    r += std::string(22, '\0');
    return r;
}

const std::vector<ArchiveMember> pack = {
    {"c.ans", "C AT THE ROOT"}, {"art", "", true},
    {"art/a.ans", "ART A"},     {"art/deep/b.ans", "DEEP B"},  // its folder implied
    {"FILE_ID.DIZ", "THE DIZ"}, {"inner.zip", "A NESTED ARCHIVE IS A FILE"},
    {".hidden.ans", "HIDDEN"},
};

// The first line of each picture a run showed, in order.
std::vector<std::string> shown(const Session& s) {
    std::vector<std::string> rows;
    for (const zrk_test::Snapshot& b : s.blocks) rows.push_back(b.row_text(1));
    return rows;
}

// A list file names archives as the command line names files.
TEST(ArchiveCommandLine, AnArchiveNamedShowsEveryMemberAndPatternsReachIntoIt) {
    const struct {
        ArchiveFormat format;
        const char* file;
    } formats[] = {{ArchiveFormat::zip, "pack.zip"},
                   {ArchiveFormat::seven_zip, "pack.7z"},
                   {ArchiveFormat::tar_gz, "pack.tar.gz"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        TempDir t;
        const std::string archive = t.path() + "/" + f.file;
        zrk_test::write_archive(archive, f.format, pack);
        const struct {
            std::vector<std::string> args;
            std::vector<std::string> rows;
        } cases[] = {
            {{archive},
             {"THE DIZ", "C AT THE ROOT", "A NESTED ARCHIVE IS A FILE", "ART A", "DEEP B"}},  // files, then folders
            {{archive + "/*.ans", archive + "/art"}, {"C AT THE ROOT", "ART A", "DEEP B"}},
            {{archive + "/ART/*.ANS"}, {}},  // a folder's name is spelled as stored
            {{archive + "/art/A.ANS", archive + "/art/deep/./../deep/b.ans"}, {"ART A", "DEEP B"}},
            {{archive + "/art/../../" + f.file + "/c.ans"}, {"C AT THE ROOT"}},  // ".." out and back in
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.args));
            // Through a list file: on the command line a folder opens the menu.
            std::string words;
            for (const std::string& a : c.args) words += a + "\n";
            const std::string list = t.file("list", words);
            Session s;
            EXPECT_EQ(s.run({"-F", list}), 0);
            EXPECT_EQ(shown(s), c.rows);
        }
    }
}

// A name stored in CP437, as old ZIPs did, is read as CP437.
// Members of one name are each shown as themselves, in the viewer as in
// the export.
TEST(ArchiveCommandLine, MembersOfOneNameAreEachTheirOwn) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/dup.tar.gz", ArchiveFormat::tar_gz,
                            {{"same.ans", "FIRST"}, {"same.ans", "SECOND"}});
    Session s;
    fs::current_path(t.path());
    // Named in a list file: on the command line the pack opens the menu.
    EXPECT_EQ(s.run({"-F", t.file("list", "dup.tar.gz\n")}), 0);
    EXPECT_EQ(shown(s), (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST(ArchiveCommandLine, NamesThatAreNotUtf8AreCp437) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/old.zip", ArchiveFormat::zip, {{"caf\x82 \x8e.ans", "CAFE"}});
    Session s;
    EXPECT_EQ(s.run({t.path() + "/old.zip/caf\xC3\xA9 \xC3\x84.ans"}), 0);
    EXPECT_EQ(shown(s), std::vector<std::string>{"CAFE"});
}

// A member's record is its own: iCE colours and the title as for the same
// file on disk.
TEST(ArchiveCommandLine, SauceOfAMember) {
    TempDir t;
    const std::string art = "\x1b[5;44mICE" + ice_record("Packed Title");
    zrk_test::write_archive(t.path() + "/p.zip", ArchiveFormat::zip, {{"ice.ans", art}});
    Session s;
    ASSERT_EQ(s.view_path(t.path() + "/p.zip/ice.ans"), -1000);
    ASSERT_EQ(s.blocks.size(), 1u);
    EXPECT_TRUE(s.blocks[0].ice);
    EXPECT_STREQ(engine::feed.sauce.title, "Packed Title");
    EXPECT_EQ(engine::feed.sauce.tinfo1, 132);
    EXPECT_EQ(s.blocks[0].row_text(1), "ICE");
}

// What cannot be read is said after the banner; the files after it are shown.
TEST(ArchiveCommandLine, DamageAndOldMethodsAreSaidAndTheBatchGoesOn) {
    TempDir t;
    t.file("bad.zip", "this is no archive at all");
    std::string two;
    for (int i = 0; i < 100; ++i) two += "TWO";
    zrk_test::write_archive(t.path() + "/stored.zip", ArchiveFormat::zip_stored,
                            {{"old.ans", "OLD"}, {"two.ans", two}});
    const std::string whole = zrk_test::read_file(t.path() + "/stored.zip");
    t.file("old.zip", zrk_test::with_zip_method(whole, 6));
    t.file("cut.zip", whole.substr(0, whole.size() / 2));  // in the second member's bytes
    t.file("good.ans", "GOOD");
    // Members by pattern: an archive named alone would open the menu.
    const std::vector<std::string> batch{"bad.zip", "old.zip/*", "cut.zip/*", "good.ans"};
    const zrk_test::Process p = zrk_test::run_headless(batch, {}, t.path());
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.err.rfind(zrk_test::banner + "zrkview: bad.zip: cannot be read as an archive (", 0), 0u) << p.err;
    EXPECT_NE(p.err.find("\nzrkview: old.zip/old.ans: compression method not supported\n"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("\nzrkview: cut.zip: damaged archive, listed up to the damage"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("no file matches"), std::string::npos) << p.err;

    Session s;
    fs::current_path(t.path());
    EXPECT_EQ(s.run(batch), 0);
    EXPECT_EQ(shown(s), (std::vector<std::string>{two.substr(0, 80), "OLD", "GOOD"}));
}

// A member that inflates past 64 MiB is cut there, said, and costs little.
TEST(ArchiveHostile, AnInflatingBombIsCut) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/bomb.zip", ArchiveFormat::zip, {{"bomb.ans", std::string(1 << 20, '\0')}}, 65);
    EXPECT_LT(fs::file_size(t.path() + "/bomb.zip"), 1u << 20);
    const auto start = std::chrono::steady_clock::now();
    const zrk_test::Process p = zrk_test::run_headless({"bomb.zip/*"}, {}, t.path());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.err, zrk_test::banner + "zrkview: bomb.zip/bomb.ans: larger than 64 MiB: cut there\n");
    EXPECT_LT(took, std::chrono::seconds(20));
}

#ifdef ZRK_EXPORT_BIN
zrk_test::Process export_run(const std::vector<std::string>& args, const std::string& cwd = "") {
    return zrk_test::run_program(ZRK_EXPORT_BIN, args, {}, cwd);
}

// Every file under root, relative to it.
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The samples packed: each member's PNG is the PNG of the file on disk, byte
// for byte, in out/STEM/ for -o and beside the archive without it.
TEST(ArchiveExport, MembersComeOutAsTheFilesOnDiskDo) {
    TempDir t;
    std::vector<ArchiveMember> members;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ZRK_SAMPLES_DIR))
        if (e.path().extension() == ".zrk") {
            names.push_back(e.path().filename().string());
            members.push_back({"samples/" + names.back(), zrk_test::read_file(e.path().string())});
        }
    const std::string sauced = "\x1b[5;44mICE" + ice_record("Packed Title");
    members.push_back({"ice.ans", sauced});
    t.file("disk/ice.ans", sauced);
    names.push_back("ice.ans");
    zrk_test::write_archive(t.path() + "/Pack.Of.Art.zip", ArchiveFormat::zip, members);
    fs::create_directory(t.path() + "/out");

    std::vector<std::string> disk_args{"-o", t.path() + "/disk"};
    for (const std::string& n : names)
        if (n != "ice.ans") disk_args.push_back(std::string(ZRK_SAMPLES_DIR) + "/" + n);
    disk_args.push_back(t.path() + "/disk/ice.ans");
    zrk_test::Process p = export_run(disk_args);
    ASSERT_EQ(p.code, 0) << p.err;
    p = export_run({"-o", t.path() + "/out", t.path() + "/Pack.Of.Art.zip"});
    ASSERT_EQ(p.code, 0) << p.err;
    p = export_run({"Pack.Of.Art.zip"}, t.path());
    ASSERT_EQ(p.code, 0) << p.err;
    for (const std::string& n : names) {
        const std::string disk = zrk_test::read_file(t.path() + "/disk/" + n + ".png");
        ASSERT_FALSE(disk.empty()) << n;
        EXPECT_EQ(zrk_test::read_file(t.path() + "/out/Pack.Of.Art/" + n + ".png"), disk) << n;
        EXPECT_EQ(zrk_test::read_file(t.path() + "/Pack.Of.Art/" + n + ".png"), disk) << n;
    }
    // A member named alone goes where its archive's members go.
    fs::remove(t.path() + "/Pack.Of.Art/ice.ans.png");
    p = export_run({"Pack.Of.Art.zip/ice.ans"}, t.path());
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(zrk_test::read_file(t.path() + "/Pack.Of.Art/ice.ans.png"),
              zrk_test::read_file(t.path() + "/disk/ice.ans.png"));
    // The listing of a member's record is the file's, but for its name.
    const zrk_test::Process listed = export_run({"-s", t.path() + "/Pack.Of.Art.zip/ice.ans"});
    const zrk_test::Process on_disk = export_run({"-s", t.path() + "/disk/ice.ans"});
    EXPECT_EQ(listed.out.substr(listed.out.find('\n')), on_disk.out.substr(on_disk.out.find('\n')));
    EXPECT_NE(listed.out.find("width: 132"), std::string::npos) << listed.out;
}

// Names that climb, are absolute, hold control characters or repeat a
// base name: every output lands in out/STEM, named safely, apart.
TEST(ArchiveExport, NoMemberNamePlacesAnOutputOutsideTheDirectory) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/evil.zip", ArchiveFormat::zip,
                            {
                                {"../../climb.ans", "1"},
                                {"/etc/absolute.ans", "2"},
                                {"a/../../../up.ans", "3"},
                                {"dos\\..\\..\\back.ans", "4"},
                                {"bell\a\x1b[2J.ans", "5"},
                                {"x/same.ans", "6"},
                                {"y/same.ans", "7"},
                                {"..", "8"},
                            });
    fs::create_directory(t.path() + "/work");
    fs::create_directory(t.path() + "/work/out");
    const zrk_test::Process p = export_run({"-q", "-f", "text", "-o", "out", "../evil.zip"}, t.path() + "/work");
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(tree(t.path()), (std::vector<std::string>{"evil.zip", "work/out/evil/absolute.ans.txt",
                                                        "work/out/evil/back.ans.txt", "work/out/evil/bell__[2J.ans.txt",
                                                        "work/out/evil/climb.ans.txt", "work/out/evil/same.ans.txt",
                                                        "work/out/evil/up.ans.txt", "work/out/evil/y_same.ans.txt"}));
    EXPECT_EQ(zrk_test::read_file(t.path() + "/work/out/evil/y_same.ans.txt"), "7\n");

    // A folder of the archive's name that is a link is not written through.
    TempDir elsewhere;
    fs::remove_all(t.path() + "/work/out/evil");
    fs::create_directory_symlink(elsewhere.path(), t.path() + "/work/out/evil");
    const zrk_test::Process linked = export_run({"-f", "text", "-o", "out", "../evil.zip"}, t.path() + "/work");
    EXPECT_EQ(linked.code, 2);
    EXPECT_NE(linked.err.find("out/evil: cannot be the members' folder (a link or a file is in the way)\n"),
              std::string::npos)
        << linked.err;
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(ArchiveExport, DamagedArchivesAreSkippedAndSaid) {
    TempDir t;
    t.file("bad.zip", "no archive");
    zrk_test::write_archive(t.path() + "/stored.zip", ArchiveFormat::zip_stored,
                            {{"old.ans", "OLD"}, {"new.ans", "NEW"}});
    t.file("old.zip", zrk_test::with_zip_method(zrk_test::read_file(t.path() + "/stored.zip"), 6));
    t.file("good.ans", "GOOD");
    const zrk_test::Process p = export_run({"-f", "text", "-o", ".", "bad.zip", "old.zip", "good.ans"}, t.path());
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(p.err.find("zrkview-export: bad.zip: cannot be read as an archive ("), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("zrkview-export: old.zip/old.ans: compression method not supported\n"), std::string::npos)
        << p.err;
    EXPECT_EQ(zrk_test::read_file(t.path() + "/good.ans.txt"), "GOOD\n");
    EXPECT_FALSE(fs::exists(t.path() + "/old/old.ans.txt"));
    EXPECT_EQ(zrk_test::read_file(t.path() + "/old/new.ans.txt"), "NEW\n");
}

// A pack's executables, images and sound are not pictures: only members
// named or sniffed as art come out, the rest counted in one line; a member
// named explicitly is exported as asked.
TEST(ArchiveExport, PacksExportTheirArtOnly) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/pack.zip", ArchiveFormat::zip,
                            {{"LOGO.ANS", "LOGO"},
                             {"TEST.EXE", "MZ\x90\x00 code"},
                             {"TEST.BMP", "BM pixels"},
                             {"SONG.MID", "MThd"},
                             {"NONAME", "\x1b[31mSNIFFED"},
                             {"RECORDED", "TITLED" + ice_record("Sauce only")},
                             {"file_id.diz", "DIZ"}});
    zrk_test::Process p = export_run({"-f", "text", "-o", ".", "pack.zip"}, t.path());
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.err, "zrkview-export: pack.zip: 3 members are not art, skipped\n");
    EXPECT_EQ(tree(t.path() + "/pack"),
              (std::vector<std::string>{"LOGO.ANS.txt", "NONAME.txt", "RECORDED.txt", "file_id.diz.txt"}));
    p = export_run({"-f", "text", "-o", ".", "pack.zip/TEST.BMP"}, t.path());
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(zrk_test::read_file(t.path() + "/TEST.BMP.txt"), "BM pixels\n");
    // A pack with no art leaves no empty folder.
    zrk_test::write_archive(t.path() + "/noart.zip", ArchiveFormat::zip, {{"SETUP.EXE", "MZ"}});
    p = export_run({"-f", "text", "-o", ".", "noart.zip"}, t.path());
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.err, "zrkview-export: noart.zip: 1 member is not art, skipped\n");
    EXPECT_FALSE(fs::exists(t.path() + "/noart"));
}

// Members of one name each come out with their own bytes, however the
// archive orders them, and a compressed one in reverse order is read once.
TEST(ArchiveExport, MembersAreTakenByTheirPlaceNotTheirName) {
    for (const ArchiveFormat format : {ArchiveFormat::zip, ArchiveFormat::tar_gz}) {
        TempDir t;
        std::vector<ArchiveMember> members{{"same.ans", "FIRST"}, {"same.ans", "SECOND"}};
        for (int i = 2000; i-- > 0;) members.push_back({"m" + std::to_string(10000 + i) + ".ans", std::to_string(i)});
        const std::string name = format == ArchiveFormat::zip ? "p.zip" : "p.tar.gz";
        zrk_test::write_archive(t.path() + "/" + name, format, members);
        const auto start = std::chrono::steady_clock::now();
        const zrk_test::Process p = export_run({"-q", "-f", "text", "-o", ".", name}, t.path());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(p.code, 0) << p.err;
        EXPECT_EQ(zrk_test::read_file(t.path() + "/p/same.ans.txt"), "FIRST\n");
        EXPECT_EQ(zrk_test::read_file(t.path() + "/p/same.ans~2.txt"), "SECOND\n");
        EXPECT_EQ(zrk_test::read_file(t.path() + "/p/m10000.ans.txt"), "0\n");
        EXPECT_EQ(zrk_test::read_file(t.path() + "/p/m11999.ans.txt"), "1999\n");
        // Far from the minutes a re-read from the start for each member costs.
        EXPECT_LT(took, std::chrono::seconds(20));
    }
}

// A pack given twice in one run: the second's members do not replace the
// first's outputs, and the note names the member each belongs to.
TEST(ArchiveExport, APackGivenTwiceKeepsTheFirstOutputs) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/p.zip", ArchiveFormat::zip, {{"a.ans", "AAA"}, {"b.ans", "BBB"}});
    const zrk_test::Process p = export_run({"-q", "-f", "text", "-o", ".", "p.zip", "p.zip"}, t.path());
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.err,
              "zrkview-export: p.zip/a.ans: ./p/a.ans.txt is p.zip/a.ans's export: written as ./p/a.ans~2.txt\n"
              "zrkview-export: p.zip/b.ans: ./p/b.ans.txt is p.zip/b.ans's export: written as ./p/b.ans~2.txt\n");
    EXPECT_EQ(tree(t.path() + "/p"),
              (std::vector<std::string>{"a.ans.txt", "a.ans~2.txt", "b.ans.txt", "b.ans~2.txt"}));
}

// Whatever could not be read whole is said, naming archive and member, and
// ends the run with 2; what could be read is exported; nothing is made of
// an archive with no member.
TEST(ArchiveExport, EveryArchiveProblemIsSaidAndExits2) {
    TempDir t;
    std::string two;
    for (int i = 0; i < 100; ++i) two += "TWO";
    zrk_test::write_archive(t.path() + "/stored.zip", ArchiveFormat::zip_stored,
                            {{"one.ans", "ONE"}, {"two.ans", two}, {"three.ans", "THREE"}});
    const std::string whole = zrk_test::read_file(t.path() + "/stored.zip");
    t.file("cut.zip", whole.substr(0, whole.size() / 2));  // in the second member's bytes
    zrk_test::write_archive(t.path() + "/empty.zip", ArchiveFormat::zip, {});
    zrk_test::write_archive(t.path() + "/long.zip", ArchiveFormat::zip,
                            {{std::string(300, 'L') + ".ans", "LONG"}, {"short.ans", "SHORT"}});
    zrk_test::write_archive(t.path() + "/bomb.zip", ArchiveFormat::zip, {{"bomb.ans", std::string(1 << 20, '\0')}}, 65);
    t.file("good.ans", "GOOD");
    const struct {
        const char* archive;
        std::string err;                // a part of standard error
        std::vector<std::string> made;  // under the archive's folder
    } cases[] = {
        {"cut.zip", "zrkview-export: cut.zip/two.ans: damaged member", {"one.ans.txt"}},
        {"empty.zip", "zrkview-export: empty.zip: no members\n", {}},
        {"bomb.zip", "zrkview-export: bomb.zip/bomb.ans: larger than 64 MiB: cut there\n", {"bomb.ans.txt"}},
        {"long.zip", "zrkview-export: long.zip: member LLLLLLLLLL", {"short.ans.txt"}},
    };
    fs::create_directory(t.path() + "/out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const zrk_test::Process p = export_run({"-f", "text", "-o", "out", c.archive, "good.ans"}, t.path());
        EXPECT_EQ(p.code, 2);
        EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
        const std::string stem = std::string(c.archive).substr(0, std::strlen(c.archive) - 4);
        if (c.made.empty())
            EXPECT_FALSE(fs::exists(t.path() + "/out/" + stem));
        else
            EXPECT_EQ(tree(t.path() + "/out/" + stem), c.made);
        EXPECT_EQ(zrk_test::read_file(t.path() + "/out/good.ans.txt"), "GOOD\n");
        fs::remove_all(t.path() + "/out");
        fs::create_directory(t.path() + "/out");
    }
    EXPECT_FALSE(fs::exists(t.path() + "/out/empty.zip.txt"));
}

// The members' folder swapped for a link to another folder, again and
// again, while a pack is exported: nothing lands in the other folder.
TEST(ArchiveExport, AFolderSwappedForALinkMidwayIsNotFollowed) {
    TempDir t, elsewhere;
    std::vector<ArchiveMember> members;
    for (int i = 0; i < 3000; ++i) members.push_back({"m" + std::to_string(i) + ".ans", "X"});
    zrk_test::write_archive(t.path() + "/pack.zip", ArchiveFormat::zip_stored, members);
    const std::string out = t.path() + "/out", folder = out + "/pack", link = out + "/link";
    fs::create_directories(folder);
    fs::create_directory_symlink(elsewhere.path(), link);
    const pid_t pid = zrk_test::spawn_program({ZRK_EXPORT_BIN, "-q", "-f", "text", "-o", out, t.path() + "/pack.zip"},
                                              {}, t.path() + "/o", t.path() + "/e");
    ASSERT_GT(pid, 0);
    int status = 0, swaps = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
        if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    EXPECT_GT(swaps, 0);
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << zrk_test::read_file(t.path() + "/e");
}
#endif

}  // namespace
