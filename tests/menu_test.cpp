// The file menu end to end: key scripts over temporary directory trees.
#include "menu/menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "engine/fail.h"
#include "menu/dirlist.h"
#include "menu/gallery_hook.h"
#include "menu/template.h"
#include "platform/keys.h"
#include "shell/shell.h"
#include "support/archive_writer.h"
#include "support/harness.h"
#include "support/run_end.h"

namespace {

namespace fs = std::filesystem;
using zrk_test::banner;
using zrk_test::Session;
using zrk_test::Snapshot;
using zrk_test::TempDir;

// What a menu screen shows: the names in the slots, the highlighted slot,
// and the two fields.
struct MenuView {
    std::string slot[33];
    int marked = -1;
    std::string mask, dir;
};

std::string cells(const Snapshot& s, int row, int col, int width) {
    std::string t;
    for (int i = 0; i < width; ++i) t.push_back(static_cast<char>(s.at(row, col + i).ch));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

MenuView menu_view(const Snapshot& s) {
    MenuView v;
    for (int slot = 0; slot < 33; ++slot) {
        const int row = 11 + slot % 11, col = 20 + 15 * (slot / 11);
        v.slot[slot] = cells(s, row, col, 12);
        if (s.at(row, col - 1).attr == 0x40) {
            EXPECT_EQ(v.marked, -1) << "two highlights";
            v.marked = slot;
        }
    }
    v.mask = cells(s, 8, 26, 12);
    v.dir = cells(s, 9, 31, 31);
    return v;
}

// A snapshot of the menu, not of a file: the box's corner is there.
bool is_menu(const Snapshot& s) {
    const platform::Cell corner = menu::menu_template[21 * 80 + 17];
    return s.at(22, 18).ch == corner.ch && s.at(22, 18).attr == corner.attr;
}

std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Entry i of a tree of n entries: ".." and then e01.zrk, e02.zrk, ...
std::string entry(int i) {
    if (i == 0) return "..";
    return (i < 10 ? "e0" : "e") + std::to_string(i) + ".zrk";
}

void make_files(const TempDir& t, int entries) {
    for (int i = 1; i < entries; ++i) t.file(entry(i), "file " + entry(i));
}

// The menu over a directory, through the whole program as the shell starts it.
struct MenuRun {
    explicit MenuRun(std::string keys) : s(std::move(keys)) {}
    int run(const std::string& dir, const std::string& mask = "*.zrk") { return s.run({"-M", dir + "/" + mask}); }
    MenuView last() const { return menu_view(s.blocks.back()); }
    // The first row of each screen that was not the menu: the files shown.
    std::vector<std::string> pictures() const {
        std::vector<std::string> rows;
        for (const Snapshot& b : s.blocks)
            if (!is_menu(b)) rows.push_back(b.row_text(1));
        return rows;
    }
    Session s;
};

// Where the menu opens and with which mask, from the mask path.
TEST(MenuStart, DirectoryAndMaskFromTheMaskPath) {
    TempDir t;
    t.file("sub/a.ans", "");
    t.file("sub/b.zrk", "");
    const std::string here = cwd();
    struct Case {
        std::string mask_path, dir, mask, first_file;
    } cases[] = {
        {t.path() + "/sub/", t.path() + "/sub", "*.zrk", "b.zrk"},
        {t.path() + "/sub/*.ANS", t.path() + "/sub", "*.ANS", "a.ans"},
        {t.path() + "/missing/*.ans", here, "*.ans", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask_path);
        Session s;
        EXPECT_EQ(s.run({"-M", c.mask_path}), 0);
        const MenuView v = menu_view(s.blocks.at(0));
        EXPECT_EQ(v.dir, c.dir.substr(0, 31));
        EXPECT_EQ(v.mask, c.mask);
        if (!c.first_file.empty()) {
            ASSERT_GE(v.marked, 0);
            EXPECT_EQ(v.slot[v.marked], c.first_file);
        }
        EXPECT_EQ(cwd(), here);
    }
}

// A folder named on the command line (a directory, a pack, a folder in a
// pack) is browsed with every file listed; Esc goes on to the next argument.
TEST(MenuStart, AFolderOnTheCommandLineOpensTheMenuInIt) {
    TempDir t;
    t.file("art/sub/x.ans", "");
    t.file("art/a.ans", "");
    t.file("art/b.txt", "");
    zrk_test::write_archive(t.path() + "/art/pack.zip", zrk_test::ArchiveFormat::zip,
                            {{"in/m.ans", "M"}, {"FILE_ID.DIZ", "DIZ"}});
    t.file("after.ans", "AFTER");
    const std::string here = cwd();
    MenuRun m("esc esc esc @1 esc");
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    const int code = m.s.run({"art", "art/pack.zip", "art/pack.zip/in", "after.ans"});
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m.s.plat.err, banner);
    using Names = std::vector<std::string>;
    const auto slots = [&](std::size_t i, int n) {
        const MenuView v = menu_view(m.s.blocks.at(i));
        EXPECT_EQ(v.mask, "*.*");
        return Names(v.slot, v.slot + n);
    };
    ASSERT_GE(m.s.blocks.size(), 4u);
    EXPECT_EQ(slots(0, 6), (Names{"..", "pack.zip", "sub", "a.ans", "b.txt", ""}));
    EXPECT_EQ(menu_view(m.s.blocks[0]).dir, (t.path() + "/art").substr(0, 31));
    EXPECT_EQ(slots(1, 4), (Names{"..", "in", "FILE_ID.DIZ", ""}));
    EXPECT_EQ(slots(2, 3), (Names{"..", "m.ans", ""}));
    EXPECT_EQ(m.pictures(), Names{"AFTER"});
}

// Paging and moving keys over lists of 10, 40 and 60 entries: the page's
// first entry and the highlighted slot after the keys.
TEST(MenuKeys, PagingAndClamping) {
    struct Case {
        int entries;
        const char* keys;
        int first, slot;
    } cases[] = {
        {40, "", 0, 1},  // the first file is selected
        {40, "down down down down pgdn", 7, 5},
        {40, "down down down down pgdn pgdn", 7, 32},
        {40, "pgdn pgup", 0, 1},
        {40, "pgup", 0, 0},
        {40, "end", 7, 32},
        {40, "end down right", 7, 32},
        {40, "end home", 0, 0},
        {40, "up up up", 0, 0},
        {40, "right right right", 2, 32},
        {60, "pgdn up up up up up up up up down down down down down", 20, 5},
        {60, "pgdn up up up up up up up up down down down down down left", 14, 0},
        {60, "pgdn up up up up up up up up down down down down down left up up up up", 10, 0},
        {60, "pgdn up up up up up up up up down down down down down left up up up up up", 9, 0},
        {10, "end", 0, 9},
        {10, "pgdn", 0, 9},
        {10, "right right", 0, 9},
        {10, "left", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, keys: " << c.keys);
        TempDir t;
        make_files(t, c.entries);
        MenuRun m(c.keys);
        EXPECT_EQ(m.run(t.path()), 0);
        const MenuView v = m.last();
        EXPECT_EQ(v.slot[0], entry(c.first));
        EXPECT_EQ(v.marked, c.slot);
        EXPECT_EQ(v.slot[c.slot], entry(c.first + c.slot));
        for (int s = 0; s < 33; ++s) EXPECT_EQ(v.slot[s], c.first + s < c.entries ? entry(c.first + s) : "");
    }
}

// More than 32 subdirectories: the first file shows in slot 32, and Enter on
// a directory of a later page enters it.
TEST(MenuKeys, ManySubdirectoriesAndEnterOnALaterPage) {
    TempDir t;
    for (int i = 1; i <= 40; ++i) fs::create_directory(t.path() + "/" + entry(i).substr(0, 3));
    t.file("f1.zrk", "");
    t.file("f2.zrk", "");
    t.file("e40/inner.zrk", "");
    MenuRun m("up enter");
    EXPECT_EQ(m.run(t.path()), 0);
    ASSERT_EQ(m.s.blocks.size(), 3u);
    MenuView v = menu_view(m.s.blocks[0]);
    EXPECT_EQ(v.slot[0], "e09");  // dir_count 41 - 32
    EXPECT_EQ(v.marked, 32);
    EXPECT_EQ(v.slot[32], "f1.zrk");
    v = menu_view(m.s.blocks[1]);
    EXPECT_EQ(v.marked, 31);
    EXPECT_EQ(v.slot[31], "e40");
    v = menu_view(m.s.blocks[2]);
    EXPECT_EQ(v.dir, t.path() + "/e40");
    EXPECT_EQ(v.slot[0], "..");
    EXPECT_EQ(v.slot[1], "inner.zrk");
    EXPECT_EQ(v.slot[2], "");
    EXPECT_EQ(v.marked, 1);
}

// Enter on a file of a later page shows that file; back in the menu the
// same entry is still selected.
TEST(MenuKeys, EnterShowsTheSelectedFileAndComesBack) {
    TempDir t;
    make_files(t, 40);
    // @1: the key after Enter waits for the review, not for the loading.
    MenuRun m("down down down down pgdn enter @1 esc");
    EXPECT_EQ(m.run(t.path()), 0);
    ASSERT_EQ(m.s.blocks.size(), 8u);
    EXPECT_EQ(m.s.blocks[6].row_text(1), "file e12.zrk");
    const MenuView v = m.last();
    EXPECT_EQ(v.slot[0], entry(7));
    EXPECT_EQ(v.marked, 5);
}

// G opens the front end's gallery on the folder shown and draws the menu
// again after it; where there is no gallery G does nothing.
TEST(MenuKeys, GOpensTheGalleryOnTheFolderShown) {
    TempDir t;
    make_files(t, 5);
    static std::string opened;
    opened.clear();
    {
        MenuRun m("down g esc");
        EXPECT_EQ(m.run(t.path()), 0);
        EXPECT_EQ(m.s.blocks.size(), 3u);
        EXPECT_EQ(m.last().marked, 2);  // nothing else moved
    }
    menu::open_gallery = [](const char* folder, char*, std::size_t) {
        opened = folder;
        platform::fill_cells(platform::pc().video_row(0), 80, {'X', 7});  // the gallery's drawing
        return true;
    };
    MenuRun m("down g esc");
    EXPECT_EQ(m.run(t.path()), 0);
    menu::open_gallery = nullptr;
    EXPECT_EQ(opened, fs::canonical(t.path()).string());
    ASSERT_EQ(m.s.blocks.size(), 3u);
    EXPECT_TRUE(is_menu(m.s.blocks[2]));
    EXPECT_EQ(m.s.blocks[2].row_text(1), m.s.blocks[0].row_text(1));
    EXPECT_EQ(m.last().marked, 2);
}

// A file listed but gone when Enter opens it: nothing is shown or said,
// the menu is drawn again and goes on.
TEST(MenuKeys, FileThatCannotBeOpened) {
    TempDir t;
    t.file("gone.zrk", "GONE");
    t.file("keep.zrk", "KEPT");
    MenuRun m("enter down");
    m.s.also_on_block([&] {
        if (m.s.blocks.size() == 1) fs::remove(t.path() + "/gone.zrk");
    });
    EXPECT_EQ(m.run(t.path()), 0);
    EXPECT_EQ(m.s.plat.err, banner);
    ASSERT_EQ(m.s.blocks.size(), 3u);
    MenuView v = menu_view(m.s.blocks[1]);
    EXPECT_EQ(v.slot[1], "gone.zrk");
    EXPECT_EQ(v.marked, 1);
    EXPECT_EQ(m.s.blocks[1].row_text(7), m.s.blocks[0].row_text(7));  // the picture, not a file
    EXPECT_EQ(menu_view(m.s.blocks[2]).marked, 2);
}

// A directory listed but gone when Enter enters it: the menu stays where it
// is, reads the list again and selects as after any new list.
TEST(MenuKeys, DirectoryThatCannotBeEntered) {
    TempDir t;
    fs::create_directory(t.path() + "/gone");
    fs::create_directory(t.path() + "/keep");
    t.file("f.zrk", "");
    MenuRun m("up up enter");
    m.s.also_on_block([&] {
        if (m.s.blocks.size() == 3) fs::remove(t.path() + "/gone");
    });
    EXPECT_EQ(m.run(t.path()), 0);
    ASSERT_EQ(m.s.blocks.size(), 4u);
    EXPECT_EQ(menu_view(m.s.blocks[0]).marked, 3);
    EXPECT_EQ(menu_view(m.s.blocks[2]).slot[1], "gone");
    const MenuView v = m.last();
    EXPECT_EQ(v.dir, t.path());
    EXPECT_EQ(v.slot[1], "keep");
    EXPECT_EQ(v.slot[2], "f.zrk");
    EXPECT_EQ(v.slot[3], "");
    EXPECT_EQ(v.marked, 2);
}

// D to another directory, then to one that does not exist; and Esc, after
// which the process is back in the directory it started in.
TEST(MenuKeys, TypedDirectoriesAndTheStartDirectory) {
    TempDir t, other;
    t.file("here.zrk", "");
    other.file("there.zrk", "");
    fs::create_directory(other.path() + "/sub");
    const std::string start = cwd();
    MenuRun m("d type:" + other.path() + " enter d type:" + other.path() + "/nope enter");
    EXPECT_EQ(m.run(t.path()), 0);
    EXPECT_EQ(m.s.plat.err, banner);
    EXPECT_EQ(cwd(), start);

    // A read for each key: D, the path, Enter; D, the other path, Enter; Esc.
    const auto& b = m.s.blocks;
    const std::size_t n = other.path().size();
    ASSERT_EQ(b.size(), (1 + n + 1) + (1 + n + 5 + 1) + 1);
    EXPECT_EQ(menu_view(b[0]).slot[1], "here.zrk");
    const MenuView typing = menu_view(b[n + 1]);  // the field before Enter
    EXPECT_EQ(typing.dir, other.path());
    const MenuView moved = menu_view(b[n + 2]);
    EXPECT_EQ(moved.dir, other.path());
    EXPECT_EQ(moved.slot[0], "..");
    EXPECT_EQ(moved.slot[1], "sub");
    EXPECT_EQ(moved.slot[2], "there.zrk");
    EXPECT_EQ(moved.marked, 2);
    const MenuView stayed = m.last();
    EXPECT_EQ(stayed.dir, other.path());
    EXPECT_EQ(stayed.slot[2], "there.zrk");
    EXPECT_EQ(stayed.marked, 2);
}

// M with a mask that matches nothing: only the directories are left and the
// selection is brought inside them; M then Esc changes nothing.
TEST(MenuKeys, MaskThatMatchesNothing) {
    TempDir t;
    fs::create_directory(t.path() + "/a");
    fs::create_directory(t.path() + "/b");
    for (int i = 1; i <= 5; ++i) t.file(entry(i), "");
    MenuRun m("m type:*.xyz enter m type:*.ZRK esc");
    EXPECT_EQ(m.run(t.path()), 0);
    EXPECT_EQ(menu_view(m.s.blocks[0]).marked, 3);
    const MenuView v = menu_view(m.s.blocks[7]);
    EXPECT_EQ(v.mask, "*.xyz");
    EXPECT_EQ(v.slot[2], "b");
    EXPECT_EQ(v.slot[3], "");
    EXPECT_EQ(v.marked, 2);
    const MenuView after = m.last();
    EXPECT_EQ(after.mask, "*.xyz");
    EXPECT_EQ(after.marked, 2);
}

// Long and UTF-8 names: a slot shows a name that fits in CP437 (or '?'), a
// longer one as its short alias; Enter opens the file by its real bytes.
TEST(MenuNames, LongAndUtf8NamesShowAndOpen) {
    TempDir t;
    t.file("a long picture name.zrk", "LONG");
    t.file("caf\xC3\xA9.zrk", "CAFE");
    t.file("b\xE6\x97\xA5\xFF.zrk", "ODD");
    MenuRun m("enter @1 esc @2 down enter @3 esc @4 down enter @5 esc");
    EXPECT_EQ(m.run(t.path()), 0);
    const MenuView v = menu_view(m.s.blocks[0]);
    EXPECT_EQ(v.slot[1], "ALONGP~1.ZRK");
    EXPECT_EQ(v.slot[2], "b??.zrk");
    EXPECT_EQ(v.slot[3], "caf\x82.zrk");
    EXPECT_EQ(m.pictures(), (std::vector<std::string>{"LONG", "ODD", "CAFE"}));
}

// Two long names that begin alike show apart, and each opens its own file.
TEST(MenuNames, LongNamesShowApartAsShortAliases) {
    TempDir t;
    t.file("bobafett.png-25.ans", "TWENTY-FIVE");
    t.file("bobafett.png-50.ans", "FIFTY");
    t.file("boba.ans", "SHORT");
    MenuRun m("down enter @1 esc @2 down enter @3 esc");
    EXPECT_EQ(m.run(t.path(), "*.ans"), 0);
    const MenuView v = menu_view(m.s.blocks[0]);
    EXPECT_EQ(v.slot[1], "boba.ans");
    EXPECT_EQ(v.slot[2], "BOBAFE~1.ANS");
    EXPECT_EQ(v.slot[3], "BOBAFE~2.ANS");
    EXPECT_EQ(m.pictures(), (std::vector<std::string>{"TWENTY-FIVE", "FIFTY"}));
}

// D with a path longer than its field: the field scrolls while it is typed
// and edited, and the menu goes there.
TEST(MenuKeys, TypedPathLongerThanTheField) {
    TempDir t;
    const std::string far = t.path() + "/a-directory-with-a-rather-long-name/and-one-more-below-it";
    ASSERT_GT(far.size(), 60u);
    t.file(far.substr(t.path().size() + 1) + "/deep.zrk", "");
    // A stray X typed first, then taken out again from the start.
    MenuRun m("d type:X" + far + " home del enter");
    EXPECT_EQ(m.run(t.path()), 0);
    const auto& b = m.s.blocks;
    const std::string typed = "X" + far;
    ASSERT_EQ(b.size(), 1 + typed.size() + 3 + 1);
    EXPECT_EQ(menu_view(b[1 + typed.size()]).dir.substr(0, 30), typed.substr(typed.size() - 30));  // before Home
    EXPECT_EQ(menu_view(b[2 + typed.size()]).dir.substr(0, 30), typed.substr(0, 30));              // after it
    EXPECT_EQ(menu_view(b[3 + typed.size()]).dir.substr(0, 30), far.substr(0, 30));                // after Del
    const MenuView moved = m.last();
    EXPECT_EQ(moved.dir, far.substr(0, 31));
    EXPECT_EQ(moved.slot[0], "..");
    EXPECT_EQ(moved.slot[1], "deep.zrk");
    EXPECT_EQ(moved.marked, 1);
}

// The empty list: no highlight, and Enter reads no entry.
TEST(MenuNames, EmptyList) {
    TempDir t;
    const std::string gone = t.path() + "/gone";
    fs::create_directory(gone);
    // The menu's directory vanishes under it: its list is empty from then on.
    MenuRun m("m type:*.* enter enter down");
    m.s.also_on_block([&] {
        if (m.s.blocks.size() == 1) fs::remove(gone);
    });
    EXPECT_EQ(m.run(gone), 0);
    const MenuView v = m.last();
    EXPECT_EQ(v.marked, -1);
    EXPECT_EQ(v.slot[0], "");
    EXPECT_EQ(v.mask, "*.*");
}

// ---- the listing alone ------------------------------------------------

// Devices that do nothing, and DOS services whose first heap allocation,
// the entry list's, between the counting and the storing searches, runs a
// change to the directory.
class QuietPlatform final : public platform::Platform {
public:
    bool key_available() override { return false; }
    std::uint16_t read_key() override { return platform::key_esc; }
    void tone_on(int) override {}
    void tone_off() override {}
    void wait_ms(long) override {}
    [[noreturn]] void exit(int code) override { throw platform::HeadlessExit{code}; }
};

class ChangingDos final : public platform::Dos {
public:
    std::function<void()> between_searches;
    void* heap_alloc(std::size_t bytes) override {
        if (between_searches) std::exchange(between_searches, nullptr)();
        return Dos::heap_alloc(bytes);
    }
};

struct Listing : testing::Test {
    Listing() {
        platform::install(&plat, &dos);
        reset_viewer_state();
    }
    ~Listing() override { zrk_test::end_in_process_run(dos); }
    std::vector<std::string> scan(const std::string& dir, const char* mask = "*.zrk") {
        std::snprintf(menu::listing.dir_text, sizeof menu::listing.dir_text, "%s", dir.c_str());
        std::snprintf(menu::listing.mask_text, sizeof menu::listing.mask_text, "%s", mask);
        menu::free_entries();
        menu::scan_directory();
        EXPECT_EQ(menu::listing.entry_count, menu::listing.dir_count + menu::listing.file_count);
        EXPECT_EQ(menu::listing.entry_names == nullptr, menu::listing.entry_count == 0);
        std::vector<std::string> names;
        for (int i = 0; i < menu::listing.entry_count; ++i) {
            EXPECT_NE(menu::listing.entry_names[i], nullptr);
            if (menu::listing.entry_names[i]) names.emplace_back(menu::listing.entry_names[i]);
        }
        return names;
    }
    QuietPlatform plat;
    ChangingDos dos;
    TempDir t;
};

using Names = std::vector<std::string>;

// Directories first, then matching files, each group in byte order; no ".",
// no hidden or system entries, a directory that matches the mask once.
TEST_F(Listing, OrderAndWhatIsLeftOut) {
    for (const char* d : {"b", "A2", "A10", "-dash", "!bang", "dir.zrk", ".hidden"})
        fs::create_directory(t.path() + "/" + d);
    for (const char* f : {"a.zrk", "Z.zrk", "A.ZRK", "x.txt", ".dot.zrk"}) t.file(f, "");
    mkfifo((t.path() + "/pipe.zrk").c_str(), 0600);
    EXPECT_EQ(scan(t.path()), (Names{"!bang", "-dash", "..", "A10", "A2", "b", "dir.zrk", "A.ZRK", "Z.zrk", "a.zrk"}));
    EXPECT_EQ(menu::listing.dir_count, 7);
    EXPECT_EQ(scan(t.path() + "/", "a.zrk"), (Names{"!bang", "-dash", "..", "A10", "A2", "b", "dir.zrk", "a.zrk"}));
    EXPECT_EQ(scan(t.path() + "/b"), (Names{".."}));
    EXPECT_EQ(scan(t.path() + "/missing"), Names{});
}

// What the slots show: a name that fits as it is, a longer one as a DOS
// short alias unique within the list.
TEST_F(Listing, ShortAliases) {
    struct Case {
        const char* what;
        Names files;
        Names shown;  // in list order
    } cases[] = {
        {"alike but for the end", {"bobafett.png-25.ans", "bobafett.png-50.ans"}, {"BOBAFE~1.ANS", "BOBAFE~2.ANS"}},
        {"twelve cells fit, thirteen do not", {"twelve12.ans", "thirteen1.ans"}, {"THIRTE~1.ANS", "twelve12.ans"}},
        {"spaces and inner dots dropped, the extension after the last dot",
         {"my long picture.zrk", "notes.2024.txt", "a.b.c.d.e.f.long"},
         {"ABCDEF~1.LON", "MYLONG~1.ZRK", "NOTES2~1.TXT"}},
        {"characters DOS refused, controls and what CP437 lacks",
         {"a+b,c;d=e[f]g.txt", "line\nbreak-name.ans", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-\xE3\x81\xAE-name.ansi"},
         {"A_B_C_~1.TXT", "LINE_B~1.ANS", "___-_-~1.ANS"}},
        {"accented letters in capitals", {"caf\xC3\xA9-au-lait.ans"}, {"CAF\x90-A~1.ANS"}},
        {"a base of spaces only", {"             .ans"}, {"_~1.ANS"}},
        // Numbers that names shown as they are already use, in any case.
        {"taken by names that fit",
         {"BOBAFE~1.ANS", "bobafe~2.ans", "bobafett-long.ans"},
         {"BOBAFE~1.ANS", "BOBAFE~3.ANS", "bobafe~2.ans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        for (const std::string& f : c.files) d.file(f, "");
        scan(d.path(), "*.*");
        Names shown;
        for (int i = menu::listing.dir_count; i < menu::listing.entry_count; ++i)
            shown.emplace_back(menu::listing.shown_names[i]);
        EXPECT_EQ(shown, c.shown);
    }
}

// Many names on one stem: the base gives way to longer numbers, and
// directories count in the same list.
TEST_F(Listing, ShortAliasesPastNine) {
    for (int i = 1; i <= 11; ++i) t.file("picture-number-" + std::to_string(100 + i) + ".ans", "");
    fs::create_directory(t.path() + "/picture-directory");
    scan(t.path(), "*.ans");
    Names shown;
    for (int i = 0; i < menu::listing.entry_count; ++i) shown.emplace_back(menu::listing.shown_names[i]);
    EXPECT_EQ(shown,
              (Names{"..", "PICTUR~1", "PICTUR~1.ANS", "PICTUR~2.ANS", "PICTUR~3.ANS", "PICTUR~4.ANS", "PICTUR~5.ANS",
                     "PICTUR~6.ANS", "PICTUR~7.ANS", "PICTUR~8.ANS", "PICTUR~9.ANS", "PICTU~10.ANS", "PICTU~11.ANS"}));
}

// The root lists no "..", and its patterns carry no doubled separator.
TEST_F(Listing, Root) {
    const Names root = scan("/");
    EXPECT_EQ(std::count(root.begin(), root.end(), ".."), 0);
    EXPECT_EQ(std::count(root.begin(), root.end(), "tmp"), 1);
}

// The directory changes between the counting and the storing searches: the
// list never holds more names than were counted and never a slot without one.
TEST_F(Listing, DirectoryChangesBetweenTheSearches) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        Names expected;
    } cases[] = {
        {"more entries",
         [](const TempDir& d) {
             fs::create_directory(d.path() + "/a0");
             d.file("a0.zrk", "");
             d.file("z9.zrk", "");
         },
         {"..", "a0", "a0.zrk", "f1.zrk"}},  // the first names up to the counts
        {"fewer directories, more files",
         [](const TempDir& d) {
             fs::remove(d.path() + "/d1");
             d.file("f0.zrk", "");
         },
         {"..", "f0.zrk", "f1.zrk"}},
        {"fewer files",
         [](const TempDir& d) {
             fs::remove(d.path() + "/f2.zrk");
             fs::remove(d.path() + "/f1.zrk");
         },
         {"..", "d1"}},
        {"all gone", [](const TempDir& d) { fs::remove_all(d.path() + "/tree"); }, {}},
    };
    // A directory that has not changed for a while, whose reading the find
    // keeps for the next searches, and one just made.
    for (const bool settled : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (settled ? ", settled" : ", just made"));
            TempDir d;
            const std::string dir = c.expected.empty() ? d.path() + "/tree" : d.path();
            fs::create_directories(dir + "/d1");
            d.file(c.expected.empty() ? "tree/f1.zrk" : "f1.zrk", "");
            d.file(c.expected.empty() ? "tree/f2.zrk" : "f2.zrk", "");
            if (settled) fs::last_write_time(dir, fs::last_write_time(dir) - std::chrono::seconds(10));
            dos.between_searches = [&] { c.change(d); };
            EXPECT_EQ(scan(dir), c.expected);
            EXPECT_EQ(dos.between_searches, nullptr);
        }
}

// The binary as a user runs it: no arguments, the menu over the current
// directory with *.zrk, Esc.
// An archive is listed among the directories and entered with Enter, as
// its folders are; ".." leads back out of each. Long member names show as
// aliases; a member that cannot be unpacked is said at the exit.
TEST(MenuArchives, BrowsedAsFolders) {
    TempDir t;
    t.file("x.ans", "ON DISK");
    zrk_test::write_archive(t.path() + "/pack.zip", zrk_test::ArchiveFormat::zip,
                            {{"c.ans", "C"},
                             {"art/a.ans", "ART A"},
                             {"art/deep/b.ans", "DEEP B"},
                             {"a long member name.ans", "LONG"},
                             {"inner.zip", "NESTED"}});
    MenuRun m("up enter up enter enter @1 esc @2 up enter up enter up up enter up up enter m type:*.* enter up enter");
    EXPECT_EQ(m.run(t.path(), "*.ans"), 0);
    EXPECT_EQ(m.s.plat.err, banner);
    EXPECT_EQ(cwd(), fs::current_path().string());
    const auto& b = m.s.blocks;
    ASSERT_GE(b.size(), 17u);
    const auto slots = [&](std::size_t i, int n) {
        const MenuView v = menu_view(b.at(i));
        return std::vector<std::string>(v.slot, v.slot + n);
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(slots(0, 4), (Names{"..", "pack.zip", "x.ans", ""}));
    const MenuView in_pack = menu_view(b[2]);
    EXPECT_EQ(in_pack.dir, (t.path() + "/pack.zip").substr(0, 31));
    EXPECT_EQ(slots(2, 5), (Names{"..", "art", "ALONGM~1.ANS", "c.ans", ""}));
    EXPECT_EQ(in_pack.marked, 2);
    EXPECT_EQ(slots(4, 4), (Names{"..", "deep", "a.ans", ""}));
    EXPECT_EQ(m.pictures(), Names{"ART A"});
    EXPECT_EQ(slots(8, 3), (Names{"..", "b.ans", ""}));
    EXPECT_EQ(slots(10, 4), (Names{"..", "deep", "a.ans", ""}));                 // up to art
    EXPECT_EQ(slots(13, 5), (Names{"..", "art", "ALONGM~1.ANS", "c.ans", ""}));  // up to the root
    EXPECT_EQ(menu_view(b[16]).dir, t.path().substr(0, 31));                     // out of the archive
    EXPECT_EQ(slots(16, 3), (Names{"..", "pack.zip", "x.ans"}));
    // With every name: the nested archive is a file.
    const MenuView all = m.last();
    EXPECT_EQ(all.mask, "*.*");
    EXPECT_EQ(std::vector<std::string>(all.slot, all.slot + 6),
              (Names{"..", "art", "ALONGM~1.ANS", "c.ans", "inner.zip", ""}));
}

// A mask path inside an archive opens the menu there; D types a way into
// one and out of it again.
TEST(MenuArchives, MaskPathAndTypedDirectories) {
    TempDir t;
    zrk_test::write_archive(t.path() + "/p.7z", zrk_test::ArchiveFormat::seven_zip,
                            {{"sub/in.ans", "IN"}, {"top.ans", "TOP"}});
    MenuRun m("d type:sub enter d type:../.. enter");
    EXPECT_EQ(m.run(t.path() + "/p.7z", "*.ans"), 0);
    const auto& b = m.s.blocks;
    const MenuView first = menu_view(b.front());
    EXPECT_EQ(first.dir, (t.path() + "/p.7z").substr(0, 31));
    EXPECT_EQ(first.slot[1], "sub");
    EXPECT_EQ(first.slot[2], "top.ans");
    const MenuView sub = menu_view(b.at(5));
    EXPECT_EQ(sub.slot[1], "in.ans");
    const MenuView out = m.last();
    EXPECT_EQ(out.dir, t.path().substr(0, 31));
    EXPECT_EQ(out.slot[1], "p.7z");
}

TEST(MenuHeadless, OpensWithTheDefaultMaskAndLeavesWithEsc) {
    TempDir t, dump;
    t.file("shown.zrk", "");
    t.file("hidden.txt", "");
    const auto p = zrk_test::run_headless({}, {"ZRKVIEW_KEYS=esc", "ZRKVIEW_DUMP=" + dump.path()}, t.path());
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.err, banner);
    const std::string screen = zrk_test::read_file(dump.path() + "/0001.txt");
    EXPECT_NE(screen.find("Mask : *.zrk"), std::string::npos);
    EXPECT_NE(screen.find("Directory : " + t.path()), std::string::npos);
    EXPECT_NE(screen.find("shown.zrk"), std::string::npos);
    EXPECT_EQ(screen.find("hidden.txt"), std::string::npos);
}

// A relative dump directory is the one under the start directory, also
// after D has moved the menu elsewhere.
TEST(MenuHeadless, ARelativeDumpDirectoryStaysUnderTheStartDirectory) {
    TempDir t, other;
    fs::create_directory(t.path() + "/dumps");
    fs::create_directory(other.path() + "/dumps");
    const auto p =
        zrk_test::run_headless({}, {"ZRKVIEW_KEYS=d type:" + other.path() + " enter", "ZRKVIEW_DUMP=dumps"}, t.path());
    EXPECT_EQ(p.code, 0);
    // The key reads: D, the field's before each character and Enter, then
    // the menu's in the other directory.
    char last[16];
    std::snprintf(last, sizeof last, "/%04zu.txt", 1 + other.path().size() + 1 + 1);
    const std::string screen = zrk_test::read_file(t.path() + "/dumps" + last);
    EXPECT_NE(screen.find("Directory : " + other.path()), std::string::npos) << screen;
    EXPECT_TRUE(fs::is_empty(other.path() + "/dumps"));
}

TEST(MenuHeadless, EntryListThatCannotBeAllocated) {
    TempDir t;
    t.file("a.zrk", "");
    const auto p = zrk_test::run_headless({}, {"ZRKVIEW_FAIL=entries"}, t.path());
    EXPECT_EQ(p.code, engine::exit_no_entry_memory);
    EXPECT_EQ(p.err, banner + "Can't allocate memory for directory entries!");
}

}  // namespace

namespace {

// A record with the fields the details view shows: 80 columns by lines.
std::string record(const std::string& title, const std::string& author, const std::string& group,
                   const std::string& date, int lines) {
    const auto field = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string r = "\x1aSAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8);
    r += std::string(4, '\0');
    r += std::string("\x01\x01\x50\x00", 4);  // character, ANSI, 80 columns
    r.push_back(static_cast<char>(lines));
    r += std::string(7, '\0');
    r += std::string(22, '\0');
    return r;
}

// The details view's rows, trailing blanks cut.
std::string row(const Snapshot& s, int r) { return s.row_text(r); }

}  // namespace

// Tab shows the folder one line a file with its record; digits sort by a
// column; / finds files by name, record or text in folders and packs.
TEST(MenuDetails, ListsSortsAndSearches) {
    TempDir t;
    t.file("b.ans", "HELLO" + record("Zeta", "Ann", "Grp", "19960417", 30));
    t.file("a.ans", std::string(2000, 'x'));
    t.file("c.ans", "text" + record("Alpha", "Bob", "", "20011231", 25));
    t.file("sub/deep.ans", "\x1b[1;31mNEED\x1b[0mLE in the text");
    zrk_test::write_archive(t.path() + "/pack.zip", zrk_test::ArchiveFormat::zip,
                            {{"FILE_ID.DIZ", "\r\n  The pack of the month\r\nsecond line\r\n"},
                             {"m.ans", "M" + record("Member", "ann", "", "", 25)}});
    MenuRun m("tab up up 2 2 3 / type:ann enter / type:needle enter enter @1 n esc esc tab esc");
    EXPECT_EQ(m.run(t.path(), "*.*"), 0);
    const auto& b = m.s.blocks;
    ASSERT_GE(b.size(), 12u);
    // By name: folders first, then files with their fields.
    EXPECT_EQ(row(b[1], 2), "1Name\x18        2Title             3Author    4Group    5Date      6Size 7Columns");
    EXPECT_EQ(row(b[1], 3), ".." + std::string(65, ' ') + "dir");
    EXPECT_EQ(row(b[1], 4), "pack.zip      The pack of the mo                                  pack");
    EXPECT_EQ(row(b[1], 5), "sub                                                                dir");
    EXPECT_EQ(row(b[1], 6), "a.ans                                                               2K");
    EXPECT_EQ(row(b[1], 7), "b.ans         Zeta               Ann        Grp       1996-04-17   134 80x30");
    EXPECT_EQ(row(b[1], 8).substr(0, 20), "c.ans         Alpha ");
    // The pack selected: its FILE_ID.DIZ under the list.
    EXPECT_EQ(row(b[3], 22), "  The pack of the month");
    EXPECT_EQ(row(b[3], 23), "second line");
    // Title, then the other way; then author: empty ones last either way.
    const auto files = [&](std::size_t i) {
        std::vector<std::string> names;
        for (int r = 6; r <= 8; ++r) names.push_back(row(b.at(i), r).substr(0, 5));
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(files(4), (Names{"c.ans", "b.ans", "a.ans"}));
    EXPECT_EQ(files(5), (Names{"b.ans", "c.ans", "a.ans"}));
    EXPECT_EQ(files(6), (Names{"b.ans", "c.ans", "a.ans"}));
    const auto screen_saying = [&](const std::string& text) {
        for (std::size_t i = 0; i < b.size(); ++i)
            if (row(b[i], 1).find(text) != std::string::npos) return i;
        ADD_FAILURE() << "no screen says " << text;
        return std::size_t{0};
    };
    // Searching by author: the file and the pack's member, in any case.
    const std::size_t ann = screen_saying(" 2 found for \"ann\" (");
    EXPECT_EQ(row(b[ann], 3).substr(0, 14), "b.ans         ");
    EXPECT_EQ(row(b[ann], 4).substr(0, 14), "ack.zip/m.ans ");  // the end of a long path
    // By text, across the sequences that colour it; Enter shows it, and n
    // there marks the word.
    const std::size_t needle = screen_saying(" 1 found for \"needle\" (");
    EXPECT_EQ(row(b[needle], 3).substr(0, 13), "sub/deep.ans ");
    const std::size_t shown = screen_saying("NEEDLE in the text");
    ASSERT_LT(shown + 3, b.size());
    EXPECT_EQ(b[shown + 1].at(1, 1).attr, 0x30);
    EXPECT_EQ(b[shown + 1].at(1, 7).attr, 0x07);
    // Esc leads back to the results, then to the folder, and Tab to the
    // classic screen.
    EXPECT_EQ(shown + 2, needle);
    EXPECT_NE(row(b[shown + 3], 1).find(" 6 entries"), std::string::npos);
    EXPECT_TRUE(is_menu(b.back()));
}

// A slideshow over a folder on the virtual clock: each picture scrolls down
// at its speed from the top, stays its seconds, and the keys pause, speed
// up, skip or end it.
TEST(Slideshow, ScrollsStaysAndAnswersItsKeys) {
    TempDir t;
    std::string numbered;
    for (int i = 1; i <= 60; ++i) numbered += std::to_string(i) + (i < 60 ? "\r\n" : "");
    t.file("a.ans", numbered);  // 35 lines to scroll: lines 36..60 on its last page
    t.file("b.ans", "B");
    const struct {
        const char* keys;
        std::vector<std::string> tops;  // row 1 at each key read
        long end_ms;
    } cases[] = {
        {"", {}, 3500 + 2000 + 2000},
        {"@1500 s @2500 s", {"16", "26"}, 7500},  // s works as in any review
        {"@1000 space @3000 space", {"11", "11"}, 9500},
        {"@1000 .", {"11"}, 1000 + 1250 + 2000 + 2000},
        {"@1000 enter", {"11"}, 1000 + 2000},
        {"@1000 esc", {"11"}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session s(c.keys);
        EXPECT_EQ(s.run({"-S", "2", "-L", "10", t.path()}), 0);
        std::vector<std::string> tops;
        for (const Snapshot& b : s.blocks) tops.push_back(b.row_text(1));
        EXPECT_EQ(tops, c.tops);
        EXPECT_NEAR(s.plat.now_ms(), c.end_ms, 20);  // a key is looked for every 20 ms
    }
    for (const char* bad : {"-S", "-S x", "-S 3601", "-L 0"}) {
        Session s;
        std::vector<std::string> args;
        for (const char* p = bad; *p;) {
            const char* end = std::strchr(p, ' ');
            args.emplace_back(p, end ? end : p + std::strlen(p));
            p = end ? end + 1 : p + std::strlen(p);
        }
        args.push_back(t.path());
        EXPECT_EQ(s.run(args), 1) << bad;
    }
}

// P in the menu shows the listed files in turn and comes back; R shuffles
// them, each shown once.
TEST(Slideshow, FromTheMenu) {
    TempDir t;
    for (const char* n : {"1.zrk", "2.zrk", "3.zrk", "4.zrk"}) t.file(n, n);
    for (const char* keys : {"p @100 space @200 enter @300 enter @400 enter @500 enter",
                             "r @100 space @200 enter @300 enter @400 enter @500 enter"}) {
        SCOPED_TRACE(keys);
        MenuRun m(keys);
        EXPECT_EQ(m.run(t.path()), 0);
        std::vector<std::string> shown = m.pictures();
        ASSERT_EQ(shown.size(), 5u);  // the first twice: paused, then Enter
        EXPECT_EQ(shown[0], shown[1]);
        shown.erase(shown.begin());
        if (keys[0] == 'p') {
            EXPECT_EQ(shown, (std::vector<std::string>{"1.zrk", "2.zrk", "3.zrk", "4.zrk"}));
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::string>{"1.zrk", "2.zrk", "3.zrk", "4.zrk"}));
        EXPECT_TRUE(is_menu(m.s.blocks.back()));
    }
}
