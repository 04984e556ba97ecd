// SPDX-License-Identifier: GPL-2.0-or-later
// The file menu: directory listing, menu screen and line input field.
#pragma once

#include <cstdint>

namespace menu {

inline constexpr int slot_count = 33;  // three columns of eleven names
inline constexpr int slot_rows = 11;

// The entry shown in slot 0 and the highlighted slot; the selected entry is
// first_entry + sel_slot. sel_slot is -1 while the list is empty.
struct Page {
    std::int16_t first_entry = 0;
    std::int16_t sel_slot = 0;
    bool done = false;  // Esc was pressed
};
inline Page page;

// Lists the directory and mask of mask_path and runs the menu until Esc;
// the caller ends the program.
void run_menu(const char* mask_path);
void menu_loop();
void show_template();
void draw_page(int first);
// Column and row count from 1 here; text is UTF-8, shown in CP437.
void put_field(int col, int row, const char* text, int width);
void mark_slot(int slot);
void unmark_slot(int slot);

// Program-start state; releases a list a test run left behind.
void reset_menu();

}  // namespace menu
