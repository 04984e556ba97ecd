// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-headless: the headless device wired to the shell.
#include "frontends/headless/headless.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static platform::Headless headless(platform::HeadlessConfig::from_environment());
    platform::install(&headless, &headless.dos_services);
    shell::main_entry(argc, argv);
}
