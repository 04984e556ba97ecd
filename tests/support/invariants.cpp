#include "support/invariants.h"

#include <cstdint>
#include <cstring>

#include "engine/feed.h"
#include "engine/screen.h"
#include "platform/platform.h"

namespace zrk_test {

namespace {

constexpr int shown_rows = 25;
// The guard is the 64 KB after the buffer's last line at 80 columns: a
// picture of that width writes nothing there.
constexpr std::size_t used_bytes = std::size_t{engine::scrollback_lines} * engine::screen_cols * sizeof(platform::Cell);
constexpr std::size_t guard_bytes = 65536;
static_assert(used_bytes + guard_bytes <= platform::block_size);
constexpr std::uint8_t canary = 0xA5;

std::string range(const char* name, int v, int lo, int hi) {
    if (v >= lo && v <= hi) return "";
    return std::string(name) + "=" + std::to_string(v) + " outside " + std::to_string(lo) + ".." + std::to_string(hi) +
           "; ";
}

}  // namespace

std::string engine_invariants() {
    using namespace engine;
    std::string e;
    e += range("cursor_col", screen.cursor_col, 1, screen.cols);
    e += range("cols", screen.cols, screen_cols, max_cols);
    e += range("cursor_row", screen.cursor_row, 1, screen.screen_rows);
    e += range("screen_rows", screen.screen_rows, 25, 50);
    e += range("scroll_top", screen.scroll_top, 1, scrollback_lines - shown_rows + 1);
    e += range("scroll_max", screen.scroll_max, screen.scroll_top, scrollback_lines - shown_rows + 1);

    const std::uint8_t* start = feed.read_window.data();
    const std::ptrdiff_t at = feed.read_ptr - start, end = feed.data_end - start;
    if (end < 0 || end > window_size) {
        e += "data_end outside feed.read_window; ";
    } else if (at < 0 || at > end) {
        e += "read_ptr outside the data in feed.read_window; ";
    } else if (feed.read_window[window_size] != 0 || *feed.data_end != 0) {
        e += "the 0 byte behind the data was overwritten; ";
    }
    return e;
}

void guard_scrollback_tail() {
    if (engine::screen.scrollback)
        std::memset(reinterpret_cast<std::uint8_t*>(engine::screen.scrollback) + used_bytes, canary, guard_bytes);
}

std::string scrollback_tail_intact() {
    // A wider picture owns the guard's bytes.
    if (!engine::screen.scrollback || engine::screen.cols != engine::screen_cols) return "";
    const auto* tail = reinterpret_cast<const std::uint8_t*>(engine::screen.scrollback) + used_bytes;
    for (std::size_t i = 0; i < guard_bytes; ++i)
        if (tail[i] != canary)
            return "scrollback written behind its last line at byte " + std::to_string(used_bytes + i);
    return "";
}

std::string standard_output_sound(const std::string& out) {
    static constexpr char prefix[] = "Incomplete sequence at ";
    static constexpr char cut[] = "Picture cut at 65535 lines";
    constexpr std::size_t prefix_size = sizeof prefix - 1;
    std::size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, sizeof cut - 1, cut) == 0) {
            i += sizeof cut - 1;
            continue;
        }
        if (out.compare(i, prefix_size, prefix) != 0) return "unexpected standard output: " + out.substr(i, 40);
        i += prefix_size;
        const std::size_t digits = i;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
        if (i == digits) return "a message without its offset";
    }
    return "";
}

}  // namespace zrk_test
