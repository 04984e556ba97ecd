// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS services the viewer is written against, in DOS's own terms: find
// first/next with DOS wildcards, directories, path splitting, files and
// memory. Written once for POSIX (platform/posix) and shared by every front
// end; a front end may replace the memory services (the headless one fails
// them on request).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace platform {

// The "memory block": room for the largest picture, 65,535 lines of 1,024
// cells, reserved whole and taken a page at a time as it is written.
inline constexpr std::size_t block_size = std::size_t{65535} * 1024 * 2;

// Linux paths, not DOS's 80 characters.
inline constexpr std::size_t path_max = PATH_MAX;

// Attribute bits of a find result.
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;

struct FindEntry {
    char name[NAME_MAX + 1];
    std::uint8_t attr;
};

// An open file (opaque to the core).
struct File;
struct Sauce;

namespace archive_folders {
class Shelf;
struct Place;
}  // namespace archive_folders

// Pieces of a path as the split-path service gives them; Linux has no drive.
struct PathParts {
    char dir[path_max + 1];
    char name[path_max + 1];
    char ext[path_max + 1];
};

class Dos {
public:
    Dos();
    virtual ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Entries of the pattern's directory whose names match it; mask 0 gives
    // ordinary files, attr_directory adds directories.
    //
    // An archive (.zip, .7z, .rar, .lha, .tar.gz...) is a directory to every
    // service: it is listed among the directories, a pattern and a path
    // reach into it ("pack.zip/art/*.ans"), change_dir enters it and its
    // folders, and open_read reads a member, whole, into memory (at most 64
    // MiB). An archive inside one is a file.
    bool find_first(const char* pattern, std::uint8_t mask, FindEntry& out);
    bool find_next(FindEntry& out);
    // Every member under path, an archive or a folder inside one: each
    // folder's files in name order, then its folders the same way; each
    // given as path, '/' and its path below. False when path is no such
    // folder or nothing is under it, or the next path does not fit size.
    // position, if given, gets the member's place in its archive, for
    // open_member.
    bool first_member(const char* path, char* out, std::size_t size, int* position = nullptr);
    bool next_member(char* out, std::size_t size, int* position = nullptr);
    // What went wrong in an archive since the last call, oldest first, as
    // "NAME: what" (a damaged archive, a member that cannot be unpacked or
    // was cut): false when nothing did. The caller says it.
    bool take_problem(char* out, std::size_t size);

    bool change_dir(const char* path);
    // Full path of the current directory; false if it does not fit.
    bool current_dir(char* buf, std::size_t size) const;
    static void split_path(const char* path, PathParts& out);

    // Bytes as stored: POSIX has no text mode.
    File* open_read(const char* path);
    // The member at path that has that place in its archive: of several
    // members of one name, each is read as itself.
    File* open_member(const char* path, int position);
    // Back to the first byte of a file read from memory or disk; false for
    // a pipe.
    bool rewind(File* f);
    // A regular file or pipe its caller opened and checked, taken over:
    // closing the file closes fd. nullptr, fd closed, for anything else.
    File* adopt(int fd);
    std::size_t read(File* f, void* buf, std::size_t n);
    // Next whitespace-separated word, cut to size - 1 bytes; false at end.
    bool read_word(File* f, char* buf, std::size_t size);
    // The SAUCE record at the end of an open regular file, read without
    // moving its position: one read of 128 bytes when it has none. Pipes
    // have none. False (out reset) without a valid record.
    bool read_sauce(File* f, Sauce& out);
    void close(File* f);
    // Bytes of an open file (a member's, unpacked), record and all; -1 for
    // a pipe. Asked before read_sauce, which hides the record.
    long long size_of(File* f) const;
    // Whether a name is an archive's, which every service takes as a folder.
    static bool is_archive_name(const char* name);
    // Standard input as an open file when it is a pipe or a regular file,
    // which is how a picture is handed to the viewer; nullptr for a
    // terminal, a device or a closed stream. Virtual so that a run inside a
    // test program does not take the test's own input.
    virtual File* open_input();

    // The block outside the data area, block_size bytes that read as zero
    // until written; nullptr / false on failure.
    virtual std::uint8_t* block_alloc();
    virtual bool block_free(std::uint8_t* block);
    // The heap, for the directory entry list.
    virtual void* heap_alloc(std::size_t bytes);
    virtual void heap_free(void* p);

private:
    struct Search;
    Search* search_;
    archive_folders::Shelf* shelf_;
    bool find_in_archive(const archive_folders::Place& place, const char* name_pat, std::uint8_t mask, FindEntry& out);
    bool find_on_disk(const char* pattern, std::uint8_t mask, FindEntry& out);
};

inline Dos* installed_dos = nullptr;
inline Dos& dos() { return *installed_dos; }

}  // namespace platform
