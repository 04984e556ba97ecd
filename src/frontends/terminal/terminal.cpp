// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal device: video memory drawn through ncurses, keys decoded, the speaker, a terminal that goes away.
#include "frontends/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <unordered_map>

#include "frontends/terminal/colour.h"
#include "frontends/terminal/key_map.h"
#include "frontends/terminal/pixel_protocols.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pixels.h"
#include "platform/posix/clock.h"
#include "platform/unicode.h"

namespace platform {

namespace {

using terminal_colour::Depth;

constexpr std::int64_t frame_ns = 1'000'000'000 / 60;  // presents while a file loads
constexpr std::int64_t poll_ns = 1'000'000;            // keyboard polls while a file loads
constexpr int escape_delay_ms = 25;
constexpr long wait_step_ms = 50;  // a signal is seen within this during a wait

// What a signal handler may touch: the terminal's descriptors, its modes
// from before the start, and the bytes that take it back to the shell.
struct TtyState {
    int fd_in = -1, fd_out = -1;
    termios saved{};
    char restore[512];
    std::size_t restore_len = 0;
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t pending_signal = 0;
    volatile std::sig_atomic_t held_busy = 0;
    volatile std::sig_atomic_t styled_cursor = 0;  // the cursor style needs its reset
    const std::vector<std::pair<int, std::string>>* held = nullptr;
};
TtyState tty;

// The ncurses side.
SCREEN* screen = nullptr;
WINDOW* input = nullptr;  // a pad: reading keys from it never refreshes anything
Depth depth = Depth::mono;
int palette_n = 16;                  // colours a pair is built from
const char* cursor_style = nullptr;  // terminfo Ss, when Se can undo it
const char* cursor_style_reset = nullptr;

struct Style {
    attr_t attrs;
    int pair;
    bool hide_glyph;  // foreground and background look the same
};
// By attribute, with blinking ([0]) and with iCE colours ([1]), where bit 7
// brightens the background instead.
Style text_style[2][256];

// An ncurses key code and the PC key it stands for.
struct FunctionKey {
    int code;
    std::uint16_t pc;
};

// The keypad's + - * /, whose codes are known only once the terminal is.
FunctionKey keypad_keys[4];
int keypad_key_count = 0;

constexpr FunctionKey function_keys[] = {
    {KEY_UP, key_up},
    {KEY_DOWN, key_down},
    {KEY_LEFT, key_left},
    {KEY_RIGHT, key_right},
    {KEY_HOME, key_home},
    {KEY_END, key_end},
    {KEY_PPAGE, key_pgup},
    {KEY_NPAGE, key_pgdn},
    {KEY_IC, key_ins},
    {KEY_DC, key_del},
    {KEY_B2, key_kp5},
    {KEY_A1, key_home},
    {KEY_A3, key_pgup},
    {KEY_C1, key_end},
    {KEY_C3, key_pgdn},
    {KEY_ENTER, key_enter},
    {KEY_BACKSPACE, key_backspace},
    {KEY_SR, key_up},
    {KEY_SF, key_down},
    {KEY_SLEFT, key_left},
    {KEY_SRIGHT, key_right},
    {KEY_SHOME, key_home},
    {KEY_SEND, key_end},
    {KEY_SPREVIOUS, key_pgup},
    {KEY_SNEXT, key_pgdn},
    {KEY_SIC, key_ins},
    {KEY_SDC, key_del},
    {KEY_BTAB, 0x0F00},
};

std::uint16_t pc_key_of_function(int code) {
    for (const auto& k : function_keys)
        if (k.code == code) return k.pc;
    for (int i = 0; i < keypad_key_count; ++i)
        if (keypad_keys[i].code == code) return keypad_keys[i].pc;
    if (code >= KEY_F(1) && code <= KEY_F(12)) return key_f(code - KEY_F(0));
    // Shifted F1..F12, as ncurses numbers them and as the PC does.
    if (code >= KEY_F(13) && code <= KEY_F(22)) return static_cast<std::uint16_t>((0x54 + code - KEY_F(13)) << 8);
    if (code == KEY_F(23) || code == KEY_F(24)) return static_cast<std::uint16_t>((0x87 + code - KEY_F(23)) << 8);
    return 0;
}

// ---- restoring the terminal --------------------------------------------

void append_restore(const char* cap) {
    if (!cap || cap == reinterpret_cast<const char*>(-1)) return;
    for (const char* p = cap; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {  // terminfo padding, not for the terminal
            while (*p && *p != '>') ++p;
            if (!*p) break;
            continue;
        }
        if (tty.restore_len < sizeof tty.restore) tty.restore[tty.restore_len++] = *p;
    }
}

void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Async-signal-safe: the bytes and the modes saved at start, nothing else.
void restore_from_signal() {
    if (!tty.active) return;
    tty.active = 0;
    if (tty.styled_cursor) write_all(tty.fd_out, cursor_style_reset, std::strlen(cursor_style_reset));
    write_all(tty.fd_out, tty.restore, tty.restore_len);
    tcsetattr(tty.fd_in, TCSANOW, &tty.saved);
    if (tty.held && !tty.held_busy)
        for (const auto& [fd, text] : *tty.held) write_all(fd, text.data(), text.size());
}

void on_crash(int sig) {
    restore_from_signal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ctrl-C, SIGTERM, SIGHUP end the program at its next wait or key poll, where
// the terminal can be given back properly; a second one ends it at once.
void on_quit_signal(int sig) {
    if (tty.pending_signal) {
        restore_from_signal();
        _exit(128 + sig);
    }
    tty.pending_signal = sig;
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_quit_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

[[noreturn]] void no_terminal(const char* why) {
    std::fprintf(stderr, "zrkview: %s\n", why);
    std::exit(1);
}

// ---- colours -----------------------------------------------------------

// The palette the colour pairs were made from: the VGA's, or the one the
// picture brings. The terminal has its exact colours where it takes 24-bit
// or 256 colours, and the nearest of the 16 (or 8) VGA colours otherwise;
// for the VGA's own palette both are what they always were.
std::array<Rgb, 16> pair_palette = platform::LookSettings{}.palette;

int terminal_colour_of(int c) {
    const Rgb rgb = pair_palette[static_cast<std::size_t>(c & 15)];
    const int vga = platform::nearest_vga(rgb.r, rgb.g, rgb.b, 16);
    switch (depth) {
        case Depth::direct: {
            // Direct-colour terminfo sends values below 8 as the themed ANSI colours.
            const int v = rgb.r << 16 | rgb.g << 8 | rgb.b;
            return v < 8 ? 0x010101 : v;
        }
        case Depth::cube256: return terminal_colour::detail::nearest_256(rgb);
        case Depth::ansi16: return terminal_colour::ansi_of_vga[vga];
        default: return terminal_colour::ansi_of_vga[vga & 7];
    }
}

// Pair 0 is the terminal's default colours: pairs count from 1. An
// 8-colour terminal has just the 64 pairs its 64 combinations need, so there
// pair 0 is declared black on black and the count starts at 0. -1 where the
// terminal has too few pairs.
int pair_for(int fg, int bg) {
    const int idx = (palette_n == 8 ? 0 : 1) + fg + palette_n * bg;
    return idx < COLOR_PAIRS ? idx : -1;
}

// ---- exact colours ---------------------------------------------------------

// Pairs for the exact colours, made as cells need them after the fixed ones;
// all given up at once when they run out, between frames.
struct ExactPairs {
    std::unordered_map<std::uint64_t, int> pairs;
    int first = 0, next = 0;
};
ExactPairs exact_pairs;

// The terminal colour for an exact colour at this depth.
int terminal_colour_of_exact(std::uint32_t exact) {
    const Rgb c = rgb_of_exact(exact);
    switch (depth) {
        case Depth::direct: {
            const int v = static_cast<int>(exact & 0xFFFFFF);
            return v < 8 ? 0x010101 : v;
        }
        case Depth::cube256: return terminal_colour::detail::nearest_256(c);
        default: return terminal_colour_of(nearest_vga(c.r, c.g, c.b, 16));
    }
}

// The style of a cell with exact colours: the attribute's, with a pair of
// the exact colours at 24 bits and 256 colours, of their nearest of the 16
// otherwise; with 8 colours or none the attribute's nearest colours are all
// the terminal has.
Style exact_style(Style s, std::uint8_t attr, const Extra& e, bool ice) {
    if (!(e.fg | e.bg) || depth == Depth::mono || depth == Depth::ansi8) return s;
    if (depth == Depth::ansi16) {
        const auto nearest = [](std::uint32_t x, int vga, int n) {
            if (!x) return vga;
            const Rgb c = rgb_of_exact(x);
            return nearest_vga(c.r, c.g, c.b, n);
        };
        s.pair = pair_for(nearest(e.fg, attr & 15, 16), nearest(e.bg, background_of(attr, ice), 16));
        s.hide_glyph = false;
        return s;
    }
    const int fg = e.fg ? terminal_colour_of_exact(e.fg) : terminal_colour_of(attr & 15);
    const int bg = e.bg ? terminal_colour_of_exact(e.bg) : terminal_colour_of(background_of(attr, ice));
    const std::uint64_t key =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(fg)) << 32 | static_cast<std::uint32_t>(bg);
    auto it = exact_pairs.pairs.find(key);
    if (it == exact_pairs.pairs.end()) {
        if (exact_pairs.next >= COLOR_PAIRS) return s;  // none left: the nearest VGA colours
        init_extended_pair(exact_pairs.next, fg, bg);
        it = exact_pairs.pairs.emplace(key, exact_pairs.next++).first;
    }
    s.pair = it->second;
    s.hide_glyph = false;
    return s;
}

void make_pairs() {
    if (depth != Depth::mono)
        for (int bg = 0; bg < palette_n; ++bg)
            for (int fg = 0; fg < palette_n; ++fg)
                if (const short p = pair_for(fg, bg); p > 0)
                    init_extended_pair(p, terminal_colour_of(fg), terminal_colour_of(bg));
}

// The pairs afresh when a picture's palette differs from theirs.
void use_palette(const std::array<Rgb, 16>& palette) {
    if (std::memcmp(palette.data(), pair_palette.data(), sizeof pair_palette) == 0) return;
    pair_palette = palette;
    make_pairs();
}

void init_colours() {
    depth = Depth::mono;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 0x1000000)
            depth = Depth::direct;
        else if (COLORS >= 256)
            depth = Depth::cube256;
        else if (COLORS >= 16)
            depth = Depth::ansi16;
        else if (COLORS >= 8)
            depth = Depth::ansi8;
    }
    palette_n = depth == Depth::ansi8 ? 8 : 16;
    if (depth == Depth::ansi8) assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    exact_pairs = ExactPairs{};
    exact_pairs.first = exact_pairs.next = 1 + palette_n * palette_n;
    make_pairs();

    for (int i = 0; i < 2 * 256; ++i) {
        const int a = i & 0xFF;
        const bool ice = i >= 256;
        int fg = a & 15;
        // A terminal of 8 colours has no bright background: the colour
        // without its brightness is the nearest it has.
        const int bg = background_of(static_cast<std::uint8_t>(a), ice && depth != Depth::ansi8);
        Style s{(a & 0x80) && !ice ? A_BLINK : A_NORMAL, 0, false};
        if (depth == Depth::mono) {
            using terminal_colour::luminance;
            s.hide_glyph = fg == bg;
            if (luminance(bg) > luminance(fg))
                s.attrs |= A_REVERSE;
            else if (fg >= 8)
                s.attrs |= A_BOLD;
        } else {
            if (depth == Depth::ansi8 && fg >= 8) {
                s.attrs |= A_BOLD;  // bright as bold: what 8-colour terminals do
                fg &= 7;
            }
            // Too few pairs: the character in the terminal's own colours,
            // never left out.
            s.pair = pair_for(fg, bg);
        }
        text_style[ice][a] = s;
    }
}

void make_cell(cchar_t& out, char32_t glyph, const Style& s) {
    const wchar_t wch[2] = {s.hide_glyph ? L' ' : static_cast<wchar_t>(glyph), L'\0'};
    // A terminal with hardly any pairs gets its default colours. Pairs past
    // the 16 bits of the classic call go as the extended one.
    int pair = s.pair < 0 ? 0 : s.pair;
    setcchar(&out, wch, s.attrs, static_cast<short>(pair > 32767 ? 0 : pair), pair > 32767 ? &pair : nullptr);
}

// A row of cells with extras as the terminal is to show it: a character
// CP437 does not have as itself, a wide one once for its two cells when the
// terminal agrees it is wide. Returns the entries made.
int make_extra_line(cchar_t* line, const Cell* v, const Extra* x, int cols, const Style* style, bool ice,
                    const char32_t* chars) {
    int n = 0;
    bool after_wide = false;
    for (int c = 0; c < cols; ++c) {
        const Style s = exact_style(style[v[c].attr], v[c].attr, x[c], ice);
        char32_t ch = x[c].ch ? x[c].ch : chars[v[c].ch];
        if (x[c].ch == wide_tail) {
            if (after_wide) {
                after_wide = false;
                continue;  // written with the character before it
            }
            ch = U' ';
        }
        after_wide = false;
        if (x[c].ch && x[c].ch != wide_tail) {
            // Never a control: the engine stores none, and this is the last
            // stop before the terminal.
            if (unicode_unsafe(ch)) ch = utf8_broken;
            const int width = wcwidth(static_cast<wchar_t>(ch));
            const bool tail_next = c + 1 < cols && x[c + 1].ch == wide_tail;
            if (width == 2 && tail_next)
                after_wide = true;
            else if (width != 1)
                ch = utf8_broken;  // drawn in one cell as the picture has it
        }
        make_cell(line[n++], ch, s);
    }
    return n;
}

// Two pixels of the miniature in one cell: the upper half block in the top
// pixel's colour over the bottom pixel's colour.
void make_pixel_pair(cchar_t& out, int top, int bottom) {
    if (depth == Depth::mono) {
        static constexpr char32_t shapes[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};
        make_cell(out, shapes[(top ? 1 : 0) | (bottom ? 2 : 0)], Style{A_NORMAL, 0, false});
        return;
    }
    Style s{A_NORMAL, 0, false};
    if (depth == Depth::ansi8) {
        if (top >= 8) s.attrs |= A_BOLD;
        top &= 7;
        bottom &= 7;
    }
    if (top == bottom && !(s.attrs & A_BOLD)) {
        s.pair = pair_for(0, bottom);
        make_cell(out, U' ', s);
        return;
    }
    s.pair = pair_for(top, bottom);
    if (s.pair < 0) s.pair = pair_for(0, bottom), s.hide_glyph = true;
    make_cell(out, U'\u2580', s);
}

}  // namespace

// ---- the screen ----------------------------------------------------------

Terminal::Terminal() { tty.held = &held_; }

Terminal::~Terminal() { end_screen(); }

void Terminal::start_screen() {
    started_ = true;
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        tty.fd_in = tty.fd_out = fd;
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        tty.fd_in = STDIN_FILENO;
        tty.fd_out = STDOUT_FILENO;
    } else {
        no_terminal("no terminal to show the picture on");
    }
    if (tcgetattr(tty.fd_in, &tty.saved) != 0) no_terminal("no terminal to show the picture on");
    install_handlers();

    std::FILE* out = fdopen(dup(tty.fd_out), "w");
    std::FILE* in = fdopen(dup(tty.fd_in), "r");
    if (!out || !in) no_terminal("cannot open the terminal");

    // A terminal that declares 24-bit colour in COLORTERM while its terminfo
    // entry only knows 256 colours gets the direct-colour entry of its family.
    const char* term = std::getenv("TERM");
    const char* colorterm = std::getenv("COLORTERM");
    if (term && colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0) &&
        !std::strstr(term, "direct")) {
        if (std::strncmp(term, "xterm", 5) == 0)
            screen = newterm("xterm-direct", out, in);
        else if (std::strncmp(term, "tmux", 4) == 0)
            screen = newterm("tmux-direct", out, in);
    }
    if (!screen) screen = newterm(nullptr, out, in);
    if (!screen) no_terminal("unknown terminal type (check TERM)");
    set_term(screen);
    // Without cursor addressing (TERM=dumb) ncurses can only write lines
    // one after another: the picture would be a smear and junk would stay.
    if (const char* cup = tigetstr("cup"); !cup || cup == reinterpret_cast<const char*>(-1)) {
        tcsetattr(tty.fd_in, TCSANOW, &tty.saved);  // nothing has been written yet
        no_terminal("this terminal cannot move the cursor (check TERM)");
    }

    cbreak();  // Ctrl-C and Ctrl-Z keep their meaning
    noecho();
    nonl();
    set_escdelay(escape_delay_ms);
    input = newpad(1, 1);
    keypad(input, TRUE);
    nodelay(input, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);

    // The keypad's + - * / in application mode; ncurses has no names for them.
    static constexpr struct {
        const char* cap;
        const char* fallback;
        std::uint16_t pc;
    } keypad_caps[] = {{"kpADD", "\033Ok", key_kp_plus},
                       {"kpSUB", "\033Om", key_kp_minus},
                       {"kpMUL", "\033Oj", 0x372A},
                       {"kpDIV", "\033Oo", 0xE02F}};
    keypad_key_count = 0;
    for (const auto& k : keypad_caps) {
        const char* s = tigetstr(k.cap);
        if (!s || s == reinterpret_cast<const char*>(-1)) s = k.fallback;
        int code = key_defined(s);
        if (code <= 0) {
            code = KEY_MAX + 1 + keypad_key_count;
            define_key(s, code);
        }
        keypad_keys[keypad_key_count++] = {code, k.pc};
    }

    // What terminals other than the terminfo entry's own send for these keys
    // (tmux and the VT220 style send ESC [ 1 ~ for Home, for instance).
    static constexpr struct {
        const char* seq;
        int code;
    } other_sequences[] = {
        {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME},  {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},
        {"\033[4~", KEY_END},  {"\033[8~", KEY_END},   {"\033[F", KEY_END},    {"\033OF", KEY_END},
        {"\033[E", KEY_B2},    {"\033OE", KEY_B2},     {"\033[G", KEY_B2},     {"\033[2~", KEY_IC},
        {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[A", KEY_UP},
        {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},
        {"\033OB", KEY_DOWN},  {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
    };
    for (const auto& k : other_sequences)
        if (key_defined(k.seq) == 0) define_key(k.seq, k.code);

    init_colours();

    const char* ss = tigetstr("Ss");
    const char* se = tigetstr("Se");
    const auto valid = [](const char* s) { return s && s != reinterpret_cast<const char*>(-1); };
    cursor_style = valid(ss) && valid(se) ? ss : nullptr;
    cursor_style_reset = cursor_style ? se : nullptr;

    tty.restore_len = 0;
    append_restore(tigetstr("sgr0"));
    append_restore(tigetstr("cnorm"));
    append_restore(tigetstr("rmkx"));
    append_restore(tigetstr("rmcup"));

    curs_set(0);
    shown_cursor_ = 0;
    full_redraw_ = true;
    tty.active = 1;
}

void Terminal::end_screen() {
    if (!tty.active) return;
    if (tty.styled_cursor) write_all(tty.fd_out, cursor_style_reset, std::strlen(cursor_style_reset));
    curs_set(1);
    endwin();
    tcsetattr(tty.fd_in, TCSADRAIN, &tty.saved);
    tty.active = 0;
}

void Terminal::present() {
    if (!started_) start_screen();
    if (!tty.active) return;
    if (graphics_mode())
        draw_graphics();
    else
        draw_text();
    place_cursor();
    wnoutrefresh(stdscr);
    // A terminal closed under nohup sends no SIGHUP: its writes fail with
    // EIO instead, which ncurses leaves in errno. Ended as the hang-up it is.
    errno = 0;
    doupdate();
    if (errno == EIO) tty.pending_signal = SIGHUP;
    if (image_due_) send_image();
    // ncurses has no call for the cursor's style that keeps its output in
    // order, so the style goes straight out once the frame has.
    if (style_due_) {
        const char* seq = tiparm(cursor_style, shown_cursor_ == 2 ? 2 : 4);
        if (seq) write_all(tty.fd_out, seq, std::strlen(seq));
        style_due_ = false;
    }
    last_present_ns_ = monotonic_ns();
}

int Terminal::rows_shown() const { return std::max(0, std::min(text_rows(), LINES)); }

int Terminal::view_top() {
    // Worked out at every use: a resize changes how many rows fit.
    const int last = text_rows() - rows_shown();
    view_top_ = view_at_bottom_ ? last : std::clamp(view_top_, 0, last);
    return view_top_;
}

void Terminal::view_bottom() { view_at_bottom_ = true; }

void Terminal::pan_view(int rows) {
    if (!started_) return;  // LINES is known once the screen is
    const int last = text_rows() - rows_shown();
    view_top_ = std::clamp(view_top() + rows, 0, last);
    view_at_bottom_ = rows > 0 && view_top_ == last;
}

int Terminal::cols_shown() const { return std::max(0, std::min(text_cols(), COLS)); }

int Terminal::view_left() {
    // A new width starts at its left edge; a resize changes how many fit.
    if (text_cols() != shown_text_cols_) {
        shown_text_cols_ = text_cols();
        view_left_ = 0;
        full_redraw_ = true;
    }
    view_left_ = std::clamp(view_left_, 0, text_cols() - cols_shown());
    return view_left_;
}

void Terminal::pan_across(int cols) {
    if (!started_) return;  // COLS is known once the screen is
    const int left = view_left();
    view_left_ = std::clamp(left + cols, 0, text_cols() - cols_shown());
    if (view_left_ != left) full_redraw_ = true;
}

void Terminal::draw_text() {
    // A smaller terminal shows the rows and columns that fit from the
    // view's top left; a larger one the whole screen at its top left.
    const int rows = rows_shown();
    const int top = view_top();
    const int left = view_left();
    const int cols = cols_shown();
    if (shown_ice_ != !blink_enabled()) full_redraw_ = true;
    shown_ice_ = !blink_enabled();
    if (shown_look_ != look_serial()) {
        shown_look_ = look_serial();
        use_palette(look().palette);
        full_redraw_ = true;
    }
    const Style* style = text_style[shown_ice_];
    const bool extras = extras_used();
    if (extras != shown_extras_) full_redraw_ = true;
    shown_extras_ = extras;
    if (extras) {
        shadow_extras_.resize(shadow_.size());
        // Pairs run out only over many frames: they start again with a
        // fresh screen.
        // A terminal with fewer pairs than a screen needs keeps those it made,
        // the rest of the cells taking their nearest VGA colours.
        if (COLOR_PAIRS - exact_pairs.first > video_cells && exact_pairs.next > COLOR_PAIRS - video_cells) {
            exact_pairs.pairs.clear();
            exact_pairs.next = exact_pairs.first;
            full_redraw_ = true;
        }
    }
    // A font of 512 characters takes bit 3 for its second half, which the
    // terminal's font has not: the colour is shown without it.
    const std::uint8_t attr_mask = look().own_font && look().chars512 ? 0xF7 : 0xFF;
    // The characters of the picture's font: a code page's, the C64's.
    const char32_t* chars = look_unicode(look());
    if (full_redraw_) werase(stdscr);
    static cchar_t line[max_text_cols];
    if (extras) {
        for (int r = 0; r < rows; ++r) {
            const Cell* v = video_row(top + r) + left;
            const Extra* x = extra_row(top + r) + left;
            Cell* seen = &shadow_[static_cast<std::size_t>(r * max_text_cols + left)];
            Extra* seen_x = &shadow_extras_[static_cast<std::size_t>(r * max_text_cols + left)];
            if (!full_redraw_ && std::memcmp(v, seen, static_cast<std::size_t>(cols) * sizeof(Cell)) == 0 &&
                std::equal(x, x + cols, seen_x))
                continue;
            const int n = make_extra_line(line, v, x, cols, style, shown_ice_, chars);
            wmove(stdscr, r, 0);
            wclrtoeol(stdscr);
            mvwadd_wchnstr(stdscr, r, 0, line, n);
            std::memcpy(seen, v, static_cast<std::size_t>(cols) * sizeof(Cell));
            std::copy(x, x + cols, seen_x);
        }
        full_redraw_ = false;
        return;
    }
    for (int r = 0; r < rows; ++r) {
        const Cell* v = video_row(top + r) + left;
        Cell* seen = &shadow_[static_cast<std::size_t>(r * max_text_cols + left)];
        if (!full_redraw_ && std::memcmp(v, seen, static_cast<std::size_t>(cols) * sizeof(Cell)) == 0) continue;
        for (int c = 0; c < cols; ++c) make_cell(line[c], chars[v[c].ch], style[v[c].attr & attr_mask]);
        mvwadd_wchnstr(stdscr, r, 0, line, cols);
        std::memcpy(seen, v, static_cast<std::size_t>(cols) * sizeof(Cell));
    }
    full_redraw_ = false;
}

void Terminal::ask_pixel_protocol() {
    using namespace pixel_protocols;
    pixel_protocol_ = static_cast<int>(Protocol::none);
    write_all(tty.fd_out, query, sizeof query - 1);
    // A terminal that answers nothing costs this long, once.
    const std::int64_t until = monotonic_ns() + 300'000'000;
    std::string reply;
    while (!reply_complete(reply) && reply.size() < 1024) {
        const std::int64_t left_ms = (until - monotonic_ns()) / 1'000'000;
        pollfd p{tty.fd_in, POLLIN, 0};
        if (left_ms <= 0 || poll(&p, 1, static_cast<int>(left_ms)) <= 0) break;
        char buf[256];
        const ssize_t n = read(tty.fd_in, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    Protocol got = protocol_of(reply);
    // Sixel is drawn in the terminal's pixels, which it must say it has.
    winsize ws{};
    if (got == Protocol::sixel && (ioctl(tty.fd_out, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0))
        got = Protocol::none;
    pixel_protocol_ = static_cast<int>(got);
}

void Terminal::send_image() {
    using namespace pixel_protocols;
    image_due_ = false;
    image_shown_ = true;
    // The screen at 4:3 in as many cells (kitty) or pixels (sixel) as fit.
    winsize ws{};
    ioctl(tty.fd_out, TIOCGWINSZ, &ws);
    const int cell_w = ws.ws_xpixel && COLS ? ws.ws_xpixel / COLS : 8;
    const int cell_h = ws.ws_ypixel && LINES ? ws.ws_ypixel / LINES : 16;
    // A sixel image that reaches the last line scrolls the screen when it
    // ends: it stops a line short.
    const bool kitty = pixel_protocol_ == static_cast<int>(Protocol::kitty);
    const int lines = kitty ? LINES : LINES - 1;
    int w = COLS * cell_w, h = w * 3 / 4;
    if (h > lines * cell_h) {
        h = lines * cell_h;
        w = h * 4 / 3;
    }
    if (w < 1 || h < 1) return;
    static std::string out;
    out = "\x1b[H";
    const Rgb* palette = look().palette.data();
    if (kitty) {
        append_kitty(graphics(), gfx_width, gfx_height, palette, std::max(1, w / cell_w), std::max(1, h / cell_h), out);
    } else {
        w = std::min(w, 4 * gfx_width);
        h = std::min(h, 4 * gfx_height);
        static std::vector<std::uint8_t> scaled;
        scaled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                scaled[static_cast<std::size_t>(y) * w + x] =
                    graphics()[static_cast<std::size_t>(y * gfx_height / h) * gfx_width + x * gfx_width / w];
        append_sixel(scaled.data(), w, h, palette, out);
    }
    write_all(tty.fd_out, out.data(), out.size());
}

void Terminal::draw_graphics() {
    if (platform::pixels.used) {
        if (pixel_protocol_ < 0) ask_pixel_protocol();
        if (pixel_protocol_ != static_cast<int>(pixel_protocols::Protocol::none)) {
            // The cells stay blank under the image.
            if (full_redraw_ || !image_shown_) {
                werase(stdscr);
                image_due_ = true;
            }
            full_redraw_ = false;
            return;
        }
    }
    // Scaled to fit with the screen's 4:3 shape; a half block is about square.
    int w = std::min(COLS, gfx_width);
    int h = w * 3 / 4;
    if (h > 2 * LINES) {
        h = 2 * LINES;
        w = h * 4 / 3;
    }
    if (w < 1 || h < 1) return;
    if (full_redraw_) werase(stdscr);
    full_redraw_ = false;

    // Each terminal pixel takes the colour most of its source pixels have,
    // so colours stay exact VGA colours. A picture drawn in pixels is
    // mostly lines on a background, which the majority would wipe out.
    const bool line_art = platform::pixels.used;
    const auto sample = [&](int tx, int ty) {
        const int x0 = tx * gfx_width / w, x1 = std::max(x0 + 1, (tx + 1) * gfx_width / w);
        const int y0 = ty * gfx_height / h, y1 = std::max(y0 + 1, (ty + 1) * gfx_height / h);
        int count[16] = {};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ++count[graphics()[static_cast<std::size_t>(y * gfx_width + x)] & 15];
        int best = 0;
        if (line_art) {
            // A line one pixel wide is a small share of a terminal cell's
            // pixels: the largest share beside the background (colour 0)
            // wins from an eighth of the cell on.
            for (int c = 1; c < 16; ++c)
                if (best == 0 ? count[c] > 0 : count[c] > count[best]) best = c;
            const int total = (x1 - x0) * (y1 - y0);
            return count[best] * 8 >= total ? best : 0;
        }
        for (int c = 1; c < 16; ++c)
            if (count[c] > count[best] || (best == 0 && count[c] > 0 && count[c] == count[0])) best = c;
        return best;
    };
    static cchar_t line[gfx_width];
    for (int ty = 0; 2 * ty < h; ++ty) {
        for (int tx = 0; tx < w; ++tx)
            make_pixel_pair(line[tx], sample(tx, 2 * ty), 2 * ty + 1 < h ? sample(tx, 2 * ty + 1) : 0);
        mvwadd_wchnstr(stdscr, ty, 0, line, w);
    }
}

void Terminal::place_cursor() {
    // The hardware cursor where the program put it, in the shape it set: a
    // block when it covers most of the cell, an underline otherwise.
    int want = 0;
    const int row = cursor_row() - view_top();
    const int col = cursor_col() - view_left();
    const bool inside = row >= 0 && row < rows_shown() && col >= 0 && col < cols_shown();
    if (!graphics_mode() && !cursor_hidden() && inside) want = cursor_end() - cursor_start() >= 3 ? 2 : 1;
    if (want) {
        leaveok(stdscr, FALSE);
        wmove(stdscr, row, col);
    } else {
        leaveok(stdscr, TRUE);
    }
    if (want == shown_cursor_) return;
    if (want == 0) {
        curs_set(0);
    } else if (cursor_style) {
        style_due_ = true;
        tty.styled_cursor = 1;
        curs_set(1);
    } else {
        curs_set(want == 2 ? 2 : 1);
    }
    shown_cursor_ = want;
}

void Terminal::set_text_mode(int rows) {
    Platform::set_text_mode(rows);
    if (rows == text_rows()) {  // a mode was set: its view starts at the top
        view_top_ = 0;
        view_at_bottom_ = false;
        view_left_ = 0;
    }
    full_redraw_ = true;
}

bool Terminal::graphics_open() {
    Platform::graphics_open();
    full_redraw_ = true;
    image_shown_ = false;
    return true;
}

void Terminal::graphics_close() {
    Platform::graphics_close();
    full_redraw_ = true;
    if (image_shown_) {
        // The image is not ncurses' to clear: gone with the next frame's clear.
        if (pixel_protocol_ == static_cast<int>(pixel_protocols::Protocol::kitty))
            write_all(tty.fd_out, pixel_protocols::kitty_delete, sizeof pixel_protocols::kitty_delete - 1);
        clearok(curscr, TRUE);
        image_shown_ = false;
    }
    image_due_ = false;
}

// ---- keyboard ----------------------------------------------------------

void Terminal::take_key(int status, unsigned code) {
    std::uint16_t pc_code = 0;
    if (status == KEY_CODE_YES) {
        if (code == KEY_RESIZE) {
            full_redraw_ = true;
            present();
            return;
        }
        pc_code = pc_key_of_function(static_cast<int>(code));
    } else if (code == 27) {
        pc_code = after_escape();
    } else {
        pc_code = key_map::pc_key_of_char(static_cast<char32_t>(code));
    }
    if (pc_code != 0) {
        next_key_ = pc_code;
        have_key_ = true;
    }
}

// ncurses gives a lone ESC after the escape delay; an ESC with more bytes
// right behind it is a sequence it did not know, or Alt with a key. Neither
// may act as Esc: an unknown key would leave the review.
std::uint16_t Terminal::after_escape() {
    wint_t next = 0;
    const int status = wget_wch(input, &next);
    if (status == ERR) return key_esc;
    if (status == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
        return key_esc;
    }
    if (next == '[' || next == 'O') {
        // Parameters and intermediates, then one final byte.
        for (int i = 0; i < 32 && wget_wch(input, &next) == OK; ++i)
            if (next >= 0x40 && next <= 0x7E && !(i == 0 && next == '[')) break;
        return 0;
    }
    // Alt and a letter: the PC gives the letter's scan code and no character.
    if (next < 0x80 && std::isalpha(static_cast<int>(next)))
        return static_cast<std::uint16_t>(us_scan_code(static_cast<unsigned char>(std::tolower(static_cast<int>(next))))
                                          << 8);
    unget_wch(static_cast<wchar_t>(next));
    return key_esc;
}

bool Terminal::poll_input() {
    last_poll_ns_ = monotonic_ns();
    check_signals();
    if (!tty.active) return false;
    bool got = false;
    while (!have_key_) {
        wint_t ch = 0;
        const int status = wget_wch(input, &ch);
        if (status == ERR) break;
        got = true;
        take_key(status, static_cast<unsigned>(ch));
    }
    if (!got && !have_key_) check_hang_up();
    return got;
}

// A terminal that has gone (its window closed, its connection dropped) ends
// the program as its SIGHUP would, even where SIGHUP is ignored: poll then
// reports a hang-up, or input that reads as end of file over and over. Looked
// at only when no key came, so typing costs nothing.
void Terminal::check_hang_up() {
    pollfd p{tty.fd_in, POLLIN, 0};
    const int r = poll(&p, 1, 0);
    if (r < 0) return;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) tty.pending_signal = SIGHUP;
    // Readable, yet ncurses read nothing: end of file (or half a sequence,
    // which the next read completes long before a hundred polls).
    empty_reads_ = r > 0 && (p.revents & POLLIN) ? empty_reads_ + 1 : 0;
    if (empty_reads_ > 100) tty.pending_signal = SIGHUP;
    check_signals();
}

bool Terminal::key_available() {
    if (char_pending() || have_key_) return true;
    // Called once per shown character: the clock is read through the vDSO,
    // the terminal only touched once a millisecond or once a frame.
    const std::int64_t now = monotonic_ns();
    if (now - last_present_ns_ >= frame_ns) present();
    if (now - last_poll_ns_ >= poll_ns) poll_input();
    return have_key_;
}

std::uint16_t Terminal::read_key() {
    if (!have_key_ || monotonic_ns() - last_present_ns_ >= frame_ns) present();
    while (!have_key_) {
        poll_input();  // also ends the program on a terminal that has gone
        if (have_key_) break;
        present();
        pollfd p{tty.fd_in, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) tty.pending_signal = SIGHUP;
    }
    have_key_ = false;
    return next_key_;
}

void Terminal::check_signals() {
    const int sig = tty.pending_signal;
    if (!sig) return;
    speaker_.tone_off();
    end_screen();
    write_held();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

// ---- speaker and clock -------------------------------------------------

void Terminal::tone_on(int hz) { speaker_.tone_on(hz); }

void Terminal::tone_off() { speaker_.tone_off(); }

void Terminal::wait_ms(long ms) {
    if (ms <= 0) return;
    present();
    // The speaker keeps one absolute schedule, so waiting in steps costs no
    // time and lets a signal end a long pause.
    while (ms > 0) {
        const long step = std::min(ms, wait_step_ms);
        speaker_.wait_ms(step);
        ms -= step;
        check_signals();
        // A long -D or a slow baud rate polls no keys: the terminal's end
        // is looked for here.
        if (monotonic_ns() - last_poll_ns_ >= poll_ns) poll_input();
    }
}

// ---- streams and exit --------------------------------------------------

void Terminal::hold(int fd, const char* text, std::size_t n) {
    // A file of a million broken sequences would otherwise hold gigabytes
    // of reports until the exit; the exit's own messages always get through.
    if (fd == STDOUT_FILENO) {
        if (held_bytes_ + n > held_limit) {
            left_out_ += n;
            return;
        }
        held_bytes_ += n;
    }
    tty.held_busy = 1;
    if (held_.empty() || held_.back().first != fd) held_.emplace_back(fd, std::string());
    held_.back().second.append(text, n);
    tty.held_busy = 0;
}

void Terminal::write_held() {
    for (const auto& [fd, text] : held_) {
        std::FILE* f = fd == STDOUT_FILENO ? stdout : stderr;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
    }
    tty.held_busy = 1;
    held_.clear();
    tty.held_busy = 0;
    held_bytes_ = 0;
    if (left_out_) std::fprintf(stderr, "zrkview: %zu more bytes of messages left out\n", left_out_);
    left_out_ = 0;
}

// Text for the terminal waits until the picture is gone; text for a file or
// a pipe goes at once.
void Terminal::write_out(const char* text, std::size_t n) {
    if (tty.active && isatty(STDOUT_FILENO))
        hold(STDOUT_FILENO, text, n);
    else
        Platform::write_out(text, n);
}

void Terminal::write_err(const char* text, std::size_t n) {
    if (tty.active && isatty(STDERR_FILENO))
        hold(STDERR_FILENO, text, n);
    else
        Platform::write_err(text, n);
}

void Terminal::exit(int code) {
    speaker_.tone_off();
    end_screen();
    write_held();
    std::fflush(stdout);
    std::exit(code & 0xFF);
}

}  // namespace platform
