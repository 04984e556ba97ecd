#include "platform/terminal/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Terminal terminal;
    platform::install(&terminal);
    shell::main_entry(argc, argv);
}
