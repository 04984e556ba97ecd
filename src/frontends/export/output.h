// SPDX-License-Identifier: GPL-2.0-or-later
// Where an export's bytes go: a file replaced whole or not at all, a device
// or FIFO written into as it stands (as cp does), or standard output.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace exporter {

// The prefix of every temporary: ".zrkexport-PID-N" in the output's
// directory, renamed over the output once complete. Where the file system
// has anonymous files the output is written whole into one and the
// temporary names it only for the rename.
inline constexpr char temporary_prefix[] = ".zrkexport-";

// Runs write on the output for path and keeps it only when write and every
// step after it succeed. A regular file (or a new name) is written into a
// temporary in its directory and renamed over the old file, which stays as
// it was until then; a symlink is followed and its target treated so; a
// character or block device or a FIFO is opened and written in place; a
// directory is refused. "-" is standard output. False with errno set to
// the reason on failure; nothing is left under a temporary name.
bool put_output(const std::string& path, const std::function<bool(std::FILE*)>& write);

// The same for name inside the folder dir, a descriptor from open_folder:
// every step is taken relative to it, so nothing can redirect the output
// to another folder between a check and a write.
bool put_output_at(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write);

// The folder at path ("" for the current one), opened for put_output_at;
// -1 with errno on failure.
int open_folder(const std::string& path);

// SIGINT, SIGTERM and SIGHUP remove a temporary being written before the
// program ends by the signal; a signal ignored when the program started
// stays ignored.
void remove_temporaries_on_signals();

// Temporaries of dir that runs killed outright left behind: those of a
// process that no longer runs, once a minute old, and any over an hour
// old (a process of another machine sharing the directory). Called by
// put_output at most once per directory and run: always where a temporary
// is named while it is written, and now and then where it is named only
// for its rename.
void remove_stale_temporaries(int dir);

}  // namespace exporter
