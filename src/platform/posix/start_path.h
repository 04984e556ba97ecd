// SPDX-License-Identifier: GPL-2.0-or-later
// Output paths that a front end is given at start-up (dump and screenshot
// directories) are taken against the directory the program started in: the
// file menu changes the current directory later.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

namespace platform {

// path itself when it is empty or absolute, else under the current directory
// (as given, if that has no name).
inline std::string from_start_dir(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    const std::string dir = cwd;
    return dir + (dir.back() == '/' ? "" : "/") + path;
}

}  // namespace platform
