#include "platform/window/window.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Window window;
    if (!window.open()) return 1;
    platform::install(&window);
    shell::main_entry(argc, argv);
}
