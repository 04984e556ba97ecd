// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal front end: the PC's text screen, keyboard and VGA miniature on
// any terminal that ncurses knows, the speaker through the shared audio layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/speaker.h"
#include "platform/platform.h"

namespace platform {

class Terminal final : public Platform {
public:
    Terminal();
    ~Terminal() override;

    void set_text_mode(int rows) override;
    void view_bottom() override;
    void pan_view(int rows) override;
    void pan_across(int cols) override;
    bool key_available() override;
    std::uint16_t read_key() override;
    void tone_on(int hz) override;
    void tone_off() override;
    void wait_ms(long ms) override;
    bool graphics_open() override;
    void graphics_close() override;
    void write_out(const char* text, std::size_t n) override;
    void write_err(const char* text, std::size_t n) override;
    [[noreturn]] void exit(int code) override;

private:
    void start_screen();
    void end_screen();
    void present();
    void draw_text();
    void draw_graphics();
    void place_cursor();
    int rows_shown() const;  // rows of the mode the terminal has lines for
    int view_top();          // the video row on the terminal's first line
    int cols_shown() const;  // columns of the mode the terminal has room for
    int view_left();         // the column on the terminal's first one
    bool poll_input();       // true if anything was read
    void check_hang_up();
    void take_key(int status, unsigned code);
    std::uint16_t after_escape();
    void check_signals();
    void hold(int fd, const char* text, std::size_t n);
    void write_held();

    Speaker speaker_;
    bool started_ = false;
    bool full_redraw_ = true;
    // A terminal shorter than the mode shows the rows from view_top_ on,
    // or the last ones while view_at_bottom_ holds, whatever its size.
    int view_top_ = 0;
    bool view_at_bottom_ = false;
    // A terminal narrower than the mode shows the columns from view_left_ on.
    int view_left_ = 0;
    int shown_text_cols_ = video_cols;  // the mode's width at the last present
    std::int64_t last_present_ns_ = 0;
    std::int64_t last_poll_ns_ = 0;
    std::uint16_t next_key_ = 0;  // a key read ahead by key_available
    bool have_key_ = false;
    int empty_reads_ = 0;           // polls in a row that found input and read none
    bool style_due_ = false;        // the cursor style is still to be sent
    int shown_cursor_ = -1;         // 0 hidden, 1 underline, 2 block; -1 unknown
    bool shown_ice_ = false;        // the text was drawn with iCE colours
    std::uint32_t shown_look_ = 0;  // the look (palette) the text was drawn in
    // The terminal's rows as last presented, at their columns in video memory.
    std::array<Cell, video_rows * max_text_cols> shadow_{};
    std::vector<Extra> shadow_extras_;  // their extras, for a picture with them
    bool shown_extras_ = false;
    // Output for the terminal's own streams while the picture is up, in order.
    std::vector<std::pair<int, std::string>> held_;
    static constexpr std::size_t held_limit = 1 << 20;
    std::size_t held_bytes_ = 0, left_out_ = 0;
    // A picture drawn in pixels goes out in the terminal's graphics
    // protocol where it has one (pixel_protocols::Protocol; -1 not asked yet),
    // after the frame, once until the screen changes.
    void ask_pixel_protocol();
    void send_image();
    int pixel_protocol_ = -1;
    bool image_due_ = false, image_shown_ = false;
};

}  // namespace platform
