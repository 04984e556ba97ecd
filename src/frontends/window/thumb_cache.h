// SPDX-License-Identifier: GPL-2.0-or-later
// The freedesktop thumbnail cache as the gallery uses it: names, lookups
// checked by modification time, and entries made by the export in a child
// process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/window/png_read.h"
#include "frontends/window/thumb_jobs.h"

namespace gallery {

// The file:// URI of an absolute path, each byte outside letters, digits
// and !$&'()*+,-./:=@_~ written %XX, as file managers spell it.
std::string file_uri(const std::string& path);

// $XDG_CACHE_HOME/thumbnails/large (256 pixels), else ~/.cache's; "" with
// neither.
std::string large_cache_dir();

// What a thumbnail is made of and kept under. A member of an archive has no
// URI of its own: it is keyed by its archive's URI and the member's path as
// a fragment, and dated by the archive.
struct ThumbSource {
    std::string path;  // as the export opens it
    std::string uri;
    std::int64_t mtime = 0;
    bool member = false;
};
// False when the file (or the archive of a member) cannot be found.
bool thumb_source(const std::string& abs_path, ThumbSource& out);

// cache_dir/MD5(uri).png
std::string cache_file(const std::string& cache_dir, const std::string& uri);

// A cached thumbnail whose Thumb::URI and Thumb::MTime match.
bool load_cached(const std::string& file, const ThumbSource& src, PngImage& out);

// The export program beside the running one (or in the build tree's export
// folder beside it); "" if there is none.
std::string find_export();

// Runs `exporter -q --fit 256 -o - -- path` with argv alone and its output
// through a pipe: the PNG, or false when it failed, ran past timeout_ms or
// *cancel was set (then it is killed).
bool run_export(const std::string& exporter, const std::string& path, std::vector<std::uint8_t>& png, int timeout_ms,
                const std::atomic<bool>* cancel = nullptr);
// `exporter -q -s -- path`: the SAUCE title it lists, UTF-8; false without.
bool run_export_title(const std::string& exporter, const std::string& path, std::string& title, int timeout_ms,
                      const std::atomic<bool>* cancel = nullptr);

// Writes png, with Thumb::URI and Thumb::MTime added, as file: made under a
// temporary name, mode 0600, in folders of mode 0700, and renamed.
bool store_cached(const std::string& file, const ThumbSource& src, const std::vector<std::uint8_t>& png);

// UTF-8 as CP437 cells, what CP437 lacks as '?'.
std::string cp437_of(const std::string& utf8);

// A tile's thumbnail and title: from the cache when its entry is current,
// else made by exporter and kept there (cache_dir "" keeps nothing).
Thumb make_thumb(const std::string& abs_path, const std::string& exporter, const std::string& cache_dir, int timeout_ms,
                 const std::atomic<bool>* cancel = nullptr);

}  // namespace gallery
