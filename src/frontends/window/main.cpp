#include "frontends/window/window.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Window window;  // opens itself once the options are read
    static platform::Dos dos;
    platform::install(&window, &dos);
    shell::main_entry(argc, argv);
}
