// SPDX-License-Identifier: GPL-2.0-or-later
// The escape-sequence interpreter: the fast path for known runs and sequences, and the general one for everything else.
#include "engine/interpreter.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "engine/extra_row.h"
#include "engine/fail.h"
#include "engine/feed.h"
#include "engine/music.h"
#include "engine/options.h"
#include "engine/screen.h"
#include "engine/store_cells.h"
#include "platform/cp437.h"
#include "platform/extra.h"
#include "platform/nearest_vga.h"
#include "platform/unicode.h"
#include "platform/vga_palette.h"

namespace engine {

using platform::pc;

namespace {

constexpr std::uint8_t ESC = 0x1B, CR = 0x0D, LF = 0x0A;

// The bytes that end a sequence: the final bytes 0x40 to 0x7E, and LF,
// which ends one unfinished at the end of its line (consumed with it, no
// line break). What the viewer does not carry out changes nothing.
constexpr std::array<bool, 256> command_set = [] {
    std::array<bool, 256> set{};
    for (int c = 0x40; c <= 0x7E; ++c) set[c] = true;
    set['\n'] = true;
    return set;
}();

// The search's stops: the command characters, an ESC, which cuts the
// sequence short and starts the next, and the '"' that opens a string of a
// key redefinition (ESC[0;68;"dir";13p), in which letters are no end.
constexpr std::array<bool, 256> search_stop = [] {
    std::array<bool, 256> set = command_set;
    set['"'] = true;
    set[ESC] = true;
    return set;
}();

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Cursor arithmetic saturates instead of wrapping past the 16-bit range.
std::int16_t saturate16(int v) { return static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
std::int16_t offset16(std::int16_t a, int b) { return saturate16(a + b); }

// What the search knows of the window: from `from` to the data's end `end`
// there is no stop of the search. A run of unfinished sequences is thus
// searched once, not once for each ESC in it, which would take time
// quadratic in the window. Forgotten whenever the window is loaded.
struct {
    std::uint8_t* from = nullptr;
    std::uint8_t* end = nullptr;
} command_free;

// The search from the '"' at q: strings, each to its closing '"', the end
// of its line or an ESC, are passed over. Not remembered in command_free,
// which holds only stretches without a string. Every search ends at the next
// ESC at the latest, so the searches of a window take linear time.
[[gnu::noinline]] std::uint8_t* find_command_past_strings(std::uint8_t* q) {
    const std::uint8_t* const end = feed.data_end;
    for (;;) {
        if (q == end) return q;
        if (*q == '"') {
            for (++q; q != end && *q != '"' && *q != '\n' && *q != ESC; ++q) {
            }
            if (q == end || *q != '"') return q;
        } else if (command_set[*q] || *q == ESC) {
            return q;
        }
        ++q;
    }
}

// First command character from p on, an ESC that cuts the sequence, or the
// end of the data. A NUL inside the data is part of the sequence, as any
// other byte there.
std::uint8_t* find_command(std::uint8_t* p) {
    if (command_free.from && p >= command_free.from && p <= command_free.end) return command_free.end;
    std::uint8_t* q = p;
    while (q != command_free.from && q != feed.data_end && !search_stop[*q]) ++q;
    if (q == command_free.from) q = command_free.end;
    if (q != feed.data_end && *q == '"') return find_command_past_strings(q);
    if (q == feed.data_end) command_free = {p, q};
    return q;
}

// The window's first sequence found no end either: refilling for a later one
// would move the window on by a few bytes at a time, each move a copy of the
// whole window, and could not make that first one whole.
bool window_searched_whole() { return command_free.from && command_free.from <= feed.read_window.data() + 2; }

void report_incomplete() {
    char msg[48];
    const int n = std::snprintf(msg, sizeof msg, "Incomplete sequence at %i", read_offset());
    pc().write_out(msg, static_cast<std::size_t>(n));
}

// set_sgr's rule on colours held by the caller.
constexpr void apply_sgr(std::int16_t v, std::int16_t& fg, std::int16_t& bg, std::int16_t& bold, std::int16_t& blink) {
    if (v > 39) {
        if (v <= 47) bg = colour_map[v - 40];
    } else if (v >= 30 && v <= 37) {
        fg = colour_map[v - 30];
    } else if (v == 0) {
        fg = 7;
        bg = 0;
        bold = 0;
        blink = 0;
    } else if (v == 1) {
        bold = 8;
    } else if (v == 2) {
        bold = 0;
    } else if (v == 5) {
        blink = 128;
    }
}

constexpr std::uint8_t attr_of(int fg, int bg, int bold, int blink) {
    return static_cast<std::uint8_t>(bg * 16 + blink + bold + fg);
}

// The colour, bold, background and blink each have bits of their own in
// the attribute, and a value either leaves one as it is or sets it: so a
// value is a mask of the bits it keeps and the bits it sets, taken from
// apply_sgr itself. A list is then applied without a branch on each value,
// which art files change too often to predict. Values from 48 on do nothing.
struct SgrStep {
    std::uint8_t keep, set;
};

constexpr std::array<SgrStep, 48> sgr_steps = [] {
    std::array<SgrStep, 48> steps{};
    for (int v = 0; v < 48; ++v) {
        // The two starts differ in every bit: the bits still differing
        // after the value are those it keeps, the others it set.
        std::int16_t fg0 = 0, bg0 = 0, bold0 = 0, blink0 = 0;
        std::int16_t fg1 = 7, bg1 = 7, bold1 = 8, blink1 = 128;
        apply_sgr(static_cast<std::int16_t>(v), fg0, bg0, bold0, blink0);
        apply_sgr(static_cast<std::int16_t>(v), fg1, bg1, bold1, blink1);
        const std::uint8_t low = attr_of(fg0, bg0, bold0, blink0), high = attr_of(fg1, bg1, bold1, blink1);
        const auto kept = static_cast<std::uint8_t>(low ^ high);
        steps[v] = {kept, static_cast<std::uint8_t>(low & ~kept)};
    }
    return steps;
}();

// Every value from every attribute the colours can make: as apply_sgr.
constexpr bool sgr_steps_agree() {
    for (int v = 0; v < 48; ++v)
        for (int a = 0; a < 256; ++a) {
            std::int16_t fg = a & 7, bg = (a >> 4) & 7, bold = a & 8, blink = a & 128;
            apply_sgr(static_cast<std::int16_t>(v), fg, bg, bold, blink);
            if (attr_of(fg, bg, bold, blink) != ((a & sgr_steps[v].keep) | sgr_steps[v].set)) return false;
        }
    return true;
}
static_assert(sgr_steps_agree());

// read_param's rule on a pointer of the caller's: the commands read their
// parameters in a register, not through read_ptr, which every store of a
// byte-sized global would make the compiler load again. read_ptr itself is
// set past the sequence afterwards.
std::int16_t param_at(std::uint8_t*& p) {
    if (!is_digit(*p)) return 1;
    int v = 0;
    for (; is_digit(*p); ++p)
        if (v <= 32767) v = v * 10 + (*p - '0');
    return static_cast<std::int16_t>(v > 32767 ? 32767 : v);
}

// The cursor commands, the same for both ways of reading a sequence.
// Each ends a wrap held at the last column.
void cursor_up(std::int16_t n) {
    screen.cursor_row = offset16(screen.cursor_row, -n);
    screen.wrap_pending = false;
}
void cursor_down(std::int16_t n) {
    screen.cursor_row = offset16(screen.cursor_row, n);
    screen.wrap_pending = false;
}
void cursor_forward(std::int16_t n) {
    screen.cursor_col = offset16(screen.cursor_col, n);
    screen.wrap_pending = false;
}
void cursor_back(std::int16_t n) {
    screen.cursor_col = offset16(screen.cursor_col, -n);
    screen.wrap_pending = false;
}
// To the n-th tab stop on, one every 8 columns, the last column at most.
void cursor_tab(std::int16_t n) {
    const int col = std::max<int>(screen.cursor_col, 1);
    screen.cursor_col =
        static_cast<std::int16_t>(std::min<long>((col - 1) / 8 * 8 + 8L * std::max<int>(n, 1) + 1, screen.cols));
    screen.wrap_pending = false;
}
void cursor_to(std::int16_t row, std::int16_t col) {
    screen.cursor_row = row;
    screen.cursor_col = col;
    screen.wrap_pending = false;
}

void cursor_position(std::uint8_t* p) {
    const std::int16_t row = param_at(p);
    std::int16_t col = 1;
    if (*p == ';') {
        ++p;
        col = param_at(p);
    }
    cursor_to(row, col);
}

// The nearest of the 16 VGA colours and of the 8 base ones to an exact
// colour. Art of today changes colour at nearly every cell, from a few
// thousand colours: those met lately are remembered, the others worked out
// in a few vector steps.
using Nearest = platform::NearestVga;

Nearest nearest_of(std::uint32_t exact) {
    struct Slot {
        std::uint32_t exact;  // 0 in an empty slot, which no exact colour is
        Nearest nearest;
    };
    static std::array<Slot, 4096> slots{};
    Slot& slot = slots[(exact * 0x9E3779B1u) >> 20];
    if (slot.exact != exact) slot = {exact, platform::nearest_vga_pair(exact)};
    return slot.nearest;
}

// The attribute shown for exact colours fg and bg (0 where none) over the
// pen's own attribute.
std::uint8_t exact_attr(std::uint8_t attr, std::uint32_t fg, std::uint32_t bg) {
    if (fg) attr = static_cast<std::uint8_t>((attr & 0xF0) | nearest_of(fg).of16);
    if (bg) {
        const bool ice = !pc().blink_enabled();
        const Nearest v = nearest_of(bg);
        attr = static_cast<std::uint8_t>((attr & (ice ? 0x0F : 0x8F)) | ((ice ? v.of16 : v.of8) << 4));
    }
    return attr;
}

// The attribute and the Extra of the pen: the file's own colours, with the
// nearest VGA colour of any exact one in their place. The foreground takes
// all 16 colours, so the bold bit follows its brightness; the background
// the 8 base ones, or all 16 with iCE colours, where the blink bit is its
// brightness.
void pen_changed() {
    std::uint8_t attr = attr_of(pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit);
    std::uint32_t fg = pen.exact_fg, bg = pen.exact_bg;
    if (pen.inverse) {
        // The colours shown, swapped, as exact ones.
        const bool ice = !pc().blink_enabled();
        const auto exact = [](platform::Rgb c) { return platform::exact_rgb(c.r, c.g, c.b); };
        const std::uint32_t shown_fg = fg ? fg : exact(platform::vga_palette[attr & 0x0F]);
        bg = bg ? bg : exact(platform::vga_palette[(attr >> 4) & (ice ? 0x0F : 0x07)]);
        fg = bg;
        bg = shown_fg;
    }
    if (fg | bg) {
        if (!use_extras()) {
            pen.exact_fg = pen.exact_bg = 0;
            fg = bg = 0;
        } else {
            attr = exact_attr(attr, fg, bg);
        }
    }
    screen.text_attr = attr;
    screen.text_extra = Extra{fg, bg, 0};
}

// The bright colours of 90-97 and 100-107 as exact ones: they end as an
// exact colour does (a later 31 is dark red again, whatever the bold bit),
// and a bright background shows without iCE colours, bit 7 still blinking.
std::uint32_t bright_colour(int ansi) {
    const platform::Rgb c = platform::vga_palette[8 + colour_map[ansi]];
    return platform::exact_rgb(c.r, c.g, c.b);
}

bool is_bright(int v) { return (v >= 90 && v <= 97) || (v >= 100 && v <= 107); }

// One value of a list, exact colours aside: a palette colour ends the exact
// one of its kind, and the default colours (39, 49) end it too.
void sgr_value(std::int16_t v) {
    // Reverse video, which UTF-8 art drawn by converters of today uses.
    if (feed.utf8 && (v == 7 || v == 27 || v == 0)) pen.inverse = v == 7;
    if (v >= 90 && v <= 97) pen.exact_fg = bright_colour(v - 90);
    if (v >= 100 && v <= 107) pen.exact_bg = bright_colour(v - 100);
    if (v == 0 || (v >= 30 && v <= 37)) pen.exact_fg = 0;
    if (v == 0 || (v >= 40 && v <= 47)) pen.exact_bg = 0;
    if (v == 39 && pen.exact_fg) {
        pen.exact_fg = 0;
        pen.fg_colour = 7;
    }
    if (v == 49 && pen.exact_bg) {
        pen.exact_bg = 0;
        pen.bg_colour = 0;
    }
    apply_sgr(v, pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit);
}

// A field of an SGR list: its value (1 where empty, as read_param reads
// it), and whether it came after a ':', a sub-value of the one before.
struct SgrField {
    std::int16_t value;
    bool empty, sub;
};

// The colour of 38 or 48: `5;n` (or `5:n`) of the xterm table, `2;r;g;b`
// (or `2:r:g:b`, `2::r:g:b` with its colour space), 0 when the fields do not
// make one. Returns the fields it takes: a list cut short, or of a kind not
// known, gives up all that is left, so none of them is read as an
// attribute of its own.
int extended_colour(const SgrField* f, int n, std::uint32_t& colour) {
    colour = 0;
    const auto component = [](const SgrField& x) { return x.empty ? 0 : x.value; };
    int group = 0;  // sub-values after the 38/48
    while (group < n && f[group].sub) ++group;
    if (group > 0) {
        if (f[0].empty) return group;
        if (f[0].value == 5 && group >= 2 && component(f[1]) <= 255) {
            const platform::Rgb c = platform::xterm_colour(component(f[1]));
            colour = platform::exact_rgb(c.r, c.g, c.b);
        } else if (f[0].value == 2 && group >= 4) {
            const SgrField* rgb = f + group - 3;
            if (component(rgb[0]) <= 255 && component(rgb[1]) <= 255 && component(rgb[2]) <= 255)
                colour = platform::exact_rgb(component(rgb[0]), component(rgb[1]), component(rgb[2]));
        }
        return group;
    }
    if (n < 1 || f[0].empty) return n;
    if (f[0].value == 5) {
        if (n < 2) return n;
        if (component(f[1]) <= 255) {
            const platform::Rgb c = platform::xterm_colour(component(f[1]));
            colour = platform::exact_rgb(c.r, c.g, c.b);
        }
        return 2;
    }
    if (f[0].value == 2) {
        if (n < 4) return n;
        if (component(f[1]) <= 255 && component(f[2]) <= 255 && component(f[3]) <= 255)
            colour = platform::exact_rgb(component(f[1]), component(f[2]), component(f[3]));
        return 4;
    }
    return n;
}

// Any SGR list, exact colours and all, from its first parameter byte to its
// 'm': lists that hold 38, 48, a bright colour or a ':', every list while
// an exact colour is in effect, and every list of UTF-8 text come here.
// Values read as select_rendition reads them, but in UTF-8 text, made for a
// terminal of today, where a field without digits is 0 (ESC[m resets, as
// does the empty field after a last ';'). Beyond max_fields a list is cut.
void apply_rendition(const SgrField* f, int n);

[[gnu::noinline]] void full_rendition(std::uint8_t* p, const std::uint8_t* end) {
    constexpr int max_fields = 256;
    const bool vt = feed.utf8;
    SgrField f[max_fields];
    int n = 0;
    bool sub = false, closed = true;  // closed: a field would start here
    while (p < end && n < max_fields) {
        const bool empty = !is_digit(*p);
        const std::int16_t v = param_at(p);
        f[n++] = {static_cast<std::int16_t>(empty && vt ? 0 : v), empty, sub};
        sub = p < end && *p == ':';
        closed = p < end;
        if (p < end) ++p;
    }
    if (vt && closed && n < max_fields) f[n++] = {0, true, sub};
    apply_rendition(f, n);
}

// The fields of an SGR list, as read into f, on the pen.
void apply_rendition(const SgrField* f, int n) {
    for (int i = 0; i < n;) {
        const SgrField& x = f[i++];
        // Only 38 and 48 take sub-values: any other value after a ':' is
        // one of its own, as after any other byte between two values.
        if (!x.empty && (x.value == 38 || x.value == 48)) {
            std::uint32_t colour;
            i += extended_colour(f + i, n - i, colour);
            if (colour) (x.value == 38 ? pen.exact_fg : pen.exact_bg) = colour;
        } else {
            sgr_value(x.value);
        }
    }
    pen_changed();
}

// Whether a list needs full_rendition: it names 38, 48 or a bright colour,
// or has a ':'.
bool extended_list(std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
        const bool digits = is_digit(*p);
        const std::int16_t v = param_at(p);
        if ((digits && (v == 38 || v == 48 || is_bright(v))) || (p < end && *p == ':')) return true;
        if (p < end) ++p;
    }
    return false;
}

void select_rendition(std::uint8_t* p, const std::uint8_t* end) {
    if ((pen.exact_fg | pen.exact_bg) || feed.utf8 || extended_list(p, end)) return full_rendition(p, end);
    while (p < end) {
        set_sgr(param_at(p));
        if (p < end) ++p;
    }
}

void private_modes(std::uint8_t prefix, std::uint8_t* p, const std::uint8_t* end);
void true_colour(std::uint8_t* p, const std::uint8_t* end);

bool only_fields(const std::uint8_t* p, const std::uint8_t* end) {
    for (; p < end; ++p)
        if (!is_digit(*p) && *p != ';') return false;
    return true;
}

// A mode set or reset: digits and ';' alone, or after one of the private
// prefixes '<', '=', '>', '?' (the DOS screen modes, DEC's private modes),
// or after a '=' anywhere, whatever came before it never having been read.
// Of them ?33 switches iCE colours and ?7 and =7 line wrap; the others
// change nothing. Anything else before the h or l is refused, as it always
// was.
void set_mode(std::uint8_t* p, std::uint8_t* end) {
    std::uint8_t* fields = p;
    for (std::uint8_t* q = p; q < end; ++q)
        if (*q == '=') fields = q + 1;
    if (fields == p && (*p == '<' || *p == '>' || *p == '?')) ++fields;
    if (!only_fields(fields, end)) fail("Failure", -1);
    if (fields != p) private_modes(fields[-1], fields, end);
}

// Carries out the sequence ending at end, read_ptr on its first parameter
// character; returns the sequence's last byte.
std::uint8_t* run_command(std::uint8_t* end) {
    std::uint8_t* p = feed.read_ptr;
    switch (*end) {
        case 'A': cursor_up(param_at(p)); break;
        case 'B': cursor_down(param_at(p)); break;
        case 'C': cursor_forward(param_at(p)); break;
        case 'D': cursor_back(param_at(p)); break;
        case 'I':
            // The tabs of BBS text, turned into this by its reader; ANSI
            // art reads it as it always has, as nothing.
            if (feed.format != Format::ansi) cursor_tab(param_at(p));
            break;
        case 'H':
        case 'f': cursor_position(p); break;
        case 'J':
            // BBS text's clear to the end of the screen, which its reader
            // writes as the selective erase below; any other clears it all.
            if (*p == '?' && feed.format != Format::ansi) {
                for (int row = screen.cursor_row; row <= screen.screen_rows; ++row)
                    put_spaces(row, row == screen.cursor_row ? screen.cursor_col : 1);
                break;
            }
            clear_text(screen.screen_rows);
            break;
        case 'K': put_spaces(screen.cursor_row, screen.cursor_col); break;
        case 'm': select_rendition(p, end); break;
        case 's':
            pen.saved_col = screen.cursor_col;
            pen.saved_row = screen.cursor_row;
            break;
        case 'u': cursor_to(pen.saved_row, pen.saved_col); break;
        case 'M':
        case 'N':
            feed.read_ptr = end;
            if ((options.char_delay | options.baud) != 0) pace_through(music_end());
            play_music();
            return feed.read_ptr;
        case 't': true_colour(p, end); break;
        case 'h':
        case 'l': set_mode(p, end); break;
        case 'p': fail("Key Redefinition Sequence found", exit_key_redefinition);
        default: break;  // not carried out, or LF: consumed, nothing changes
    }
    return end;
}

// The private modes change nothing but ?33, the VGA's blink enable (set,
// bit 7 of the attribute is a bright background: iCE colours), and ?7 or
// =7, line wrap (reset, the cursor stays in the last column).
void private_modes(std::uint8_t prefix, std::uint8_t* p, const std::uint8_t* end) {
    const bool set = *end == 'h';
    while (p < end) {
        if (!is_digit(*p)) {
            ++p;
            continue;
        }
        const std::int16_t mode = param_at(p);
        if (mode == 33 && prefix == '?') pc().set_blink_enabled(!set);
        if (mode == 7 && (prefix == '?' || prefix == '=')) screen.wrap = set;
    }
}

// ESC[1;R;G;Bt the foreground, ESC[0;R;G;Bt the background, each kept
// exactly; any other list of digits and ';' before the t changes nothing.
void true_colour(std::uint8_t* p, const std::uint8_t* end) {
    int v[4];
    for (int n = 0; n < 4; ++n) {
        if (!is_digit(*p)) return;
        v[n] = param_at(p);
        if (n < 3) {
            if (*p != ';') return;
            ++p;
        }
    }
    if (p != end || v[0] > 1) return;
    const auto clamp = [](int c) { return c > 255 ? 255 : c; };
    (v[0] == 1 ? pen.exact_fg : pen.exact_bg) = platform::exact_rgb(clamp(v[1]), clamp(v[2]), clamp(v[3]));
    pen_changed();
}

// The parameters of a sequence made only of digits and ';' up to its
// command character, the sequences most files are made of, read while its
// end is looked for: one pass instead of a search and a second read.
struct Fields {
    static constexpr int max = 16;
    int count = 0;  // -1: more than max, left to run_command
    bool last_empty = false;
    std::int16_t value[max];
};

// The byte after the digits and ';' from p on. Each field is read by
// read_param's rule: 1 where it holds no digit.
std::uint8_t* read_fields(std::uint8_t* p, Fields& f) {
    for (;;) {
        f.last_empty = !is_digit(*p);
        const std::int16_t v = param_at(p);
        if (f.count == Fields::max) {
            f.count = -1;
            while (is_digit(*p) || *p == ';') ++p;
            return p;
        }
        f.value[f.count++] = v;
        if (*p != ';') return p;
        ++p;
    }
}

// run_command for a sequence read by read_fields, with the same effects.
std::uint8_t* run_fields(std::uint8_t* end, const Fields& f) {
    switch (*end) {
        case 'A': cursor_up(f.value[0]); break;
        case 'B': cursor_down(f.value[0]); break;
        case 'C': cursor_forward(f.value[0]); break;
        case 'D': cursor_back(f.value[0]); break;
        case 'H':
        case 'f': cursor_to(f.value[0], f.count > 1 ? f.value[1] : 1); break;
        case 'm': {
            // select_rendition ends on a ';' that closes the list: an empty
            // field after it sets nothing.
            const int n = f.count - (f.last_empty ? 1 : 0);
            if (feed.utf8) {
                full_rendition(feed.read_ptr, end);
                break;
            }
            if (n == 0) break;
            std::uint8_t attr = attr_of(pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit);
            // Exact colours, in effect or asked for by 38 or 48, take the
            // general way, which reads the list again. 38 and 48 are noted
            // without a branch, which art would pay for on every list.
            bool extended = (pen.exact_fg | pen.exact_bg) != 0;
            for (int i = 0; i < n; ++i) {
                const std::int16_t v = f.value[i];
                extended |= (v == 38) | (v == 48) | is_bright(v);
                if (v < 48) attr = static_cast<std::uint8_t>((attr & sgr_steps[v].keep) | sgr_steps[v].set);
            }
            if (extended) {
                full_rendition(feed.read_ptr, end);
                break;
            }
            pen.fg_colour = attr & 7;
            pen.bold_bit = attr & 8;
            pen.bg_colour = (attr >> 4) & 7;
            pen.blink_bit = attr & 128;
            screen.text_attr = attr;
            break;
        }
        default: return run_command(end);
    }
    return end;
}

// A search that met the end of a full window while more of the file waits.
// The window's first sequence cannot be made whole by moving it.
bool cut_by_window(const std::uint8_t* end) {
    return end == feed.data_end && feed.more_data && end == feed.read_window.data() + window_size &&
           feed.read_ptr != feed.read_window.data() && !window_searched_whole();
}

// The end of the sequence at read_ptr whose digits and ';' end on no
// command character: the command character the search finds, an ESC that
// cuts it, or the end of the data. Kept out of next_char, which most
// sequences pass through without it.
[[gnu::noinline]] std::uint8_t* unusual_end() {
    std::uint8_t* end = find_command(feed.read_ptr + 2);
    if (!cut_by_window(end)) return end;
    // A sequence cut by the end of a full window is read whole once the
    // window has moved on to it.
    refill_window();
    return find_command(feed.read_ptr + 2);
}

// run_command for a sequence with more than digits and ';' before its end.
// One with a '=' among its parameters is a mode of the display: only the
// sets and resets are read (and change nothing). A key redefinition, whose
// strings may hold a '=', is refused whatever it holds.
[[gnu::noinline]] std::uint8_t* run_unusual(std::uint8_t* end) {
    if (*end != 'h' && *end != 'l' && *end != 'p')
        for (const std::uint8_t* q = feed.read_ptr; q < end; ++q)
            if (*q == '=') return end;
    return run_command(end);
}

// The fast path's view of the bytes after "ESC[": the parameter bytes it
// reads itself, the final bytes, and everything else, which it leaves to
// the general path from the ESC on (strings, '=', '?', an ESC or LF that
// cuts the sequence, the end of the data).
enum ByteClass : std::uint8_t { other_byte, digit_byte, separator_byte, final_byte };

constexpr std::array<ByteClass, 256> csi_class = [] {
    std::array<ByteClass, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = digit_byte;
    t[';'] = separator_byte;
    for (int c = 0x40; c <= 0x7E; ++c) t[c] = final_byte;
    return t;
}();

// What the fast path does at a final byte. The commands with more to them
// (music, true colour, modes, key redefinitions) go the general way.
enum Action : std::uint8_t {
    no_action,
    up,
    down,
    forward,
    back,
    position,
    erase_screen,
    erase_line,
    rendition,
    save,
    restore,
    general
};

constexpr std::array<Action, 128> final_action = [] {
    std::array<Action, 128> t{};
    t['A'] = up;
    t['B'] = down;
    t['C'] = forward;
    t['D'] = back;
    t['H'] = t['f'] = position;
    t['J'] = erase_screen;
    t['K'] = erase_line;
    t['m'] = rendition;
    t['s'] = save;
    t['u'] = restore;
    for (const char c : {'M', 'N', 't', 'h', 'l', 'p', 'I'}) t[static_cast<std::uint8_t>(c)] = general;
    return t;
}();

// sgr_steps for any value: those from 48 on keep every bit. 38 and 48 open
// an exact colour and the bright colours are kept as exact ones, left to
// the general path: `extended` marks them.
struct SgrEntry {
    std::uint8_t keep, set;
    bool extended;
};

constexpr int sgr_known = 109;  // 0..107, and one for every value above

constexpr std::array<SgrEntry, sgr_known> sgr_table = [] {
    std::array<SgrEntry, sgr_known> t{};
    for (int v = 0; v < sgr_known; ++v) t[v] = {0xFF, 0, (v >= 90 && v <= 97) || (v >= 100 && v <= 107)};
    for (int v = 0; v < 48; ++v) t[v] = {sgr_steps[v].keep, sgr_steps[v].set, v == 38};
    t[48].extended = true;
    return t;
}();

const SgrEntry& sgr_entry(int v) { return sgr_table[v < sgr_known - 1 ? v : sgr_known - 1]; }

// How a known sequence moves the cursor, the same sum for every command so
// that carrying one out takes no jump on which it is (art mixes them too
// freely for any processor to predict): the row becomes the row, or the
// saved one, where the step keeps it (else 0), plus add_row; the column
// likewise. A rendition keeps both and adds nothing. The erases are the one
// case with a branch of its own.
enum StepBits : std::uint8_t {
    keeps_row = 1,
    keeps_col = 2,
    from_saved = 4,  // ESC[u
    saves = 8,       // ESC[s
    ends_wrap = 16,  // a wrap held at the last column ends, as at every move
    erases = 32,     // ESC[K, or with whole_screen ESC[J
    whole_screen = 64,
    is_rendition = 128,
};

// A sequence the fast path carries out, as it was read once: what it does
// whatever the state it meets. Steps that keep and set bits make such a
// step again, so a whole SGR list is one. Art is made of a few dozen
// sequences repeated thousands of times: each is parsed once, and then
// known by its bytes, up to eight after the "ESC[".
// Every field zero in an empty slot, so that the table costs a process no
// pages until its slots are used.
struct Known {
    // Those bytes to the final one, the rest 0, inverted. An empty slot's
    // can be no key's: all ones would have a final byte first and 0s after.
    std::uint64_t not_bytes = 0;
    std::uint8_t keep = 0, set = 0;  // the attribute's step
    std::uint8_t bits = 0;           // StepBits
    std::int16_t add_row = 0, add_col = 0;
};
static_assert(sizeof(Known) == 16);

// The cursor's step of a command, `first` and `second` its first two values.
void cursor_step(Action action, int first, int second, Known& k) {
    constexpr std::uint8_t stays = keeps_row | keeps_col;
    const auto to = [&k](std::uint8_t bits, int add_row, int add_col) {
        k.bits = bits;
        k.add_row = static_cast<std::int16_t>(add_row);
        k.add_col = static_cast<std::int16_t>(add_col);
    };
    switch (action) {
        case up: return to(stays | ends_wrap, -first, 0);
        case down: return to(stays | ends_wrap, first, 0);
        case forward: return to(stays | ends_wrap, 0, first);
        case back: return to(stays | ends_wrap, 0, -first);
        case position: return to(ends_wrap, first, second);
        case erase_screen: return to(erases | whole_screen | ends_wrap, 1, 1);
        case erase_line: return to(stays | erases, 0, 0);
        case rendition: return to(stays | is_rendition, 0, 0);
        case save: return to(stays | saves, 0, 0);
        case restore: return to(stays | from_saved | ends_wrap, 0, 0);
        default: return to(stays, 0, 0);  // not carried out: the cursor stays
    }
}

// Room for the positions of a whole screen besides the colours: pictures
// drawn with ESC[row;colH name hundreds of them. A slot is found by the
// top bits of the key's hash, two fewer of them until half of the first
// quarter of the table has been learned: most pictures use a few dozen
// sequences, and each page of slots first touched costs a short process
// as much as interpreting kilobytes. A hit is always checked against the
// whole key, so a sequence learned before the table grew is only read
// again.
constexpr int known_bits = 12;
std::array<Known, 1 << known_bits> known;
int known_shift = 64 - (known_bits - 2);
int learned = 0;  // sequences kept while the table is a quarter of its size

// The bytes after the "ESC[" at p up to the first with bit 6 set, which a
// final byte has and digits and ';' have not: the key of the sequence if it
// is one the fast path knows. Other bytes give a key that no slot holds.
// Ten bytes from p are read.
std::uint64_t known_key(const std::uint8_t* p) {
    assert(p + 10 <= feed.read_window.data() + feed.read_window.size());
    std::uint64_t w;
    std::memcpy(&w, p + 2, sizeof w);
    const int last_bit = __builtin_ctzll((w & 0x4040404040404040) | (std::uint64_t{1} << 63)) | 7;
    return w & ((std::uint64_t{2} << last_bit) - 1);
}

Known& known_slot(std::uint64_t key) { return known[(key * 0x9E3779B97F4A7C15) >> known_shift]; }

// In UTF-8 text every control character and every byte from 0x7F on ends a
// run: those are put_unicode's, or the decoder's.
template <bool utf8>
bool is_stop(std::uint8_t c) {
    if constexpr (utf8) return c < 0x20 || c >= 0x7F;
    return c == ESC || c == CR || c == LF || c == 0 || c == 0x1A;
}

// Bits of the control characters among the 16 bytes in v (in UTF-8 text,
// and the bytes from 0x7F on): a run of text stops at those of them is_stop
// names; the others are cells, and rare.
template <bool utf8>
unsigned controls_of(__m128i v) {
    if constexpr (utf8) {
        // Printable ASCII, 0x20 to 0x7E, is 0x5F values from 0x20: below
        // -33 once moved there and made signed.
        const __m128i moved =
            _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(static_cast<char>(0x80)));
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-33)))) & 0xFFFF;
    }
    const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(flipped, _mm_set1_epi8(static_cast<char>(0xA0)))));
}

// Bits of the bytes among the 16 at p that is_stop names.
template <bool utf8>
unsigned stops_in(const std::uint8_t* p) {
    unsigned controls = controls_of<utf8>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if constexpr (utf8) return controls;
    for (unsigned c = controls; c != 0; c &= c - 1)
        if (!is_stop<false>(p[__builtin_ctz(c)])) controls &= ~(c & -c);
    return controls;
}

// What the loop sees of the 32 bytes at p in one look: which are control
// characters (a run of text ends at the first; one that is no stop is then
// stored as a cell of its own, art having few), and
// which have bit 6 set (a sequence after the run ends at the first of them,
// its final byte, when it is one of the known ones). The loop's next step
// is found from these without waiting for another read.
struct Look {
    std::uint64_t controls, bit6;
};

template <bool utf8>
Look look_at(const std::uint8_t* p) {
    assert(p + 32 <= feed.read_window.data() + feed.read_window.size());
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto controls = [](__m128i v) { return static_cast<std::uint64_t>(controls_of<utf8>(v)); };
    const auto bit6 = [](__m128i v) { return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 1))); };
    return {controls(low) | controls(high) << 16, bit6(low) | bit6(high) << 16};
}

// The length of a run of text at p whose first `n` bytes hold no stop: to
// the first stop, at least as far as limit or the window's end.
template <bool utf8>
[[gnu::noinline]] int long_run(const std::uint8_t* p, int n, int limit, const std::uint8_t* window_end) {
    for (; n < limit; n += 16) {
        if (p + n + 16 > window_end) {
            while (n < limit && !is_stop<utf8>(p[n])) ++n;
            break;
        }
        if (const unsigned stops = stops_in<utf8>(p + n)) return n + __builtin_ctz(stops);
    }
    return n;
}

// An SGR list or a `t` of digits and ';' alone at p (its first parameter
// byte), read once: its fields as full_rendition reads them (`vt` as it
// reads UTF-8 text's), and its final byte. nullptr for any other sequence
// and for a list of more than `max` fields, which the general functions
// take.
struct ColourList {
    static constexpr int max = 32;
    SgrField f[max];
    int n = 0;
};

std::uint8_t* read_colour_list(std::uint8_t* p, ColourList& l, bool vt) {
    l.n = 0;
    for (;;) {
        const bool empty = !is_digit(*p);
        int v = 0;
        for (; is_digit(*p); ++p)
            if (v <= 32767) v = v * 10 + (*p - '0');
        const auto value = static_cast<std::int16_t>(empty ? (vt ? 0 : 1) : std::min(v, 32767));
        const std::uint8_t b = *p;  // the 0 after the data at worst
        const bool last = b == 'm' || b == 't';
        if (b != ';' && !last) return nullptr;
        // The empty field after a last ';' (or of an empty list) is one
        // only in UTF-8 text.
        if (!last || !empty || vt) {
            if (l.n == ColourList::max) return nullptr;
            l.f[l.n++] = {value, empty, false};
        }
        if (last) return p;
        ++p;
    }
}

// The pen as the fast path's attribute holds it, where the attribute alone
// holds it.
void pen_from(std::uint8_t attr, bool pen_own) {
    screen.text_attr = attr;
    if (!pen_own) return;
    pen.fg_colour = attr & 7;
    pen.bold_bit = attr & 8;
    pen.bg_colour = (attr >> 4) & 7;
    pen.blink_bit = attr & 128;
}

// A colour component of one to three digits at p, up to 255, read without
// a branch on how many: its value, or -1 for any other (no digit, four,
// more than 255). p is moved past the digits; four bytes from p are read.
[[gnu::always_inline]] inline int component_at(std::uint8_t*& p) {
    const unsigned d0 = p[0] - '0', d1 = p[1] - '0', d2 = p[2] - '0', d3 = p[3] - '0';
    const unsigned one = d0 < 10, two = one & (d1 < 10), three = two & (d2 < 10), four = three & (d3 < 10);
    const unsigned v = three ? d0 * 100 + d1 * 10 + d2 : two ? d0 * 10 + d1 : d0;
    p += one + two + three;
    return one & !four & (v <= 255) ? static_cast<int>(v) : -1;
}

// The same read a digit at a time, for a list that may end anywhere: no
// byte past the first that is not a digit (or the fourth digit) is read.
int component_in(std::uint8_t*& p) {
    int v = 0, digits = 0;
    for (; digits < 4 && is_digit(*p); ++digits, ++p) v = v * 10 + (*p - '0');
    return digits > 0 && digits < 4 && v <= 255 ? v : -1;
}

// One colour of an exact-colour list at p, `38;2;R;G;B`, `48;2;R;G;B`,
// `38;5;N` or `48;5;N`, its components read by `component` (component_at
// or component_in), into fg or bg as apply_rendition would set them: the
// byte after it, or nullptr for anything else.
template <int (*component)(std::uint8_t*&)>
[[gnu::always_inline]] inline std::uint8_t* exact_colour(std::uint8_t* p, std::uint32_t& fg, std::uint32_t& bg) {
    if ((p[0] != '3' && p[0] != '4') || p[1] != '8' || p[2] != ';' || (p[3] != '2' && p[3] != '5') || p[4] != ';')
        return nullptr;
    std::uint32_t& colour = p[0] == '3' ? fg : bg;
    const bool rgb = p[3] == '2';
    p += 5;
    const int r = component(p);
    if (r < 0) return nullptr;
    if (!rgb) {
        const platform::Rgb c = platform::xterm_colour(r);
        colour = platform::exact_rgb(c.r, c.g, c.b);
        return p;
    }
    if (*p++ != ';') return nullptr;
    const int g = component(p);
    if (g < 0 || *p++ != ';') return nullptr;
    const int b = component(p);
    if (b < 0) return nullptr;
    colour = platform::exact_rgb(r, g, b);
    return p;
}

// An SGR list of exact colours alone, `38;2;R;G;B`, `48;2;R;G;B`, `38;5;N`
// and `48;5;N` with components of one to three digits up to 255, as
// converters write one or two a cell: read straight into the colours, as
// apply_rendition would set them. The 'm', or nullptr for any other list.
std::uint8_t* exact_colours(std::uint8_t* p, std::uint32_t& fg, std::uint32_t& bg) {
    for (;;) {
        p = exact_colour<component_in>(p, fg, bg);
        if (!p) return nullptr;
        if (*p == 'm') return p;
        if (*p++ != ';') return nullptr;
    }
}

// An SGR list or a `t` of digits and ';' at params, read once by
// read_colour_list and applied on the pen that `attr` and `pen_own` give;
// the byte after it, or nullptr for any other sequence.
[[gnu::noinline]] std::uint8_t* colours_at(std::uint8_t* params, bool vt, std::uint8_t attr, bool pen_own) {
    std::uint32_t fg = 0, bg = 0;
    if (std::uint8_t* const m = exact_colours(params, fg, bg)) {
        pen_from(attr, pen_own);
        if (fg) pen.exact_fg = fg;
        if (bg) pen.exact_bg = bg;
        pen_changed();
        return m + 1;
    }
    ColourList list;
    std::uint8_t* const final = read_colour_list(params, list, vt);
    if (!final) return nullptr;
    pen_from(attr, pen_own);
    if (*final == 'm')
        apply_rendition(list.f, list.n);
    else
        true_colour(params, final);
    return final + 1;
}

// The list at params, its first parameter byte, when it is one the pen
// takes straight: one or two of exact_colours' colours before an 'm', or
// true_colour's `1;R;G;B` or `0;R;G;B` with components up to 255 before a
// 't'. The colours it names go into fg and bg; the final byte, or nullptr.
// Up to 40 bytes from params are read.
[[gnu::always_inline]] inline std::uint8_t* exact_list(std::uint8_t* p, std::uint32_t& fg, std::uint32_t& bg) {
    if ((p[0] == '0' || p[0] == '1') && p[1] == ';') {
        std::uint32_t& colour = p[0] == '1' ? fg : bg;
        p += 2;
        const int r = component_at(p);
        if (r < 0 || *p++ != ';') return nullptr;
        const int g = component_at(p);
        if (g < 0 || *p++ != ';') return nullptr;
        const int b = component_at(p);
        if (b < 0 || *p != 't') return nullptr;
        colour = platform::exact_rgb(r, g, b);
        return p;
    }
    for (int item = 0; item < 2; ++item) {
        p = exact_colour<component_at>(p, fg, bg);
        if (!p) return nullptr;
        if (*p == 'm') return p;
        if (*p++ != ';') return nullptr;
    }
    return nullptr;
}

// exact_list's lists, and `0m`, on a pen without reverse video, in a
// picture that keeps extras, as colours_at would apply them, with the
// attribute and Extra `attr` and `ext` that `pen_own` says. `made` is the
// pair of exact colours attr was made from by this function since the pen
// last changed otherwise (~0 for none): a list that names those changes
// nothing. The byte after the list, or nullptr for any other sequence,
// which is left as it was.
[[gnu::always_inline]] inline std::uint8_t* exact_step(std::uint8_t* params, std::uint8_t& attr, Extra& ext,
                                                       bool& pen_own, std::uint64_t& made) {
    if (params[0] == '0' && params[1] == 'm') {
        // The reset that ends converted art's lines: the pen's own again.
        pen_from(attr_of(7, 0, 0, 0), true);
        pen.exact_fg = pen.exact_bg = 0;
        attr = screen.text_attr;
        ext = screen.text_extra = Extra{};
        pen_own = true;
        made = ~std::uint64_t{0};
        return params + 2;
    }
    std::uint32_t fg = 0, bg = 0;
    std::uint8_t* const final = exact_list(params, fg, bg);
    if (!final) return nullptr;
    if (!fg) fg = pen.exact_fg;
    if (!bg) bg = pen.exact_bg;
    const std::uint64_t pair = fg | std::uint64_t{bg} << 32;
    if (pen_own)
        pen_from(attr, true);
    else if (pair == made)
        return final + 1;
    made = pair;
    pen.exact_fg = fg;
    pen.exact_bg = bg;
    attr = exact_attr(attr_of(pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit), fg, bg);
    ext = Extra{fg, bg, 0};
    screen.text_attr = attr;
    screen.text_extra = ext;
    pen_own = false;
    return final + 1;
}

// The same for any SGR list or `t`, by the general functions.
[[gnu::noinline]] void general_colours_at(std::uint8_t* params, std::uint8_t* final, std::uint8_t attr, bool pen_own) {
    pen_from(attr, pen_own);
    if (*final == 'm')
        select_rendition(params, final);
    else
        true_colour(params, final);
}

// The final byte of an SGR list or a `t` at p (its first parameter byte),
// which the general functions carry out in the loop: digits, ';' and ':'
// up to an 'm' or 't' before the data ends. nullptr for anything else.
std::uint8_t* colour_list_end(std::uint8_t* p) {
    const std::uint8_t* const end = feed.data_end;
    while (p != end && (is_digit(*p) || *p == ';' || *p == ':')) ++p;
    return p != end && (*p == 'm' || *p == 't') ? p : nullptr;
}

// The sequence at p ("ESC[" on) read for the first time, each byte once:
// into k but for its bytes and length. A field's value is made as its digits
// come, and an SGR value taken into the list's step at its ';' or final
// byte; the cursor commands take the first two values. Returns the byte
// after the sequence, or nullptr for one left to the general path.
[[gnu::noinline]] std::uint8_t* read_sequence(std::uint8_t* p, Known& k) {
    std::uint8_t* q = p + 2;
    std::uint8_t keep = 0xFF, set = 0;
    int field = 0;
    int kept[3] = {1, 1, 1};
    bool extended = false;
    ByteClass kind;
    std::uint8_t b;
    for (;;) {
        // A field: art's are one or two digits, taken without a branch on
        // which (the byte after a digit is in the window, at worst the 0
        // after the data); more go on a digit at a time. An empty field
        // reads as 1.
        b = *q;
        int value = 1;
        const bool digits = csi_class[b] == digit_byte;
        if (digits) {
            const int d0 = b - '0', d1 = q[1] - '0';
            const int two = static_cast<unsigned>(d1) < 10;  // arithmetic, which the compiler keeps
            value = d0 + two * (d0 * 9 + d1);
            q += 1 + two;
            for (; csi_class[*q] == digit_byte; ++q) value = std::min(value * 10 + (*q - '0'), 32767);
            b = *q;
        }
        ++q;
        kind = csi_class[b];
        if (kind == other_byte) return nullptr;
        // An empty field that closes the list sets nothing.
        if (kind == separator_byte || digits) {
            const SgrEntry& e = sgr_entry(value);
            keep &= e.keep;
            set = static_cast<std::uint8_t>((set & e.keep) | e.set);
            extended |= e.extended;
        }
        // Into the first two places, or the third that nothing reads: a
        // store, not a branch on which field it is.
        kept[field < 2 ? field : 2] = value;
        ++field;
        if (kind == final_byte) break;
    }
    const Action action = final_action[b];
    if (action == general || (extended && b == 'm')) return nullptr;
    k.keep = b == 'm' ? keep : 0xFF;
    k.set = b == 'm' ? set : 0;
    cursor_step(action, kept[0], field > 1 ? kept[1] : 1, k);
    return q;
}

// A sequence not known yet: read, and kept in its slot when its bytes make
// a key; *k is what it does. Returns the byte after it, or nullptr for one
// left to the general path.
[[gnu::noinline]] std::uint8_t* learn(std::uint8_t* p, std::uint64_t key, const Known*& k) {
    static Known longer;  // a sequence of more bytes than a key holds: read each time
    Known read;
    std::uint8_t* const after = read_sequence(p, read);
    if (!after) return nullptr;
    if (after - p > 10) {
        longer = read;
        k = &longer;
        return after;
    }
    read.not_bytes = ~key;
    if (known_shift != 64 - known_bits && ++learned > (1 << (known_bits - 3))) known_shift = 64 - known_bits;
    Known& slot = known_slot(key);
    slot = read;
    k = &slot;
    return after;
}

// n cells (at least one) from `to` as spaces of attr, none after them
// touched: 8 at a time, the last 8 (or 4) overlapping the ones before, so a
// row ends without a loop over its last cells.
inline void blank_cells(Cell* to, int n, std::uint8_t attr) {
    static_assert(sizeof(Cell) == 2);
    const __m128i blanks = _mm_set1_epi16(static_cast<short>(0x20 | attr << 8));
    const auto put8 = [&](int at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), blanks); };
    const auto put4 = [&](int at) { _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), blanks); };
    if (n >= 8) {
        for (int i = 0; i < n - 8; i += 8) put8(i);
        put8(n - 8);
    } else if (n >= 4) {
        put4(0);
        put4(n - 4);
    } else {
        to[0] = to[n / 2] = to[n - 1] = Cell{0x20, attr};
    }
}

// Bytes read between two looks at the keyboard: a few microseconds of art.
constexpr int poll_budget = 4096;

// The step of a UTF-8 character of one cell, or nothing (0) for any other.
struct OneCell {
    std::uint8_t ch;  // the cell's: CP437's own, or a stand-in
    char32_t cp;      // beside it, 0 for a character CP437 has
};

// A picture draws with a few dozen characters: the steps of those met
// lately are remembered, the tables' searches made once each.
OneCell one_cell(char32_t cp) {
    struct Slot {
        char32_t cp = 0;  // 0, a control, is never asked for
        OneCell one{};
    };
    static std::array<Slot, 256> slots{};
    Slot& slot = slots[(cp ^ (cp >> 8)) & 0xFF];
    if (slot.cp == cp) return slot.one;
    OneCell one{0, 0};
    if (!platform::unicode_unsafe(cp) && platform::unicode_width(cp) == 1) {
        const int code = platform::cp437_code(cp);
        one = code ? OneCell{static_cast<std::uint8_t>(code), 0} : OneCell{unicode_stand_in(cp), cp};
    }
    slot = {cp, one};
    return one;
}

// one_cell of the UTF-8 character at p (a byte from 0x80), p moved past it
// where it is one; p as it was where not. The characters met lately are
// known by their bytes, read at once, without decoding them again: only a
// character whose bytes are as many as its first byte says is kept, and
// only where four bytes may be read.
[[gnu::always_inline]] inline OneCell decoded_cell(std::uint8_t*& p, const std::uint8_t* window_end) {
    struct Slot {
        std::uint32_t bytes = 0;  // 0 in an empty slot: no character's
        OneCell one{};
    };
    static std::array<Slot, 256> slots{};
    static constexpr std::uint8_t length_of[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 4};
    static constexpr std::uint32_t mask_of[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
    const int length = p + 4 <= window_end ? length_of[*p >> 4] : 0;
    std::uint32_t key = 0;
    if (length) {
        std::memcpy(&key, p, sizeof key);
        key &= mask_of[length];
    }
    Slot& slot = slots[(key * 0x9E3779B1u) >> 24];
    if (key && slot.bytes == key) {
        p += length;
        return slot.one;
    }
    const char* q = reinterpret_cast<const char*>(p);
    const OneCell one = one_cell(platform::utf8_decode(q));
    if (!one.ch) return one;
    if (key && q - reinterpret_cast<const char*>(p) == length) slot = {key, one};
    p = reinterpret_cast<std::uint8_t*>(const_cast<char*>(q));
    return one;
}

// run_plain for CP437 text or UTF-8, and for a picture with extras or
// without: the same loop, but that in UTF-8 the bytes from 0x7F on are
// decoded into cells, a wrap at the last column waits for the next
// character, and every SGR list is read into full_rendition's fields (their
// rules differ there); and that with extras each cell's Extra is written
// too, which classic art, the most of it, does without. Returns true when
// it stopped only because the picture has taken extras.
template <bool utf8, bool extras>
bool run_fast() {
    // A cursor left where check_wrap would act is the general path's.
    if (feed.abort_flag || screen.scroll_top > screen.scroll_max) return false;
    const int cols = screen.cols, rows = screen.screen_rows;
    // The loop's state in registers, stored back before whatever reads it.
    std::uint8_t* p = feed.read_ptr;
    std::int16_t col = screen.cursor_col, row = screen.cursor_row;
    // From here on the cursor is inside the screen and its line inside the
    // buffer: each step that moves it brings it back as check_wrap would.
    if (static_cast<unsigned>(col - 1) >= static_cast<unsigned>(cols) ||
        static_cast<unsigned>(row - 1) >= static_cast<unsigned>(rows) || rows > platform::video_rows ||
        screen.scroll_top + rows - 1 > scrollback_lines)
        return false;
    std::uint8_t* const window = feed.read_window.data();
    const std::uint8_t* const window_end = window + feed.read_window.size();
    // Up to here 32 bytes may be read at once: the look at a run of text and
    // the sequence after it, and the 16 cells stored from a run's end. The
    // last bytes of a full window without more data are the general path's.
    const std::uint8_t* const scan_end = window_end - 32;
    // While the pen holds its colours in the attribute alone (no exact
    // colour, no reverse video), the attribute here is the pen, and the
    // known SGR steps change it; otherwise the general functions keep the
    // pen, and the attribute and Extra are theirs.
    const auto own_attr = [] { return (pen.exact_fg | pen.exact_bg) == 0 && !pen.inverse; };
    bool pen_own = own_attr();
    std::uint8_t attr = pen_own ? attr_of(pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit) : screen.text_attr;
    Extra ext = screen.text_extra;
    // Only UTF-8 text holds a wrap at the last column: in CP437 the loop
    // knows it never holds one.
    if (!utf8 && screen.wrap_pending) return false;
    bool pending = utf8 && screen.wrap_pending;
    // Past `mark` the window is refilled before the next step; runs of text
    // stop there. Without more data, the window's end.
    const std::uint8_t* mark = nullptr;
    const auto set_mark = [&] { mark = feed.more_data ? window + refill_mark + 1 : window_end; };
    set_mark();
    const std::uint8_t* poll_at = p;  // the keyboard is asked at once, as the general path would
    // The first of the three places where the loop does more than its step.
    const std::uint8_t* check_at = p;
    // The cells of the cursor's row, found again whenever the row may have
    // changed. 16 cells from the cursor may be touched, but on the buffer's
    // last line, whose cells end at its width: video memory's rows are laid
    // out max_text_cols apart, with a guard after the last. With extras,
    // theirs too.
    Cell* row_video = nullptr;
    Cell* row_buffer = nullptr;
    Extra* row_video_extra = nullptr;
    ExtraRow row_extra;  // the buffer's, kept by line
    int row_room = 0;
    // The row's line, and the last line written, stored back with the rest.
    int row_line = 0, written = screen.last_written;
    // The screen's top line and its cells, which only a scroll moves: taken
    // again after wrap_cursor. Held here, the row's cells are found with no
    // load of the globals that every store of a cell makes stale.
    platform::Platform& plat = pc();
    int top_line = 0;
    Cell* top_buffer = nullptr;
    const auto take_top = [&] {
        top_line = screen.scroll_top;
        top_buffer = &scrollback_cell(top_line, 1);
    };
    take_top();
    const auto find_row = [&] {
        const int line = top_line + row - 1;
        row_line = line;
        row_video = plat.video_row(row - 1);
        row_buffer = top_buffer + static_cast<std::ptrdiff_t>(row - 1) * cols;
        row_room = line < scrollback_lines ? max_cols + 16 : cols;
        if constexpr (extras) {
            row_video_extra = plat.extra_row(row - 1);
            row_extra = extra_row(line);
        }
    };
    find_row();
    const auto store_back = [&] {
        screen.last_written = written;
        screen.cursor_col = col;
        screen.cursor_row = row;
        screen.text_attr = attr;
        screen.wrap_pending = pending;
        feed.read_ptr = p;
    };
    // The pen as the attribute has made it, before anything else reads it.
    const auto pen_back = [&] {
        if (!pen_own) return;
        pen.fg_colour = attr & 7;
        pen.bold_bit = attr & 8;
        pen.bg_colour = (attr >> 4) & 7;
        pen.blink_bit = attr & 128;
    };
    // check_wrap, and the row's cells; false when the end of the buffer has
    // ended the file.
    // Inlined, as every lambda here: one called out of line would take the
    // loop's state out of its registers.
    const auto moved = [&]() __attribute__((always_inline)) {
        if (static_cast<unsigned>(col - 1) >= static_cast<unsigned>(cols) ||
            static_cast<unsigned>(row - 1) >= static_cast<unsigned>(rows)) {
            store_back();
            wrap_cursor();
            col = screen.cursor_col;
            row = screen.cursor_row;
            p = feed.read_ptr;
            set_mark();
            take_top();
            if (feed.abort_flag) return false;
        }
        find_row();
        return true;
    };
    // After cells up to col - 1: past the last column the cursor wraps, or
    // in UTF-8 text waits for the next character there. False when the
    // file has ended.
    const auto past_cells = [&]() __attribute__((always_inline)) {
        if (col <= cols) return true;
        if constexpr (utf8) {
            col = static_cast<std::int16_t>(cols);
            pending = true;
            return true;
        }
        return moved();
    };
    // An SGR list or a `t` that the known steps do not make, carried out by
    // the general functions on the pen: `params` its first parameter byte,
    // `final` its last.
    // (The work is done out of line, on values, so that the loop's state
    // stays in registers.)
    // The exact colours attr was last made from by exact_step.
    std::uint64_t made = ~std::uint64_t{0};
    const auto pen_taken = [&] {
        attr = screen.text_attr;
        ext = screen.text_extra;
        pen_own = own_attr();
        made = ~std::uint64_t{0};
    };
    const auto general_colours = [&](std::uint8_t* params, std::uint8_t* final) {
        general_colours_at(params, final, attr, pen_own);
        pen_taken();
    };
    // An SGR list or a `t` of digits and ';' read once and applied here: the
    // byte after it, or nullptr for one that is not such.
    const auto colour_list = [&](std::uint8_t* params) -> std::uint8_t* {
        std::uint8_t* const next = colours_at(params, utf8, attr, pen_own);
        if (next) pen_taken();
        return next;
    };
    // ESC[K or ESC[J, at the cursor before the step moves it.
    const auto erase = [&](bool whole_screen) {
        if (whole_screen) {
            store_back();
            clear_text(rows);
        } else {
            // put_spaces's fill of the row from the cursor on, on the row's
            // cells the loop holds.
            const int n = cols - col + 1;
            blank_cells(row_video + (col - 1), n, attr);
            blank_cells(row_buffer + (col - 1), n, attr);
            if constexpr (extras) {
                std::fill_n(row_video_extra + (col - 1), n, ext);
                fill_extra(row_extra, col - 1, n, ext);
            }
        }
    };
    // A known cursor command's step: the same few operations whichever the
    // command, its choices made by masks rather than branches; a cursor that
    // leaves the screen is brought back by moved(). False when the file has
    // ended.
    const auto step = [&](const Known& k) __attribute__((always_inline)) {
        const int bits = k.bits;
        if (bits & erases) [[unlikely]]
            erase(bits & whole_screen);
        const int keep_row = -(bits & keeps_row), keep_col = -((bits >> 1) & 1);
        const int back = -((bits >> 2) & 1), save = -((bits >> 3) & 1);
        // ESC[s's place stays in memory: the loop has no register to spare.
        const int to_row = (((pen.saved_row & back) | (row & ~back)) & keep_row) + k.add_row;
        const int to_col = (((pen.saved_col & back) | (col & ~back)) & keep_col) + k.add_col;
        pen.saved_row = static_cast<std::int16_t>((row & save) | (pen.saved_row & ~save));
        pen.saved_col = static_cast<std::int16_t>((col & save) | (pen.saved_col & ~save));
        pending &= !(bits & ends_wrap);
        if ((static_cast<unsigned>(to_col - 1) >= static_cast<unsigned>(cols)) |
            (static_cast<unsigned>(to_row - 1) >= static_cast<unsigned>(rows))) [[unlikely]] {
            row = saturate16(to_row);
            col = saturate16(to_col);
            return moved();
        }
        row = static_cast<std::int16_t>(to_row);
        col = static_cast<std::int16_t>(to_col);
        find_row();
        return true;
    };
    // Art made by converters after a list of exact colours: more such lists
    // and cells of one character each, stored here one after the other
    // without a look at 32 bytes for each, up to anything else (left to the
    // loop), the row's end or check_at. False when the file has ended.
    const auto converted_cells = [&]() __attribute__((always_inline)) {
        while (p < check_at) {
            if (*p == ESC) {
                if (p[1] != '[' || p + 42 > window_end) return true;
                std::uint8_t* const next = exact_step(p + 2, attr, ext, pen_own, made);
                if (!next) return true;
                p = next;
                continue;
            }
            if (pending || *p < 0x20) return true;
            Extra e = ext;
            std::uint8_t ch = *p;
            if constexpr (utf8) {
                if (ch == 0x7F) return true;
                if (ch >= 0x80) {
                    const OneCell one = decoded_cell(p, window_end);
                    if (!one.ch) return true;
                    ch = one.ch;
                    e.ch = one.cp;
                } else {
                    ++p;
                }
            } else {
                ++p;
            }
            written = std::max(written, row_line);
            row_video[col - 1] = row_buffer[col - 1] = Cell{ch, attr};
            row_video_extra[col - 1] = e;
            put_extra(row_extra, col - 1, e);
            if (++col > cols) return past_cells();
        }
        return true;
    };
    for (;;) {
        if (p >= check_at) {
            if (p >= mark) {
                feed.read_ptr = p;
                refill_window();
                p = feed.read_ptr;
                poll_at = p;
                set_mark();
            }
            if (p >= poll_at) {
                poll_at = p + poll_budget;
                store_back();
                if (pc().key_available()) break;
                find_row();
            }
            if (p > scan_end) break;
            check_at = std::min({mark, poll_at, scan_end + 1});
        }
        if constexpr (utf8) {
            // A held wrap is carried out before the next character that
            // takes a cell: of the ones that may not, the general path's.
            if (pending && *p >= 0x20 && *p != ESC) {
                if (*p >= 0x7F) break;
                pending = false;
                col = static_cast<std::int16_t>(cols + 1);
                if (!moved()) break;
            }
        }
        // A run of text, in art most often of one or two cells or of none,
        // as far as the row and the refill mark go.
        const int limit = static_cast<int>(std::min<std::ptrdiff_t>(cols - col + 1, mark - p));
        // The step's length is what the next one waits for: the run's end
        // and the sequence's after it come from one look, and the limit,
        // which a run of art seldom meets, is taken by a branch.
        const Look look = look_at<utf8>(p);
        int n = __builtin_ctzll(look.controls | std::uint64_t{1} << 32);
        if (n >= 16) {
            // A long run, as text has: stored, and the next step looked at afresh.
            if (n == 32) n = long_run<utf8>(p, 32, limit, window_end);
            // (A control character that is no stop ends the run here too: it
            // is stored as the next step begins.)
            n = std::min(n, limit);
            written = std::max(written, row_line);
            const bool wide = p + n + 16 <= window_end && col + n + 15 <= row_room;
            store_cells(p, n, attr, row_video + (col - 1), row_buffer + (col - 1), wide);
            if constexpr (extras) {
                std::fill_n(row_video_extra + (col - 1), n, ext);
                fill_extra(row_extra, col - 1, n, ext);
            }
            p += n;
            col = static_cast<std::int16_t>(col + n);
            if (!past_cells()) break;
            continue;
        }
        if (__builtin_expect(n > limit, 0)) n = limit;
        // A branch-free max: runs of none are as common as the others.
        written = std::max(written, n > 0 ? row_line : 0);
        store_cells(p, n, attr, row_video + (col - 1), row_buffer + (col - 1), col + n + 15 <= row_room);
        if constexpr (extras) {
            std::fill_n(row_video_extra + (col - 1), n, ext);
            fill_extra(row_extra, col - 1, n, ext);
        }
        // Where a known sequence after the run ends: at the first byte with
        // bit 6 after its "ESC[", which the look holds for any key.
        std::uint8_t* const known_end = p + n + 3 + __builtin_ctzll(look.bit6 >> (n + 2) | std::uint64_t{1} << 40);
        p += n;
        col = static_cast<std::int16_t>(col + n);
        if (col > cols) {
            if (!past_cells()) break;
            continue;
        }
        if (p >= mark) continue;  // the window moves on before what stands there
        const std::uint8_t c = *p;
        if (c == ESC) {
            if (p[1] != '[') break;
            // Exact colours as converters write them, read straight (the
            // 40 bytes that may read are within the window).
            if constexpr (extras) {
                if (!pen.inverse && p + 42 <= window_end)
                    if (std::uint8_t* const next = exact_step(p + 2, attr, ext, pen_own, made)) {
                        p = next;
                        if (!converted_cells()) break;
                        continue;
                    }
            }
            const std::uint64_t key = known_key(p);
            const Known* k = &known_slot(key);
            // Where the known steps do not make the pen, colours are read
            // here first; cursor commands go on as known.
            // (Without extras, CP437's pen is always the attribute's.)
            const bool classic = !utf8 && (!extras || pen_own);
            bool again = false;
            if (!classic && (k->not_bytes != ~key || (k->bits & is_rendition))) {
                if (std::uint8_t* const next = colour_list(p + 2)) {
                    p = next;
                    // The first exact colour: on in the loop that keeps them.
                    if constexpr (!extras) again = screen.extras;
                    if (again) break;
                    continue;
                }
            }
            std::uint8_t* after;
            if (k->not_bytes == ~key) {
                after = known_end;
            } else if (!(after = learn(p, key, k))) {
                if (std::uint8_t* const next = colour_list(p + 2)) {
                    p = next;
                    if constexpr (!extras) again = screen.extras;
                    if (again) break;
                    continue;
                }
                // Exact colours, bright ones, colons: read by the general
                // functions, here.
                std::uint8_t* const final = colour_list_end(p + 2);
                if (!final) break;
                general_colours(p + 2, final);
                p = final + 1;
                if constexpr (!extras) again = screen.extras;
                if (again) break;
                continue;
            }
            if ((k->bits & is_rendition) && !classic) {
                general_colours(p + 2, after - 1);
                p = after;
                if constexpr (!extras) again = screen.extras;
                if (again) break;
                continue;
            }
            p = after;
            attr = static_cast<std::uint8_t>((attr & k->keep) | k->set);
            // A rendition leaves the cursor and its row where they are.
            if (__builtin_expect(!(k->bits & is_rendition), 0) && !step(*k)) break;
        } else if (c == CR || c == LF) {
            col = 1;
            row = static_cast<std::int16_t>(row + 1);
            pending = false;
            ++p;
            if (c == CR && *p == LF) ++p;
            if (!moved()) break;
        } else if (utf8 && c >= 0x80) {
            // Characters of one cell, decoded where they stand; any other
            // (wide, invisible, malformed), and one CP437 does not have
            // before the picture keeps extras, is the general path's.
            // A run of them, as the row and the refill mark let it go on.
            bool stop = false;
            do {
                std::uint8_t* const at = p;
                const OneCell one = decoded_cell(p, window_end);
                if (!one.ch || (one.cp && !extras)) {
                    p = at;
                    stop = true;
                    break;
                }
                written = std::max(written, row_line);
                row_video[col - 1] = row_buffer[col - 1] = Cell{one.ch, attr};
                if constexpr (extras) {
                    const Extra e{ext.fg, ext.bg, one.cp};
                    row_video_extra[col - 1] = e;
                    put_extra(row_extra, col - 1, e);
                }
                ++col;
            } while (*p >= 0x80 && col <= cols && p < mark);
            if (stop || !past_cells()) break;
        } else if (!utf8 && c != 0 && c != 0x1A) {
            // Another control character: a cell as any other, where the run
            // stopped to look at it.
            written = std::max(written, row_line);
            row_video[col - 1] = row_buffer[col - 1] = Cell{c, attr};
            if constexpr (extras) {
                row_video_extra[col - 1] = ext;
                put_extra(row_extra, col - 1, ext);
            }
            ++p;
            ++col;
            if (col > cols && !moved()) break;
        } else {
            // A NUL or Ctrl-Z, the general path's: it tells the NUL at the
            // end of the data from the others. In UTF-8 text, any control
            // character, which put_unicode shows.
            break;
        }
    }
    store_back();
    pen_back();
    return !extras && screen.extras;
}

}  // namespace

void run_plain() {
    for (bool again = true; again;)
        again = feed.utf8 ? (screen.extras ? run_fast<true, true>() : run_fast<true, false>())
                          : (screen.extras ? run_fast<false, true>() : run_fast<false, false>());
}

std::int16_t read_param() {
    std::uint8_t* p = feed.read_ptr;
    const std::int16_t v = param_at(p);
    feed.read_ptr = p;
    return v;
}

std::int16_t read_number() {
    while (*feed.read_ptr == ' ') ++feed.read_ptr;
    return is_digit(*feed.read_ptr) ? read_param() : -1;
}

void set_sgr(std::int16_t v) {
    if ((pen.exact_fg | pen.exact_bg) || is_bright(v)) {
        sgr_value(v);
        pen_changed();
        return;
    }
    apply_sgr(v, pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit);
    screen.text_attr = attr_of(pen.fg_colour, pen.bg_colour, pen.bold_bit, pen.blink_bit);
}

std::uint8_t next_char() {
    const bool paced = (options.char_delay | options.baud) != 0;
    for (;;) {
        refill_if_due();

        const std::uint8_t c = *feed.read_ptr;
        if (c == ESC && feed.read_ptr[1] == '[') {
            // Most sequences hold only digits and ';' before their command
            // character: neither is a command character, so the search
            // would stop at the same byte, and such a sequence is whole.
            Fields fields;
            std::uint8_t* end = read_fields(feed.read_ptr + 2, fields);
            const bool plain = command_set[*end] && fields.count > 0;
            if (command_set[*end]) {
                feed.read_ptr += 2;
            } else {
                end = unusual_end();
                feed.read_ptr += 2;
                if (end == feed.data_end) {
                    report_incomplete();
                    return *feed.read_ptr;
                }
                if (*end == ESC) {
                    // Cut by the next sequence: reported, not carried out
                    // and not shown, as a terminal drops it.
                    report_incomplete();
                    feed.read_ptr = end;
                    continue;
                }
            }
            if (paced) [[unlikely]]
                pace_through(end);
            end = plain ? run_fields(end, fields) : run_unusual(end);
            // A music string that ran into the end of the data leaves
            // read_ptr there, never past it.
            feed.read_ptr = *end == 0 && end == feed.data_end ? end : end + 1;
            check_wrap();
        } else if (c == CR || c == LF) {
            if (paced) [[unlikely]]
                pace_through(feed.read_ptr + (c == CR && feed.read_ptr[1] == LF));
            screen.cursor_col = 1;
            screen.cursor_row = static_cast<std::int16_t>(screen.cursor_row + 1);
            screen.wrap_pending = false;
            ++feed.read_ptr;
            if (c == CR && *feed.read_ptr == LF) ++feed.read_ptr;
            check_wrap();
        } else {
            if (paced) [[unlikely]]
                pace_through(feed.read_ptr);
            return c;
        }
    }
}

void window_loaded() { command_free = {}; }

}  // namespace engine
