// SPDX-License-Identifier: GPL-2.0-or-later
// Feeding a file through the read window, pacing it, and the viewing loop that hands its bytes to a reader.
#include "engine/feed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/interpreter.h"
#include "engine/music.h"
#include "engine/options.h"
#include "engine/readers/readers.h"
#include "engine/screen.h"
#include "engine/store_cells.h"
#include "platform/cp437.h"
#include "platform/pixels.h"

namespace engine {

using platform::pc;

namespace {

// Bytes that next_char hands back as they stand and put_char stores: all but
// the starts of sequences and line breaks, the Ctrl-Z that ends the text and
// the NUL, a cell too but left to the general path, which tells the one at
// the end of the data from those inside it.
constexpr std::array<bool, 256> shown_as_is = [] {
    std::array<bool, 256> t{};
    t.fill(true);
    for (const std::uint8_t c : {0x00, 0x0A, 0x0D, 0x1A, 0x1B}) t[c] = false;
    return t;
}();

// The same for UTF-8 text: the bytes of more than one byte's characters are
// left to the decoder, and the control characters to put_unicode.
constexpr std::array<bool, 256> shown_as_is_utf8 = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
    return t;
}();

// Sixteen bytes of the window, taken at once in the long runs of text.
using Chunk = std::uint8_t __attribute__((vector_size(16)));

// Whether none of the 16 bytes at text is a control character (nor, in
// UTF-8 text, a byte of a longer character): such a chunk is all cells.
template <bool utf8>
bool plain_chunk(const std::uint8_t* text) {
    Chunk bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    auto control = bytes < 0x20;
    if constexpr (utf8) control |= bytes >= 0x7F;
    std::uint64_t found[2];
    std::memcpy(found, &control, sizeof found);
    return (found[0] | found[1]) == 0;
}

// The viewing loop's steps for the character next_char has just returned
// and the plain characters after it along the cursor's row, taken at once:
// most of a file is such runs, and for each character the general path
// would only find again that there is no delay, no refill due, nothing to
// interpret and the cursor inside the row. The keyboard is asked once,
// before the run: no delay is waited within it, so the run ends a fraction
// of a microsecond after a key arrives during it. An abort already made
// (Esc read by the music player) leaves the character to the general path,
// which shows it and ends the file. Returns the number of characters shown,
// 0 when the general path must show this one.
template <bool utf8>
int show_run() {
    constexpr const std::array<bool, 256>& shown = utf8 ? shown_as_is_utf8 : shown_as_is;
    if (!shown[*feed.read_ptr] || feed.abort_flag || pc().key_available()) return 0;
    // The chunks never read past the window; the 0 byte in its last place
    // would have ended the run there anyway. With a baud rate, nor past the
    // bytes the line has let through.
    int stop = static_cast<int>(feed.read_window.size());
    if ((options.char_delay | options.baud) != 0) {
        if (options.char_delay != 0) return 0;
        stop = static_cast<int>(std::min<long>(stop, read_offset() + feed.paced_to - file_offset()));
    }
    if constexpr (utf8) take_pending_wrap();
    const int row = screen.cursor_row, col = screen.cursor_col, line = screen.scroll_top + row - 1;
    if (row < 1 || row > screen.screen_rows || row > platform::video_rows || col < 1 || col > screen.cols ||
        line > scrollback_lines)
        return 0;
    int limit = screen.cols - col + 1;
    if (feed.more_data) limit = std::min(limit, refill_mark + 1 - read_offset());
    limit = std::min(limit, stop - read_offset());

    const std::uint8_t* const text = feed.read_ptr;
    const std::uint8_t attr = screen.text_attr;
    Cell* const video = pc().video_row(row - 1) + (col - 1);
    Cell* const buffer = &scrollback_cell(line, col);
    int n = 0;
    while (n + 16 <= limit && plain_chunk<utf8>(text + n)) n += 16;
    while (n < limit && shown[text[n]]) ++n;
    if (n == 0) return 0;
    if (line > screen.last_written) screen.last_written = line;
    store_cells(text, n, attr, video, buffer, false);
    if (screen.extras) store_extras(row, col, line, n, screen.text_extra);
    feed.read_ptr += n;
    advance_cursor(n);
    return n;
}

// A character file's record may give a width beyond the PC's 80 columns
// (ASCII, ANSI, ANSiMation, PCBoard, Avatar: its first number); any other
// picture is 80 wide.
bool character_file(const platform::Sauce& s) {
    return s.present && s.data_type == 1 && (s.file_type <= 2 || s.file_type == 4 || s.file_type == 5);
}

int sauce_width(const platform::Sauce& s) {
    return character_file(s) && s.tinfo1 > screen_cols ? s.tinfo1 : screen_cols;
}

// The file's data into the window: from the file, or from the text its BBS
// codes were turned into.
std::size_t read_data(std::uint8_t* to, std::size_t n) {
    if (feed.has_ahead && n > 0) {
        feed.has_ahead = false;
        to[0] = feed.ahead;
        return 1 + read_data(to + 1, n - 1);
    }
    if (!feed.memory) return platform::dos().read(feed.current_file, to, n);
    n = std::min(n, feed.memory_left);
    std::memcpy(to, feed.memory, n);
    feed.memory += n;
    feed.memory_left -= n;
    return n;
}

// The window filled from the start of the file's data; the bytes it holds.
std::size_t load_window() {
    const std::size_t got = read_data(feed.read_window.data(), window_size);
    feed.more_data = got == window_size;
    feed.read_window[got] = 0;
    feed.read_ptr = feed.read_window.data();
    feed.data_end = feed.read_ptr + got;
    window_loaded();
    return got;
}

}  // namespace

void read_rest(platform::File* file, std::vector<std::uint8_t>& data, std::size_t most) {
    for (std::size_t n = data.size(); n < most;) {
        data.resize(n + (std::size_t{1} << 20));
        const std::size_t in = platform::dos().read(file, data.data() + n, data.size() - n);
        n += in;
        data.resize(n);
        if (in == 0) break;
    }
}

namespace {

// The whole file, its first `got` bytes already in the window. A file of
// more than a picture's worth is read as far as that: the buffer's 128 MB
// of cells with room for a header, a font and a palette.
std::vector<std::uint8_t>& whole_file(std::size_t got) {
    static std::vector<std::uint8_t> data;
    constexpr std::size_t most = platform::block_size + (std::size_t{1} << 20);
    data.assign(feed.read_window.data(), feed.read_window.data() + got);
    if (feed.more_data) read_rest(feed.current_file, data, most);
    return data;
}

// A picture a reader drew whole: nothing is left for the viewing loop.
bool drawn_whole() {
    feed.more_data = false;
    feed.read_window[0] = 0;
    feed.read_ptr = feed.read_window.data();
    feed.data_end = feed.read_ptr;
    return true;
}

// A file of another format than ANSI: a binary one is drawn whole into the
// canvas here (true: nothing is left to interpret); one with BBS codes is
// read whole, turned into ANSI, and the window filled with that. data is
// the whole file, its record cut off.
[[gnu::noinline]] bool read_format(Format format, std::vector<std::uint8_t>& data) {
    if (format == Format::rip) {
        read_rip(data.data(), data_size(feed.sauce, data.data(), data.size()));
        return drawn_whole();
    }
    if (is_binary(format)) {
        static platform::Look look;
        look = pc().look();
        feed.picture =
            read_binary(format, feed.sauce, data.data(), data_size(feed.sauce, data.data(), data.size()), look);
        pc().set_look(look);
        return drawn_whole();
    }
    static std::vector<std::uint8_t> text;
    translate_bbs(format, data.data(), data.size(), text);
    feed.memory = text.data();
    feed.memory_left = text.size();
    load_window();
    return false;
}

// The format the file is read in; data gets the whole file where that was
// read to decide it, and stays empty otherwise.
[[gnu::noinline]] Format find_format(const char* name, std::size_t got, std::vector<std::uint8_t>*& data) {
    data = nullptr;
    if (options.format != Format::automatic) return options.format;
    if (!detection_reads_whole(feed.sauce, name)) return detect_format(feed.sauce, feed.read_window.data(), got, name);
    data = &whole_file(got);
    return detect_format(feed.sauce, data->data(), data_size(feed.sauce, data->data(), data->size()), name);
}

// The plain VGA look but for what the record asks of the font and the cells.
void take_look() {
    static platform::Look look;
    look.reset();
    const platform::Sauce& s = feed.sauce;
    bool known;
    if (s.present) look.builtin = platform::font_named(s.font, known);
    const int spacing = s.present ? s.letter_spacing() : 0;
    look.letter_spacing = options.letter_spacing                     ? options.letter_spacing
                          : platform::eight_pixel_font(look.builtin) ? 8
                          : spacing == 1                             ? 8
                          : spacing == 2                             ? 9
                                                                     : 0;
    look.aspect = s.present ? s.aspect() : 0;
    pc().set_look(look);
}

// Before the first cell: a record that says iCE colours, or -I, shows bit 7
// as a bright background from the start. Kept out of view_file, whose loop
// is the hot path and is inlined only while view_file stays small.
[[gnu::noinline]] void take_record(platform::File* file, const char* name) {
    platform::dos().read_sauce(file, feed.sauce);
    pc().set_blink_enabled(!(options.ice || feed.sauce.ice()));
    take_look();
    set_canvas_width(options.width ? options.width : sauce_width(feed.sauce));
    static char title[512];
    platform::sauce_title(feed.sauce, name, title, sizeof title);
    pc().set_title(title[0] ? title : nullptr);
}

// The viewing loop of UTF-8 text: view_file's, with each character of more
// than one byte decoded and put where CP437 would have put one byte.
[[gnu::noinline]] void view_utf8() {
    const bool paced = (options.char_delay | options.baud) != 0;
    while (*feed.read_ptr != 0 || feed.read_ptr != feed.data_end) {
        if (!paced) {
            run_plain();
            if (*feed.read_ptr == 0 && feed.read_ptr == feed.data_end) break;
        }
        const std::uint8_t c = next_char();
        if (show_run<true>()) continue;
        if (c == 0 && feed.read_ptr == feed.data_end) break;  // sequences or line ends ran to the end
        int cells = 1;
        if (c >= 0x7F || (c < 0x20 && c != 0x00 && c != 0x1A)) {
            const char* p = reinterpret_cast<const char*>(feed.read_ptr);
            const char32_t cp = platform::utf8_decode(p);
            feed.read_ptr = reinterpret_cast<std::uint8_t*>(const_cast<char*>(p)) - 1;
            if ((options.char_delay | options.baud) != 0) pace_through(feed.read_ptr);  // shown once all of it has come
            cells = put_unicode(cp);
        } else {
            if (c != 0x1A) take_pending_wrap();
            put_char(c);
        }
        // A wrap held at the buffer's last line, taken above, has ended the
        // data at this character: the end stays where it was put.
        if (feed.read_ptr == feed.data_end) break;
        ++feed.read_ptr;
        // An Esc the pacing took has ended the file: the next key is the review's.
        if (!feed.abort_flag && pc().key_available() && pc().read_char() == 27) feed.abort_flag = -1;
        if (feed.abort_flag) break;
        advance_cursor(cells);
    }
}

// Whether the file goes on past a full window: a byte is read ahead, and
// handed to the window's next refill.
bool data_follows() {
    if (!feed.more_data) return false;
    if (read_data(&feed.ahead, 1) == 1) return feed.has_ahead = true;
    feed.more_data = false;
    return false;
}

// A record that names a PC font ("IBM VGA", "IBM EGA43", ...) is CP437 art;
// one that names another font the build has (the Amiga's, the C64's), text
// in that font's 8-bit codes.
bool asks_pc_font(const platform::Sauce& s) {
    bool known;
    return s.present && (std::strncmp(s.font, "IBM ", 4) == 0 ||
                         (platform::font_named(s.font, known) != platform::BuiltinFont::mode && known));
}

}  // namespace

bool text_is_utf8(const std::uint8_t* data, std::size_t n, bool more, const platform::Sauce& sauce) {
    if (asks_pc_font(sauce)) return false;
    bool multi = false;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = data[i];
        if (b == 0x1A) break;
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                                : b >= 0xE0 && b <= 0xEF ? 3
                                : b >= 0xF0 && b <= 0xF4 ? 4
                                                         : 0;
        if (len == 0) return false;
        if (i + len > n) {
            // Cut by the end of what was read: the rest decides nothing.
            for (std::size_t k = i + 1; k < n; ++k)
                if ((data[k] & 0xC0) != 0x80) return false;
            return more && multi;
        }
        char buf[5] = {};
        std::memcpy(buf, data + i, len);
        const char* p = buf;
        platform::utf8_decode(p);
        if (p != buf + len) return false;  // a byte that starts no character, or bad ones after it
        multi = true;
        i += len;
    }
    return multi;
}

void view_file(platform::File* file, const char* name) {
    set_sgr(0);
    pen.inverse = false;
    drop_extras();
    // In place: a fresh Feed built beside it and copied took 27 KB of the
    // stack, pages a short process pays for.
    std::destroy_at(&feed);
    std::construct_at(&feed);
    platform::pixels.used = false;
    feed.current_file = file;
    screen.scroll_top = 1;
    screen.scroll_max = 1;
    screen.wrap = true;
    screen.wrap_pending = false;
    screen.last_written = 0;
    music = Music{};
    screen.text_attr = 7;
    take_record(file, name);

    clear_text(options.hires_lines);

    const std::size_t got = load_window();
    std::vector<std::uint8_t>* whole;
    feed.format = find_format(name, got, whole);
    if (feed.format != Format::ansi) {
        if (read_format(feed.format, whole ? *whole : whole_file(got))) return;
    } else if (whole && feed.more_data) {
        // The rest of the file has been read to decide: the text is read
        // from there.
        feed.memory = whole->data();
        feed.memory_left = whole->size();
        load_window();
    }
    // UTF-8 is a way of reading ANSI text: the other formats have their own.
    using Text = Options::Text;
    feed.utf8 = feed.format == Format::ansi &&
                (options.text == Text::utf8 ||
                 (options.text == Text::detect &&
                  // A character cut by the window's end is judged by what follows
                  // it, if anything does.
                  text_is_utf8(feed.read_window.data(), got,
                               got > 0 && feed.read_window[got - 1] >= 0x80 && data_follows(), feed.sauce)));
    if (feed.utf8) return view_utf8();

    // Unpaced, most of a file goes through run_plain; the loop below takes
    // the bytes it leaves, one step each. A 0 byte is the end only where the
    // data ends: the byte is tested first, the place only for a 0.
    const bool paced = (options.char_delay | options.baud) != 0;
    for (;;) {
        if (!paced) run_plain();
        if (*feed.read_ptr == 0 && feed.read_ptr == feed.data_end) break;
        const std::uint8_t c = next_char();
        if (show_run<false>()) continue;
        if (c == 0 && feed.read_ptr == feed.data_end) break;  // sequences or line ends ran to the end
        put_char(c);
        ++feed.read_ptr;
        // An Esc the pacing took has ended the file: the next key is the review's.
        if (!feed.abort_flag && pc().key_available() && pc().read_char() == 27) feed.abort_flag = -1;
        if (feed.abort_flag) break;
        ++screen.cursor_col;
        check_wrap();
    }
}

int written_height() {
    int lines = screen.last_written;
    const platform::Sauce& s = feed.sauce;
    if (character_file(s) && s.tinfo2 > lines && s.tinfo2 <= last_line()) lines = s.tinfo2;
    return lines;
}

void end_data() {
    feed.data_end = feed.read_ptr;
    *feed.read_ptr = 0;
    feed.more_data = false;
    feed.abort_flag = -1;
    window_loaded();
}

void pace_through(const std::uint8_t* last) {
    // The 0 that ends the data is no byte: nothing to wait for.
    if (last >= feed.data_end) last = feed.data_end - 1;
    if (last < feed.read_window.data()) return;
    const long upto = feed.window_base + (last - feed.read_window.data());
    while (options.char_delay != 0 && !feed.abort_flag && feed.delayed_to <= upto) {
        pc().wait_ms(options.char_delay);
        ++feed.delayed_to;
        if (pc().key_available() && pc().read_char() == 27) feed.abort_flag = -1;
    }
    // Sixty refreshes a second, each of a whole number of milliseconds that
    // add up to the second.
    constexpr int fps = 60;
    while (options.baud != 0 && !feed.abort_flag && upto >= feed.paced_to) {
        const int k = feed.pace_frame;
        feed.pace_frame = (k + 1) % fps;
        pc().wait_ms((k + 1) * 1000 / fps - k * 1000 / fps);
        // Ten bits a byte on the line.
        const long credit = feed.pace_credit + options.baud;
        feed.paced_to += credit / (10 * fps);
        feed.pace_credit = credit % (10 * fps);
        if (pc().key_available() && pc().read_char() == 27) feed.abort_flag = -1;
    }
}

void refill_window() {
    std::uint8_t* const start = feed.read_window.data();
    feed.window_base += feed.read_ptr - start;
    const auto tail = static_cast<std::size_t>(start + window_size - feed.read_ptr);
    std::memmove(start, feed.read_ptr, tail);
    std::memset(start + tail, 0, window_size - tail);
    const std::size_t want = window_size - tail;
    const std::size_t got = want ? read_data(start + tail, want) : 0;
    if (want) feed.more_data = got == want;
    start[tail + got] = 0;
    feed.read_ptr = start;
    feed.data_end = start + tail + got;
    window_loaded();
}

}  // namespace engine
