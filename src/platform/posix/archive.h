// SPDX-License-Identifier: GPL-2.0-or-later
// Archives as folders, for the DOS services: where a path reaches into an
// archive, the folders and members inside one, and a member's bytes, read
// through libarchive into memory. Nothing is written to disk.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace platform::archive_folders {

// A member is read whole into memory, at most this much of it.
inline constexpr std::size_t member_limit = std::size_t{64} << 20;
// Members of one archive that are listed; the rest are left out.
inline constexpr std::size_t max_members = 65536;
// Bytes unpacked to list an archive whose members cannot be skipped without
// unpacking them (a compressed tar, solid 7z and RAR).
inline constexpr std::uint64_t listing_budget = std::uint64_t{512} << 20;

// The extensions of the formats libarchive reads for us, any case: .zip,
// .7z, .rar, .lha, .lzh, .cab, .tar and .tar.* with their short forms.
bool has_archive_extension(const char* name);
// The length of name's archive extension (".tar.gz" counts whole); 0 for none.
std::size_t archive_extension_length(const char* name);

// Where a path leads: the archive file, and the folder or member inside it
// ("" for its root, components joined by '/').
struct Place {
    std::string archive;
    std::string inner;
    std::string disk;  // outside any archive: the path for the file system
};
// True when path reaches into an archive: one of its components is a
// regular file with an archive's extension. The components after it are
// inside; a ".." there goes up a folder, and from the root back out of the
// archive, where the path goes on in the file system (then false, with
// that path in disk).
bool locate(const std::string& path, Place& out);

struct Entry {
    std::string name;
    std::uint8_t attr;  // the find service's attribute bits
};

struct Member {
    std::string path;   // inside the archive, normalised
    std::uint8_t attr;  // attr_directory for a folder (listed or implied)
    int index;          // its place in the archive; -1 for an implied folder
};

// Which file an archive was: a listing or a reader is reused only while the
// file is the same.
struct Identity {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Identity& o) const;
};

// One archive as listed: its members and folders in byte order of their paths.
struct Index {
    Identity of;
    bool readable = false;
    std::vector<Member> members;
};

// The archives of one set of DOS services: the last one listed, an open
// reader that goes on from the last member read, where the menu is inside
// an archive, and the problems met, for the caller to report.
class Shelf {
public:
    Shelf();
    ~Shelf();
    Shelf(const Shelf&) = delete;
    Shelf& operator=(const Shelf&) = delete;

    // The entries of a folder, "." and ".." first, then in byte order;
    // false if the archive cannot be read or has no such folder.
    bool list(const Place& place, std::vector<Entry>& out);
    bool is_folder(const Place& place);
    // The member's bytes in memory (malloc'd, the caller frees them); false,
    // with a problem noted under name, when it cannot be read. position,
    // when not -1, picks the member of that place in the archive among
    // several of the same path.
    bool read_member(const Place& place, const std::string& name, std::uint8_t*& data, std::size_t& size,
                     int position = -1);
    // Every file under a folder: its files in name order, then each of its
    // folders the same way. Paths relative to the folder; positions, if
    // given, gets each one's place in the archive.
    bool every_member(const Place& place, std::vector<std::string>& out, std::vector<int>* positions = nullptr);

    // "NAME: what happened", oldest first; false when there is none.
    bool take_problem(char* out, std::size_t size);

    // The folder inside an archive that the services stand in, as a full
    // path ("/art/pack.zip/sub"); empty in the file system.
    std::string inside;
    // path as the services take it: a relative path starts at inside.
    std::string effective(const char* path) const;

    // The member walk of first_member / next_member.
    std::vector<std::string> walk;
    std::vector<int> walk_positions;
    // The path next_member gave last and that member's place: opening that
    // path reads that very member, though others share its name.
    std::string walk_last;
    int walk_last_position = -1;
    std::size_t walk_next = 0;
    std::string walk_base;

private:
    const Index* load(const std::string& archive_path);
    void note(const std::string& name, const std::string& what);
    void close_reader();
    bool seek_member(const Index& ix, int wanted, const std::string& name, archive_entry*& e);

    Index index_;
    struct archive* reader_ = nullptr;
    Identity reader_of_;   // the archive reader_ reads
    int reader_next_ = 0;  // the index of the member its next header is
    bool stale_ = false;   // index_ is to be read again, the file as it was
    std::vector<std::string> problems_;
    std::size_t problems_left_out_ = 0;
};

}  // namespace platform::archive_folders
