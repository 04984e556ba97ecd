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
    // The interpreter's notes and the readers' about a broken file: some
    // end in a number, some in a number and a word.
    struct Note {
        const char* text;
        bool number;
        const char* after;
    };
    static constexpr Note notes[] = {
        {"Incomplete sequence at ", true, ""},
        {"Picture cut at 65535 lines", false, ""},
        {"Picture cut at 1024 columns", false, ""},
        {"BIN data ends in half a cell", false, ""},
        {"XBin header is cut short", false, ""},
        {"XBin header is missing", false, ""},
        {"XBin header gives width 0", false, ""},
        {"XBin header gives height 0", false, ""},
        {"XBin header gives font height ", true, ""},
        {"XBin palette is cut short", false, ""},
        {"XBin font is cut short", false, ""},
        {"XBin data ends after ", true, " cells"},
        {"ADF file is cut short before its cells", false, ""},
        {"IDF file is cut short", false, ""},
        {"IDF header gives a window with x2 before x1", false, ""},
        {"TundraDraw header is missing", false, ""},
        {"IcyDraw file is not a PNG", false, ""},
        {"IcyDraw file has no document header", false, ""},
        {"IcyDraw file of a newer layout, which this build does not read", false, ""},
        {"IcyDraw file has damaged records, skipped", false, ""},
        {"IcyDraw file unpacks to more than 64 MiB: read no further", false, ""},
        {"IcyDraw file compressed in a way this build does not know", false, ""},
        {"IcyDraw file compressed with Zstandard, and libzstd (libzstd1) is not installed", false, ""},
    };
    std::size_t i = 0;
    while (i < out.size()) {
        const Note* found = nullptr;
        for (const Note& n : notes)
            if (out.compare(i, std::strlen(n.text), n.text) == 0) {
                found = &n;
                break;
            }
        if (!found) return "unexpected standard output: " + out.substr(i, 40);
        i += std::strlen(found->text);
        if (found->number) {
            const std::size_t digits = i;
            while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
            if (i == digits) return "a message without its number";
            const std::size_t n = std::strlen(found->after);
            if (out.compare(i, n, found->after) != 0) return "a message cut after its number";
            i += n;
        }
    }
    return "";
}

}  // namespace zrk_test
