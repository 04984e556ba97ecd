// zrkview-export: whole pictures into PNG images or UTF-8 text. The core
// runs as in the viewers, on a device with a virtual clock, no keys and no
// speaker; a file the viewer would refuse is skipped and the batch goes on.
#include <fcntl.h>
#include <getopt.h>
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
#include "frontends/export/help_text.h"
#include "frontends/export/output.h"
#include "frontends/export/render.h"
#include "frontends/export/sauce_listing.h"
#include "frontends/export/thumbnail.h"
#include "platform/cp437.h"
#include "platform/sauce.h"

namespace {

constexpr char program_name[] = "zrkview-export";
constexpr int exit_usage = 1, exit_skipped = 2;

// What engine::fail throws here: the file ends, the batch goes on.
struct Refused {
    const char* message;
    int code;
};

// s as plain text for a message, as platform::plain_char shows it, so a
// file's name cannot drive the terminal.
std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const std::string z(s);  // utf8_decode looks one character ahead
    for (const char* p = z.c_str(); *p;) {
        const char* start = p;
        if (platform::plain_char(p) == U'?')
            out.push_back('?');
        else
            out.append(start, p);
    }
    return out;
}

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

// The PC the core runs on: no keys, no sound, time that passes at once.
class ExportDevice final : public platform::Platform {
public:
    // A thumbnail shows the first lines only: once the screen has scrolled
    // past them (within a file it never scrolls back) nothing more of the
    // file can change them, and Esc ends the reading as a key ends it in
    // the viewer.
    bool key_available() override { return stop_below_line > 0 && engine::screen.scroll_top > stop_below_line; }
    std::uint16_t read_key() override { return 0x011B; }  // Esc, should anything wait for a key
    void tone_on(int) override {}
    void tone_off() override {}
    void wait_ms(long ms) override { clock_ms_ += ms; }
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

enum class Format { png, utf8, text };

struct Settings {
    Format format = Format::png;
    const char* out = nullptr;  // -o
    bool out_is_dir = false;
    bool ice = false, sauce = false, quiet = false;
    int spacing = 0;                                          // -8, -9
    engine::Format input = engine::Format::automatic;         // -T
    int width = 0;                                            // -W
    int scale = 1;                                            // --scale: each pixel as N x N
    int fit_width = 0, fit_height = 0;                        // --fit: the first screen within this box
    std::uint64_t max_pixels = exporter::default_max_pixels;  // --max-pixels
    std::vector<const char*> files;
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_name, what.c_str(), program_name);
    std::exit(exit_usage);
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A whole number in [low, high] for option name, or a usage error.
int number_of(const char* name, const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno || v < low || v > high)
        usage_error(std::string(name) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                    ", not '" + printable(text) + "'");
    return static_cast<int>(v);
}

// GNU conventions: options anywhere among the files unless "--" comes
// before them, a long option for each short one, "-" standard input.
Settings parse(int argc, char** argv) {
    enum { opt_scale = 256, opt_fit, opt_max_pixels, opt_version };
    static const option long_options[] = {{"format", required_argument, nullptr, 'f'},
                                          {"output", required_argument, nullptr, 'o'},
                                          {"ice", no_argument, nullptr, 'i'},
                                          {"eight", no_argument, nullptr, '8'},
                                          {"nine", no_argument, nullptr, '9'},
                                          {"type", required_argument, nullptr, 'T'},
                                          {"utf8", no_argument, nullptr, 'U'},
                                          {"cp437", no_argument, nullptr, 'C'},
                                          {"sauce", no_argument, nullptr, 's'},
                                          {"quiet", no_argument, nullptr, 'q'},
                                          {"width", required_argument, nullptr, 'W'},
                                          {"scale", required_argument, nullptr, opt_scale},
                                          {"fit", required_argument, nullptr, opt_fit},
                                          {"max-pixels", required_argument, nullptr, opt_max_pixels},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, opt_version},
                                          {nullptr, 0, nullptr, 0}};
    Settings s;
    // Room for every argument at once: a gallery's thousands of names then
    // take one block, not the blocks a growing list leaves behind.
    s.files.reserve(static_cast<std::size_t>(argc));
    opterr = 0;  // our messages, with the option made printable
    int c;
    while ((c = getopt_long(argc, argv, "-:f:o:i89sqhW:T:UC", long_options, nullptr)) != -1) {
        switch (c) {
            case 1: s.files.push_back(optarg); break;  // a file, in its place among the options
            case 'f':
                if (std::strcmp(optarg, "png") == 0)
                    s.format = Format::png;
                else if (std::strcmp(optarg, "utf8") == 0)
                    s.format = Format::utf8;
                else if (std::strcmp(optarg, "text") == 0)
                    s.format = Format::text;
                else
                    usage_error("unknown format '" + printable(optarg) + "': png, utf8 or text");
                break;
            case 'o': s.out = optarg; break;
            case 'W': {
                char* end = nullptr;
                const long cols = std::strtol(optarg, &end, 10);
                if (end == optarg || *end || cols < engine::screen_cols || cols > engine::max_cols)
                    usage_error("-W takes a width from 80 to 1024 columns, not '" + printable(optarg) + "'");
                s.width = static_cast<int>(cols);
                break;
            }
            case 'i': s.ice = true; break;
            case '8': s.spacing = 8; break;
            case '9': s.spacing = 9; break;
            case 'T':
                if (!engine::format_by_name(optarg, s.input) || s.input == engine::Format::automatic)
                    usage_error("unknown format '" + printable(optarg) +
                                "': ansi, bin, xbin, adf, idf, tnd, pcboard, avatar, ctrla, pipe or wwiv");
                break;
            case 'U': engine::options.text = engine::Options::Text::utf8; break;
            case 'C': engine::options.text = engine::Options::Text::cp437; break;
            case 's': s.sauce = true; break;
            case 'q': s.quiet = true; break;
            case opt_scale: s.scale = number_of("--scale", optarg, 1, 4); break;
            case opt_fit: {
                // N for a square box, WxH for another.
                const std::string box = optarg;
                const std::size_t by = box.find_first_of("xX");
                s.fit_width = number_of("--fit", box.substr(0, by).c_str(), 8, 4096);
                s.fit_height =
                    by == std::string::npos ? s.fit_width : number_of("--fit", box.substr(by + 1).c_str(), 8, 4096);
                break;
            }
            case opt_max_pixels: {
                char* end = nullptr;
                errno = 0;
                const unsigned long long v = std::strtoull(optarg, &end, 10);
                if (end == optarg || *end || errno || v == 0 || optarg[0] == '-')
                    usage_error("--max-pixels takes a number of pixels from 1, not '" + printable(optarg) + "'");
                s.max_pixels = v;
                break;
            }
            case 'h': std::fputs(exporter::help_text, stdout); std::exit(std::fflush(stdout) == 0 ? 0 : exit_usage);
            case opt_version:
                std::printf("%s %s\n", program_name, ZRK_VERSION);
                std::exit(std::fflush(stdout) == 0 ? 0 : exit_usage);
            case ':':  // the option without its value is the last word taken
                if (optopt > 0 && optopt < 256 && std::strncmp(argv[optind - 1], "--", 2) != 0)
                    usage_error(std::string("option -") + printable(std::string(1, char(optopt))) + " needs a value");
                usage_error("option " + printable(argv[optind - 1]) + " needs a value");
            default:  // getopt gives optopt 0 for a long option it does not know
                if (optopt > 0 && optopt < 256)
                    usage_error(std::string("unknown option -") + printable(std::string(1, char(optopt))));
                usage_error("unknown option " + printable(argv[optind - 1]));
        }
    }
    for (int i = optind; i < argc; ++i) s.files.push_back(argv[i]);  // those after "--"
    if (s.files.empty()) usage_error("no FILE given");
    if (s.out && s.sauce) usage_error("-s lists on standard output: -o has no use with it");
    if ((s.scale > 1 || s.fit_width) && s.format != Format::png) usage_error("--scale and --fit make PNGs only");
    if (s.scale > 1 && s.fit_width) usage_error("--scale or --fit, not both");
    const bool to_stdout = s.out ? std::strcmp(s.out, "-") == 0 : s.format != Format::png;
    if (s.out && !to_stdout) s.out_is_dir = is_directory(s.out);
    if (s.out && !to_stdout && !s.out_is_dir && s.files.size() > 1)
        usage_error("-o must name an existing directory for several files");
    const bool png_to_stdout = to_stdout || (!s.out && std::any_of(s.files.begin(), s.files.end(),
                                                                   [](const char* f) { return !std::strcmp(f, "-"); }));
    if (s.format == Format::png && png_to_stdout && !s.sauce) {
        if (s.files.size() > 1) usage_error("one PNG at a time on standard output");
        if (isatty(STDOUT_FILENO)) usage_error("standard output is a terminal: no PNG written there");
    }
    return s;
}

const char* output_extension(const Settings& s) {
    static constexpr const char* extensions[] = {".png", ".utf8", ".txt"};
    return extensions[static_cast<int>(s.format)];
}

bool is_stdin(const char* path) { return std::strcmp(path, "-") == 0; }

// Where the export of path goes: "-" for standard output.
std::string output_path(const Settings& s, const char* path) {
    const char* ext = output_extension(s);
    if (!s.out) return s.format == Format::png && !is_stdin(path) ? std::string(path) + ext : "-";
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
    return any;
}

// name: reason, on standard error; the reason errno's text when none is given.
void say_why(const std::string& name, int error, const char* reason = nullptr) {
    messages.say(name + ": " + (reason ? reason : std::strerror(error)));
}

// Standard input as a regular file: a pipe copied whole into memory first,
// so its SAUCE record at the end can be read as a file's is. -1 with errno
// on failure.
int stdin_as_file() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    const int fd = memfd_create("zrkview-export-stdin", MFD_CLOEXEC);
    if (fd < 0) return -1;
    static char buf[1 << 16];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        bool ok = got > 0;
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t w = write(fd, buf + done, static_cast<std::size_t>(got - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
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
        say_why(name, e, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return nullptr;
    }
    // This very file, checked, to the DOS services.
    lseek(fd, 0, SEEK_SET);
    errno = 0;
    platform::File* file = platform::dos().adopt(fd);
    if (!file) say_why(name, errno ? errno : EIO);
    return file;
}

// An archive's member, through the DOS services, which know archives. A
// member cut at its limit is still exported, after its message.
platform::File* open_member(const char* path, const std::string& name) {
    errno = 0;
    platform::File* file = platform::dos().open_read(path);
    const int e = errno;
    if (!say_archive_problems() && !file) say_why(name, e ? e : ENOENT);
    return file;
}

// A path that goes on past a file on disk: an archive's member.
bool inside_file(const char* path) {
    struct stat st;
    return stat(path, &st) != 0 && errno == ENOTDIR;
}

// Renders (or lists) one file, into out if given (an archive's member);
// false when it was skipped.
bool export_file(const Settings& s, ExportDevice& device, const char* path, const std::string* out_given = nullptr) {
    platform::Dos& dos = platform::dos();
    const std::string name = printable(path);
    platform::File* file =
        out_given || (!is_stdin(path) && inside_file(path)) ? open_member(path, name) : open_input(path, name);
    if (!file) return false;
    if (s.sauce) {
        static platform::Sauce sauce;  // 16 KB of comment lines: not on the stack
        dos.read_sauce(file, sauce);
        // The text is read as the viewer would read it: the first window.
        static std::uint8_t head[engine::window_size];
        const std::size_t got = dos.read(file, head, sizeof head);
        dos.close(file);
        using Text = engine::Options::Text;
        const bool utf8 =
            engine::options.text == Text::utf8 ||
            (engine::options.text == Text::detect && engine::text_is_utf8(head, got, got == sizeof head, sauce));
        static bool first = true;
        if (!first) std::fputc('\n', stdout);
        first = false;
        if (exporter::write_sauce_listing(stdout, name.c_str(), sauce) &&
            std::fprintf(stdout, "text: %s\n", utf8 ? "UTF-8" : "CP437") > 0)
            return true;
        say_why("standard output", errno ? errno : EIO);
        return false;
    }

    reset_engine(device);
    device.start_file(name.c_str());
    device.stop_below_line = s.fit_width ? exporter::thumbnail_lines : 0;
    try {
        engine::feed.current_file = file;
        engine::view_file(file, path);
    } catch (const Refused& r) {
        dos.close(file);
        engine::feed.current_file = nullptr;
        device.end_file();
        messages.say(name + ": " + refusal(r));
        return false;
    }
    dos.close(file);
    engine::feed.current_file = nullptr;
    device.end_file();

    // A binary file whose header left nothing to draw has been named.
    if (engine::is_binary(engine::feed.format) && engine::feed.picture.lines == 0) return false;

    // view_file has read the record as the file opened.
    const platform::Sauce& sauce = engine::feed.sauce;
    const bool ice = s.ice || sauce.ice() || !device.blink_enabled();
    exporter::Picture picture{engine::screen.scrollback, engine::screen.cols, 0, &device.look(), engine::screen.extras};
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
            picture.extras = nullptr;  // the binary formats have none
        }
    } else {
        picture.lines = exporter::picture_lines(picture.cells, picture.cols, engine::last_line(), ice, picture.extras);
    }
    const int cell_width = device.look().letter_spacing == 8 ? 8 : 9;

    const std::string out = out_given ? *out_given : output_path(s, path);
    bool written = false;
    switch (s.format) {
        case Format::png: {
            const exporter::PngText text{sauce.title, sauce.author, sauce.group};
            const exporter::PngText* chunks = sauce.present ? &text : nullptr;
            const exporter::Resize resize{s.scale, s.fit_width, s.fit_height};
            std::uint64_t width = 0, height = 0;
            if (exporter::resized_size(picture, cell_width, resize, width, height) && width * height > s.max_pixels) {
                messages.say(name + ": its PNG would be " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, more than --max-pixels " + std::to_string(s.max_pixels));
                return false;
            }
            if (s.scale > 1 || s.fit_width) {
                written = exporter::write_to_path(out, [&](std::FILE* f) {
                    return exporter::write_resized_png(f, resize, picture, ice, cell_width);
                });
            } else {
                written = exporter::write_png_picture(out, picture, ice, cell_width, chunks);
            }
            break;
        }
        case Format::utf8:
            written = exporter::write_to_path(
                out, [&](std::FILE* f) { return exporter::write_utf8_picture(f, picture, ice); });
            break;
        case Format::text:
            written =
                exporter::write_to_path(out, [&](std::FILE* f) { return exporter::write_text_picture(f, picture); });
            break;
    }
    if (!written) say_why(out == "-" ? std::string("standard output") : printable(out), errno ? errno : EIO);
    return written;
}

// An archive, or a folder inside one, is each of its members: each into
// DIR/STEM/NAME where a file would go into DIR. False if path is no archive.
bool export_archive(const Settings& s, ExportDevice& device, const char* path, int& skipped) {
    const std::string beside = output_path(s, path);
    std::string folder;
    if (beside != "-" && !s.out) {
        const char* slash = std::strrchr(path, '/');
        folder.assign(path, slash ? static_cast<std::size_t>(slash - path + 1) : 0);
    } else if (beside != "-") {
        folder = s.out;
    }
    static std::vector<exporter::MemberOutput> members;
    if (!exporter::member_outputs(platform::dos(), path, folder, output_extension(s), members)) {
        if (say_archive_problems()) {
            ++skipped;  // a damaged archive
            return true;
        }
        // A member alone cannot go beside itself, inside its archive.
        std::string out;
        if (beside == "-" || s.out || s.sauce || !exporter::lone_member_output(path, output_extension(s), out))
            return false;
        if (!exporter::make_output_folder(out)) {
            say_why(printable(out), errno ? errno : EIO, "cannot make its folder");
            ++skipped;
        } else if (!export_file(s, device, path, &out)) {
            ++skipped;
        }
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
    for (const exporter::MemberOutput& m : members) {
        const bool to_file = beside != "-" && !s.sauce;
        if (to_file && !exporter::make_output_folder(m.out)) {
            say_why(printable(m.out), errno ? errno : EIO, "cannot make its folder");
            ++skipped;
            continue;
        }
        const std::string to = to_file ? m.out : "-";
        if (!export_file(s, device, m.member.c_str(), &to)) ++skipped;
    }
    return true;
}

}  // namespace

namespace engine {
void fail(const char* message, int code) { throw Refused{message, code}; }
}  // namespace engine

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    static ExportDevice device;
    static platform::Dos dos;
    platform::install(&device, &dos);
    engine::options.music_mode = 0;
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
    exporter::remove_temporaries_on_signals();
    int skipped = 0;
    const int files = static_cast<int>(settings.files.size());
    for (int i = 0; i < files; ++i) {
        const char* path = settings.files[static_cast<std::size_t>(i)];
        messages.show_progress(i, files, path);
        if (!is_stdin(path) && export_archive(settings, device, path, skipped)) continue;
        if (!export_file(settings, device, path)) ++skipped;
    }
    messages.clear_line();
    if (std::fflush(stdout) != 0) {
        say_why("standard output", errno ? errno : EIO);
        return exit_skipped;
    }
    return skipped ? exit_skipped : 0;
}
