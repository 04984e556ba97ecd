#include "menu/menu.h"

#include "shell/shell.h"

namespace menu {

// Until the file menu lands: leaving at once, as Esc would.
void run_menu(const char*) { shell::quit_viewer("", 0); }

void reset_menu() {}

}  // namespace menu
