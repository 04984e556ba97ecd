// SPDX-License-Identifier: GPL-2.0-or-later
// The export's command line read into its settings, with GNU habits.
#include "frontends/export/export_options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "frontends/export/help_text.h"
#include "platform/cp437.h"

namespace exporter {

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

namespace {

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

}  // namespace

Settings parse_options(int argc, char** argv) {
    enum { opt_scale = 256, opt_fit, opt_max_pixels, opt_version, opt_max_frames, opt_max_seconds };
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
                                          {"baud", required_argument, nullptr, 'B'},
                                          {"delay", required_argument, nullptr, 'D'},
                                          {"max-frames", required_argument, nullptr, opt_max_frames},
                                          {"max-seconds", required_argument, nullptr, opt_max_seconds},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, opt_version},
                                          {nullptr, 0, nullptr, 0}};
    Settings s;
    // Room for every argument at once: a gallery's thousands of names then
    // take one block, not the blocks a growing list leaves behind.
    s.files.reserve(static_cast<std::size_t>(argc));
    opterr = 0;  // our messages, with the option made printable
    int c;
    while ((c = getopt_long(argc, argv, "-:f:o:i89sqhW:T:UCB:D:", long_options, nullptr)) != -1) {
        switch (c) {
            case 1: s.files.push_back(optarg); break;  // a file, in its place among the options
            case 'f':
                if (std::strcmp(optarg, "png") == 0)
                    s.format = Format::png;
                else if (std::strcmp(optarg, "utf8") == 0)
                    s.format = Format::utf8;
                else if (std::strcmp(optarg, "text") == 0)
                    s.format = Format::text;
                else if (std::strcmp(optarg, "apng") == 0)
                    s.format = Format::motion, s.motion.format = MotionFormat::apng;
                else if (std::strcmp(optarg, "gif") == 0)
                    s.format = Format::motion, s.motion.format = MotionFormat::gif;
                else if (std::strcmp(optarg, "mp4") == 0)
                    s.format = Format::motion, s.motion.format = MotionFormat::mp4;
                else if (std::strcmp(optarg, "webm") == 0)
                    s.format = Format::motion, s.motion.format = MotionFormat::webm;
                else
                    usage_error("unknown format '" + printable(optarg) + "': png, utf8, text, apng, gif, mp4 or webm");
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
                                "': ansi, bin, xbin, adf, idf, tnd, pcboard, avatar, ctrla, pipe, wwiv, petscii, vt52, "
                                "icy or rip");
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
                if (end == optarg || *end || errno || v == 0 || optarg[0] < '0' || optarg[0] > '9')
                    usage_error("--max-pixels takes a number of pixels from 1, not '" + printable(optarg) + "'");
                s.max_pixels = v;
                break;
            }
            // -B and -D replace each other, as in the viewers.
            case 'B': s.motion.baud = number_of("-B", optarg, 1, 1'000'000'000), s.motion.delay_ms = 0; break;
            case 'D': s.motion.delay_ms = number_of("-D", optarg, 1, 32767), s.motion.baud = 0; break;
            case opt_max_frames: s.motion.limits.frames = number_of("--max-frames", optarg, 1, 1'000'000); break;
            case opt_max_seconds: s.motion.limits.seconds = number_of("--max-seconds", optarg, 1, 86400); break;
            case 'h':
                std::fputs(exporter::help_text, stdout);
                std::printf("\n%s\n", motion_video_support().c_str());
                std::exit(std::fflush(stdout) == 0 ? 0 : exit_usage);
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
    if (s.motion.drawing() && s.format != Format::motion)
        usage_error("-B and -D draw into -f apng, gif, mp4 or webm only");
    const bool image = s.format == Format::png || s.format == Format::motion;
    const bool to_stdout = s.out ? std::strcmp(s.out, "-") == 0 : !image;
    if (s.out && !to_stdout) s.out_is_dir = is_directory(s.out);
    if (s.out && !to_stdout && !s.out_is_dir && s.files.size() > 1)
        usage_error("-o must name an existing directory for several files");
    const bool png_to_stdout = to_stdout || (!s.out && std::any_of(s.files.begin(), s.files.end(),
                                                                   [](const char* f) { return !std::strcmp(f, "-"); }));
    if (image && png_to_stdout && !s.sauce) {
        if (s.files.size() > 1)
            usage_error(s.format == Format::png ? "one PNG at a time on standard output"
                                                : "one animation at a time on standard output");
        if (isatty(STDOUT_FILENO)) usage_error("standard output is a terminal: no PNG written there");
    }
    return s;
}

}  // namespace exporter
