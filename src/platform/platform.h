// The PC and DOS services the viewer is written against, in the PC's own
// terms. One abstract class: the display, keyboard, clock, speaker and exit
// belong to each front end; the DOS services (files, directories, find
// first/next, memory) are shared by every POSIX front end and implemented
// once in platform/posix.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

// One text cell as the video adapter holds it: character, then attribute.
struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
};
static_assert(sizeof(Cell) == 2);

// n cells of c, four at a time: the compilers store a fill of two-byte cells
// a byte at a time, or build its vector in memory and stall reading it back
// on every step, which made blanking a line cost more than writing it.
inline void fill_cells(Cell* to, int n, Cell c) {
    const Cell four[4] = {c, c, c, c};
    std::uint64_t pattern;
    std::memcpy(&pattern, four, sizeof pattern);
    int i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(to + i, &pattern, sizeof pattern);
    for (; i < n; ++i) to[i] = c;
}

inline constexpr int video_cols = 80;
inline constexpr int video_rows = 50;  // rows that may be written in any mode
inline constexpr int video_cells = video_cols * video_rows;

inline constexpr int gfx_width = 640;
inline constexpr int gfx_height = 480;

inline constexpr std::size_t block_size = 65536;  // the "memory block"

// Linux paths, not DOS's 80 characters.
inline constexpr std::size_t path_max = PATH_MAX;

// Attribute bits of a find result.
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;

struct FindEntry {
    char name[NAME_MAX + 1];
    std::uint8_t attr;
};

// An open file (opaque to the core).
struct File;

// Pieces of a path as the split-path service gives them.
struct PathParts {
    char drive[3];  // always empty on Linux: one drive
    char dir[path_max + 1];
    char name[path_max + 1];
    char ext[path_max + 1];
};

class Platform {
public:
    Platform();
    virtual ~Platform();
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
    // Back to 80x25 colour text.
    virtual void graphics_close();
    bool graphics_mode() const { return graphics_mode_; }
    const std::uint8_t* graphics() const { return graphics_.data(); }

    // ---- memory --------------------------------------------------------
    // The 65,536-byte block outside the data area; nullptr / false on failure.
    virtual std::uint8_t* block_alloc();
    virtual bool block_free(std::uint8_t* block);
    // The heap, for the directory entry list.
    virtual void* heap_alloc(std::size_t bytes);
    virtual void heap_free(void* p);

    // ---- DOS file and directory services (shared POSIX code) -----------
    // Entries of the pattern's directory whose names match it; mask 0 gives
    // ordinary files, attr_directory adds directories.
    bool find_first(const char* pattern, std::uint8_t mask, FindEntry& out);
    bool find_next(FindEntry& out);

    bool change_dir(const char* path);
    int current_drive() const { return 0; }
    void select_drive(int) {}
    // Full path of the current directory; false if it does not fit.
    bool current_dir(char* buf, std::size_t size) const;
    static void split_path(const char* path, PathParts& out);

    // Binary mode reads bytes as stored; text mode is for the list file.
    File* open_read(const char* path, bool binary);
    std::size_t read(File* f, void* buf, std::size_t n);
    // Next whitespace-separated word, cut to size - 1 bytes; false at end.
    bool read_word(File* f, char* buf, std::size_t size);
    void close(File* f);

    char switch_char() const { return '-'; }

    // ---- streams and exit ----------------------------------------------
    virtual void write_out(const char* text, std::size_t n);
    virtual void write_err(const char* text, std::size_t n);
    [[noreturn]] virtual void exit(int code) = 0;

protected:
    // Left uninitialised: graphics_open clears it, and until then its
    // 300 KB are never touched, so a viewer that shows no miniature never
    // has them resident.
    std::array<std::uint8_t, gfx_width * gfx_height> graphics_;
    int text_rows_ = 25;
    bool graphics_mode_ = false;
    std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
    int cursor_row_ = 0, cursor_col_ = 0;

private:
    // Each row in the order the adapter shows them.
    void straighten_rows();

    std::array<Cell, video_cells> video_{};
    std::array<Cell*, video_rows> rows_{};
    std::uint8_t pending_scan_ = 0;
    struct Search;
    Search* search_;
};

// The one platform the core talks to; inline, as the core reaches it for
// every character.
inline Platform* installed = nullptr;
inline void install(Platform* p) { installed = p; }
inline Platform& pc() { return *installed; }

}  // namespace platform
