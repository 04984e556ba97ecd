// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview: the terminal device wired to the shell.
#include "frontends/terminal/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Terminal terminal;
    static platform::Dos dos;
    platform::install(&terminal, &dos);
    shell::main_entry(argc, argv);
}
