// SPDX-License-Identifier: GPL-2.0-or-later
// The gallery's window: the grid drawn in the VGA's font and colours, keys
// and the mouse, and thumbnails filled in as the workers make them.
#include "frontends/window/gallery.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "frontends/window/gallery_grid.h"
#include "frontends/window/thumb_cache.h"
#include "frontends/window/thumb_jobs.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/look.h"
#include "platform/png/png_file.h"
#include "platform/sauce.h"
#include "platform/vga/raster.h"

namespace gallery {

namespace {

namespace raster = platform::raster;

constexpr int thumb_w = 256, thumb_h = 160;  // a 720x400 screen is 256x142
constexpr int gap = 16, label_h = 16, header_h = 24;
constexpr int tile_w = thumb_w + gap, tile_h = thumb_h + 4 + label_h + gap;
constexpr int export_timeout_ms = 20000;

struct Tile {
    std::string name;   // as listed
    std::string path;   // folder/name
    std::string label;  // CP437: the SAUCE title, else the name
    bool folder = false;
    bool done = false;  // the worker has been
    bool made = false;  // an image came
    PngImage image;     // kept near the view only
};

struct Canvas {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    void fill(int x, int y, int fw, int fh, std::uint32_t c) {
        for (int yy = std::max(0, y); yy < std::min(h, y + fh); ++yy)
            for (int xx = std::max(0, x); xx < std::min(w, x + fw); ++xx) px[static_cast<std::size_t>(yy * w + xx)] = c;
    }
    // CP437 text in the VGA's 8x16 font, cut at max_chars.
    void text(int x, int y, const std::string& s, std::size_t max_chars, std::uint32_t fg, std::uint32_t bg) {
        static const raster::Font font = raster::text_font(platform::Look{}, 25);
        for (std::size_t i = 0; i < std::min(s.size(), max_chars); ++i) {
            const std::uint8_t* g = font.glyph({static_cast<std::uint8_t>(s[i]), 7});
            for (int gy = 0; gy < 16; ++gy)
                for (int gx = 0; gx < 8; ++gx) {
                    const int px_x = x + static_cast<int>(i) * 8 + gx, px_y = y + gy;
                    if (px_x >= 0 && px_x < w && px_y >= 0 && px_y < h)
                        px[static_cast<std::size_t>(px_y * w + px_x)] = (g[gy] >> (7 - gx) & 1) ? fg : bg;
                }
        }
    }
    void image(int x, int y, const PngImage& im, int max_w, int max_h) {
        const int iw = std::min(im.width, max_w), ih = std::min(im.height, max_h);
        x += (max_w - iw) / 2;
        for (int yy = 0; yy < ih; ++yy) {
            if (y + yy < 0 || y + yy >= h) continue;
            for (int xx = 0; xx < iw; ++xx)
                if (x + xx >= 0 && x + xx < w)
                    px[static_cast<std::size_t>((y + yy) * w + x + xx)] =
                        im.argb[static_cast<std::size_t>(yy * im.width + xx)];
        }
    }
};

// The event a worker rouses the loop with, one for every gallery.
std::uint32_t wake_event() {
    static const std::uint32_t event = SDL_RegisterEvents(1);
    return event;
}

class Gallery {
public:
    Gallery(platform::Window& window, std::string folder, ViewFile view)
        : window_(window), folder_(std::move(folder)), view_(view) {}
    ~Gallery() {
        leaving_ = true;  // the exports running are killed, not waited for
        jobs_.reset();    // before the tiles the workers read
        if (texture_) SDL_DestroyTexture(texture_);
    }
    bool list(std::string& why);
    void run();

private:
    void start_jobs();
    Thumb make(std::size_t i) const;
    void layout();
    void draw();
    void present();
    void take_results();
    void keep_near_view();
    void open(int tile);
    int tile_at(int x, int y) const;
    bool visible_settled() const;
    void screenshot();
    void set_title();

    platform::Window& window_;
    std::string folder_;
    ViewFile view_;
    std::vector<Tile> tiles_;
    Grid grid_;
    Canvas canvas_;
    SDL_Texture* texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    std::string exporter_ = find_export(), cache_dir_ = large_cache_dir();
    std::unique_ptr<ThumbJobs> jobs_;
    bool done_ = false, dirty_ = true, shot_due_ = true;
    std::atomic<bool> leaving_{false};
    std::uint32_t wake_event_ = wake_event();
};

bool Gallery::list(std::string& why) {
    auto& dos = platform::dos();
    const std::string pattern = folder_ + "/*";
    platform::FindEntry e;
    std::vector<Tile> folders, files;
    for (bool found = dos.find_first(pattern.c_str(), platform::attr_directory, e); found; found = dos.find_next(e)) {
        if (e.name[0] == '.') continue;  // ".", "..", and hidden files as the menu hides them
        Tile t;
        t.name = e.name;
        t.path = folder_ + "/" + t.name;
        t.folder = (e.attr & platform::attr_directory) != 0;
        t.label = cp437_of(t.name + (t.folder ? "/" : ""));
        (t.folder ? folders : files).push_back(std::move(t));
    }
    char problem[1024];
    if (folders.empty() && files.empty()) {
        // A damaged archive's problems are said at the exit when some of it
        // could be listed; with nothing listed, the last is the reason.
        while (dos.take_problem(problem, sizeof problem)) why = problem;
        // An empty folder is a gallery of nothing; one that is not a folder is an error.
        std::error_code ec;
        if (!std::filesystem::is_directory(folder_, ec) &&
            !dos.first_member(folder_.c_str(), problem, sizeof problem)) {
            if (why.empty()) why = "not a folder or an archive";
            return false;
        }
    }
    const auto by_name = [](const Tile& a, const Tile& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    tiles_ = std::move(folders);
    for (Tile& t : files) tiles_.push_back(std::move(t));
    return true;
}

Thumb Gallery::make(std::size_t i) const {
    const Tile& tile = tiles_[i];
    return tile.folder ? Thumb{} : make_thumb(tile.path, exporter_, cache_dir_, export_timeout_ms, &leaving_);
}

void Gallery::start_jobs() {
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    const std::uint32_t event = wake_event_;
    jobs_ = std::make_unique<ThumbJobs>(
        tiles_.size(), workers, [this](std::size_t i) { return make(i); },
        [event] {
            SDL_Event e{};
            e.type = event;
            SDL_PushEvent(&e);
        });
}

void Gallery::layout() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(window_.renderer(), &w, &h);
    w = std::max(w, 64);
    h = std::max(h, 64);
    if (w != canvas_.w || h != canvas_.h) {
        canvas_.w = w;
        canvas_.h = h;
        canvas_.px.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
    }
    fit(grid_, std::max(1, (w - gap) / tile_w), std::max(1, (h - header_h - gap) / tile_h));
    if (jobs_) jobs_->focus(static_cast<std::size_t>(std::max(0, first_shown(grid_))));
    keep_near_view();
    dirty_ = true;
}

// Images are kept for the tiles in view and two pages either side; the
// others are read again from the cache when they come near.
void Gallery::keep_near_view() {
    const int page = grid_.cols * grid_.rows;
    const int from = first_shown(grid_) - 2 * page, to = last_shown(grid_) + 2 * page;
    for (int i = 0; i < static_cast<int>(tiles_.size()); ++i) {
        Tile& t = tiles_[static_cast<std::size_t>(i)];
        const bool near = i >= from && i <= to;
        if (!near && !t.image.argb.empty()) t.image = PngImage{};
        if (near && t.done && t.made && t.image.argb.empty() && jobs_) {
            t.done = false;
            jobs_->again(static_cast<std::size_t>(i));
        }
    }
}

void Gallery::take_results() {
    if (!jobs_) return;
    const int page = grid_.cols * grid_.rows;
    const int from = first_shown(grid_) - 2 * page, to = last_shown(grid_) + 2 * page;
    for (auto& [i, thumb] : jobs_->take()) {
        Tile& t = tiles_[i];
        t.done = true;
        t.made = thumb.made;
        if (!thumb.title.empty()) t.label = thumb.title;
        const int at = static_cast<int>(i);
        if (at >= from && at <= to) t.image = std::move(thumb.image);
        if (at >= first_shown(grid_) && at <= last_shown(grid_)) dirty_ = shot_due_ = true;
    }
}

bool Gallery::visible_settled() const {
    for (int i = std::max(0, first_shown(grid_)); i <= last_shown(grid_); ++i)
        if (!tiles_[static_cast<std::size_t>(i)].folder && !tiles_[static_cast<std::size_t>(i)].done) return false;
    return true;
}

void Gallery::draw() {
    const std::uint32_t black = raster::argb(0), blue = raster::argb(1), grey = raster::argb(7), dark = raster::argb(8),
                        white = raster::argb(15);
    canvas_.fill(0, 0, canvas_.w, canvas_.h, black);
    canvas_.fill(0, 0, canvas_.w, header_h - 4, blue);
    const std::size_t cols_of_text = static_cast<std::size_t>(canvas_.w / 8);
    char count[48];
    std::snprintf(count, sizeof count, "%d/%zu", grid_.sel + 1, tiles_.size());
    const std::string right = count;
    canvas_.text(8, 2, cp437_of(folder_), cols_of_text > right.size() + 4 ? cols_of_text - right.size() - 4 : 0, white,
                 blue);
    canvas_.text(canvas_.w - 8 - static_cast<int>(right.size()) * 8, 2, right, right.size(), white, blue);
    const int left = (canvas_.w - grid_.cols * tile_w + gap) / 2;
    for (int i = std::max(0, first_shown(grid_)); i <= last_shown(grid_); ++i) {
        const Tile& t = tiles_[static_cast<std::size_t>(i)];
        const int slot = i - first_shown(grid_);
        const int x = left + slot % grid_.cols * tile_w, y = header_h + gap / 2 + slot / grid_.cols * tile_h;
        const bool sel = i == grid_.sel;
        if (sel) canvas_.fill(x - 3, y - 3, thumb_w + 6, thumb_h + 6, white);
        canvas_.fill(x, y, thumb_w, thumb_h, t.image.argb.empty() ? dark : black);
        if (!t.image.argb.empty())
            canvas_.image(x, y, t.image, thumb_w, thumb_h);
        else if (t.folder)
            canvas_.text(x + thumb_w / 2 - 20, y + thumb_h / 2 - 8, "<DIR>", 5, white, dark);
        else if (t.done && !t.made)
            canvas_.text(x + thumb_w / 2 - 4, y + thumb_h / 2 - 8, "?", 1, white, dark);
        const std::size_t chars = thumb_w / 8;
        const std::string label = t.label.substr(0, chars);
        const int lx = x + (thumb_w - static_cast<int>(label.size()) * 8) / 2;
        if (sel) canvas_.fill(x, y + thumb_h + 4, thumb_w, label_h, grey);
        canvas_.text(lx, y + thumb_h + 4, label, chars, sel ? black : grey, sel ? grey : black);
    }
    dirty_ = false;
}

void Gallery::present() {
    SDL_Renderer* r = window_.renderer();
    if (!texture_ || tex_w_ != canvas_.w || tex_h_ != canvas_.h) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, canvas_.w, canvas_.h);
        tex_w_ = canvas_.w;
        tex_h_ = canvas_.h;
        if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, canvas_.px.data(), canvas_.w * 4);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, texture_, nullptr, nullptr);
    SDL_RenderPresent(r);
}

int Gallery::tile_at(int x, int y) const {
    // Window points to output pixels: they differ on a high-density screen.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_.sdl_window(), &ww, &wh);
    if (ww > 0 && wh > 0) {
        x = x * canvas_.w / ww;
        y = y * canvas_.h / wh;
    }
    const int left = (canvas_.w - grid_.cols * tile_w + gap) / 2, top = header_h + gap / 2;
    if (x < left || y < top) return -1;
    const int col = (x - left) / tile_w, row = (y - top) / tile_h;
    if (col >= grid_.cols || row >= grid_.rows || (x - left) % tile_w >= thumb_w) return -1;
    const int i = first_shown(grid_) + row * grid_.cols + col;
    return i <= last_shown(grid_) ? i : -1;
}

void Gallery::open(int tile) {
    if (tile < 0) return;
    const Tile& t = tiles_[static_cast<std::size_t>(tile)];
    // Nothing takes this gallery's thumbnails meanwhile: they would pile up.
    jobs_->pause(true);
    if (t.folder) {
        Gallery inner(window_, t.path, view_);
        std::string why;
        if (inner.list(why)) inner.run();
    } else {
        window_.invalidate();  // the next picture is drawn whole over the grid
        view_(t.path.c_str());
    }
    jobs_->pause(false);
    set_title();
    layout();
    shot_due_ = true;
}

void Gallery::screenshot() {
    const std::string file = window_.next_shot_file();
    if (file.empty()) return;
    platform::write_png(file, canvas_.w, canvas_.h, [&](int y, std::uint8_t* row) {
        const std::uint32_t* line =
            canvas_.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas_.w);
        for (int x = 0; x < canvas_.w; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(line[x] >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(line[x] >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(line[x]);
        }
    });
}

// The folder's path, its control characters and broken UTF-8 as '?'.
void Gallery::set_title() {
    char title[256];
    platform::sauce_title(platform::Sauce{}, folder_.c_str(), title, sizeof title);
    window_.set_title(title);
}

void Gallery::run() {
    grid_ = make_grid(static_cast<int>(tiles_.size()), 1, 1);
    start_jobs();
    layout();
    set_title();
    while (!done_) {
        if (dirty_) {
            draw();
            present();
        }
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            // Settled: what a test's screenshot shows is the whole page.
            if (shot_due_ && visible_settled() && window_.shots()) {
                shot_due_ = false;
                screenshot();
            }
            if (!SDL_WaitEventTimeout(&e, 500)) continue;
        }
        switch (e.type) {
            case SDL_QUIT: window_.raise_break();
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_.raise_break();
                layout();
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& k = e.key.keysym;
                const bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
                if (k.scancode == SDL_SCANCODE_F11 || (enter && (k.mod & KMOD_ALT))) {
                    if (!e.key.repeat) window_.toggle_full_screen();
                    break;
                }
                const Grid before = grid_;
                switch (k.scancode) {
                    case SDL_SCANCODE_ESCAPE: done_ = true; break;
                    case SDL_SCANCODE_RETURN:
                    case SDL_SCANCODE_KP_ENTER: open(grid_.sel); break;
                    case SDL_SCANCODE_LEFT:
                    case SDL_SCANCODE_KP_4: move(grid_, Move::left); break;
                    case SDL_SCANCODE_RIGHT:
                    case SDL_SCANCODE_KP_6: move(grid_, Move::right); break;
                    case SDL_SCANCODE_UP:
                    case SDL_SCANCODE_KP_8: move(grid_, Move::up); break;
                    case SDL_SCANCODE_DOWN:
                    case SDL_SCANCODE_KP_2: move(grid_, Move::down); break;
                    case SDL_SCANCODE_PAGEUP:
                    case SDL_SCANCODE_KP_9: move(grid_, Move::page_up); break;
                    case SDL_SCANCODE_PAGEDOWN:
                    case SDL_SCANCODE_KP_3: move(grid_, Move::page_down); break;
                    case SDL_SCANCODE_HOME:
                    case SDL_SCANCODE_KP_7: move(grid_, Move::home); break;
                    case SDL_SCANCODE_END:
                    case SDL_SCANCODE_KP_1: move(grid_, Move::end); break;
                    default: break;
                }
                if (before.sel != grid_.sel || before.first_row != grid_.first_row) {
                    dirty_ = shot_due_ = true;
                    if (before.first_row != grid_.first_row) layout();
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    const int i = tile_at(e.button.x, e.button.y);
                    if (i < 0) break;
                    select(grid_, i);
                    dirty_ = shot_due_ = true;
                    if (e.button.clicks >= 2) open(i);
                }
                break;
            case SDL_MOUSEWHEEL: {
                const int dy = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (dy == 0) break;
                scroll(grid_, -dy);
                layout();
                shot_due_ = true;
                break;
            }
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: dirty_ = true; break;
            default:
                if (e.type == wake_event_) take_results();
                break;
        }
    }
}

}  // namespace

bool run(platform::Window& window, const char* folder, ViewFile view, std::string& why) {
    window.command_line_read();  // the window, if it is not open yet
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    std::string path = ec ? std::string(folder) : p.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Gallery g(window, path, view);
    if (!g.list(why)) return false;
    g.run();
    window.invalidate();
    window.set_title("");  // the menu's, if it is the menu that comes back
    return true;
}

}  // namespace gallery
