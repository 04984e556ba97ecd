// The file menu: directory listing, menu screen and line input field.
#pragma once

namespace menu {

[[noreturn]] void run_menu(const char* mask_path);

void reset_menu();

}  // namespace menu
