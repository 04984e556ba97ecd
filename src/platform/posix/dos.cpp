// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS file and directory services on POSIX, shared by every front end.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/pages.h"
#include "platform/posix/archive.h"
#include "platform/posix/clock.h"
#include "platform/sauce.h"

namespace platform {

namespace folders = archive_folders;

// A file on disk or a pipe as a stream; an archive's member as its bytes.
struct File {
    std::FILE* stream;
    std::uint8_t* data = nullptr;
    std::size_t size = 0, pos = 0;
    // Bytes of the stream before the SAUCE record and its comments, once
    // read_sauce has found one; -1 for no end but the file's.
    off_t data_left = -1;
};

// A reading of one directory: its entries in byte order of their names,
// with their DOS attributes. Reading a directory of thousands of names costs
// milliseconds in the kernel, and the menu searches the same directory four
// times in a row; so a reading serves the next searches of that directory
// for a moment, as long as the directory shows no change.
struct Listing {
    std::string names;                 // each ended by a NUL
    std::vector<std::uint32_t> start;  // offset of each name in names, sorted
    std::vector<std::uint8_t> attr;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    std::int64_t read_at_ns = 0;  // monotonic
    bool reusable = false;        // false: read again at the next search
};

// One search: the entries find_next hands out, in order.
struct Dos::Search {
    struct Hit {
        const char* name;  // into listing.names or single
        std::uint8_t attr;
    };
    Listing listing;
    std::string single;  // the one name of a pattern without wildcards
    std::string names;   // the names of an archive's folder, each ended by a NUL
    std::vector<Hit> hits;
    std::size_t next = 0;
};

Dos::Dos() : search_(new Search), shelf_(new folders::Shelf) {}

Dos::~Dos() {
    delete shelf_;
    delete search_;
}

namespace {

// A reading is trusted for this long, and only if the directory had not
// changed for a while before it: timestamps are coarse, so a change just
// after the reading could otherwise leave the modification time as it was.
constexpr long reuse_ns = 1'000'000'000;
constexpr long settled_ns = 100'000'000;

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// DOS wildcards, case-insensitive: '*' any run, '?' one character; a
// pattern ending in ".*" also matches a name without a dot.
bool wild_match(const char* pat, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || (*pat && fold(*pat) == fold(*name))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    if (pat[0] == '.' && pat[1] == '*') {
        pat += 2;
        while (*pat == '*') ++pat;
    }
    return *pat == '\0';
}

bool has_wildcards(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// The DOS attribute byte of a directory entry; false if it vanished.
bool entry_attr(int dirfd, const char* name, unsigned char d_type, std::uint8_t& attr) {
    bool is_dir = d_type == DT_DIR;
    bool is_reg = d_type == DT_REG;
    if (d_type == DT_UNKNOWN || d_type == DT_LNK) {  // symlinks are followed
        struct stat st;
        if (fstatat(dirfd, name, &st, 0) != 0) return false;
        is_dir = S_ISDIR(st.st_mode);
        is_reg = S_ISREG(st.st_mode);
    }
    attr = 0;
    // An archive is a directory, known by its name alone: a listing opens
    // no file.
    if (is_dir || (is_reg && folders::has_archive_extension(name))) attr |= attr_directory;
    if (!is_dir && !is_reg) attr |= attr_system;
    const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (name[0] == '.' && !dots) attr |= attr_hidden;
    return true;
}

// DOS search rule: hidden and system entries never, directories only when
// the mask asks for them.
bool wanted(std::uint8_t attr, std::uint8_t mask) {
    if (attr & (attr_hidden | attr_system)) return false;
    if ((attr & attr_directory) && !(mask & attr_directory)) return false;
    return true;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool still_valid(const Listing& l, const struct stat& st) {
    return l.reusable && l.dev == st.st_dev && l.ino == st.st_ino && same_time(l.mtime, st.st_mtim) &&
           same_time(l.ctime, st.st_ctim) && monotonic_ns() - l.read_at_ns < reuse_ns;
}

// Reads the directory open as dirfd (and closes it) into l.
void read_listing(int dirfd, const struct stat& st, Listing& l) {
    l.names.clear();
    l.start.clear();
    l.attr.clear();
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    l.read_at_ns = monotonic_ns();
    l.reusable = nanoseconds(wall) - nanoseconds(st.st_mtim) > settled_ns;

    DIR* d = fdopendir(dirfd);
    if (!d) {
        ::close(dirfd);
        l.reusable = false;
        return;
    }
    struct stat root;
    const bool is_root = stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino;
    std::vector<std::uint32_t> start;
    std::vector<std::uint8_t> attrs;
    while (const dirent* e = readdir(d)) {
        if (is_root && std::strcmp(e->d_name, "..") == 0) continue;
        std::uint8_t attr;
        if (!entry_attr(dirfd, e->d_name, e->d_type, attr)) continue;
        start.push_back(static_cast<std::uint32_t>(l.names.size()));
        l.names.append(e->d_name).push_back('\0');
        attrs.push_back(attr);
    }
    closedir(d);  // closes dirfd too

    std::vector<std::uint32_t> order(start.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const char* names = l.names.data();
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return std::strcmp(names + start[a], names + start[b]) < 0; });
    l.start.resize(order.size());
    l.attr.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        l.start[i] = start[order[i]];
        l.attr[i] = attrs[order[i]];
    }
}

}  // namespace

bool Dos::find_first(const char* pattern, std::uint8_t mask, FindEntry& out) {
    Search& s = *search_;
    s.hits.clear();
    s.next = 0;
    const std::string full = shelf_->effective(pattern);
    const std::size_t slash = full.rfind('/');
    const char* name_pat = full.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (*name_pat == '\0') return false;
    if (slash == std::string::npos) return find_on_disk(full.c_str(), mask, out);
    folders::Place place;
    if (folders::locate(full.substr(0, slash + 1), place)) return find_in_archive(place, name_pat, mask, out);
    return find_on_disk((place.disk + name_pat).c_str(), mask, out);
}

bool Dos::find_in_archive(const folders::Place& place, const char* name_pat, std::uint8_t mask, FindEntry& out) {
    Search& s = *search_;
    static std::vector<folders::Entry> entries;
    if (!shelf_->list(place, entries)) return false;
    // A plain name means that member alone, if it is spelled so.
    const bool exact = !has_wildcards(name_pat) && std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e.name == name_pat && wanted(e.attr, mask);
    });
    s.names.clear();
    std::vector<std::pair<std::size_t, std::uint8_t>> found;
    for (const folders::Entry& e : entries) {
        if (!wanted(e.attr, mask) || !(exact ? e.name == name_pat : wild_match(name_pat, e.name.c_str()))) continue;
        found.emplace_back(s.names.size(), e.attr);
        s.names.append(e.name).push_back('\0');
        if (exact) break;
    }
    for (const auto& [at, attr] : found) s.hits.push_back({s.names.c_str() + at, attr});
    return find_next(out);
}

bool Dos::find_on_disk(const char* pattern, std::uint8_t mask, FindEntry& out) {
    Search& s = *search_;
    const char* slash = std::strrchr(pattern, '/');
    const std::string dir = slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern + 1)) : ".";
    const char* name_pat = slash ? slash + 1 : pattern;
    if (*name_pat == '\0') return false;

    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;

    std::uint8_t attr;
    // A plain name means that one file; if it is not there under its exact
    // spelling, look for it as DOS would, without regard to case.
    if (!has_wildcards(name_pat) && entry_attr(dirfd, name_pat, DT_UNKNOWN, attr)) {
        ::close(dirfd);
        if (wanted(attr, mask)) {
            s.single = name_pat;
            s.hits.push_back({s.single.c_str(), attr});
        }
        return find_next(out);
    }
    struct stat st;
    if (fstat(dirfd, &st) != 0) {
        ::close(dirfd);
        return false;
    }
    if (still_valid(s.listing, st))
        ::close(dirfd);
    else
        read_listing(dirfd, st, s.listing);

    const Listing& l = s.listing;
    for (std::size_t i = 0; i < l.start.size(); ++i) {
        const char* name = l.names.data() + l.start[i];
        if (wanted(l.attr[i], mask) && wild_match(name_pat, name)) s.hits.push_back({name, l.attr[i]});
    }
    return find_next(out);
}

bool Dos::find_next(FindEntry& out) {
    Search& s = *search_;
    if (s.next >= s.hits.size()) return false;
    const Search::Hit& hit = s.hits[s.next++];
    const std::size_t len = std::min(std::strlen(hit.name), sizeof out.name - 1);
    std::memcpy(out.name, hit.name, len);
    out.name[len] = '\0';
    out.attr = hit.attr;
    return true;
}

bool Dos::first_member(const char* path, char* out, std::size_t size, int* position) {
    folders::Shelf& shelf = *shelf_;
    shelf.walk.clear();
    shelf.walk_next = 0;
    shelf.walk_last.clear();
    folders::Place place;
    if (!folders::locate(shelf.effective(path), place) || !shelf.every_member(place, shelf.walk, &shelf.walk_positions))
        return false;
    shelf.walk_base = path;
    if (!shelf.walk_base.empty() && shelf.walk_base.back() != '/') shelf.walk_base.push_back('/');
    return next_member(out, size, position);
}

bool Dos::next_member(char* out, std::size_t size, int* position) {
    folders::Shelf& shelf = *shelf_;
    if (shelf.walk_next >= shelf.walk.size()) return false;
    if (position) *position = shelf.walk_positions[shelf.walk_next];
    shelf.walk_last_position = shelf.walk_positions[shelf.walk_next];
    const std::string path = shelf.walk_base + shelf.walk[shelf.walk_next++];
    if (path.size() + 1 > size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    shelf.walk_last = path;
    return true;
}

bool Dos::take_problem(char* out, std::size_t size) { return shelf_->take_problem(out, size); }

bool Dos::change_dir(const char* path) {
    if (path[0] == '\0') return false;
    const std::string full = shelf_->effective(path);
    folders::Place place;
    if (!folders::locate(full, place)) {
        if (chdir(place.disk.c_str()) != 0) return false;
        shelf_->inside.clear();
        return true;
    }
    // Inside an archive the process stands beside it, so that the file
    // system around it is where it always was.
    char real[PATH_MAX];
    if (!shelf_->is_folder(place) || !realpath(place.archive.c_str(), real)) return false;
    const char* cut = std::strrchr(real, '/');
    const std::string beside = cut == real ? std::string("/") : std::string(real, static_cast<std::size_t>(cut - real));
    if (chdir(beside.c_str()) != 0) return false;
    shelf_->inside = real;
    if (!place.inner.empty()) shelf_->inside += "/" + place.inner;
    return true;
}

bool Dos::current_dir(char* buf, std::size_t size) const {
    if (!shelf_->inside.empty()) {
        if (shelf_->inside.size() < size) {
            std::memcpy(buf, shelf_->inside.c_str(), shelf_->inside.size() + 1);
            return true;
        }
    } else if (getcwd(buf, size) != nullptr) {
        return true;
    }
    if (size > 0) buf[0] = '\0';
    return false;
}

void Dos::split_path(const char* path, PathParts& out) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const std::size_t dir_len = std::min(static_cast<std::size_t>(base - path), path_max);
    std::memcpy(out.dir, path, dir_len);
    out.dir[dir_len] = '\0';
    const char* dot = std::strrchr(base, '.');
    if (!dot) dot = base + std::strlen(base);
    const std::size_t name_len = std::min(static_cast<std::size_t>(dot - base), path_max);
    std::memcpy(out.name, base, name_len);
    out.name[name_len] = '\0';
    const std::size_t ext_len = std::min(std::strlen(dot), path_max);
    std::memcpy(out.ext, dot, ext_len);
    out.ext[ext_len] = '\0';
}

namespace {

// The open descriptor fd as a File, which owns it from here on; nullptr
// (and fd closed) if no stream can be made of it.
File* file_of(int fd) {
    std::FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    return new File{stream};
}

}  // namespace

File* Dos::open_member(const char* path, int position) {
    const std::string full = shelf_->effective(path);
    folders::Place place;
    if (!folders::locate(full, place)) return nullptr;
    File f{nullptr};
    if (!shelf_->read_member(place, full, f.data, f.size, position)) return nullptr;
    return new File(f);
}

bool Dos::rewind(File* f) {
    if (!f->stream) {
        f->pos = 0;
        return true;
    }
    return f->data_left < 0 && std::fseek(f->stream, 0, SEEK_SET) == 0;
}

File* Dos::open_read(const char* path) {
    const std::string full = shelf_->effective(path);
    folders::Place place;
    if (folders::locate(full, place)) {
        File f{nullptr};
        const int position = shelf_->walk_last == path ? shelf_->walk_last_position : -1;
        if (!shelf_->read_member(place, full, f.data, f.size, position)) return nullptr;
        return new File(f);
    }
    path = place.disk.c_str();
    // Opened without waiting, so that nothing named can hold the viewer: a
    // device that waits in open() is refused at once, and a file of the
    // kernel's that never ends (/proc/kmsg) reads as what it holds instead
    // of blocking. Regular files on disk ignore the flag.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    // Files and pipes only: a directory or a device is not something to show.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        return nullptr;
    }
    if (S_ISFIFO(st.st_mode)) {
        // A pipe is read as it comes: opened again to wait for its writer.
        ::close(fd);
        if ((fd = open(path, O_RDONLY | O_CLOEXEC)) < 0) return nullptr;
    }
    return file_of(fd);
}

File* Dos::adopt(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        return nullptr;
    }
    return file_of(fd);
}

File* Dos::open_input() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) return nullptr;
    // A copy of the descriptor, so that closing the file leaves stdin alone.
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? nullptr : file_of(fd);
}

std::size_t Dos::read(File* f, void* buf, std::size_t n) {
    if (f->stream) {
        if (f->data_left < 0) return std::fread(buf, 1, n, f->stream);
        const std::size_t got = std::fread(buf, 1, std::min(n, static_cast<std::size_t>(f->data_left)), f->stream);
        f->data_left -= static_cast<off_t>(got);
        return got;
    }
    n = std::min(n, f->size - f->pos);
    if (n) std::memcpy(buf, f->data + f->pos, n);
    f->pos += n;
    return n;
}

namespace {

int get_byte(File* f) {
    if (f->stream) return std::getc(f->stream);
    return f->pos < f->size ? f->data[f->pos++] : EOF;
}

}  // namespace

bool Dos::read_word(File* f, char* buf, std::size_t size) {
    auto space = [](int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    int c;
    do c = get_byte(f);
    while (c != EOF && space(c));
    if (c == EOF) return false;
    std::size_t n = 0;
    for (; c != EOF && !space(c); c = get_byte(f))
        if (n + 1 < size) buf[n++] = static_cast<char>(c);
    if (size > 0) buf[n] = '\0';
    return true;
}

long long Dos::size_of(File* f) const {
    if (!f) return -1;
    if (!f->stream) return static_cast<long long>(f->size);
    struct stat st;
    if (fstat(fileno(f->stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

bool Dos::is_archive_name(const char* name) { return folders::has_archive_extension(name); }

bool Dos::read_sauce(File* f, Sauce& out) {
    if (!f) {
        out.clear();
        return false;
    }
    const auto comments = [&out] {
        return out.comment_count ? 5 + std::size_t{Sauce::comment_line} * static_cast<std::size_t>(out.comment_count)
                                 : std::size_t{0};
    };
    if (!f->stream) {
        // A member's record is at its own end: the last bytes, as many as a
        // record with the most comment lines takes. The record ends the
        // picture, with or without a Ctrl-Z before it.
        constexpr std::size_t longest = Sauce::record_size + 5 + Sauce::comment_line * Sauce::max_comments;
        const std::size_t n = std::min(f->size, longest);
        if (!parse_sauce(f->data + f->size - n, n, out)) return false;
        f->size = std::max(f->pos, f->size - Sauce::record_size - comments());
        return true;
    }
    const int fd = fileno(f->stream);
    if (!platform::read_sauce(fd, out)) return false;
    // The record ends the picture, with or without a Ctrl-Z before it.
    struct stat st;
    const off_t at = ftello(f->stream);
    if (fstat(fd, &st) == 0 && at >= 0) {
        f->data_left = std::max<off_t>(0, st.st_size - Sauce::record_size - static_cast<off_t>(comments()) - at);
    }
    return true;
}

void Dos::close(File* f) {
    if (!f) return;
    if (f->stream) std::fclose(f->stream);
    std::free(f->data);
    delete f;
}

// Address space only: the kernel gives each page, zeroed, when it is first
// written, so a picture costs the lines it reaches.
std::uint8_t* Dos::block_alloc() { return static_cast<std::uint8_t*>(reserve_pages(block_size)); }

bool Dos::block_free(std::uint8_t* block) {
    release_pages(block, block_size);
    return true;
}

void* Dos::heap_alloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void Dos::heap_free(void* p) { std::free(p); }

}  // namespace platform
