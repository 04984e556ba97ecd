// In-process and end-to-end drivers for the viewer, over the headless
// front end.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontends/headless/headless.h"

namespace zrk_test {

using platform::Cell;

// What the viewer writes to standard error as it ends.
inline const std::string banner = "ZoRvAnTiK ANSi ViEwEr" + std::string(27, ' ') + "\n";

// Polls until pred holds or the time is up; true if it held.
inline bool eventually(const std::function<bool()>& pred, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name, std::string_view bytes) const;  // returns its path
private:
    std::string path_;
};

// The screen as it was at one blocking key read.
struct Snapshot {
    std::array<Cell, platform::video_cells> cells;
    int rows;
    bool graphics;
    bool cursor_hidden;
    bool ice;  // blinking disabled: bit 7 is a bright background
    long time_ms;
    std::vector<std::uint8_t> pixels;  // the 640x480 screen, in graphics mode only
    std::vector<std::uint32_t> exact;  // its exact colours (0x01RRGGBB, 0 for none), if any pixel has one
    Cell at(int row, int col) const { return cells[(row - 1) * platform::video_cols + (col - 1)]; }
    int pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * platform::gfx_width + x)]; }
    std::uint32_t exact_pixel(int x, int y) const {
        return exact.empty() ? 0 : exact[static_cast<std::size_t>(y * platform::gfx_width + x)];
    }
    std::string row_text(int row) const;  // the characters of a row, trailing blanks cut
};

// One run of the viewer inside the test process, from program start.
class Session {
public:
    explicit Session(std::string keys = "", std::string fail = "");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The whole program with these arguments (argv[0] added); the exit code.
    int run(std::vector<std::string> args);
    // Start-up without options, then one file of these bytes through
    // view_file; returns unless the file ends the program (then the code).
    int view(std::string_view bytes);
    // The same for the file at path, whatever it is (a pipe, a device);
    // not_opened when the platform will not open it.
    int view_path(const std::string& path);
    static constexpr int not_opened = -1001;

    // The back-scroll buffer, also after the program has released it.
    const Cell& buffer_cell(int line, int col) const;
    // The characters of a back-scroll line, trailing blanks cut.
    std::string buffer_text(int line) const;
    // The speaker log so far: "MS on HZ" and "MS off" lines.
    std::string speaker_log() const;
    // Runs f at every blocking key read, after what ran there before.
    void also_on_block(std::function<void()> f);

    TempDir dir;  // first: the headless front end writes its speaker log here
    platform::Headless plat;
    std::vector<Snapshot> blocks;  // one per blocking key read
    int exit_code = -1000;

private:
    std::string start_dir_;  // the test process's directory, restored at the end
};

// zrkview-headless as a process.
struct Process {
    int code;
    std::string out, err;
};
// input is the file or FIFO that becomes its standard input.
Process run_headless(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                     const std::string& cwd = "", const std::string& input = "/dev/null");
// The same as a user whom file permissions bind: as root, run as nobody
// through setpriv; nothing when root has no setpriv.
std::optional<Process> run_headless_unprivileged(const std::vector<std::string>& args,
                                                 const std::vector<std::string>& env = {}, const std::string& cwd = "");
// Starts argv[0] with stdin from the file input (/dev/null unless given)
// and stdout and stderr into the files out and err; env entries replace
// inherited variables of the same name, and ZRKVIEW_ variables are never
// inherited. keep_fd, if given, stays open in the child. The child's pid,
// or -1.
pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
                    const std::string& err, const std::string& cwd = "", int keep_fd = -1,
                    const std::string& input = "/dev/null");
// Any program, run to its end, with the environment as spawn_program makes it.
Process run_program(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, const std::string& cwd = "",
                    const std::string& input = "/dev/null");

std::string read_file(const std::string& path);

}  // namespace zrk_test
