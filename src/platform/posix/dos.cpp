// The DOS file and directory services on POSIX, shared by every front end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct File {
    std::FILE* stream;
};

// One search: every match of the pattern, read at find_first, handed out in
// byte order of the names by find_next.
struct Platform::Search {
    std::string names;                 // the matching names, each ended by a NUL
    std::vector<std::uint32_t> start;  // offset of each name in names
    std::vector<std::uint8_t> attr;
    std::size_t next = 0;
};

Platform::Platform() : search_(new Search) {}

Platform::~Platform() { delete search_; }

namespace {

// DOS wildcards, case-insensitive: '*' any run, '?' one character; a
// pattern ending in ".*" also matches a name without a dot.
bool wild_match(const char* pat, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || (*pat && std::tolower(static_cast<unsigned char>(*pat)) ==
                                               std::tolower(static_cast<unsigned char>(*name)))) {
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
    if (is_dir) attr |= attr_directory;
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

bool is_root(const char* dir) {
    char resolved[PATH_MAX];
    return realpath(dir, resolved) != nullptr && std::strcmp(resolved, "/") == 0;
}

}  // namespace

bool Platform::find_first(const char* pattern, std::uint8_t mask, FindEntry& out) {
    Search& s = *search_;
    s.names.clear();
    s.start.clear();
    s.attr.clear();
    s.next = 0;

    const char* slash = std::strrchr(pattern, '/');
    const std::string dir = slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern + 1)) : ".";
    const char* name_pat = slash ? slash + 1 : pattern;
    if (*name_pat == '\0') return false;

    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;

    auto add = [&](const char* name, std::uint8_t attr) {
        s.start.push_back(static_cast<std::uint32_t>(s.names.size()));
        s.names.append(name).push_back('\0');
        s.attr.push_back(attr);
    };

    std::uint8_t attr;
    // A plain name means that one file; if it is not there under its exact
    // spelling, look for it as DOS would, without regard to case.
    if (!has_wildcards(name_pat) && entry_attr(dirfd, name_pat, DT_UNKNOWN, attr)) {
        if (wanted(attr, mask)) add(name_pat, attr);
    } else if (DIR* d = fdopendir(dirfd)) {
        const bool root = is_root(dir.c_str());
        while (const dirent* e = readdir(d)) {
            if (root && std::strcmp(e->d_name, "..") == 0) continue;
            if (!wild_match(name_pat, e->d_name)) continue;
            if (!entry_attr(dirfd, e->d_name, e->d_type, attr) || !wanted(attr, mask)) continue;
            add(e->d_name, attr);
        }
        closedir(d);  // closes dirfd too
        std::vector<std::uint32_t> order(s.start.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::strcmp(&s.names[s.start[a]], &s.names[s.start[b]]) < 0;
        });
        std::vector<std::uint32_t> start(order.size());
        std::vector<std::uint8_t> attrs(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            start[i] = s.start[order[i]];
            attrs[i] = s.attr[order[i]];
        }
        s.start.swap(start);
        s.attr.swap(attrs);
        return find_next(out);
    }
    ::close(dirfd);
    return find_next(out);
}

bool Platform::find_next(FindEntry& out) {
    Search& s = *search_;
    if (s.next >= s.start.size()) return false;
    const char* name = &s.names[s.start[s.next]];
    const std::size_t len = std::min(std::strlen(name), sizeof out.name - 1);
    std::memcpy(out.name, name, len);
    out.name[len] = '\0';
    out.attr = s.attr[s.next];
    ++s.next;
    return true;
}

bool Platform::change_dir(const char* path) { return path[0] != '\0' && chdir(path) == 0; }

bool Platform::current_dir(char* buf, std::size_t size) const {
    if (getcwd(buf, size) != nullptr) return true;
    if (size > 0) buf[0] = '\0';
    return false;
}

void Platform::split_path(const char* path, PathParts& out) {
    out.drive[0] = '\0';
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

File* Platform::open_read(const char* path, bool /*binary: POSIX has no line-end translation*/) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Files and pipes only: a directory or a device is not something to show.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    return new File{stream};
}

std::size_t Platform::read(File* f, void* buf, std::size_t n) { return std::fread(buf, 1, n, f->stream); }

bool Platform::read_word(File* f, char* buf, std::size_t size) {
    auto space = [](int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    int c;
    do c = std::getc(f->stream);
    while (c != EOF && space(c));
    if (c == EOF) return false;
    std::size_t n = 0;
    for (; c != EOF && !space(c); c = std::getc(f->stream))
        if (n + 1 < size) buf[n++] = static_cast<char>(c);
    if (size > 0) buf[n] = '\0';
    return true;
}

void Platform::close(File* f) {
    if (!f) return;
    std::fclose(f->stream);
    delete f;
}

}  // namespace platform
