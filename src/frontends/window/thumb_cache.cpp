// SPDX-License-Identifier: GPL-2.0-or-later
// The gallery's side of the freedesktop thumbnail cache: the same entries
// the file-manager thumbnailer (zrkview-export --fit 256) makes, written
// with the two text chunks the cache's readers check.
#include "frontends/window/thumb_cache.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontends/window/md5.h"
#include "platform/cp437.h"
#include "platform/sauce.h"

extern char** environ;

namespace gallery {

namespace {

constexpr std::size_t max_output = 32u << 20;  // far above any thumbnail
constexpr std::size_t max_cached = 16u << 20;

bool keeps(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!$&'()*+,-./:=@_~", c) != nullptr;
}

std::string escaped(const std::string& s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const unsigned char c : s) {
        if (c != '\0' && keeps(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Runs argv with standard output into out; its exit status, or -1 when it
// could not start, wrote too much, ran past timeout_ms or was cancelled (it
// is killed then).
int run_captured(const std::vector<std::string>& args, std::vector<std::uint8_t>& out, int timeout_ms,
                 const std::atomic<bool>* cancel) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    const std::int64_t deadline = monotonic_ms() + timeout_ms;
    bool failed = false;
    std::uint8_t buf[65536];
    for (;;) {
        // In short steps, so that a gallery left is not kept waiting.
        const std::int64_t left = deadline - monotonic_ms();
        if (left <= 0 || (cancel && cancel->load())) {
            failed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 50)));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) {
            failed = true;
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_output) {
            failed = true;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    close(fds[0]);
    if (failed) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (failed || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool make_dirs(const std::string& dir) {
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string file_uri(const std::string& path) { return "file://" + escaped(path); }

std::string large_cache_dir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/thumbnails/large";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/thumbnails/large";
    return "";
}

bool thumb_source(const std::string& abs_path, ThumbSource& out) {
    out = ThumbSource{};
    out.path = abs_path;
    struct stat st {};
    if (stat(abs_path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        out.uri = file_uri(abs_path);
        out.mtime = static_cast<std::int64_t>(st.st_mtime);
        return true;
    }
    // Inside an archive: the longest leading part that is a file is the archive.
    for (std::size_t slash = abs_path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = abs_path.rfind('/', slash - 1)) {
        const std::string archive = abs_path.substr(0, slash);
        if (stat(archive.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) return false;
        out.uri = file_uri(archive) + "#" + escaped(abs_path.substr(slash + 1));
        out.mtime = static_cast<std::int64_t>(st.st_mtime);
        out.member = true;
        return true;
    }
    return false;
}

std::string cache_file(const std::string& cache_dir, const std::string& uri) {
    return cache_dir + "/" + md5_hex(uri) + ".png";
}

bool load_cached(const std::string& file, const ThumbSource& src, PngImage& out) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<std::uint8_t> bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= max_cached) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    if (!read_png(bytes.data(), bytes.size(), out, 1024 * 1024)) return false;
    const std::string* uri = out.find_text("Thumb::URI");
    const std::string* mtime = out.find_text("Thumb::MTime");
    return uri && mtime && *uri == src.uri && *mtime == std::to_string(src.mtime);
}

std::string find_export() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    for (const std::string& candidate : {dir + "/zrkview-export", dir + "/../export/zrkview-export"})
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return "";
}

bool run_export(const std::string& exporter, const std::string& path, std::vector<std::uint8_t>& png, int timeout_ms,
                const std::atomic<bool>* cancel) {
    png.clear();
    return run_captured({exporter, "-q", "--fit", "256", "-o", "-", "--", path}, png, timeout_ms, cancel) == 0 &&
           !png.empty();
}

bool run_export_title(const std::string& exporter, const std::string& path, std::string& title, int timeout_ms,
                      const std::atomic<bool>* cancel) {
    std::vector<std::uint8_t> out;
    if (run_captured({exporter, "-q", "-s", "--", path}, out, timeout_ms, cancel) != 0) return false;
    const std::string text(out.begin(), out.end());
    const std::size_t at = text.find("\ntitle: ");
    if (at == std::string::npos) return false;
    const std::size_t start = at + 8, end = text.find('\n', start);
    title = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !title.empty();
}

bool store_cached(const std::string& file, const ThumbSource& src, const std::vector<std::uint8_t>& png) {
    const std::vector<std::uint8_t> bytes = png_with_text(
        png, {{"Thumb::URI", src.uri}, {"Thumb::MTime", std::to_string(src.mtime)}, {"Software", "zrkview"}});
    const std::size_t slash = file.rfind('/');
    if (bytes.empty() || slash == std::string::npos || !make_dirs(file.substr(0, slash))) return false;
    static std::atomic<unsigned> serial{0};
    const std::string temp = file + ".zrkview-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    const bool ok = close(fd) == 0 && put == bytes.size() && rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::string cp437_of(const std::string& utf8) {
    std::string out;
    for (const char* p = utf8.c_str(); *p;) {
        const int c = platform::cp437_byte_of(platform::utf8_decode(p));
        out += static_cast<char>(c > 0 ? c : '?');
    }
    return out;
}

Thumb make_thumb(const std::string& abs_path, const std::string& exporter, const std::string& cache_dir, int timeout_ms,
                 const std::atomic<bool>* cancel) {
    Thumb t;
    ThumbSource src;
    if (!thumb_source(abs_path, src)) return t;
    if (src.member) {
        // A member is unpacked by the export alone, not by the viewer's
        // archive services, which belong to the loop's thread.
        std::string title;
        if (!exporter.empty() && run_export_title(exporter, src.path, title, timeout_ms, cancel))
            t.title = cp437_of(title);
    } else if (const int fd = open(src.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
        static thread_local platform::Sauce sauce;
        if (platform::read_sauce(fd, sauce)) t.title = sauce.title;
        close(fd);
    }
    const std::string cached = cache_dir.empty() ? "" : cache_file(cache_dir, src.uri);
    if (!cached.empty() && load_cached(cached, src, t.image)) return t.made = true, t;
    std::vector<std::uint8_t> png;
    if (exporter.empty() || !run_export(exporter, src.path, png, timeout_ms, cancel)) return t;
    t.made = read_png(png.data(), png.size(), t.image, 1024 * 1024);
    if (t.made && !cached.empty()) store_cached(cached, src, png);  // only what reads back
    return t;
}

}  // namespace gallery
