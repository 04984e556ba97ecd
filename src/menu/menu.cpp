#include "menu/menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/feed.h"
#include "menu/cp437_text.h"
#include "menu/dirlist.h"
#include "menu/line_input.h"
#include "menu/template.h"
#include "platform/keys.h"
#include "shell/shell.h"

namespace menu {

using platform::pc;

namespace {

constexpr std::uint8_t attr_plain = 0x0F;
constexpr std::uint8_t attr_marked = 0x40;  // black on red

// Scan codes of the menu's keys.
using platform::scan_of;
constexpr int scan_esc = scan_of(platform::key_esc), scan_enter = scan_of(platform::key_enter);
constexpr int scan_d = platform::us_scan_code('d'), scan_m = platform::us_scan_code('m');
constexpr int scan_home = scan_of(platform::key_home), scan_up = scan_of(platform::key_up);
constexpr int scan_pgup = scan_of(platform::key_pgup), scan_left = scan_of(platform::key_left);
constexpr int scan_right = scan_of(platform::key_right), scan_end = scan_of(platform::key_end);
constexpr int scan_down = scan_of(platform::key_down), scan_pgdn = scan_of(platform::key_pgdn);
static_assert(scan_esc == 1 && scan_enter == 28 && scan_d == 32 && scan_m == 50 && scan_home == 71 && scan_pgdn == 81);

// The fields, columns and rows from 1.
constexpr int mask_col = 26, mask_row = 8, mask_width = 12;
constexpr int dir_col = 31, dir_row = 9, dir_width = 31;
constexpr int dir_typed_width = 30;  // one cell short of the field, as typed

constexpr int slot_col(int slot) { return 20 + 15 * (slot / slot_rows); }
constexpr int slot_row(int slot) { return 11 + slot % slot_rows; }

bool done = false;

// What the user types: CP437, one cell a character; then as file-system bytes.
char typed[dir_typed_width + 1];
char typed_bytes[4 * dir_typed_width + 1];

// dir_text from the current directory. A directory removed under the menu
// has no name any more; the last one stays (and lists nothing).
void read_current_dir() {
    static char cwd[sizeof dir_text];
    if (pc().current_dir(cwd, sizeof cwd)) std::memcpy(dir_text, cwd, std::strlen(cwd) + 1);
}

// Changes to path, but only into a directory that can be listed: one that
// can be entered and not read would leave an empty menu without "..".
// Every readable directory lists at least ".".
bool enter_directory(const char* path) {
    if (!pc().change_dir(path)) return false;
    platform::FindEntry e;
    if (pc().find_first("*.*", platform::attr_directory, e)) return true;
    pc().change_dir(dir_text);
    return false;
}

void new_list() {
    free_entries();
    scan_directory();
    if (file_count > 0) sel_slot = dir_count;
    first_entry = 0;
}

// The page never starts before the first entry nor after the last full
// page, and the selection stays on the page and inside the list.
void clamp_selection() {
    if (sel_slot < 0) {
        first_entry = static_cast<std::int16_t>(first_entry + sel_slot);
        sel_slot = 0;
    }
    if (sel_slot > slot_count - 1) {
        first_entry = static_cast<std::int16_t>(first_entry + sel_slot - (slot_count - 1));
        sel_slot = slot_count - 1;
    }
    if (first_entry > entry_count - slot_count) first_entry = static_cast<std::int16_t>(entry_count - slot_count);
    if (first_entry < 0) first_entry = 0;
    if (sel_slot >= entry_count) sel_slot = static_cast<std::int16_t>(entry_count - 1);
}

void open_selected() {
    if (sel_slot < 0) return;  // an empty list: nothing to open
    const char* name = entry_names[first_entry + sel_slot];
    if (first_entry + sel_slot < dir_count) {
        enter_directory(name);
        read_current_dir();
        new_list();
    } else if ((engine::current_file = pc().open_read(name, true))) {
        engine::view_file(engine::current_file);
        pc().close(engine::current_file);
        engine::current_file = nullptr;
    }
    show_template();
}

void type_directory() {
    typed[0] = '\0';
    edit_line(typed, dir_typed_width, dir_col - 1, dir_row - 1, attr_plain);
    cp437_to_utf8(typed, typed_bytes, sizeof typed_bytes);
    static platform::PathParts parts;
    platform::Platform::split_path(typed_bytes, parts);
    parts.drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(parts.drive[0])));
    if (!enter_directory(typed_bytes)) return;  // the next page writes dir_text back
    if (parts.drive[0] != '\0') pc().select_drive(parts.drive[0] - 'A');
    read_current_dir();
    new_list();
    show_template();
}

void type_mask() {
    typed[0] = '\0';
    edit_line(typed, mask_width, mask_col - 1, mask_row - 1, attr_plain);
    if (typed[0] == '\0') return;  // the next page writes mask_text back
    cp437_to_utf8(typed, mask_text, sizeof mask_text);
    new_list();
    show_template();
}

void act(int scan) {
    switch (scan) {
        case scan_esc: done = true; break;
        case scan_enter: open_selected(); break;
        case scan_d: type_directory(); break;
        case scan_m: type_mask(); break;
        case scan_home: sel_slot = first_entry = 0; break;
        case scan_up: --sel_slot; break;
        case scan_pgup:
            if (first_entry > 0)
                first_entry = static_cast<std::int16_t>(first_entry - slot_count);
            else
                sel_slot = 0;
            break;
        case scan_left: sel_slot = static_cast<std::int16_t>(sel_slot - slot_rows); break;
        case scan_right: sel_slot = static_cast<std::int16_t>(sel_slot + slot_rows); break;
        case scan_end:
            sel_slot = slot_count;
            first_entry = static_cast<std::int16_t>(entry_count - slot_count);
            break;
        case scan_down: ++sel_slot; break;
        case scan_pgdn:
            if (first_entry < entry_count - slot_count)
                first_entry = static_cast<std::int16_t>(first_entry + slot_count);
            else
                sel_slot = slot_count;
            break;
        default: break;
    }
}

void set_slot_attr(int slot, std::uint8_t attr) {
    if (slot < 0 || slot >= slot_count) return;  // no highlight outside the box
    platform::Cell* cell = pc().video_row(slot_row(slot) - 1) + (slot_col(slot) - 2);
    for (int i = 0; i < 14; ++i) cell[i].attr = attr;
}

}  // namespace

void run_menu(const char* mask_path) {
    static platform::PathParts parts;
    platform::Platform::split_path(mask_path, parts);
    // mask_path fits a path, so its pieces joined again fit too.
    if (std::snprintf(dir_text, sizeof dir_text, "%s%s", parts.drive, parts.dir) < 0) dir_text[0] = '\0';
    if (parts.drive[0] != '\0') pc().select_drive(parts.drive[0] - 'A');
    pc().change_dir(dir_text);  // an empty or missing directory leaves the current one
    if (!pc().current_dir(dir_text, sizeof dir_text)) std::strcpy(dir_text, ".");
    if (parts.name[0] == '\0' && parts.ext[0] == '\0')
        std::strcpy(mask_text, "*.zrk");
    else if (std::snprintf(mask_text, sizeof mask_text, "%s%s", parts.name, parts.ext) < 0)
        std::strcpy(mask_text, "*.zrk");
    scan_directory();
    menu_loop();
    free_entries();
    shell::quit_viewer("", 0);
}

void menu_loop() {
    first_entry = 0;
    sel_slot = file_count > 0 ? dir_count : 0;  // the first file, else the first entry
    clamp_selection();
    show_template();
    done = false;
    while (!done) {
        draw_page(first_entry);
        mark_slot(sel_slot);
        const int marked = sel_slot;
        act(pc().read_key() >> 8);
        clamp_selection();
        unmark_slot(marked);
    }
}

void show_template() { pc().write_video(0, menu_template.data(), static_cast<int>(menu_template.size())); }

void draw_page(int first) {
    for (int s = 0; s < slot_count && first + s < entry_count; ++s)
        put_field(slot_col(s), slot_row(s), entry_names[first + s], 12);
    put_field(mask_col, mask_row, mask_text, mask_width);
    put_field(dir_col, dir_row, dir_text, dir_width);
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
    dir_count = file_count = entry_count = 0;
    dir_text[0] = '\0';
    std::strcpy(mask_text, "*.zrk");
    first_entry = sel_slot = 0;
    done = false;
    saved_cursor_pos = saved_cursor_shape = 0;
    keys_refused = 0;
}

}  // namespace menu
