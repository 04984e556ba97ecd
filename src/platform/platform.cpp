// SPDX-License-Identifier: GPL-2.0-or-later
// The device interface's shared half: video memory rows, text modes, the cursor and scrolling every front end inherits.
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {
constexpr Cell blank{0x20, 0x07};
}  // namespace

Platform::Platform() {
    straighten_rows();
    for (int r = 0; r < video_rows; ++r) fill_cells(video_row(r), text_cols_, Cell{0, 0});
}

void Platform::set_text_mode(int rows) {
    if (rows != 25 && rows != 43 && rows != 50) return;
    text_rows_ = rows;
    graphics_mode_ = false;
    straighten_rows();
    for (int r = 0; r < video_rows; ++r) fill_cells(video_row(r), text_cols_, blank);
    if (extras_used_) std::fill_n(extras_.get(), video_rows * max_text_cols, Extra{});
    cursor_start_ = 6;
    cursor_end_ = 7;
}

void Platform::set_text_cols(int cols) {
    cols = std::clamp(cols, video_cols, max_text_cols);
    if (cols == text_cols_) return;
    text_cols_ = cols;
    straighten_rows();
    for (int r = 0; r < video_rows; ++r) fill_cells(video_row(r), text_cols_, blank);
}

// The rows sit text_cols() apart at the end of the cells, the last one
// ending where the guard starts: an 80-column screen touches its own 8 KB
// and nothing of the 100 KB a 1024-column one takes, and a write past the
// last row lands in the guard at any width.
void Platform::straighten_rows() {
    Cell* const first = memory_.cells.data() + memory_.cells.size() - std::size_t{video_rows} * text_cols_;
    for (int r = 0; r < video_rows; ++r) rows_[static_cast<std::size_t>(r)] = first + r * text_cols_;
}

void Platform::use_extras() {
    if (!extras_) extras_ = std::make_unique<Extra[]>(video_rows * max_text_cols);
    extras_used_ = true;
}

void Platform::drop_extras() {
    if (extras_used_) std::fill_n(extras_.get(), video_rows * max_text_cols, Extra{});
    extras_used_ = false;
}

void Platform::copy_extras(Extra* out) const {
    for (int r = 0; r < video_rows; ++r) out = std::copy_n(extra_row(r), video_cols, out);
}

void Platform::put_pixel_exact(int x, int y, int colour, std::uint32_t exact) {
    if (static_cast<unsigned>(x) >= gfx_width || static_cast<unsigned>(y) >= gfx_height) return;
    put_pixel(x, y, colour);
    if (!graphics_exact_used_) {
        if (!graphics_exact_) graphics_exact_ = std::make_unique<std::uint32_t[]>(gfx_width * gfx_height);
        std::fill_n(graphics_exact_.get(), gfx_width * gfx_height, 0u);
        graphics_exact_used_ = true;
    }
    graphics_exact_[static_cast<std::size_t>(y) * gfx_width + static_cast<std::size_t>(x)] = exact;
}

void Platform::write_video(int at, const Cell* cells, int n) {
    if (at < 0) {  // cells before the start are dropped too
        if (n <= -at) return;
        cells -= at;
        n += at;
        at = 0;
    }
    n = std::min(n, video_cells - at);
    while (n > 0) {
        const int col = at % video_cols, count = std::min(n, video_cols - col);
        std::copy_n(cells, count, video_row(at / video_cols) + col);
        if (extras_used_) std::fill_n(extra_row(at / video_cols) + col, count, Extra{});
        cells += count;
        at += count;
        n -= count;
    }
}

void Platform::copy_video(Cell* out) const {
    for (int r = 0; r < video_rows; ++r) out = std::copy_n(video_row(r), video_cols, out);
}

void Platform::set_cursor_shape(std::uint8_t start, std::uint8_t end) {
    cursor_start_ = start;
    cursor_end_ = end;
}

void Platform::set_cursor_pos(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
}

void Platform::get_cursor(std::uint16_t& pos, std::uint16_t& shape) const {
    pos = static_cast<std::uint16_t>(((cursor_row_ & 0xFF) << 8) | (cursor_col_ & 0xFF));
    shape = static_cast<std::uint16_t>((cursor_start_ << 8) | cursor_end_);
}

void Platform::scroll_up(int n, std::uint8_t attr, int top, int left, int bottom, int right) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= video_rows) bottom = video_rows - 1;
    if (right >= text_cols_) right = text_cols_ - 1;
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (n <= 0 || n >= height) n = height;
    const int width = right - left + 1;
    const auto row = rows_.begin();
    if (width == text_cols_)
        std::rotate(row + top, row + top + n, row + bottom + 1);  // the rows that left come in at the bottom
    else
        for (int r = top; r + n <= bottom; ++r) {
            std::copy_n(video_row(r + n) + left, width, video_row(r) + left);
            if (extras_used_) std::copy_n(extra_row(r + n) + left, width, extra_row(r) + left);
        }
    for (int r = bottom - n + 1; r <= bottom; ++r) {
        fill_cells(video_row(r) + left, width, Cell{0x20, attr});
        if (extras_used_) std::fill_n(extra_row(r) + left, width, Extra{});
    }
}

std::uint8_t Platform::read_char() {
    if (pending_scan_ != 0) {
        const std::uint8_t scan = pending_scan_;
        pending_scan_ = 0;
        return scan;
    }
    const std::uint16_t key = read_key();
    const auto ch = static_cast<std::uint8_t>(key & 0xFF);
    if (ch == 0) pending_scan_ = static_cast<std::uint8_t>(key >> 8);
    return ch;
}

bool Platform::graphics_open() {
    graphics_.fill(0);
    graphics_exact_used_ = false;
    graphics_mode_ = true;
    return true;
}

void Platform::graphics_close() {
    graphics_mode_ = false;
    set_text_mode(25);
}

void Platform::raise_break() {
    if (break_handler_) break_handler_();
    exit(0);
    std::abort();  // a front end's exit never comes back
}

void Platform::write_out(const char* text, std::size_t n) {
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
}

void Platform::write_err(const char* text, std::size_t n) {
    std::fwrite(text, 1, n, stderr);
    std::fflush(stderr);
}

}  // namespace platform
