// SPDX-License-Identifier: GPL-2.0-or-later
// Drivers for the terminal viewer as a user meets it: in a tmux pane, read
// back with its colours, or on a bare pseudo-terminal, every byte it writes
// kept. Header-only, for the tests and the benchmarks.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/harness.h"  // eventually

namespace zrk_test {

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Standard output of a shell command.
inline std::string run_shell(const std::string& cmd) {
    std::string out;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// One cell of a pane as capture-pane -e reports it. Colours are kept as
// the SGR text tmux gives: "5;130" (256 colours), "2;170;85;0" (24-bit),
// "33" or "93" (8/16 colours), "" (the default).
struct PaneCell {
    std::string glyph;  // UTF-8
    std::string fg, bg;
    bool bold = false, blink = false, reverse = false;
};
using PaneGrid = std::vector<std::vector<PaneCell>>;

inline PaneGrid parse_capture(const std::string& s) {
    PaneGrid grid(1);
    PaneCell pen;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            grid.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == ':')) ++j;
            std::vector<std::string> p;
            std::string cur;
            for (std::size_t k = i + 2; k < j; ++k) {
                if (s[k] == ';' || s[k] == ':') {
                    p.push_back(cur);
                    cur.clear();
                } else {
                    cur += s[k];
                }
            }
            p.push_back(cur);
            if (j < s.size() && s[j] == 'm') {
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int v = p[k].empty() ? 0 : std::atoi(p[k].c_str());
                    auto extended = [&](std::string& into) {
                        if (k + 1 < p.size() && p[k + 1] == "5" && k + 2 < p.size()) {
                            into = "5;" + p[k + 2];
                            k += 2;
                        } else if (k + 1 < p.size() && p[k + 1] == "2" && k + 4 < p.size()) {
                            into = "2;" + p[k + 2] + ";" + p[k + 3] + ";" + p[k + 4];
                            k += 4;
                        }
                    };
                    if (v == 0)
                        pen = PaneCell{};
                    else if (v == 1)
                        pen.bold = true;
                    else if (v == 5)
                        pen.blink = true;
                    else if (v == 7)
                        pen.reverse = true;
                    else if (v == 22)
                        pen.bold = false;
                    else if (v == 25)
                        pen.blink = false;
                    else if (v == 27)
                        pen.reverse = false;
                    else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
                        pen.fg = p[k];
                    else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107))
                        pen.bg = p[k];
                    else if (v == 39)
                        pen.fg.clear();
                    else if (v == 49)
                        pen.bg.clear();
                    else if (v == 38)
                        extended(pen.fg);
                    else if (v == 48)
                        extended(pen.bg);
                }
            }
            i = j + 1;
        } else {
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            PaneCell cell = pen;
            cell.glyph = s.substr(i, len);
            grid.back().push_back(cell);
            i += len;
        }
    }
    return grid;
}

// A tmux server of its own (its own socket, no configuration) with one
// window running a shell command; killed with the object.
class TmuxPane {
public:
    TmuxPane(const std::string& command, int width = 80, int height = 25) {
        static std::atomic<int> serial{0};
        socket_ = "zrk-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             shell_quote(command));
    }
    ~TmuxPane() {
        tmux("kill-server");
        // tmux leaves its socket behind.
        const char* dir = std::getenv("TMUX_TMPDIR");
        unlink((std::string(dir && *dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) + "/" + socket_).c_str());
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string tmux(const std::string& args) const {
        return run_shell("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
    }
    std::string text() const { return tmux("capture-pane -p"); }
    PaneGrid cells() const { return parse_capture(tmux("capture-pane -e -p -N")); }
    std::string format(const std::string& f) const { return tmux("display-message -p " + shell_quote(f)); }
    // tmux key names: Escape, Up, PgDn, KP+, C-c ...
    void keys(const std::string& names) const { tmux("send-keys " + names); }
    void resize(int width, int height) const {
        tmux("resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
    }
    bool shows(const std::string& what, int timeout_ms = 10000) const {
        return eventually([&] { return text().find(what) != std::string::npos; }, timeout_ms);
    }

private:
    std::string socket_;
};

// A program on a pseudo-terminal of its own; every byte it writes to the
// terminal is kept in output.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& argv, const std::vector<std::string>& env, int width = 80, int height = 25) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(width);
        ws.ws_row = static_cast<unsigned short>(height);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads until the program has written nothing for quiet_ms (or it
    // ended); returns the number of bytes read.
    std::size_t drain(int quiet_ms = 300) {
        std::size_t got = 0;
        char buf[65536];
        for (;;) {
            if (master_ < 0) break;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) break;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
    void send(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) < 0) return;
    }
    // The wait status once the program has ended, or -1 after timeout_ms.
    int wait_exit(int timeout_ms = 10000) {
        eventually(
            [&] {
                drain(10);
                int st = 0;
                if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
                return status_ >= 0;
            },
            timeout_ms);
        return status_;
    }
    pid_t pid() const { return pid_; }
    // The terminal closes, as when its window or connection goes.
    void hang_up() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    std::string output;

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = -1;
};

}  // namespace zrk_test
