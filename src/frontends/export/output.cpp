// SPDX-License-Identifier: GPL-2.0-or-later
// Writing an export's output: a regular file replaced atomically or not at all, devices and FIFOs written into.
#include "frontends/export/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace exporter {

namespace {

// The temporary being written, for the signal handler: its folder and name,
// set with the signals blocked once the file is made, so the handler never
// removes a name that is not ours, nor misses one that is.
int in_flight_dir = -1;
char in_flight[NAME_MAX + 1];

void on_signal(int sig) {
    if (in_flight[0]) unlinkat(in_flight_dir, in_flight, 0);
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it act now.
    raise(sig);
}

struct Blocked {
    sigset_t old;
    Blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void set_in_flight(int dir, const std::string& part) {
    const std::size_t n = std::min(part.size(), sizeof in_flight - 1);
    std::memcpy(in_flight, part.data(), n);
    in_flight[n] = '\0';
    in_flight_dir = dir;
}

// Runs write on fd (which it closes) and flushes; errno is the reason on false.
bool write_fd(int fd, const std::function<bool(std::FILE*)>& write) {
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    // A picture goes out in a few large writes, not in the file system's
    // 4 KB blocks: each write is a call into the file system.
    static char buffer[1 << 16];
    static bool buffer_taken = false;
    const bool mine = !buffer_taken;
    if (mine) buffer_taken = std::setvbuf(f, buffer, _IOFBF, sizeof buffer) == 0;
    errno = 0;
    bool ok = write(f) && std::fflush(f) == 0 && !std::ferror(f);
    int e = errno ? errno : EIO;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (mine) buffer_taken = false;
    errno = e;
    return ok;
}

// Into a device or FIFO as it stands (truncated where that means anything);
// also through a dangling symlink, creating its target, as cp does. Only a
// name that was a link is followed.
bool write_in_place(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write, bool link) {
    const int fd =
        openat(dir, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | (link ? O_CREAT : O_NOFOLLOW), 0666);
    return fd >= 0 && write_fd(fd, write);
}

// Stale temporaries are looked for once per directory and run, and only
// where a named temporary is made: it takes reading the whole directory.
void sweep_once(int dir) {
    struct stat here;
    static std::set<std::pair<dev_t, ino_t>> swept;
    if (fstat(dir, &here) == 0 && swept.insert({here.st_dev, here.st_ino}).second) remove_stale_temporaries(dir);
}

// Where a temporary is named only for its rename (an anonymous file
// written whole first), a kill hardly ever finds one: a directory of one
// block, read in one step, is still looked through each run, a larger one
// in one run of 16 for each 4 KB it holds, so that reading a gallery's
// folder of thousands costs a picture as little on average as a small one.
void sweep_now_and_then(int dir) {
    struct stat here;
    if (fstat(dir, &here) != 0) return;
    const long blocks = static_cast<long>(here.st_size / 4096);
    if (blocks <= 1 || getpid() % (16 * blocks) == 0) sweep_once(dir);
}

// Short and fixed in length, so a long file name cannot push it past the
// file system's limit; made with O_EXCL, it never overwrites anything.
std::string temporary_name() {
    static unsigned serial = 0;
    return temporary_prefix + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// old: the file replaced, whose permissions the new one keeps (as cp keeps
// them), and as root its owner and group too; nullptr for a new name.
void keep_owner(int fd, const struct stat* old) {
    if (!old) return;
    // Each change is a write to the file system's journal: none where the
    // new file has them already, as it mostly has.
    struct stat now;
    const bool known = fstat(fd, &now) == 0;
    // Only root can give a file away. The owner first: a change of owner
    // clears the set-id bits that fchmod then puts back.
    const bool owner = !known || now.st_uid != old->st_uid || now.st_gid != old->st_gid;
    if (owner && geteuid() == 0 && fchown(fd, old->st_uid, old->st_gid) != 0) {
        // A file system without owners (vfat): the file stays root's.
    }
    if (owner || !known || (now.st_mode & 07777) != (old->st_mode & 07777)) fchmod(fd, old->st_mode & 07777);
}

// Written under a temporary name from the start, for a file system
// without anonymous files.
bool replace_named(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write,
                   const struct stat* old) {
    sweep_once(dir);

    std::string part;
    int fd = -1;
    {
        Blocked blocked;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            part = temporary_name();
            fd = openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST) return false;
        }
        if (fd < 0) return false;
        set_in_flight(dir, part);
    }
    keep_owner(fd, old);
    // The old file stays under its name until the rename replaces it in one
    // step: a kill or a failed rename leaves it as it was.
    bool ok = write_fd(fd, write);
    int e = errno;
    // A signal from here on may find the temporary renamed already: its
    // unlink then finds nothing.
    if (ok && renameat(dir, part.c_str(), dir, name.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) unlinkat(dir, part.c_str(), 0);
    in_flight[0] = '\0';
    errno = e;
    return ok;
}

// Whether an anonymous file can be given a name through /proc: checked
// once, since a chroot or a container may lack it.
bool proc_links() {
    static const bool ok = access("/proc/self/fd", X_OK) == 0;
    return ok;
}

// An anonymous file of dir (O_TMPFILE), or -1 where the file system or
// /proc has none.
int anonymous_file(int dir) { return proc_links() ? openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1; }

// The complete anonymous file at proc linked under a temporary name and
// renamed over name in one step; the temporary has a name only between
// the two.
bool link_over(int dir, const char* proc, const std::string& name) {
    sweep_now_and_then(dir);
    std::string part;
    bool ok = false;
    int e = 0;
    {
        Blocked blocked;
        for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
            part = temporary_name();
            ok = linkat(AT_FDCWD, proc, dir, part.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!ok && errno != EEXIST) break;
        }
        e = errno;
        if (ok) set_in_flight(dir, part);
    }
    // A signal from here on may find the temporary renamed already: its
    // unlink then finds nothing.
    if (ok && renameat(dir, part.c_str(), dir, name.c_str()) != 0) {
        e = errno;
        unlinkat(dir, part.c_str(), 0);
        ok = false;
    }
    in_flight[0] = '\0';
    errno = e;
    return ok;
}

// Runs write on the anonymous file fd of dir (closed here) and gives the
// complete file the name: linked there when the name is new, renamed over
// the old file when replacing. A kill at any moment before leaves nothing
// behind, and the old file stays as it was.
bool write_anonymous(int dir, int fd, const std::string& name, const std::function<bool(std::FILE*)>& write,
                     bool replacing) {
    const int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // write_fd closes fd; the link needs it open
    if (keep < 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", keep);
    const bool written = write_fd(fd, write);
    int e = errno;
    bool ok = false;
    if (written) {
        ok = !replacing && linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        e = errno;
        // Another file took the new name meanwhile: it is replaced as any
        // output is.
        if (!ok && (replacing || e == EEXIST)) {
            ok = link_over(dir, proc, name);
            e = errno;
        }
    }
    close(keep);
    errno = e;
    return ok;
}

// The regular file name replaced whole; old is what it was (see keep_owner).
bool replace_file(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write,
                  const struct stat* old) {
    const int fd = anonymous_file(dir);
    if (fd < 0) return replace_named(dir, name, write, old);
    keep_owner(fd, old);
    return write_anonymous(dir, fd, name, write, true);
}

// A new name, linked only once complete, so no run needs to look for what
// another left. A file system without anonymous files takes the named
// temporary.
bool create_file(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write) {
    const int fd = anonymous_file(dir);
    if (fd < 0) return replace_named(dir, name, write, nullptr);
    return write_anonymous(dir, fd, name, write, false);
}

// The folder of path and the name in it, split at the last '/'.
void split(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int open_folder(const std::string& path) {
    return open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool put_output_at(int dir, const std::string& name, const std::function<bool(std::FILE*)>& write) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return false;
        return create_file(dir, name, write);
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        if (fstatat(dir, name.c_str(), &st, 0) != 0) return errno == ENOENT && write_in_place(dir, name, write, true);
        if (S_ISREG(st.st_mode)) {
            // The link stays; what it points to is replaced.
            char* target = realpath(("/proc/self/fd/" + std::to_string(dir) + "/" + name).c_str(), nullptr);
            if (!target) return false;
            std::string folder, base;
            split(target, folder, base);
            std::free(target);
            const int fd = open_folder(folder);
            if (fd < 0) return false;
            const bool ok = replace_file(fd, base, write, &st);
            const int e = errno;
            close(fd);
            errno = e;
            return ok;
        }
    }
    if (S_ISREG(st.st_mode)) return replace_file(dir, name, write, &st);
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        errno = ENXIO;
        return false;
    }
    return write_in_place(dir, name, write, link);
}

bool put_output(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    if (path == "-") {
        errno = 0;
        if (write(stdout) && std::fflush(stdout) == 0) return true;
        if (!errno) errno = EIO;
        return false;
    }
    std::string folder, name;
    split(path, folder, name);
    const int dir = open_folder(folder);
    if (dir < 0) return false;
    const bool ok = put_output_at(dir, name, write);
    const int e = errno;
    close(dir);
    errno = e;
    return ok;
}

void remove_temporaries_on_signals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void remove_stale_temporaries(int dir) {
    const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* d = fdopendir(copy);
    if (!d) {
        close(copy);
        return;
    }
    const int dfd = dirfd(d);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const std::size_t prefix_len = sizeof temporary_prefix - 1;
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, temporary_prefix, prefix_len) != 0) continue;
        // .zrkexport-PID-N exactly: nothing else of the directory is touched.
        char* end = nullptr;
        const long pid = std::strtol(name + prefix_len, &end, 10);
        if (end == name + prefix_len || *end != '-' || pid <= 0) continue;
        const char* serial = end + 1;
        if (!*serial || std::strspn(serial, "0123456789") != std::strlen(serial)) continue;
        struct stat st;
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        const long age = now.tv_sec - st.st_mtim.tv_sec;
        const bool gone = pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if ((gone && age > 60) || age > 3600) unlinkat(dfd, name, 0);
    }
    closedir(d);
}

}  // namespace exporter
