// SPDX-License-Identifier: GPL-2.0-or-later
// The export's run: the core on a device of its own, each input rendered
// into its output in turn; a file the viewer would refuse is skipped and
// the batch goes on.
#include "frontends/export/export_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/options.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "frontends/export/archive_outputs.h"
#include "frontends/export/motion_export.h"
#include "frontends/export/output.h"
#include "frontends/export/pixel_png.h"
#include "frontends/export/render.h"
#include "frontends/export/sauce_listing.h"
#include "frontends/export/thumbnail.h"
#include "platform/cp437.h"
#include "platform/posix/archive.h"
#include "platform/sauce.h"

namespace exporter {

namespace {

// What engine::fail throws here: the file ends, the batch goes on.
struct Refused {
    const char* message;
    int code;
};

// Standard error: messages, and the progress line they must not run into.
struct Messages {
    bool progress = false;  // a progress line may be up
    bool line_up = false;
    std::int64_t last_ns = -1'000'000'000;

    void clear_line() {
        if (line_up) std::fputs("\r\x1b[K", stderr);
        line_up = false;
    }
    void say(const std::string& what) {
        clear_line();
        std::fprintf(stderr, "%s: %s\n", program_name, what.c_str());
    }
    // At most ten times a second: a fast batch would spend its time on the
    // terminal otherwise.
    void show_progress(int done, int total, const char* path) {
        if (!progress) return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
        if (ns - last_ns < 100'000'000) return;
        last_ns = ns;
        const char* slash = std::strrchr(path, '/');
        std::string name = printable(slash ? slash + 1 : path);
        if (name.size() > 48) {  // one line of the terminal, cut where a character starts
            std::size_t cut = 48;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
            name.resize(cut);
        }
        std::fprintf(stderr, "\r%s: %d/%d %s\x1b[K", program_name, done + 1, total, name.c_str());
        std::fflush(stderr);
        line_up = true;
    }
};
Messages messages;

// The regular files a run wrote, by their identity, and the input each
// came from: 16 bytes an output in one open-addressed array, sized for the
// run's inputs at its first output and kept at most four fifths full, so
// a batch of thousands of outputs costs a few pages and no allocation an
// output.
struct Written {
    struct Slot {
        std::uint64_t ino = 0;
        std::uint32_t dev = 0;  // its index in devs
        std::uint32_t who = 0;  // the input, as RunState::who gives it; 0 for an empty slot
    };
    std::vector<Slot> slots;  // any number of them, or none
    std::vector<dev_t> devs;  // the devices met, rarely more than one
    std::size_t used = 0;

    // Room for n outputs without growing.
    void reserve(std::size_t n) {
        if (n > used && 5 * n > 4 * slots.size()) resize(n + n / 4 + 1);
    }
    // The slot of (dev, ino), or the empty one where it would go.
    Slot& place(std::uint32_t dev, std::uint64_t ino) {
        const std::uint64_t h = (ino ^ (std::uint64_t{dev} << 48)) * 0x9E3779B97F4A7C15;
        std::size_t at = static_cast<std::size_t>((h >> 32) * slots.size() >> 32);
        while (slots[at].who != 0 && (slots[at].ino != ino || slots[at].dev != dev))
            if (++at == slots.size()) at = 0;
        return slots[at];
    }
    // The input that wrote the file, or 0.
    std::uint32_t who_wrote(dev_t dev, ino_t ino) {
        const auto d = std::find(devs.begin(), devs.end(), dev);
        if (d == devs.end() || slots.empty()) return 0;
        return place(static_cast<std::uint32_t>(d - devs.begin()), ino).who;
    }
    void add(dev_t dev, ino_t ino, std::uint32_t who) {
        auto d = std::find(devs.begin(), devs.end(), dev);
        if (d == devs.end()) d = devs.insert(devs.end(), dev);
        if (5 * (used + 1) > 4 * slots.size()) resize(std::max<std::size_t>(64, 2 * slots.size()));
        Slot& slot = place(static_cast<std::uint32_t>(d - devs.begin()), ino);
        if (!slot.who) ++used;
        slot = {ino, static_cast<std::uint32_t>(d - devs.begin()), who};
    }

private:
    void resize(std::size_t n) {
        std::vector<Slot> old(n);
        old.swap(slots);
        for (const Slot& o : old)
            if (o.who) place(o.dev, o.ino) = o;
    }
};

// What the run has met so far, for its exit code and its outputs.
struct RunState {
    int skipped = 0;               // inputs not exported
    bool archive_trouble = false;  // something in an archive could not be read whole
    bool stdout_failed = false;    // nothing more can go out: the run ends
    int out_dir = -1;              // -o's folder, opened once
    // The regular files this run wrote: a later input is not let replace one.
    Written written;
    // The inputs named on the command line, and the one being exported. A
    // file written for one is known by its place there (who = place + 1);
    // one for an archive's member by its name, kept in member_names (who =
    // member_name | its offset).
    const std::vector<const char*>* inputs = nullptr;
    int input = -1;
    std::string member_names;
    static constexpr std::uint32_t member_name = 0x80000000;
    static constexpr std::uint32_t unnamed = 0xFFFFFFFF;  // past 2 GiB of members' names

    std::uint32_t who(const char* path, const std::string& name) {
        if (input >= 0 && path == (*inputs)[static_cast<std::size_t>(input)])
            return static_cast<std::uint32_t>(input) + 1;
        if (member_names.size() + name.size() >= unnamed - member_name) return unnamed;
        const std::uint32_t at = member_name | static_cast<std::uint32_t>(member_names.size());
        member_names.append(name).push_back('\0');
        return at;
    }
    std::string name_of(std::uint32_t who) const {
        if (who == unnamed) return "an earlier input";
        if (who & member_name) return member_names.c_str() + (who & ~member_name);
        return printable((*inputs)[who - 1]);
    }
};
RunState run_state;

// The PC the core runs on: no keys, no sound, time that passes at once.
class ExportDevice final : public platform::Platform {
public:
    // A thumbnail shows the first lines only: once the screen has scrolled
    // past them (within a file it never scrolls back) nothing more of the
    // file can change them, and Esc ends the reading as a key ends it in
    // the viewer.
    bool key_available() override { return stop_below_line > 0 && engine::screen.scroll_top > stop_below_line; }
    std::uint16_t read_key() override { return 0x011B; }  // Esc, should anything wait for a key
    void tone_on(int hz) override { motion_tone(clock_ms_, hz); }
    void tone_off() override { motion_tone(clock_ms_, 0); }
    void wait_ms(long ms) override {
        motion_wait(clock_ms_, ms);
        clock_ms_ += ms;
    }
    long clock_ms() const { return clock_ms_; }
    [[noreturn]] void exit(int code) override { std::exit(code); }
    // The engine's notes ("Incomplete sequence at N") are about the file
    // being read; standard output may be carrying the picture.
    void write_out(const char* text, std::size_t n) override { note(text, n); }
    void write_err(const char* text, std::size_t n) override { note(text, n); }

    const char* file = "";    // the name the notes are about, printable
    int stop_below_line = 0;  // the last line a thumbnail shows; 0 to read every file whole

    // Called as each file starts and ends: a file of millions of broken
    // sequences gives one note and a count, not gigabytes of them.
    void start_file(const char* name) {
        file = name;
        notes_ = 0;
        clock_ms_ = 0;
    }
    void end_file() {
        if (notes_ > 1) messages.say(std::string(file) + ": " + std::to_string(notes_ - 1) + " more notes left out");
        notes_ = 0;
    }

private:
    void note(const char* text, std::size_t n) {
        std::string_view t(text, n);
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.remove_suffix(1);
        if (t.empty() || ++notes_ > 1) return;
        messages.say(*file ? std::string(file) + ": " + printable(t) : printable(t));
    }
    long clock_ms_ = 0;
    long notes_ = 0;
};

const char* output_extension(const Settings& s) {
    static constexpr const char* extensions[] = {".png", ".utf8", ".txt"};
    if (s.format == Format::motion) return motion_extension(s.motion.format);
    return extensions[static_cast<int>(s.format)];
}

bool is_stdin(const char* path) { return std::strcmp(path, "-") == 0; }

// Where the export of path goes: "-" for standard output.
std::string output_path(const Settings& s, const char* path) {
    const char* ext = output_extension(s);
    const bool image = s.format == Format::png || s.format == Format::motion;
    if (!s.out) return image && !is_stdin(path) ? std::string(path) + ext : "-";
    if (!s.out_is_dir) return s.out;
    if (is_stdin(path)) path = "stdin";
    const char* slash = std::strrchr(path, '/');
    std::string to = s.out;
    if (to.back() != '/') to.push_back('/');
    return to + (slash ? slash + 1 : path) + ext;
}

// Each file starts from the program-start state of the engine, so a file in
// a batch comes out as it would alone: nothing (the saved cursor, a colour)
// carries over from the one before. view_file itself starts the feed, the
// music and the blink bit afresh.
void reset_engine(ExportDevice& device) {
    platform::Cell* const buffer = engine::screen.scrollback;
    engine::screen = engine::Screen{};
    engine::screen.scrollback = buffer;
    engine::pen = engine::Pen{};
    device.set_text_mode(25);
}

const char* refusal(const Refused& r) {
    if (r.code == engine::exit_key_redefinition) return "refused: it asks for a key redefinition (ESC[...p)";
    if (r.code == -1) return "refused: it sets or resets a mode (ESC[...h or ESC[...l)";
    return r.message;
}

// What went wrong in archives since the last look; true if anything did.
bool say_archive_problems() {
    static char problem[2 * PATH_MAX];
    bool any = false;
    while (platform::dos().take_problem(problem, sizeof problem)) {
        messages.say(printable(problem));
        any = true;
    }
    if (any) run_state.archive_trouble = true;
    return any;
}

// name: reason, on standard error; the reason errno's text when none is given.
void say_why(const std::string& name, int error, const char* reason = nullptr) {
    messages.say(name + ": " + (reason ? reason : std::strerror(error)));
}

// Standard input as a regular file: a pipe copied into memory first, so
// its SAUCE record at the end can be read as a file's is; at most as much
// as an archive's member, so an endless stream cannot fill the memory.
// -1 with errno on failure.
int stdin_as_file() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    const int fd = memfd_create("zrkview-export-stdin", MFD_CLOEXEC);
    if (fd < 0) return -1;
    static char buf[1 << 16];
    constexpr std::size_t limit = platform::archive_folders::member_limit;
    std::size_t total = 0;
    for (;;) {
        if (total == limit) {
            // One byte more says whether it was cut; the rest is not read.
            char probe;
            ssize_t more;
            while ((more = read(STDIN_FILENO, &probe, 1)) < 0 && errno == EINTR) {
            }
            if (more > 0) {
                messages.say("standard input: larger than 64 MiB: cut there");
                run_state.archive_trouble = true;
            }
            break;
        }
        const ssize_t got = read(STDIN_FILENO, buf, std::min(sizeof buf, limit - total));
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        bool ok = got > 0;
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t w = write(fd, buf + done, static_cast<std::size_t>(got - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        total += got > 0 ? static_cast<std::size_t>(got) : 0;
        if (!ok) {
            const int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
    }
    return fd;
}

// The input at path opened for the viewer: regular files only, opened
// without waiting so that a FIFO or a device among the files cannot hold
// the batch; "-" is standard input, whatever it is. nullptr after a message.
platform::File* open_input(const char* path, const std::string& name) {
    int fd = is_stdin(path) ? stdin_as_file() : open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        say_why(name, errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        close(fd);
        say_why(name, e, "not a regular file");
        return nullptr;
    }
    // This very file, checked, to the DOS services.
    lseek(fd, 0, SEEK_SET);
    errno = 0;
    platform::File* file = platform::dos().adopt(fd);
    if (!file) say_why(name, errno ? errno : EIO);
    return file;
}

// An archive's member, through the DOS services, which know archives: the
// one at position in it when that is known. A member cut at its limit is
// still exported, after its message.
platform::File* open_member(const char* path, const std::string& name, int position) {
    errno = 0;
    platform::File* file =
        position >= 0 ? platform::dos().open_member(path, position) : platform::dos().open_read(path);
    const int e = errno;
    if (!say_archive_problems() && !file) say_why(name, e ? e : ENOENT);
    return file;
}

// A path that goes on past a file on disk: an archive's member.
bool inside_file(const char* path) {
    struct stat st;
    return stat(path, &st) != 0 && errno == ENOTDIR;
}

// Whether a pack's member with no art extension is art all the same: a
// SAUCE record, an escape sequence in its first window, or the header of a
// binary format. The file is left at its start.
bool sniffs_as_art(platform::File* file) {
    platform::Dos& dos = platform::dos();
    static platform::Sauce sauce;
    if (dos.read_sauce(file, sauce) && sauce.present) return true;
    static std::uint8_t head[engine::window_size];
    const std::size_t got = dos.read(file, head, sizeof head);
    dos.rewind(file);
    const std::string_view h(reinterpret_cast<const char*>(head), got);
    return h.find("\x1b[") != std::string_view::npos || h.starts_with("XBIN\x1a") ||
           (h.size() > 9 && h[0] == 24 && h.substr(1, 8) == "TUNDRA24");
}

// Where one export goes: standard output, or name in the folder dir.
struct Target {
    int dir = -1;  // -1: standard output
    std::string name;
    std::string shown;  // its path, for messages
};

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where t would replace what this run wrote for another input: the first
// of NAME~2.EXT, NAME~3.EXT... that it has not written, with a note naming
// both inputs. Devices, FIFOs and new names are kept as they are.
void unclaimed(Target& t, const std::string& name, const char* ext) {
    struct stat st;
    if (fstatat(t.dir, t.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    const std::uint32_t first = run_state.written.who_wrote(st.st_dev, st.st_ino);
    if (!first) return;
    const std::size_t n = std::strlen(ext);
    const std::string& was = t.name;
    const std::string stem =
        was.size() > n && was.compare(was.size() - n, n, ext) == 0 ? was.substr(0, was.size() - n) : was;
    std::string to;
    for (int i = 2;; ++i) {
        to = stem + "~" + std::to_string(i) + ext;
        if (fstatat(t.dir, to.c_str(), &st, 0) != 0 || !run_state.written.who_wrote(st.st_dev, st.st_ino)) break;
    }
    const std::string shown = t.shown.substr(0, t.shown.size() - t.name.size()) + to;
    messages.say(name + ": " + printable(t.shown) + " is " + run_state.name_of(first) + "'s export: written as " +
                 printable(shown));
    t.name = to;
    t.shown = shown;
}

// t, just written for the input at path (name as messages show it), as
// this run's own.
void claim(const Target& t, const char* path, const std::string& name) {
    struct stat st;
    if (fstatat(t.dir, t.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    // Sized for the run's inputs at the first output, once: a run whose
    // outputs all go to standard output keeps no record.
    if (run_state.written.slots.empty()) run_state.written.reserve(run_state.inputs->size());
    run_state.written.add(st.st_dev, st.st_ino, run_state.who(path, name));
}

// The folder STEM in base, made if need be and opened as it is then: a link
// put there is not followed, and whatever becomes of the name later, the
// members go into the folder opened. -1 with errno on failure; made says
// whether this run made it.
int stem_folder(int base, const std::string& stem, bool* made = nullptr) {
    const bool fresh = mkdirat(base, stem.c_str(), 0777) == 0;
    if (!fresh && errno != EEXIST) return -1;
    if (made) *made = fresh;
    return openat(base, stem.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The members' folder at path could not be made or opened; errno says why.
void say_folder_failed(const std::string& path) {
    const int e = errno ? errno : EIO;
    messages.say(printable(path) + ": cannot be the members' folder (" +
                 (e == ELOOP || e == ENOTDIR ? "a link or a file is in the way" : std::strerror(e)) + ")");
}

// A descriptor closed at the end of its scope.
struct Owned {
    int fd = -1;
    ~Owned() {
        if (fd >= 0) close(fd);
    }
};

enum class Outcome { written, skipped, not_art };

// Renders (or lists) one file, into out if given (an archive's member, at
// position in its archive); a member with sniff set is exported only if it
// sniffs as art.
Outcome export_file(const Settings& s, ExportDevice& device, const char* path, const Target* out_given = nullptr,
                    int position = -1, bool sniff = false) {
    platform::Dos& dos = platform::dos();
    const std::string name = printable(path);
    platform::File* file = out_given || (!is_stdin(path) && inside_file(path)) ? open_member(path, name, position)
                                                                               : open_input(path, name);
    if (!file) return Outcome::skipped;
    if (sniff && !sniffs_as_art(file)) {
        dos.close(file);
        return Outcome::not_art;
    }
    if (s.sauce) {
        static platform::Sauce sauce;  // 16 KB of comment lines: not on the stack
        dos.read_sauce(file, sauce);
        // The text is read as the viewer would read it: the first window.
        static std::uint8_t head[engine::window_size];
        const std::size_t got = dos.read(file, head, sizeof head);
        std::uint8_t next;  // whether the file goes on past the window
        const bool more = got == sizeof head && dos.read(file, &next, 1) == 1;
        // The format as the viewer finds it, from the whole file where its
        // layout decides.
        static std::vector<std::uint8_t> data;
        data.assign(head, head + got);
        if (more) data.push_back(next);
        if (engine::options.format == engine::Format::automatic && more && engine::detection_reads_whole(sauce, path))
            engine::read_rest(file, data, platform::block_size);
        dos.close(file);
        const char* why = "asked for with -T";
        const engine::Format format =
            engine::options.format != engine::Format::automatic
                ? engine::options.format
                : engine::detect_format(sauce, data.data(), engine::data_size(sauce, data.data(), data.size()), path,
                                        &why);
        using Text = engine::Options::Text;
        const bool utf8 = format == engine::Format::ansi &&
                          (engine::options.text == Text::utf8 ||
                           (engine::options.text == Text::detect && engine::text_is_utf8(head, got, more, sauce)));
        static bool first = true;
        if (!first) std::fputc('\n', stdout);
        first = false;
        if (write_sauce_listing(stdout, name.c_str(), sauce, engine::own_font_height(format, head, got)) &&
            std::fprintf(stdout, "format: %s (%s)\n", engine::format_name(format), why) > 0 &&
            std::fprintf(stdout, "text: %s\n", utf8 ? "UTF-8" : "CP437") > 0)
            return Outcome::written;
        say_why("standard output", errno ? errno : EIO);
        run_state.stdout_failed = true;
        return Outcome::skipped;
    }

    reset_engine(device);
    device.start_file(name.c_str());
    device.stop_below_line = s.fit_width ? thumbnail_lines : 0;
    motion_file_starts(s.motion, [] { engine::feed.abort_flag = -1; });
    try {
        engine::feed.current_file = file;
        engine::view_file(file, path);
    } catch (const Refused& r) {
        motion_file_refused();
        dos.close(file);
        engine::feed.current_file = nullptr;
        device.end_file();
        messages.say(name + ": " + refusal(r));
        return Outcome::skipped;
    }
    dos.close(file);
    engine::feed.current_file = nullptr;
    device.end_file();

    // A picture drawn in pixels has no cells for a text output.
    const bool pixels = platform::pixels.used;
    if (pixels && s.format != Format::png) {
        messages.say(name + ": drawn in pixels, written only as PNG");
        return Outcome::skipped;
    }

    if (engine::is_binary(engine::feed.format) && engine::feed.picture.lines == 0) {
        messages.say(name + (engine::feed.format == engine::Format::bin
                                 ? ": no cells (empty, or shorter than one cell)"
                                 : ": no cells (its header leaves nothing to draw)"));
        return Outcome::skipped;
    }

    // view_file has read the record as the file opened.
    const platform::Sauce& sauce = engine::feed.sauce;
    // -i and the record's flag started the file with iCE colours; ESC[?33l
    // may have ended them since, as the review shows.
    const bool ice = !device.blink_enabled();
    Picture picture{engine::screen.scrollback, engine::screen.cols, 0, &device.look()};
    if (engine::screen.extras)
        picture.extra_lines = [](int line, platform::Extra* room) {
            return engine::scrollback_extra_line(line + 1, room);
        };
    const engine::PictureSize own = engine::feed.picture;
    if (own.lines > 0 && own.cols > 0) {
        // A binary format's picture at its own size, black lines and all;
        // one narrower than the canvas is copied out at its width.
        picture.lines = own.lines;
        if (own.cols < picture.cols) {
            static std::vector<platform::Cell> narrow;
            narrow.resize(static_cast<std::size_t>(own.cols) * static_cast<std::size_t>(own.lines));
            for (int l = 0; l < own.lines; ++l)
                std::memcpy(&narrow[static_cast<std::size_t>(l) * own.cols], &engine::scrollback_cell(l + 1, 1),
                            sizeof(platform::Cell) * static_cast<std::size_t>(own.cols));
            picture.cells = narrow.data();
            picture.cols = own.cols;
            // A line's extras (the characters of a 40-column ST screen beyond
            // CP437) are read from its start, so they stay as they are.
        }
    } else {
        // What shows, and what the file wrote there even where it does not
        // show: a last line in black on black fixes the picture's height.
        picture.lines =
            std::max(picture_lines(picture.cells, picture.cols, engine::last_line(), ice, picture.extra_lines),
                     engine::written_height());
    }
    const int cell_width = device.look().letter_spacing == 8 ? 8 : 9;

    Target t;
    Owned folder;  // the folder of an output named by its path
    if (out_given) {
        t = *out_given;
    } else if (const std::string out = output_path(s, path); out != "-") {
        t.shown = out;
        t.name = base_name(out);
        if (s.out_is_dir) {
            t.dir = run_state.out_dir;
        } else {
            folder.fd = t.dir = open_folder(out.substr(0, out.size() - t.name.size()));
            if (t.dir < 0) {
                say_why(printable(out), errno);
                return Outcome::skipped;
            }
        }
    }
    if (t.dir >= 0) unclaimed(t, name, output_extension(s));
    const auto put = [&](const std::function<bool(std::FILE*)>& write) {
        return t.dir < 0 ? put_output("-", write) : put_output_at(t.dir, t.name, write);
    };
    if (pixels) {
        const Resize resize{s.scale, s.fit_width, s.fit_height};
        if (!put([&](std::FILE* f) { return write_pixel_png(f, platform::pixels, resize, nullptr, 0); })) {
            say_why(t.dir < 0 ? std::string("standard output") : printable(t.shown), errno ? errno : EIO);
            if (t.dir < 0) run_state.stdout_failed = true;
            return Outcome::skipped;
        }
        if (t.dir >= 0) claim(t, path, name);
        return Outcome::written;
    }
    bool written = false;
    switch (s.format) {
        case Format::png: {
            const PngText text{sauce.title, sauce.author, sauce.group};
            const PngText* chunks = sauce.present ? &text : nullptr;
            const Resize resize{s.scale, s.fit_width, s.fit_height};
            std::uint64_t width = 0, height = 0;
            if (resized_size(picture, cell_width, resize, width, height) && width * height > s.max_pixels) {
                messages.say(name + ": its PNG would be " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, more than --max-pixels " + std::to_string(s.max_pixels));
                return Outcome::skipped;
            }
            if (s.scale > 1 || s.fit_width) {
                written = put([&](std::FILE* f) { return write_resized_png(f, resize, picture, ice, cell_width); });
            } else {
                written = put([&](std::FILE* f) { return write_png_picture(f, picture, ice, cell_width, chunks); });
            }
            break;
        }
        case Format::utf8: written = put([&](std::FILE* f) { return write_utf8_picture(f, picture, ice); }); break;
        case Format::text: written = put([&](std::FILE* f) { return write_text_picture(f, picture); }); break;
        case Format::motion: {
            // A video without FFmpeg is an APNG and a WAV beside where it would go.
            const PutOutput put_as = [&](const char* ext, const std::function<bool(std::FILE*)>& write) {
                return *ext ? put_output_at(t.dir, motion_beside(t.name, ext), write) : put(write);
            };
            const std::string shown = t.dir < 0 ? "-" : t.shown;
            const MotionResult r =
                write_motion(put_as, shown, s.motion, picture, ice, cell_width, device.look(), device.clock_ms());
            if (!r.note.empty()) messages.say(name + ": " + printable(r.note));
            if (!r.written && !r.why.empty()) {
                messages.say((t.dir < 0 ? std::string("standard output") : printable(t.shown)) + ": " +
                             printable(r.why));
                return Outcome::skipped;
            }
            written = r.written;
            if (written && r.cut) {
                if (t.dir >= 0) claim(t, path, name);
                messages.say(name + ": cut at " + r.cut_by);
                return Outcome::skipped;
            }
            break;
        }
    }
    if (!written) {
        say_why(t.dir < 0 ? std::string("standard output") : printable(t.shown), errno ? errno : EIO);
        if (t.dir < 0) run_state.stdout_failed = true;
        return Outcome::skipped;
    }
    if (t.dir >= 0) claim(t, path, name);
    return Outcome::written;
}

// An archive, or a folder inside one, is each of its members: each into
// DIR/STEM/NAME where a file would go into DIR. False if path is no archive.
bool export_archive(const Settings& s, ExportDevice& device, const char* path) {
    int& skipped = run_state.skipped;
    const std::string beside = output_path(s, path);
    std::string folder;
    if (beside != "-" && !s.out) {
        const char* slash = std::strrchr(path, '/');
        folder.assign(path, slash ? static_cast<std::size_t>(slash - path + 1) : 0);
    } else if (beside != "-") {
        folder = s.out;
    }
    static std::vector<MemberOutput> members;
    if (!member_outputs(platform::dos(), path, folder, output_extension(s), members)) {
        if (say_archive_problems()) {
            ++skipped;  // a damaged archive
            return true;
        }
        platform::archive_folders::Place place;
        if (platform::archive_folders::locate(path, place) && place.inner.empty()) {
            // Never its raw bytes as a picture: nothing is written.
            messages.say(printable(path) + ": no members");
            ++skipped;
            return true;
        }
        // A member alone cannot go beside itself, inside its archive.
        std::string out;
        if (beside == "-" || s.out || s.sauce || !lone_member_output(path, output_extension(s), out)) return false;
        Target t{-1, std::string(base_name(out)), out};
        const std::string stem_path = out.substr(0, out.size() - t.name.size() - 1);
        const std::string stem(base_name(stem_path));
        Owned base{open_folder(stem_path.substr(0, stem_path.size() - stem.size()))}, inside;
        if (base.fd < 0 || (inside.fd = stem_folder(base.fd, stem)) < 0) {
            say_folder_failed(stem_path);
            ++skipped;
            return true;
        }
        t.dir = inside.fd;
        if (export_file(s, device, path, &t) != Outcome::written) ++skipped;
        return true;
    }
    say_archive_problems();
    if (beside != "-" && s.out && !s.out_is_dir) {
        messages.say(printable(path) + ": an archive's members need a directory for -o");
        ++skipped;
        return true;
    }
    if (beside == "-" && s.format == Format::png && !s.sauce && members.size() > 1) {
        messages.say(printable(path) + ": one PNG at a time on standard output");
        ++skipped;
        return true;
    }
    if (beside == "-" && s.format == Format::motion && !s.sauce && members.size() > 1) {
        messages.say(printable(path) + ": one animation at a time on standard output");
        ++skipped;
        return true;
    }
    // The members' folder, opened once: every member is written relative
    // to it, so swapping it for a link midway cannot send one elsewhere.
    const bool to_file = beside != "-" && !s.sauce;
    Owned base, inside;
    bool made = false;
    const std::string stem_path = members.front().out.substr(0, members.front().out.rfind('/'));
    const std::string stem(base_name(stem_path));
    if (to_file) {
        base.fd = s.out ? fcntl(run_state.out_dir, F_DUPFD_CLOEXEC, 0) : open_folder(folder);
        if (base.fd < 0 || (inside.fd = stem_folder(base.fd, stem, &made)) < 0) {
            say_folder_failed(stem_path);
            skipped += static_cast<int>(members.size());
            return true;
        }
    }
    // In the archive's own order: a compressed one is then read in one pass.
    std::stable_sort(members.begin(), members.end(),
                     [](const MemberOutput& a, const MemberOutput& b) { return a.position < b.position; });
    int not_art = 0, written = 0;
    for (const MemberOutput& m : members) {
        if (run_state.stdout_failed) break;
        const Target to = to_file ? Target{inside.fd, std::string(base_name(m.out)), m.out} : Target{};
        const bool sniff = !has_art_extension(m.member);
        switch (export_file(s, device, m.member.c_str(), &to, m.position, sniff)) {
            case Outcome::written: ++written; break;
            case Outcome::skipped: ++skipped; break;
            case Outcome::not_art: ++not_art; break;
        }
    }
    // A pack with nothing to show leaves no empty folder behind; one that
    // was there stays, as does anything another put in it.
    if (made && written == 0) unlinkat(base.fd, stem.c_str(), AT_REMOVEDIR);
    if (not_art)
        messages.say(printable(path) + ": " + std::to_string(not_art) + (not_art == 1 ? " member is" : " members are") +
                     " not art, skipped");
    return true;
}

}  // namespace

}  // namespace exporter

namespace engine {
void fail(const char* message, int code) { throw exporter::Refused{message, code}; }
}  // namespace engine

namespace exporter {

int run(const Settings& settings) {
    static ExportDevice device;
    static platform::Dos dos;
    platform::install(&device, &dos);
    engine::options.music_mode = 0;
    // A picture that moves keeps its tunes' time, and their tones go to the
    // recording (the device has no speaker).
    engine::options.baud = settings.motion.baud;
    engine::options.char_delay = static_cast<std::int16_t>(settings.motion.delay_ms);
    if (settings.format == Format::motion) engine::options.music_mode = 1;
    engine::options.ice = settings.ice;  // also picks 24-bit backgrounds among all 16
    engine::options.width = static_cast<std::int16_t>(settings.width);
    engine::options.format = settings.input;
    engine::options.letter_spacing = static_cast<std::int16_t>(settings.spacing);
    messages.progress = settings.files.size() > 1 && !settings.quiet && isatty(STDERR_FILENO);
    // Pictures go out in large writes, not a line at a time.
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    if (!settings.sauce) {
        try {
            engine::alloc_scrollback();
        } catch (const Refused&) {
            messages.say("no memory for the back-scroll buffer");
            return exit_usage;
        }
    }
    if (settings.out_is_dir && (run_state.out_dir = open_folder(settings.out)) < 0) {
        say_why(printable(settings.out), errno);
        return exit_skipped;
    }
    remove_temporaries_on_signals();
    const int files = static_cast<int>(settings.files.size());
    run_state.inputs = &settings.files;
    for (int i = 0; i < files && !run_state.stdout_failed; ++i) {
        const char* path = settings.files[static_cast<std::size_t>(i)];
        run_state.input = i;
        messages.show_progress(i, files, path);
        if (!is_stdin(path) && export_archive(settings, device, path)) continue;
        if (export_file(settings, device, path) != Outcome::written) ++run_state.skipped;
    }
    messages.clear_line();
    // A standard output that failed has been named once already.
    if (!run_state.stdout_failed && std::fflush(stdout) != 0) {
        say_why("standard output", errno ? errno : EIO);
        return exit_skipped;
    }
    return run_state.skipped || run_state.archive_trouble || run_state.stdout_failed ? exit_skipped : 0;
}

}  // namespace exporter
