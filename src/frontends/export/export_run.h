// SPDX-License-Identifier: GPL-2.0-or-later
// The export's run over its inputs: each file, archive and member rendered
// or listed in turn, the batch going on past a file that fails.
#pragma once

#include "frontends/export/export_options.h"

namespace exporter {

// The program's exit code: 0 when every input was written.
int run(const Settings& settings);

}  // namespace exporter
