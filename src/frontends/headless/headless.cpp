// SPDX-License-Identifier: GPL-2.0-or-later
// The headless device: a virtual clock, keys from a script, screens and the speaker dumped to files.
#include "frontends/headless/headless.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/png/png_file.h"
#include "platform/posix/start_path.h"
#include "platform/vga_palette.h"

namespace platform {

namespace {

constexpr long escape_limit = 10000;

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

HeadlessConfig HeadlessConfig::from_environment() {
    HeadlessConfig c;
    c.keys = env_or_empty("ZRKVIEW_KEYS");
    c.dump_dir = from_start_dir(env_or_empty("ZRKVIEW_DUMP"));
    c.speaker = env_or_empty("ZRKVIEW_SPEAKER");
    c.fail = env_or_empty("ZRKVIEW_FAIL");
    return c;
}

bool parse_key_script(const std::string& script, std::vector<ScriptKey>& out, std::string& error) {
    std::istringstream in(script);
    std::string tok;
    long at = 0;
    while (in >> tok) {
        if (tok[0] == '@' && tok.size() > 1) {
            char* end = nullptr;
            const long ms = std::strtol(tok.c_str() + 1, &end, 10);
            if (*end != '\0' || ms < 0) {
                error = "bad time in key script: " + tok;
                return false;
            }
            at = ms;
        } else if (tok.rfind("type:", 0) == 0) {
            for (std::size_t i = 5; i < tok.size(); ++i) {
                const std::uint16_t code = key_for_char(static_cast<unsigned char>(tok[i]));
                if (code == 0) {
                    error = "cannot type in key script: " + tok;
                    return false;
                }
                out.push_back({at, code});
            }
        } else {
            std::uint16_t code = key_by_name(tok.c_str());
            if (code == 0 && tok.size() == 1) code = key_for_char(static_cast<unsigned char>(tok[0]));
            if (code == 0) {
                error = "unknown key in key script: " + tok;
                return false;
            }
            out.push_back({at, code});
        }
    }
    return true;
}

HeadlessDos::HeadlessDos(const HeadlessConfig& config) : in_process_(config.in_process) {
    std::istringstream fails(config.fail);
    for (std::string f; std::getline(fails, f, ',');) {
        if (f == "alloc")
            fail_alloc_ = true;
        else if (f == "free")
            fail_free_ = true;
        else if (f == "entries")
            fail_entries_ = true;
    }
}

HeadlessDos::~HeadlessDos() {
    if (released_block_) Dos::block_free(released_block_);
}

std::uint8_t* HeadlessDos::block_alloc() { return fail_alloc_ ? nullptr : Dos::block_alloc(); }

bool HeadlessDos::block_free(std::uint8_t* block) {
    if (fail_free_) return false;
    if (in_process_) {
        if (released_block_) Dos::block_free(released_block_);
        released_block_ = block;
        return true;
    }
    return Dos::block_free(block);
}

void* HeadlessDos::heap_alloc(std::size_t bytes) { return fail_entries_ ? nullptr : Dos::heap_alloc(bytes); }

File* HeadlessDos::open_input() { return in_process_ ? nullptr : Dos::open_input(); }

Headless::Headless(HeadlessConfig config) : dos_services(config), config_(std::move(config)) {
    std::string error;
    if (!parse_key_script(config_.keys, keys_, error)) {
        std::fprintf(stderr, "zrkview-headless: %s\n", error.c_str());
        std::exit(2);
    }
    // A dump directory or speaker log that cannot be written would leave a
    // script with nothing to read and no reason why: said before anything runs.
    if (!config_.dump_dir.empty()) {
        struct stat st;
        const char* why = nullptr;
        if (stat(config_.dump_dir.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (!S_ISDIR(st.st_mode))
            why = "not a directory";
        if (why) {
            std::fprintf(stderr, "zrkview-headless: ZRKVIEW_DUMP %s: %s\n", config_.dump_dir.c_str(), why);
            std::exit(2);
        }
    }
    if (!config_.speaker.empty()) {
        speaker_ = std::fopen(config_.speaker.c_str(), "w");
        if (!speaker_) {
            std::fprintf(stderr, "zrkview-headless: ZRKVIEW_SPEAKER %s: %s\n", config_.speaker.c_str(),
                         std::strerror(errno));
            std::exit(2);
        }
    }
}

Headless::~Headless() {
    if (speaker_) std::fclose(speaker_);
}

bool Headless::key_available() {
    return char_pending() || (next_key_ < keys_.size() && keys_[next_key_].at_ms <= clock_ms_);
}

std::uint16_t Headless::read_key() {
    if (on_block) on_block();
    dump();
    if (next_key_ < keys_.size()) {
        const ScriptKey& k = keys_[next_key_++];
        if (k.at_ms > clock_ms_) clock_ms_ = k.at_ms;
        return k.code;
    }
    if (++escapes_given_ > escape_limit) {
        note_left_out();
        std::fprintf(stderr, "zrkview-headless: key script used up, still asked for keys\n");
        if (config_.in_process) throw HeadlessExit{124};
        std::exit(124);
    }
    return key_esc;
}

void Headless::write_out(const char* text, std::size_t n) {
    if (out_bytes_ + n > out_limit) {
        left_out_ += n;
        return;
    }
    out_bytes_ += n;
    if (config_.in_process)
        out.append(text, n);
    else
        Platform::write_out(text, n);
}

void Headless::write_err(const char* text, std::size_t n) {
    if (config_.in_process)
        err.append(text, n);
    else
        Platform::write_err(text, n);
}

void Headless::tone_on(int hz) {
    if (speaker_) std::fprintf(speaker_, "%ld on %d\n", clock_ms_, hz);
}

void Headless::tone_off() {
    if (speaker_) std::fprintf(speaker_, "%ld off\n", clock_ms_);
}

void Headless::wait_ms(long ms) {
    if (ms > 0) clock_ms_ += ms;
}

void Headless::note_left_out() {
    if (!left_out_) return;
    char note[96];
    const int n =
        std::snprintf(note, sizeof note, "zrkview-headless: %zu more bytes of messages left out\n", left_out_);
    left_out_ = 0;
    write_err(note, static_cast<std::size_t>(n));
}

void Headless::exit(int code) {
    note_left_out();
    dump();
    if (speaker_) std::fflush(speaker_);
    std::fflush(stdout);
    std::fflush(stderr);
    if (config_.in_process) throw HeadlessExit{code};
    std::exit(code & 0xFF);
}

void Headless::dump() {
    if (config_.dump_dir.empty()) return;
    ++dump_count_;
    char base[32];
    std::snprintf(base, sizeof base, "/%04d", dump_count_);
    const std::string stem = config_.dump_dir + base;

    if (std::FILE* f = std::fopen((stem + ".bin").c_str(), "wb")) {
        std::array<Cell, video_cells> cells;
        copy_video(cells.data());
        std::fwrite(cells.data(), sizeof(Cell), video_cells, f);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen((stem + ".txt").c_str(), "w")) {
        std::fprintf(f, "rows=%d cursor=%s graphics=%d time=%ld ice=%d\n", text_rows(),
                     cursor_hidden() ? "hidden" : "normal", graphics_mode() ? 1 : 0, clock_ms_,
                     blink_enabled() ? 0 : 1);
        char line[video_cols * 4 + 2];
        for (int r = 0; r < text_rows(); ++r) {
            std::size_t n = 0, keep = 0;
            for (int c = 0; c < video_cols; ++c) {
                const std::uint8_t ch = video_row(r)[c].ch;
                // A character CP437 does not have is written as itself.
                const char32_t other = extras_used() ? extra_row(r)[c].ch : 0;
                if (other == wide_tail) continue;  // the character to its left covers it
                n += utf8_encode(other ? other : look_unicode(look())[ch], line + n);
                if (ch != 0x20 && ch != 0x00) keep = n;
            }
            line[keep] = '\n';
            std::fwrite(line, 1, keep + 1, f);
        }
        std::fclose(f);
    }
    if (graphics_mode())
        write_png(stem + ".png", gfx_width, gfx_height, [this](int y, std::uint8_t* row) {
            for (int x = 0; x < gfx_width; ++x) {
                const std::uint32_t* exact = graphics_exact();
                const std::uint32_t e = exact ? exact[y * gfx_width + x] : 0;
                const Rgb c = e ? rgb_of_exact(e) : look().palette[graphics()[y * gfx_width + x] & 15];
                row[x * 3] = c.r;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.b;
            }
        });
}

}  // namespace platform
