#include "frontends/window/window.h"

#include <dlfcn.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/png/png_file.h"
#include "platform/posix/quiet_stderr.h"
#include "platform/posix/start_path.h"

namespace platform {

namespace {

constexpr std::uint64_t frame_ms = 16;  // at most ~60 frames a second

// The ARGB pixels of a picture as a PNG file.
bool write_argb_png(const std::string& path, int width, int height, const std::uint32_t* argb) {
    return write_png(path, width, height, [&](int y, std::uint8_t* row) {
        const std::uint32_t* line = argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(line[x] >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(line[x] >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(line[x]);
        }
    });
}

std::uint64_t now_ms() { return SDL_GetTicks64(); }

// Xlib's own handler for a lost server calls exit, whose destructors then
// ask SDL to talk to that server again, which can loop for ever. This one
// ends the program at once.
int on_lost_display(void*) {
    static const char message[] = "zrkview-sdl: lost the display\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// Through the X library SDL has loaded, so the program does not link it.
void end_on_lost_display() {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    if (void* set = dlsym(x11, "XSetIOErrorHandler")) reinterpret_cast<Handler (*)(Handler)>(set)(on_lost_display);
    dlclose(x11);
}

}  // namespace

SDL_Rect picture_rect(int w, int h, int shape_w, int shape_h) {
    SDL_Rect r;
    if (static_cast<long>(w) * shape_h >= static_cast<long>(h) * shape_w) {
        r.h = h;
        r.w = static_cast<int>(static_cast<long>(h) * shape_w / shape_h);
    } else {
        r.w = w;
        r.h = static_cast<int>(static_cast<long>(w) * shape_h / shape_w);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

std::uint8_t pc_scan_code(SDL_Scancode code) {
    // Letters and digits run in SDL's order; the PC's rows are irregular.
    static constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letters[code - SDL_SCANCODE_A];
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return static_cast<std::uint8_t>(0x02 + code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return static_cast<std::uint8_t>(0x3B + code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return 0x01;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_BACKSPACE: return 0x0E;
        case SDL_SCANCODE_TAB: return 0x0F;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 0x1C;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSBACKSLASH: return 0x2B;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE: return 0x35;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
        case SDL_SCANCODE_SPACE: return 0x39;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7: return 0x47;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8: return 0x48;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9: return 0x49;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4: return 0x4B;
        case SDL_SCANCODE_KP_5: return 0x4C;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6: return 0x4D;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1: return 0x4F;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2: return 0x50;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3: return 0x51;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0: return 0x52;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD: return 0x53;
        case SDL_SCANCODE_F11: return 0x85;
        case SDL_SCANCODE_F12: return 0x86;
        default: return 0;
    }
}

std::uint16_t pc_key_for(const SDL_Keysym& key) {
    const std::uint8_t scan = pc_scan_code(key.scancode);
    if (scan == 0) return 0;
    const bool ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_ALT, shift = key.mod & KMOD_SHIFT;
    const auto code = [](int s, int ch) { return static_cast<std::uint16_t>(s << 8 | ch); };
    const SDL_Scancode sc = key.scancode;

    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return key_esc;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return ctrl ? code(0x1C, 0x0A) : key_enter;
        case SDL_SCANCODE_BACKSPACE: return ctrl ? code(0x0E, 0x7F) : key_backspace;
        case SDL_SCANCODE_TAB: return shift ? code(0x0F, 0) : key_tab;
        case SDL_SCANCODE_KP_PLUS: return key_kp_plus;
        case SDL_SCANCODE_KP_MINUS: return key_kp_minus;
        case SDL_SCANCODE_KP_MULTIPLY: return code(0x37, '*');
        case SDL_SCANCODE_KP_DIVIDE: return code(0x35, '/');
        default: break;
    }
    // Function keys: plain, then with Shift, Ctrl and Alt as the BIOS numbers them.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        const int n = sc - SDL_SCANCODE_F1;
        return code((alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + n, 0);
    }
    if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) return code(scan, 0);
    // The keypad's digits with Num Lock on, its cursor keys with it off.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
        if ((key.mod & KMOD_NUM) && !shift) {
            static constexpr char digits[] = "1234567890.";
            return code(scan, digits[sc - SDL_SCANCODE_KP_1]);
        }
        return code(scan, 0);
    }
    if (scan >= 0x47 && scan <= 0x53) return code(scan, 0);  // the grey cursor keys

    // Keys that type: left Alt and Ctrl give their own codes; otherwise the
    // character comes as text, also with right Alt, AltGr on many layouts.
    const bool left_alt = key.mod & KMOD_LALT;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        if (left_alt) return code(scan, 0);
        if (ctrl) return code(scan, sc - SDL_SCANCODE_A + 1);
        return 0;
    }
    if (left_alt && sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return code(0x78 + (sc - SDL_SCANCODE_1), 0);
    return 0;
}

std::uint16_t pc_key_for_text(char32_t cp, std::uint8_t scan) {
    // The main keyboard's plus and minus act as the keypad's.
    if (cp == '+') return key_kp_plus;
    if (cp == '-') return key_kp_minus;
    // From 1: character 0 shows as a space, but a typed space is 0x20.
    const int c = cp437_byte_of(cp);
    if (c == 0) return 0;
    if (scan == 0) scan = us_scan_code(static_cast<unsigned char>(c));
    return static_cast<std::uint16_t>(scan << 8 | c);
}

Window::Window() {
    if (const char* dir = std::getenv("ZRKVIEW_SHOT")) shot_dir_ = from_start_dir(dir);
}

Window::~Window() { close_window(); }

void Window::need_window() {
    if (tried_open_) return;
    tried_open_ = true;
    std::string why;
    bool opened;
    {
        // What SDL and the display libraries below it say while they look
        // for a display is theirs; the reason is reported once, below.
        SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
        QuietStderr quiet;
        opened = open(why);
    }
    if (opened) {
        SDL_StartTextInput();
        present(true);
        return;
    }
    std::fprintf(stderr, "zrkview-sdl: cannot open a window: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

bool Window::open(std::string& why) {
    // Xlib converts a window's title through the character type: in the C
    // locale a title beyond Latin-1 (a SAUCE title's CP437 glyphs, an em
    // dash) never reaches the window manager.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    // With no display SDL falls back to drivers that show nothing; a viewer
    // nobody can see would wait for keys forever. Only on request, then.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
        why = "no display";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The largest whole multiple of the 640x480 screen the desktop holds.
    int w = 1280, h = 960;
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0) {
        const int k = std::min(desk.w / gfx_width, (desk.h - 48) / gfx_height);
        if (k >= 1) {
            w = k * gfx_width;
            h = k * gfx_height;
        } else {
            const SDL_Rect fit = picture_rect(desk.w, desk.h);
            w = fit.w;
            h = fit.h;
        }
    }
    window_ = SDL_CreateWindow("zrkview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_ && window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        why = SDL_GetError();
        close_window();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    if (driver && std::strcmp(driver, "x11") == 0) end_on_lost_display();
    return true;
}

// SDL's video subsystem itself stays up until the process ends, which
// releases it anyway: quitting it would unload the X libraries, and a leak
// checker could then no longer tell what they keep from what we keep.
void Window::close_window() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    scaled_ = source_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

// ---- keyboard ---------------------------------------------------------

void Window::push_key(std::uint16_t code) {
    if (code == 0 || key_count_ == static_cast<int>(keys_.size())) return;  // a full buffer drops the key
    keys_[static_cast<std::size_t>((key_head_ + key_count_) % static_cast<int>(keys_.size()))] = code;
    ++key_count_;
}

void Window::toggle_full_screen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    shown_valid_ = false;
}

void Window::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: raise_break();
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            const bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
            if (k.scancode == SDL_SCANCODE_F11 || (enter && (k.mod & KMOD_ALT))) {
                if (!e.key.repeat) toggle_full_screen();
                text_expected_ = false;
                return;
            }
            const std::uint16_t code = pc_key_for(k);
            text_expected_ = code == 0;
            text_scan_ = pc_scan_code(k.scancode);
            push_key(code);
            return;
        }
        case SDL_TEXTINPUT: {
            if (!text_expected_) return;
            for (const char* p = e.text.text; *p;) {
                push_key(pc_key_for_text(utf8_decode(p), text_scan_));
                text_scan_ = 0;  // further characters of one press: their own keys
            }
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) raise_break();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                shown_valid_ = false;
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: shown_valid_ = false; return;
        default: return;
    }
}

void Window::pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

bool Window::key_available() {
    // Called once per shown character: only a clock read between frames.
    need_window();
    present_if_due();
    return char_pending() || key_count_ > 0;
}

std::uint16_t Window::read_key() {
    need_window();
    if (!shot_dir_.empty()) {
        pump_events();
        screenshot();
    }
    for (;;) {
        pump_events();
        if (key_count_ > 0) break;
        present(false);
        // Sleep until an event or the next blink of the cursor or the text.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(raster::ms_to_next_phase(now_ms())));
    }
    const std::uint16_t code = keys_[static_cast<std::size_t>(key_head_)];
    key_head_ = (key_head_ + 1) % static_cast<int>(keys_.size());
    --key_count_;
    return code;
}

// ---- speaker and clock --------------------------------------------------

void Window::tone_on(int hz) { speaker_.tone_on(hz); }
void Window::tone_off() { speaker_.tone_off(); }

void Window::wait_ms(long ms) {
    // In frame-sized steps, so the window stays live through a long note;
    // the speaker's schedule is absolute, so the steps add up exactly.
    need_window();
    present_if_due();
    while (ms > 0) {
        const long step = ms < static_cast<long>(frame_ms) ? ms : static_cast<long>(frame_ms);
        speaker_.wait_ms(step);
        ms -= step;
        present_if_due();
    }
}

// ---- display -----------------------------------------------------------

void Window::set_title(const char* utf8) {
    if (window_) SDL_SetWindowTitle(window_, utf8 && *utf8 ? utf8 : "zrkview");
}

void Window::present_if_due() {
    const std::uint64_t now = now_ms();
    if (now < next_frame_ms_) return;
    next_frame_ms_ = now + frame_ms;
    pump_events();
    present(false);
}

void Window::set_text_mode(int rows) {
    Platform::set_text_mode(rows);
    if (rows == text_rows()) left_ = 0;  // a mode was set: its view starts at the left
}

void Window::pan_across(int cols) {
    fit_width();
    left_ = std::clamp(left_ + cols, 0, std::max(0, text_cols() - shown_cols_));
}

// A wider text mode widens the window as far as the display holds the
// columns at the window's scale; a narrower one narrows it again. In full
// screen the screen's width is what holds them.
void Window::fit_width() {
    if (text_cols() == fitted_text_cols_ || !window_) return;
    fitted_text_cols_ = text_cols();
    left_ = 0;
    shown_valid_ = false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const SDL_Rect now = text_rect(w, h, shown_cols_);
    if (now.h <= 0) return;
    const bool full = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Rect desk{0, 0, w, h};
    if (!full) SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desk);
    // A column is now.h / 60 pixels wide at this scale.
    const long fits = static_cast<long>(std::max(desk.w, w)) * 60 / now.h;
    const int cols =
        std::max(video_cols, static_cast<int>(std::min<long>(fits, std::min(text_cols(), raster::max_shown_cols))));
    if (cols == shown_cols_) return;
    shown_cols_ = cols;
    if (full) return;
    const int new_w = static_cast<int>(static_cast<long>(cols) * now.h / 60);
    SDL_SetWindowSize(window_, new_w, h);
    // Kept on the display: a window grown to the right would run off it.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (x + new_w > desk.x + desk.w) SDL_SetWindowPosition(window_, std::max(desk.x, desk.x + desk.w - new_w), y);
}

void Window::present(bool force) {
    if (update_frame(false) || force) show_frame(false);
}

bool Window::update_frame(bool phases_on) {
    fit_width();
    const bool graphics = graphics_mode();
    raster::TextState state;
    constexpr int stride = max_text_cols;
    const auto slice = [&](std::array<Cell, video_rows * max_text_cols>& rows, int r) {
        return rows.data() + static_cast<std::size_t>(r * stride + state.left);
    };
    const auto extra_slice = [&](std::vector<Extra>& rows, int r) {
        return rows.data() + static_cast<std::size_t>(r * stride + state.left);
    };
    const bool extras = !graphics && extras_used();
    if (extras && extras_.size() != video_.size()) {
        extras_.resize(video_.size());
        shown_extra_cells_.resize(video_.size());
    }
    const std::uint32_t* exact = graphics ? graphics_exact() : nullptr;
    if (!graphics) {
        state.rows = text_rows();
        state.cols = std::min(shown_cols_, text_cols());
        state.left = left_ = std::clamp(left_, 0, text_cols() - state.cols);
        for (int r = 0; r < state.rows; ++r) std::copy_n(video_row(r) + state.left, state.cols, slice(video_, r));
        if (extras)
            for (int r = 0; r < state.rows; ++r)
                std::copy_n(extra_row(r) + state.left, state.cols, extra_slice(extras_, r));
        const std::uint64_t now = now_ms();
        state.cursor_row = cursor_row();
        state.cursor_col = cursor_col();
        state.cursor_start = cursor_start();
        state.cursor_end = cursor_end();
        // Phases that change nothing on screen are held, so they cause no frame.
        state.cursor_on = !cursor_hidden() && (phases_on || raster::cursor_phase_on(now));
        state.ice = !blink_enabled();
        state.look = &look();
        state.look_serial = look_serial();
        state.cell_width = look().letter_spacing == 8 ? 8 : raster::cell_width;
        state.blink_on = phases_on || state.ice || raster::blink_phase_on(now) ||
                         !raster::any_blinking(video_.data(), stride, state.rows, state.cols, state.left);
    }
    const auto same_text = [&] {
        if (!(state == shown_state_) || extras != shown_extras_) return false;
        for (int r = 0; r < state.rows; ++r) {
            if (std::memcmp(slice(video_, r), slice(shown_video_, r),
                            sizeof(Cell) * static_cast<std::size_t>(state.cols)) != 0)
                return false;
            if (extras && !std::equal(extra_slice(extras_, r), extra_slice(extras_, r) + state.cols,
                                      extra_slice(shown_extra_cells_, r)))
                return false;
        }
        return true;
    };
    const bool same = shown_valid_ && graphics == shown_graphics_mode_ &&
                      (graphics ? std::memcmp(shown_graphics_.data(), this->graphics(), shown_graphics_.size()) == 0 &&
                                      (exact != nullptr) == shown_exact_ &&
                                      (!exact || std::memcmp(shown_exact_pixels_.data(), exact,
                                                             shown_exact_pixels_.size() * sizeof(std::uint32_t)) == 0)
                                : same_text());
    if (same) return false;

    if (graphics) {
        std::memcpy(shown_graphics_.data(), this->graphics(), shown_graphics_.size());
        shown_exact_ = exact != nullptr;
        if (exact) shown_exact_pixels_.assign(exact, exact + gfx_width * gfx_height);
        raster::draw_graphics(shown_graphics_.data(), frame_, &look(), exact);
    } else {
        for (int r = 0; r < state.rows; ++r) std::copy_n(slice(video_, r), state.cols, slice(shown_video_, r));
        shown_extras_ = extras;
        if (extras)
            for (int r = 0; r < state.rows; ++r)
                std::copy_n(extra_slice(extras_, r), state.cols, extra_slice(shown_extra_cells_, r));
        raster::draw_text(shown_video_.data(), stride, state, frame_, extras ? shown_extra_cells_.data() : nullptr);
    }
    shown_state_ = state;
    shown_graphics_mode_ = graphics;
    // A frame with the phases forced on is not the one the clock asks for.
    shown_valid_ = !phases_on;
    return true;
}

void Window::show_frame(bool capture) {
    if (!renderer_) return;
    // The picture at its own size...
    if (!source_ || source_w_ != frame_.width || source_h_ != frame_.height) {
        if (source_) SDL_DestroyTexture(source_);
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_.width,
                                    frame_.height);
        source_w_ = frame_.width;
        source_h_ = frame_.height;
        if (!source_) return;
    }
    SDL_UpdateTexture(source_, nullptr, frame_.pixels.data(), frame_.width * static_cast<int>(sizeof(std::uint32_t)));

    // ...enlarged by whole pixels to at least the window's 4:3 rectangle, and
    // only then filtered down to it, so every pixel stays sharp and only its
    // edges are blended. At a whole multiple the first step is all there is.
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // The screen's shape, wider with the text mode, unless the picture asks
    // for square pixels.
    const bool square = look().aspect == 2 && !graphics_mode();
    const SDL_Rect rect = square                 ? picture_rect(out_w, out_h, frame_.width, frame_.height)
                          : shown_graphics_mode_ ? picture_rect(out_w, out_h)
                                                 : text_rect(out_w, out_h, shown_state_.cols);
    const int sx = std::max(1, (rect.w + frame_.width - 1) / frame_.width);
    const int sy = std::max(1, (rect.h + frame_.height - 1) / frame_.height);
    const bool whole = rect.w == sx * frame_.width && rect.h == sy * frame_.height;
    SDL_Texture* shown = source_;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    if (!whole && (sx > 1 || sy > 1) && SDL_RenderTargetSupported(renderer_)) {
        if (!scaled_ || scaled_w_ != sx * frame_.width || scaled_h_ != sy * frame_.height) {
            if (scaled_) SDL_DestroyTexture(scaled_);
            scaled_w_ = sx * frame_.width;
            scaled_h_ = sy * frame_.height;
            scaled_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, scaled_w_, scaled_h_);
            if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        }
        if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            shown = scaled_;
        }
    }
    // Smaller than the picture (or no render targets): filtered in one step.
    if (!whole && shown == source_) SDL_SetTextureScaleMode(source_, SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown, nullptr, &rect);
    if (capture) {
        capture_w_ = out_w;
        capture_h_ = out_h;
        capture_.resize(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h));
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, capture_.data(),
                                 out_w * static_cast<int>(sizeof(std::uint32_t))) != 0)
            capture_w_ = capture_h_ = 0;
    }
    SDL_RenderPresent(renderer_);
}

std::string Window::next_shot_file() {
    if (shot_dir_.empty()) return "";
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.png", ++shot_count_);
    return shot_dir_ + name;
}

// ZRKVIEW_SHOT=DIR: at every blocking key read and at exit, DIR/NNNN.png is
// the VGA picture at its own size and DIR/NNNN-window.png the window, both
// with the cursor and blinking text in their visible phase.
void Window::screenshot() {
    ++shot_count_;
    char name[32];
    std::snprintf(name, sizeof name, "/%04d", shot_count_);
    update_frame(true);
    show_frame(true);
    if (capture_w_ > 0) write_argb_png(shot_dir_ + name + "-window.png", capture_w_, capture_h_, capture_.data());
    write_argb_png(shot_dir_ + name + ".png", frame_.width, frame_.height, frame_.pixels.data());
}

[[noreturn]] void Window::exit(int code) {
    if (!shot_dir_.empty() && window_) screenshot();  // nothing was shown without a window
    close_window();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code & 0xFF);
}

}  // namespace platform
