// zrkview-export: whole pictures into PNG images or UTF-8 text. The core
// runs as in the viewers, on a device with a virtual clock, no keys and no
// speaker; a file the viewer would refuse is skipped and the batch goes on.
#include <getopt.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "frontends/export/help_text.h"
#include "frontends/export/render.h"
#include "frontends/export/sauce_listing.h"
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
    bool key_available() override { return false; }
    std::uint16_t read_key() override { return 0x011B; }  // Esc, should anything wait for a key
    void tone_on(int) override {}
    void tone_off() override {}
    void wait_ms(long ms) override { clock_ms_ += ms; }
    [[noreturn]] void exit(int code) override { std::exit(code); }
    // The engine's notes ("Incomplete sequence at N") are about the file
    // being read; standard output may be carrying the picture.
    void write_out(const char* text, std::size_t n) override { note(text, n); }
    void write_err(const char* text, std::size_t n) override { note(text, n); }

    const char* file = "";  // the name the notes are about, printable

private:
    void note(const char* text, std::size_t n) {
        std::string_view t(text, n);
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.remove_suffix(1);
        if (t.empty()) return;
        messages.say(*file ? std::string(file) + ": " + printable(t) : printable(t));
    }
    long clock_ms_ = 0;
};

enum class Format { png, utf8, text };

struct Settings {
    Format format = Format::png;
    const char* out = nullptr;  // -o
    bool out_is_dir = false;
    bool ice = false, narrow = false, sauce = false, quiet = false;
    int width = 0;  // -W
    int first_file = 0, files = 0;
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_name, what.c_str(), program_name);
    std::exit(exit_usage);
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

Settings parse(int argc, char** argv) {
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
    Settings s;
    opterr = 0;  // our messages, with the option made printable
    int c;
    while ((c = getopt_long(argc, argv, "+:f:o:i8sqhW:UC", long_options, nullptr)) != -1) {
        switch (c) {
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
            case 'U': engine::options.text = engine::Options::Text::utf8; break;
            case 'C': engine::options.text = engine::Options::Text::cp437; break;
            case '8': s.narrow = true; break;
            case 's': s.sauce = true; break;
            case 'q': s.quiet = true; break;
            case 'h': std::fputs(exporter::help_text, stdout); std::exit(std::fflush(stdout) == 0 ? 0 : exit_usage);
            case 'V':
                std::printf("%s %s\n", program_name, ZRK_VERSION);
                std::exit(std::fflush(stdout) == 0 ? 0 : exit_usage);
            case ':': usage_error(std::string("option -") + printable(std::string(1, char(optopt))) + " needs a value");
            default:
                if (optopt) usage_error(std::string("unknown option -") + printable(std::string(1, char(optopt))));
                usage_error("unknown option " + printable(argv[optind - 1]));
        }
    }
    s.first_file = optind;
    s.files = argc - optind;
    if (s.files < 1) usage_error("no FILE given");
    if (s.out && s.sauce) usage_error("-s lists on standard output: -o has no use with it");
    const bool to_stdout = s.out ? std::strcmp(s.out, "-") == 0 : s.format != Format::png;
    if (s.out && !to_stdout) s.out_is_dir = is_directory(s.out);
    if (s.out && !to_stdout && !s.out_is_dir && s.files > 1)
        usage_error("-o must name an existing directory for several files");
    if (s.format == Format::png && to_stdout && !s.sauce) {
        if (s.files > 1) usage_error("one PNG at a time on standard output");
        if (isatty(STDOUT_FILENO)) usage_error("standard output is a terminal: no PNG written there");
    }
    return s;
}

// Where the export of path goes: "-" for standard output.
std::string output_path(const Settings& s, const char* path) {
    static constexpr const char* extensions[] = {".png", ".utf8", ".txt"};
    const char* ext = extensions[static_cast<int>(s.format)];
    if (!s.out) return s.format == Format::png ? std::string(path) + ext : "-";
    if (!s.out_is_dir) return s.out;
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

// Renders (or lists) one file; false when it was skipped.
bool export_file(const Settings& s, ExportDevice& device, const char* path) {
    platform::Dos& dos = platform::dos();
    const std::string name = printable(path);
    platform::File* file = dos.open_read(path);
    if (!file) {
        messages.say("cannot open " + name);
        return false;
    }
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
        messages.say("cannot write the listing of " + name);
        return false;
    }

    reset_engine(device);
    device.file = name.c_str();
    try {
        engine::feed.current_file = file;
        engine::view_file(file);
    } catch (const Refused& r) {
        dos.close(file);
        engine::feed.current_file = nullptr;
        messages.say(name + ": " + refusal(r));
        return false;
    }
    dos.close(file);
    engine::feed.current_file = nullptr;

    // view_file has read the record as the file opened.
    const platform::Sauce& sauce = engine::feed.sauce;
    const bool ice = s.ice || sauce.ice() || !device.blink_enabled();
    exporter::Picture picture{engine::screen.scrollback, engine::screen.cols, 0, engine::screen.extras};
    picture.lines = exporter::picture_lines(picture.cells, picture.cols, engine::last_line(), ice, picture.extras);

    const std::string out = output_path(s, path);
    bool written = false;
    switch (s.format) {
        case Format::png: {
            const exporter::PngText text{sauce.title, sauce.author, sauce.group};
            written = exporter::write_png_picture(out, picture, ice, s.narrow ? 8 : 9, sauce.present ? &text : nullptr);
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
    if (!written) messages.say("cannot write " + (out == "-" ? std::string("standard output") : printable(out)));
    return written;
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
    messages.progress = settings.files > 1 && !settings.quiet && isatty(STDERR_FILENO);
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
    int skipped = 0;
    for (int i = 0; i < settings.files; ++i) {
        const char* path = argv[settings.first_file + i];
        messages.show_progress(i, settings.files, path);
        if (!export_file(settings, device, path)) ++skipped;
    }
    messages.clear_line();
    if (std::fflush(stdout) != 0) {
        messages.say("cannot write standard output");
        return exit_skipped;
    }
    return skipped ? exit_skipped : 0;
}
