#include "frontends/window/window.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Window window;
    if (!window.open()) return 1;
    static platform::Dos dos;
    platform::install(&window, &dos);
    shell::main_entry(argc, argv);
}
