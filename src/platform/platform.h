// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's devices the viewer is written against, in the PC's own terms:
// display, keyboard, speaker, clock, graphics, streams and exit. Each front
// end is one implementation. The DOS services are platform/dos.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos.h"
#include "platform/extra.h"
#include "platform/look.h"

namespace platform {

// One text cell as the video adapter holds it: character, then attribute.
struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
};
static_assert(sizeof(Cell) == 2);

// n cells of c, eight at a time: the compilers store a fill of two-byte cells
// a byte at a time, or build its vector in memory and stall reading it back
// on every step, which made blanking a line cost more than writing it. The
// four cells of a word are made by a multiplication, not in memory.
inline void fill_cells(Cell* to, int n, Cell c) {
    const std::uint64_t pattern = (c.ch | std::uint64_t{c.attr} << 8) * 0x0001000100010001;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(to + i, &pattern, sizeof pattern);
        std::memcpy(to + i + 4, &pattern, sizeof pattern);
    }
    for (; i + 4 <= n; i += 4) std::memcpy(to + i, &pattern, sizeof pattern);
    for (; i < n; ++i) to[i] = c;
}

inline constexpr int video_cols = 80;
inline constexpr int video_rows = 50;  // rows that may be written in any mode
inline constexpr int video_cells = video_cols * video_rows;
// The widest text mode: a picture wider than the PC's 80 columns is shown
// on a screen as wide as itself, which a front end pans across.
inline constexpr int max_text_cols = 1024;

inline constexpr int gfx_width = 640;
inline constexpr int gfx_height = 480;

class Platform {
public:
    Platform();
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // ---- text display ------------------------------------------------
    // The text video memory: 50 rows of 80 cells, row r (from 0) at
    // video_row(r). The core writes cells directly; a written cell "shows at
    // once", so the front end decides when to present it. The rows are
    // reached through a table, as a display controller's start address does
    // it: a full-width scroll turns the table instead of moving every row a
    // line up, which for scrolling text cost more than interpreting it.
    Cell* video_row(int row) { return rows_[static_cast<std::size_t>(row)]; }
    const Cell* video_row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Each row holds text_cols() cells, the rows laid out one after the
    // other as the mode's width puts them, so an 80-column screen takes no
    // more memory than it did. The flat views below (video_cell, write_video,
    // copy_video) are the classic 80 columns of each row.
    //
    // Cell i as the adapter lays the memory out: row i / 80, column i % 80.
    Cell& video_cell(int i) { return video_row(i / video_cols)[i % video_cols]; }
    const Cell& video_cell(int i) const { return video_row(i / video_cols)[i % video_cols]; }
    // Copies n cells from cell `at` on, row after row as the memory runs:
    // the adapter's block move. Cells past the memory's end are dropped.
    void write_video(int at, const Cell* cells, int n);
    // The whole memory, flat as the adapter lays it out.
    void copy_video(Cell* out) const;

    // Mode 3 with 25, 43 or 50 rows (the scan-line and font selection folded
    // in). Clears the screen and restores the standard cursor shape.
    virtual void set_text_mode(int rows);
    int text_rows() const { return text_rows_; }
    // Columns of the text mode, 80 to max_text_cols: kept across mode
    // changes, so a wide picture stays wide through its review. A new width
    // lays the rows out afresh, text_cols() cells apart, and blanks them.
    // Virtual so that a front end can resize what shows the screen.
    virtual void set_text_cols(int cols);
    int text_cols() const { return text_cols_; }

    // Start and end scan line; bit 5 of the start line hides the cursor.
    virtual void set_cursor_shape(std::uint8_t start, std::uint8_t end);
    // Row and column counted from 0.
    virtual void set_cursor_pos(int row, int col);
    // Position as row << 8 | col, shape as start << 8 | end.
    void get_cursor(std::uint16_t& pos, std::uint16_t& shape) const;
    bool cursor_hidden() const { return (cursor_start_ & 0x20) != 0; }

    // Scroll rows top..bottom, columns left..right (all from 0) up by n
    // lines, filling what comes in with spaces in attr. n = 0, or n at least
    // the height of the window, blanks the whole window.
    virtual void scroll_up(int n, std::uint8_t attr, int top, int left, int bottom, int right);

    // The attribute controller's blink enable. On, as the BIOS leaves it,
    // bit 7 of an attribute blinks the character; off (iCE colours), it
    // brightens the background. Kept across mode changes: a file's setting
    // holds through its review.
    void set_blink_enabled(bool on) { blink_enabled_ = on; }
    bool blink_enabled() const { return blink_enabled_; }

    // The palette, font and cell shape of the picture being shown (the
    // plain VGA look unless a file brings its own). Kept across mode
    // changes, like the blink enable; each change counts up look_serial,
    // so a front end knows to draw again.
    void set_look(const Look& look) {
        // Glyphs are copied only where they are read.
        if (look.own_font)
            look_ = look;
        else
            static_cast<LookSettings&>(look_) = look;
        ++look_serial_;
    }
    const Look& look() const { return look_; }
    std::uint32_t look_serial() const { return look_serial_; }

    // ---- exact colours and other characters -------------------------------
    // Beside each cell of video memory, for a picture that uses them: its
    // Extra, row by row as video_row follows the rows. Nothing is kept, and
    // no front end looks, until a picture asks for it; drop_extras goes back
    // to that, all cleared.
    bool extras_used() const { return extras_used_; }
    void use_extras();
    void drop_extras();
    Extra* extra_row(int row) { return extras_.get() + (rows_[static_cast<std::size_t>(row)] - memory_.cells.data()); }
    const Extra* extra_row(int row) const {
        return extras_.get() + (rows_[static_cast<std::size_t>(row)] - memory_.cells.data());
    }
    // The classic 80 columns of each row, as copy_video; only while used.
    void copy_extras(Extra* out) const;

    // ---- start-up --------------------------------------------------------
    // The shell has read the command line and goes on to show files or the
    // menu: a front end may open its display now. -h and option errors end
    // the program before this.
    virtual void command_line_read() {}

    // ---- a display shorter than the mode ----------------------------------
    // A device that shows fewer rows than the text mode has (a terminal of
    // 24 lines) shows a window of them, at the top unless the review moves
    // it: view_bottom brings the last rows into view, pan_view moves the
    // window by that many rows (negative: up). A mode change puts it back at
    // the top. A device that shows every row has nothing to do.
    virtual void view_bottom() {}
    virtual void pan_view(int rows) { static_cast<void>(rows); }
    // The same across: a device narrower than the text mode shows columns
    // from its left edge, which pan_across moves by that many columns
    // (negative: left). A mode change or a new width brings it back.
    virtual void pan_across(int cols) { static_cast<void>(cols); }

    // The title of the file being shown, as UTF-8 without control
    // characters; nullptr for the program's own. Front ends with a title
    // bar show it; the others ignore it.
    virtual void set_title(const char* utf8) { (void)utf8; }

    // ---- keyboard ----------------------------------------------------
    virtual bool key_available() = 0;
    // Waits; scan code in the high byte, character in the low byte.
    virtual std::uint16_t read_key() = 0;
    // Waits; no echo. An extended key gives 0, then its scan code.
    std::uint8_t read_char();
    bool char_pending() const { return pending_scan_ != 0; }

    // ---- speaker and clock ---------------------------------------------
    virtual void tone_on(int hz) = 0;
    virtual void tone_off() = 0;
    virtual void wait_ms(long ms) = 0;

    // ---- VGA graphics, 640x480 in 16 colours ---------------------------
    // Opens all black. Returns false where the front end cannot show pixels.
    virtual bool graphics_open();
    void put_pixel(int x, int y, int colour) {
        if (static_cast<unsigned>(x) < gfx_width && static_cast<unsigned>(y) < gfx_height)
            graphics_[static_cast<std::size_t>(y) * gfx_width + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(colour & 15);
    }
    // A pixel in an exact colour (0x01RRGGBB) over its palette colour,
    // which stays for the front ends that show only 16.
    void put_pixel_exact(int x, int y, int colour, std::uint32_t exact);
    // The exact colours of the screen, 0 where a pixel has its palette's;
    // nullptr when it has none.
    const std::uint32_t* graphics_exact() const { return graphics_exact_used_ ? graphics_exact_.get() : nullptr; }
    // Back to 80x25 colour text.
    virtual void graphics_close();
    bool graphics_mode() const { return graphics_mode_; }
    const std::uint8_t* graphics() const { return graphics_.data(); }

    // ---- streams and exit ----------------------------------------------
    virtual void write_out(const char* text, std::size_t n);
    virtual void write_err(const char* text, std::size_t n);
    [[noreturn]] virtual void exit(int code) = 0;

    // ---- break ---------------------------------------------------------
    // The program's break handler, as DOS keeps one: a front end raises it
    // when the user asks to end the program (a window closed). The handler
    // never returns; without one the program ends with code 0.
    void set_break_handler(void (*handler)()) { break_handler_ = handler; }
    [[noreturn]] void raise_break();

    // ---- what the front ends show ---------------------------------------
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    std::uint8_t cursor_start() const { return cursor_start_; }
    std::uint8_t cursor_end() const { return cursor_end_; }

    // The guard cells right after video memory: nothing ever writes them,
    // so a harness can fill them and find any write past the last row.
    Cell* video_guard() { return memory_.guard.data(); }

private:
    // Each row in the order the adapter shows them.
    void straighten_rows();

    // The cells are left uninitialised, as graphics_ is: the constructor
    // clears the 80 columns, and a wider mode blanks its own, so the pages
    // of a width never used are never touched.
    struct VideoMemory {
        std::array<Cell, video_rows * max_text_cols> cells;
        std::array<Cell, video_cols> guard{};
    };
    VideoMemory memory_;
    std::array<Cell*, video_rows> rows_{};
    std::unique_ptr<Extra[]> extras_;
    bool extras_used_ = false;
    std::unique_ptr<std::uint32_t[]> graphics_exact_;
    bool graphics_exact_used_ = false;
    // Left uninitialised: graphics_open clears it, and until then its
    // 300 KB are never touched, so a viewer that shows no miniature never
    // has them resident.
    std::array<std::uint8_t, gfx_width * gfx_height> graphics_;
    int text_rows_ = 25;
    int text_cols_ = video_cols;
    bool graphics_mode_ = false;
    std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
    int cursor_row_ = 0, cursor_col_ = 0;
    bool blink_enabled_ = true;
    Look look_;
    std::uint32_t look_serial_ = 0;
    std::uint8_t pending_scan_ = 0;
    void (*break_handler_)() = nullptr;
};

// The one platform the core talks to; inline, as the core reaches it for
// every character.
inline Platform* installed = nullptr;
inline Platform& pc() { return *installed; }

// The front end's devices and DOS services, installed before the program
// runs (nullptr, nullptr after it).
inline void install(Platform* p, Dos* d) {
    installed = p;
    installed_dos = d;
}

}  // namespace platform
