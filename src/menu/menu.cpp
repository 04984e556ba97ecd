#include "menu/menu.h"

#include <cstdio>
#include <cstring>

#include "menu/collection.h"
#include "menu/cp437_text.h"
#include "menu/details.h"
#include "menu/dirlist.h"
#include "menu/gallery_hook.h"
#include "menu/line_input.h"
#include "menu/slideshow.h"
#include "menu/template.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "review/show.h"

namespace menu {

using platform::dos;
using platform::pc;

namespace {

constexpr std::uint8_t attr_plain = 0x0F;
constexpr std::uint8_t attr_marked = 0x40;  // black on red

// Scan codes of the menu's keys.
using platform::scan_of;
constexpr int scan_esc = scan_of(platform::key_esc), scan_enter = scan_of(platform::key_enter);
constexpr int scan_d = platform::us_scan_code('d'), scan_m = platform::us_scan_code('m');
constexpr int scan_g = platform::us_scan_code('g');
constexpr int scan_home = scan_of(platform::key_home), scan_up = scan_of(platform::key_up);
constexpr int scan_pgup = scan_of(platform::key_pgup), scan_left = scan_of(platform::key_left);
constexpr int scan_right = scan_of(platform::key_right), scan_end = scan_of(platform::key_end);
constexpr int scan_down = scan_of(platform::key_down), scan_pgdn = scan_of(platform::key_pgdn);
// Keys the classic screen never used, for the views beside it.
constexpr int scan_tab = scan_of(platform::key_tab), scan_slash = platform::us_scan_code('/');
constexpr int scan_p = platform::us_scan_code('p'), scan_r = platform::us_scan_code('r');
static_assert(scan_esc == 1 && scan_enter == 28 && scan_d == 32 && scan_m == 50 && scan_home == 71 && scan_pgdn == 81);

// The fields, columns and rows from 1.
constexpr int mask_col = 26, mask_row = 8, mask_width = 12;
constexpr int dir_col = 31, dir_row = 9, dir_width = 31;
constexpr int dir_typed_width = 30;  // one cell short of the field, as typed
// What D and M take: a path as long as Linux allows, a mask as long as a
// name; the fields scroll over them.
constexpr int dir_typed_limit = static_cast<int>(platform::path_max) - 1;
constexpr int mask_typed_limit = NAME_MAX;

constexpr int slot_col(int slot) { return 20 + 15 * (slot / slot_rows); }
constexpr int slot_row(int slot) { return 11 + slot % slot_rows; }

// What the user types: CP437, one cell a character; then as file-system bytes.
char typed[dir_typed_limit + 1];
char typed_bytes[3 * dir_typed_limit + 1];  // a CP437 character is at most 3 bytes of UTF-8
static_assert(
    [] {
        for (const char32_t cp : platform::cp437_unicode)
            if (cp > 0xFFFF) return false;
        return true;
    }(),
    "every CP437 character is in the BMP: 3 bytes of UTF-8 at most");

// dir_text from the current directory. A directory removed under the menu
// has no name any more; the last one stays (and lists nothing).
void read_current_dir() {
    static char cwd[sizeof listing.dir_text];
    if (dos().current_dir(cwd, sizeof cwd)) std::memcpy(listing.dir_text, cwd, std::strlen(cwd) + 1);
}

// Changes to path, but only into a directory that can be listed: one that
// can be entered and not read would leave an empty menu without "..".
// Every readable directory lists at least ".".
bool enter_directory(const char* path) {
    if (!dos().change_dir(path)) return false;
    platform::FindEntry e;
    if (dos().find_first("*.*", platform::attr_directory, e)) return true;
    dos().change_dir(listing.dir_text);
    return false;
}

void new_list() {
    free_entries();
    scan_directory();
    if (listing.file_count > 0) page.sel_slot = listing.dir_count;
    page.first_entry = 0;
}

// The page never starts before the first entry nor after the last full
// page, and the selection stays on the page and inside the list.
void clamp_selection() {
    if (page.sel_slot < 0) {
        page.first_entry = static_cast<std::int16_t>(page.first_entry + page.sel_slot);
        page.sel_slot = 0;
    }
    if (page.sel_slot > slot_count - 1) {
        page.first_entry = static_cast<std::int16_t>(page.first_entry + page.sel_slot - (slot_count - 1));
        page.sel_slot = slot_count - 1;
    }
    if (page.first_entry > listing.entry_count - slot_count)
        page.first_entry = static_cast<std::int16_t>(listing.entry_count - slot_count);
    if (page.first_entry < 0) page.first_entry = 0;
    if (page.sel_slot >= listing.entry_count) page.sel_slot = static_cast<std::int16_t>(listing.entry_count - 1);
}

void open_selected() {
    if (page.sel_slot < 0) return;  // an empty list: nothing to open
    const char* name = listing.entry_names[page.first_entry + page.sel_slot];
    if (page.first_entry + page.sel_slot < listing.dir_count) {
        enter_directory(name);
        read_current_dir();
        new_list();
    } else {
        review::show_file(name);  // one that cannot be opened shows nothing
    }
    show_template();
}

void type_directory() {
    typed[0] = '\0';
    edit_line(typed, dir_typed_width, dir_col - 1, dir_row - 1, attr_plain, dir_typed_limit);
    // The next page writes dir_text back over a path that does not lead anywhere.
    if (!cp437_to_utf8(typed, typed_bytes, sizeof typed_bytes) || !enter_directory(typed_bytes)) return;
    read_current_dir();
    new_list();
    show_template();
}

void type_mask() {
    typed[0] = '\0';
    edit_line(typed, mask_width, mask_col - 1, mask_row - 1, attr_plain, mask_typed_limit);
    if (typed[0] == '\0') return;  // the next page writes mask_text back
    if (!cp437_to_utf8(typed, typed_bytes, sizeof typed_bytes)) return;
    std::memcpy(listing.mask_text, typed_bytes, std::strlen(typed_bytes) + 1);
    new_list();
    show_template();
}

// The details view over the listing, the selected entry selected there too.
void open_details(bool search) {
    collect_listing();
    details_page = DetailsPage{};
    if (page.sel_slot >= 0 && page.first_entry + page.sel_slot < listing.entry_count) {
        const char* name = listing.entry_names[page.first_entry + page.sel_slot];
        for (std::size_t i = 0; i < collection.items.size(); ++i)
            if (collection.items[i].path == name) details_page.sel = static_cast<int>(i);
    }
    for (std::string folder;;) {
        const DetailsExit how = run_details(folder, search);
        search = false;
        if (how == DetailsExit::enter_folder) {
            enter_directory(folder.c_str());
            read_current_dir();
            new_list();
            collect_listing();
            details_page = DetailsPage{};
            continue;
        }
        if (how == DetailsExit::quit) page.done = true;
        break;
    }
    show_template();
}

// The listed files as a slideshow, the menu back as it was after it.
void play(bool shuffle) {
    std::vector<std::string> paths;
    for (int i = listing.dir_count; i < listing.entry_count; ++i) paths.emplace_back(listing.entry_names[i]);
    run_slideshow(std::move(paths), shuffle);
    show_template();
}

void act(int scan) {
    switch (scan) {
        case scan_p: play(false); break;
        case scan_r: play(true); break;
        case scan_tab: open_details(false); break;
        case scan_slash: open_details(true); break;
        case scan_esc: page.done = true; break;
        case scan_enter: open_selected(); break;
        case scan_d: type_directory(); break;
        case scan_m: type_mask(); break;
        case scan_g:
            // The window's gallery on the folder shown; elsewhere G does nothing.
            if (open_gallery) {
                char why[256];
                open_gallery(listing.dir_text, why, sizeof why);
                show_template();
            }
            break;
        case scan_home: page.sel_slot = page.first_entry = 0; break;
        case scan_up: --page.sel_slot; break;
        case scan_pgup:
            if (page.first_entry > 0)
                page.first_entry = static_cast<std::int16_t>(page.first_entry - slot_count);
            else
                page.sel_slot = 0;
            break;
        case scan_left: page.sel_slot = static_cast<std::int16_t>(page.sel_slot - slot_rows); break;
        case scan_right: page.sel_slot = static_cast<std::int16_t>(page.sel_slot + slot_rows); break;
        case scan_end:
            page.sel_slot = slot_count;
            page.first_entry = static_cast<std::int16_t>(listing.entry_count - slot_count);
            break;
        case scan_down: ++page.sel_slot; break;
        case scan_pgdn:
            if (page.first_entry < listing.entry_count - slot_count)
                page.first_entry = static_cast<std::int16_t>(page.first_entry + slot_count);
            else
                page.sel_slot = slot_count;
            break;
        default: break;
    }
}

// put_field for text that is CP437 cells already.
void put_cells(int col, int row, const char* cells, int width) {
    platform::Cell* cell = pc().video_row(row - 1) + (col - 1);
    int i = 0;
    for (; i < width && cells[i] != '\0'; ++i) cell[i].ch = static_cast<std::uint8_t>(cells[i]);
    for (; i < width; ++i) cell[i].ch = ' ';
}

void set_slot_attr(int slot, std::uint8_t attr) {
    if (slot < 0 || slot >= slot_count) return;  // no highlight outside the box
    platform::Cell* cell = pc().video_row(slot_row(slot) - 1) + (slot_col(slot) - 2);
    for (int i = 0; i < 14; ++i) cell[i].attr = attr;
}

}  // namespace

void run_menu(const char* mask_path) {
    static platform::PathParts parts;
    platform::Dos::split_path(mask_path, parts);
    std::memcpy(listing.dir_text, parts.dir, std::strlen(parts.dir) + 1);  // both hold a path
    dos().change_dir(listing.dir_text);  // an empty or missing directory leaves the current one
    if (!dos().current_dir(listing.dir_text, sizeof listing.dir_text)) std::strcpy(listing.dir_text, ".");
    if (parts.name[0] == '\0' && parts.ext[0] == '\0')
        std::strcpy(listing.mask_text, "*.zrk");
    else if (std::snprintf(listing.mask_text, sizeof listing.mask_text, "%s%s", parts.name, parts.ext) < 0)
        std::strcpy(listing.mask_text, "*.zrk");
    scan_directory();
    menu_loop();
    free_entries();
}

void menu_loop() {
    page.first_entry = 0;
    page.sel_slot = listing.file_count > 0 ? listing.dir_count : 0;  // the first file, else the first entry
    clamp_selection();
    show_template();
    page.done = false;
    while (!page.done) {
        draw_page(page.first_entry);
        mark_slot(page.sel_slot);
        const int marked = page.sel_slot;
        act(pc().read_key() >> 8);
        clamp_selection();
        unmark_slot(marked);
    }
}

void show_template() { pc().write_video(0, menu_template.data(), static_cast<int>(menu_template.size())); }

void draw_page(int first) {
    for (int s = 0; s < slot_count && first + s < listing.entry_count; ++s)
        put_cells(slot_col(s), slot_row(s), listing.shown_names[first + s], name_cells);
    put_field(mask_col, mask_row, listing.mask_text, mask_width);
    put_field(dir_col, dir_row, listing.dir_text, dir_width);
}

void put_field(int col, int row, const char* text, int width) {
    platform::Cell* cell = pc().video_row(row - 1) + (col - 1);
    int i = 0;
    for (; i < width && *text != '\0'; ++i) cell[i].ch = next_cp437(text);
    for (; i < width; ++i) cell[i].ch = ' ';
}

void mark_slot(int slot) { set_slot_attr(slot, attr_marked); }

void unmark_slot(int slot) { set_slot_attr(slot, attr_plain); }

void reset_menu() {
    free_entries();
    listing = Listing{};
    page = Page{};
    field = Field{};
    collection = Collection{};
    details_page = DetailsPage{};
}

}  // namespace menu
