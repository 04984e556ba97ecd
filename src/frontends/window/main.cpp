#include <cstdio>
#include <string>

#include "frontends/window/gallery.h"
#include "frontends/window/window.h"
#include "menu/gallery_hook.h"
#include "review/show.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // SIGINT and SIGTERM end the program as they end the terminal viewer,
    // with 130 and 143 and no banner: SDL would make them a quit event,
    // which a viewer that has lost its display never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    static platform::Window window;  // opens itself once the options are read
    static platform::Dos dos;
    platform::install(&window, &dos);
    // The gallery shows each picture as the menu does.
    menu::open_gallery = [](const char* folder, char* why, std::size_t why_size) {
        std::string reason;
        const bool listed = gallery::run(
            window, folder, [](const char* path) { review::show_file(path); }, reason);
        if (!listed) std::snprintf(why, why_size, "%s", reason.c_str());
        return listed;
    };
    shell::main_entry(argc, argv);
}
