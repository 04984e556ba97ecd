#include "support/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/screen.h"
#include "review/show.h"
#include "shell/shell.h"
#include "support/run_end.h"

extern char** environ;

namespace zrk_test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/zrkview-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) throw std::runtime_error(std::string("no temporary directory: ") + std::strerror(errno));
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, std::string_view bytes) const {
    const std::string p = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string Snapshot::row_text(int row) const {
    std::string s;
    for (int c = 1; c <= platform::video_cols; ++c) s.push_back(static_cast<char>(at(row, c).ch));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

namespace {
platform::HeadlessConfig config(std::string keys, std::string fail, const TempDir& dir) {
    platform::HeadlessConfig c = platform::HeadlessConfig::inside_process();
    c.keys = std::move(keys);
    c.fail = std::move(fail);
    c.speaker = dir.path() + "/speaker.log";
    return c;
}
}  // namespace

Session::Session(std::string keys, std::string fail) : plat(config(std::move(keys), std::move(fail), dir)) {
    start_dir_ = std::filesystem::current_path().string();
    platform::install(&plat, &plat.dos_services);
    reset_viewer_state();
    plat.on_block = [this] {
        Snapshot s;
        plat.copy_video(s.cells.data());
        s.rows = plat.text_rows();
        s.graphics = plat.graphics_mode();
        s.cursor_hidden = plat.cursor_hidden();
        s.ice = !plat.blink_enabled();
        if (s.graphics) s.pixels.assign(plat.graphics(), plat.graphics() + platform::gfx_width * platform::gfx_height);
        if (s.graphics && plat.graphics_exact())
            s.exact.assign(plat.graphics_exact(), plat.graphics_exact() + platform::gfx_width * platform::gfx_height);
        s.time_ms = plat.now_ms();
        blocks.push_back(s);
    };
}

Session::~Session() {
    end_in_process_run(plat.dos_services);
    std::error_code ec;
    std::filesystem::current_path(start_dir_, ec);
}

const Cell& Session::buffer_cell(int line, int col) const {
    const Cell* b = engine::screen.scrollback ? engine::screen.scrollback
                                              : reinterpret_cast<const Cell*>(plat.dos_services.released_block());
    return b[static_cast<std::ptrdiff_t>(line - 1) * engine::screen.cols + (col - 1)];
}

std::string Session::buffer_text(int line) const {
    std::string s;
    for (int c = 1; c <= engine::screen.cols; ++c) s.push_back(static_cast<char>(buffer_cell(line, c).ch));
    return s.erase(s.find_last_not_of(' ') + 1);
}

void Session::also_on_block(std::function<void()> f) {
    plat.on_block = [before = std::move(plat.on_block), f = std::move(f)] {
        before();
        f();
    };
}

int Session::run(std::vector<std::string> args) {
    args.insert(args.begin(), "zrkview");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
        shell::main_entry(static_cast<int>(args.size()), argv.data());
    } catch (const platform::HeadlessExit& e) {
        exit_code = e.code;
    }
    return exit_code;
}

int Session::view(std::string_view bytes) { return view_path(dir.file("view.ans", bytes)); }

int Session::view_path(const std::string& path) {
    try {
        engine::alloc_scrollback();
        engine::set_text_lines(25);
        engine::hide_cursor();
        if (!review::show_file(path.c_str())) return exit_code = not_opened;
    } catch (const platform::HeadlessExit& e) {
        exit_code = e.code;
    }
    return exit_code;
}

std::string Session::speaker_log() const {
    std::fflush(nullptr);  // the front end's log is an open stdio stream
    return read_file(dir.path() + "/speaker.log");
}

Process run_headless(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
                     const std::string& input) {
    return run_program(ZRK_HEADLESS_BIN, args, env, cwd, input);
}

std::optional<Process> run_headless_unprivileged(const std::vector<std::string>& args,
                                                 const std::vector<std::string>& env, const std::string& cwd) {
    if (geteuid() != 0) return run_headless(args, env, cwd);
    // Root reads whatever the permissions say.
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0) return std::nullopt;
    std::vector<std::string> as_nobody{"--reuid=65534", "--regid=65534", "--clear-groups", ZRK_HEADLESS_BIN};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    return run_program(setpriv, as_nobody, env, cwd);
}

pid_t spawn_program(const std::vector<std::string>& argv_s, const std::vector<std::string>& env, const std::string& out,
                    const std::string& err, const std::string& cwd, int keep_fd, const std::string& input) {
    std::vector<std::string> env_s = env;
    for (char** e = environ; *e; ++e) {
        const std::string_view var(*e);
        const auto name = [](std::string_view v) { return v.substr(0, v.find('=') + 1); };
        const bool replaced =
            std::any_of(env.begin(), env.end(), [&](const std::string& set) { return name(set) == name(var); });
        if (!replaced && var.rfind("ZRKVIEW_", 0) != 0) env_s.emplace_back(var);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_s) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Process run_program(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& cwd, const std::string& input) {
    TempDir io;
    const std::string out_path = io.path() + "/out", err_path = io.path() + "/err";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p{-1, "", ""};
    if (const pid_t pid = spawn_program(argv, env, out_path, err_path, cwd, -1, input); pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        p.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    p.out = read_file(out_path);
    p.err = read_file(err_path);
    return p;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zrk_test
