#include "frontends/window/window.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // SIGINT and SIGTERM end the program as they end the terminal viewer,
    // with 130 and 143 and no banner: SDL would make them a quit event,
    // which a viewer that has lost its display never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    static platform::Window window;  // opens itself once the options are read
    static platform::Dos dos;
    platform::install(&window, &dos);
    shell::main_entry(argc, argv);
}
