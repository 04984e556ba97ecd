// SPDX-License-Identifier: GPL-2.0-or-later
// zrkview-export: whole pictures into PNG images or UTF-8 text.
#include "frontends/export/export_options.h"
#include "frontends/export/export_run.h"

int main(int argc, char** argv) { return exporter::run(exporter::parse_options(argc, argv)); }
