// The window front end: a VGA screen in an SDL window, the PC keyboard from
// SDL's key events, the speaker through the shared audio layer.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/speaker.h"
#include "platform/platform.h"
#include "platform/vga/raster.h"

namespace platform {

// The largest rectangle of shape_w:shape_h (4:3 by default) centred in a
// w x h output.
SDL_Rect picture_rect(int w, int h, int shape_w = 4, int shape_h = 3);
// The shape of a text mode of cols columns: 80 span 60 units across to the
// screen's 45 down, so a wider mode is wider in step.
inline SDL_Rect text_rect(int w, int h, int cols) { return picture_rect(w, h, cols, 60); }

// The PC key code of a key press, 0 for a key that types text (its
// character comes with SDL_TEXTINPUT) or that the PC has no code for.
std::uint16_t pc_key_for(const SDL_Keysym& key);
// The PC key code of a typed character, 0 if CP437 has no such character.
std::uint16_t pc_key_for_text(char32_t cp, std::uint8_t scan);
// The PC scan code of a physical key, 0 for none.
std::uint8_t pc_scan_code(SDL_Scancode code);

class Window final : public Platform {
public:
    Window();
    ~Window() override;

    void command_line_read() override { need_window(); }
    void set_text_mode(int rows) override;
    void pan_across(int cols) override;
    bool key_available() override;
    std::uint16_t read_key() override;
    void tone_on(int hz) override;
    void tone_off() override;
    void wait_ms(long ms) override;
    void set_title(const char* utf8) override;
    [[noreturn]] void exit(int code) override;

    // For the gallery, which draws in the window between pictures.
    SDL_Window* sdl_window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // The next picture is presented whole, whatever was shown before it.
    void invalidate() { shown_valid_ = false; }
    void toggle_full_screen();
    // ZRKVIEW_SHOT's next DIR/NNNN.png, counted with the viewer's own.
    bool shots() const { return !shot_dir_.empty(); }
    std::string next_shot_file();

private:
    // The window opens once the command line has been read, or at the
    // latest at the first key read or wait: -h and option errors need no
    // display. Without one the program ends there with a message and code 1.
    void need_window();
    // Opens the window; false with the reason in why.
    bool open(std::string& why);
    void pump_events();
    void handle(const SDL_Event& e);
    void push_key(std::uint16_t code);
    // Shows the screen again if it changed, or always with force.
    void present(bool force);
    // Draws frame_ afresh if the core changed anything it shows; with
    // phases_on, the cursor and blinking cells as in their visible phase.
    bool update_frame(bool phases_on);
    // Puts frame_ in the window; with capture, keeps the window's pixels.
    void show_frame(bool capture);
    void present_if_due();
    // Sizes the window for a text mode of a new width.
    void fit_width();
    void screenshot();
    void close_window();

    bool tried_open_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;  // the VGA picture at its own size
    SDL_Texture* scaled_ = nullptr;  // enlarged by whole pixels, then filtered to the window
    int source_w_ = 0, source_h_ = 0, scaled_w_ = 0, scaled_h_ = 0;

    // The text columns shown and the first of them: a mode wider than the
    // display holds is panned across.
    int shown_cols_ = video_cols;
    int left_ = 0;
    int fitted_text_cols_ = video_cols;  // the mode's width the window was sized for

    // What the window shows, to tell whether the core changed anything, and
    // the rows as they are now: the shown columns at their places in video
    // memory's rows.
    std::array<Cell, video_rows * max_text_cols> shown_video_{};
    std::array<Cell, video_rows * max_text_cols> video_{};
    std::array<std::uint8_t, gfx_width * gfx_height> shown_graphics_{};
    raster::TextState shown_state_{};
    bool shown_graphics_mode_ = false;
    // The exact colours and other characters shown, for a picture with them.
    std::vector<Extra> extras_, shown_extra_cells_;
    bool shown_extras_ = false;
    std::vector<std::uint32_t> shown_exact_pixels_;
    bool shown_exact_ = false;
    bool shown_valid_ = false;
    raster::Frame frame_;

    std::uint64_t next_frame_ms_ = 0;

    // The BIOS keyboard buffer.
    std::array<std::uint16_t, 16> keys_{};
    int key_head_ = 0, key_count_ = 0;
    // What a text event after the last key press means: its character with
    // this scan code, or nothing (the press already gave its code).
    bool text_expected_ = true;
    std::uint8_t text_scan_ = 0;

    Speaker speaker_;

    std::string shot_dir_;  // ZRKVIEW_SHOT
    int shot_count_ = 0;
    std::vector<std::uint32_t> capture_;  // window pixels of the last capture
    int capture_w_ = 0, capture_h_ = 0;
};

}  // namespace platform
