// The window front end: its VGA picture checked pixel by pixel in-process,
// its key mapping as a table, and zrkview-sdl itself under Xvfb with keys
// from xdotool and screenshots from ZRKVIEW_SHOT.
#include "frontends/window/window.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontends/window/png_read.h"
#include "frontends/window/thumb_cache.h"
#include "platform/vga/raster.h"
#include "platform/vga_palette.h"
#include "shell/help_text.h"
#include "support/harness.h"

namespace {

using platform::Cell;
using zrk_test::spawn_program;
namespace raster = platform::raster;

std::uint32_t rgb(int colour) {
    const platform::Rgb c = platform::vga_palette[colour];
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// ---- the picture, in-process ---------------------------------------------

struct Screen {
    std::array<Cell, platform::video_cells> video;
    raster::TextState state;
    std::unique_ptr<raster::Frame> frame = std::make_unique<raster::Frame>();
    Screen(int rows) {
        video.fill(Cell{0x20, 0x07});
        state.rows = rows;
        state.cursor_start = 0x20;  // hidden unless a test shows it
    }
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) { video[row * 80 + col] = Cell{ch, attr}; }
    void draw() { raster::draw_text(video.data(), state, *frame); }
    // Pixel of cell (row, col) from 0, at x 0..8 and scan line y.
    std::uint32_t px(int row, int col, int x, int y) const {
        const int h = raster::font_height(state.rows);
        return frame->at(col * 9 + x, row * h + y) & 0xFFFFFF;
    }
    // The nine pixels of one scan line as bits, leftmost highest.
    unsigned line(int row, int col, int y, int colour) const {
        unsigned bits = 0;
        for (int x = 0; x < 9; ++x) bits = bits << 1 | (px(row, col, x, y) == rgb(colour) ? 1u : 0u);
        return bits;
    }
};

TEST(WindowPicture, ModesFontsAndTheNinthColumn) {
    struct Mode {
        int rows, height, frame_height, a_bar_line;  // the line of A's crossbar, 0xFE
    };
    for (const Mode m : {Mode{25, 16, 400, 7}, Mode{43, 14, 602, 8}, Mode{50, 8, 400, 3}}) {
        SCOPED_TRACE(m.rows);
        Screen s(m.rows);
        s.put(0, 0, 'A', 0x07);
        s.put(0, 1, 0xDB, 0x07);  // full block: all nine columns
        s.put(0, 2, 0xDC, 0x07);  // lower half block
        s.put(0, 3, 0xC4, 0x07);  // horizontal line: joins its neighbour
        s.put(m.rows - 1, 79, 0xDB, 0x0F);
        s.draw();
        ASSERT_EQ(s.frame->width, 720);
        ASSERT_EQ(s.frame->height, m.frame_height);
        EXPECT_EQ(s.line(0, 0, m.a_bar_line, 7), 0xFEu << 1);  // eight font columns, a blank ninth
        for (int y = 0; y < m.height; ++y) {
            EXPECT_EQ(s.line(0, 1, y, 7), 0x1FFu);
            // The half block's edge line differs between fonts; the rest does not.
            const bool top = y<m.height / 2 - 1, bottom = y> m.height / 2;
            if (top || bottom) {
                EXPECT_EQ(s.line(0, 2, y, 7), bottom ? 0x1FFu : 0u) << y;
            }
            const unsigned dash = s.line(0, 3, y, 7);
            EXPECT_TRUE(dash == 0 || dash == 0x1FF) << y;
        }
        EXPECT_EQ(s.px(m.rows - 1, 79, 8, m.height - 1), rgb(15));  // the last cell is drawn
    }
}

TEST(WindowPicture, SmallFontsHaveCp437WhereCp865Differs) {
    // Cent, yen and right guillemet, where the cp865 fonts hold o-slash,
    // O-slash and the currency sign.
    struct Glyph {
        int rows;
        std::uint8_t ch;
        int y;
        unsigned bits;
    };
    for (const Glyph g :
         {Glyph{50, 0x9B, 0, 0x18}, Glyph{50, 0x9D, 0, 0x66}, Glyph{50, 0xAF, 1, 0xCC}, Glyph{43, 0x9B, 2, 0x18},
          Glyph{43, 0x9D, 3, 0x66}, Glyph{43, 0xAF, 5, 0xD8}, Glyph{25, 0x9B, 1, 0x18}, Glyph{25, 0xAF, 5, 0xD8}}) {
        Screen s(g.rows);
        s.put(0, 0, g.ch, 0x07);
        s.draw();
        EXPECT_EQ(s.line(0, 0, g.y, 7), g.bits << 1) << g.rows << " rows, " << int(g.ch);
    }
}

// The fonts a record names, each drawn from Debian's fonts through its
// code page's Unicode table: a character shows the glyph of its own code
// point, whatever code CP437 gives that glyph.
std::vector<unsigned> glyph_lines(platform::BuiltinFont font, std::uint8_t ch, int rows = 25) {
    static platform::Look look;
    look = platform::Look{};
    look.builtin = font;
    Screen s(rows);
    s.state.look = &look;
    s.put(0, 0, ch, 0x07);
    s.draw();
    std::vector<unsigned> lines;
    const int height = s.frame->height / rows;
    for (int y = 0; y < height; ++y) {
        unsigned bits = 0;
        for (int x = 0; x < 8; ++x) bits = bits << 1 | ((s.frame->at(x, y) & 0xFFFFFF) == rgb(7) ? 1u : 0u);
        lines.push_back(bits);
    }
    return lines;
}

TEST(WindowPicture, CodePageFontsShowTheirOwnCharacters) {
    using F = platform::BuiltinFont;
    struct Same {
        F font;
        std::uint8_t ch, vga_ch;  // the VGA font's code of the same character
    };
    for (const Same c : {Same{F::cp852_16, 0xC4, 0xC4}, Same{F::cp852_8, 0xC4, 0xC4}, Same{F::cp855_14, 0xB0, 0xB0},
                         Same{F::cp737_16, 0x80, 'A'}, Same{F::cp737_16, 0x01, 0x01}, Same{F::cp775_16, 0x7F, 0x7F},
                         Same{F::cp852_16, 'a', 'a'}}) {
        const F vga = c.font == F::cp852_8 ? F::vga8 : c.font == F::cp855_14 ? F::vga14 : F::vga16;
        EXPECT_EQ(glyph_lines(c.font, c.ch), glyph_lines(vga, c.vga_ch)) << int(c.font) << " " << int(c.ch);
    }
    // Their own letters where CP437 has others: Greek omega, Baltic C
    // acute, a with ogonek, Serbian dje.
    struct Other {
        F font;
        std::uint8_t ch, like;  // a CP437 code the letter must not look like
    };
    for (const Other c : {Other{F::cp737_16, 0xE0, 0xE0}, Other{F::cp775_14, 0x80, 0x80}, Other{F::cp852_16, 0xA5, 'a'},
                          Other{F::cp852_16, 0xA5, 0xA5}, Other{F::cp855_8, 0x80, 0x80}}) {
        const int height = static_cast<int>(glyph_lines(c.font, c.ch).size());
        const F vga = height == 8 ? F::vga8 : height == 14 ? F::vga14 : F::vga16;
        EXPECT_NE(glyph_lines(c.font, c.ch), glyph_lines(vga, c.like)) << int(c.font) << " " << int(c.ch);
        EXPECT_NE(glyph_lines(c.font, c.ch), std::vector<unsigned>(static_cast<std::size_t>(height), 0u));
    }
}

TEST(WindowPicture, NineteenLineAndAmigaFonts) {
    using F = platform::BuiltinFont;
    // The 480-line mode's 19 lines, its blocks whole.
    const std::vector<unsigned> block = glyph_lines(F::vga25g, 0xDB);
    EXPECT_EQ(block, std::vector<unsigned>(19, 0xFFu));
    EXPECT_NE(glyph_lines(F::vga25g, 'A'), std::vector<unsigned>(19, 0u));
    // The Amiga's 8 lines each shown twice in 25 rows, once in 50; its
    // letters its own, not the VGA's.
    const std::vector<unsigned> a16 = glyph_lines(F::amiga, 'A'), a8 = glyph_lines(F::amiga, 'A', 50);
    ASSERT_EQ(a16.size(), 16u);
    ASSERT_EQ(a8.size(), 8u);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(a16[static_cast<std::size_t>(y)], a8[static_cast<std::size_t>(y / 2)]);
    EXPECT_NE(a16, glyph_lines(F::vga16, 'A'));
    EXPECT_NE(a8, std::vector<unsigned>(8, 0u));
    EXPECT_NE(glyph_lines(F::amiga, 0xE4, 50), a8) << "Latin-1 a umlaut";
}

TEST(WindowPicture, PaletteAndAttributes) {
    Screen s(25);
    for (int c = 0; c < 16; ++c) s.put(0, c, 0xDB, static_cast<std::uint8_t>(c));
    s.put(1, 0, 0x20, 0x1E);  // a space shows only its background
    s.put(1, 1, 0xDC, 0x1E);  // yellow lower half on blue
    s.put(1, 2, 0x20, 0xF0);  // bit 7 blinks, it does not brighten the background
    s.draw();
    for (int c = 0; c < 16; ++c) EXPECT_EQ(s.px(0, c, 4, 8), rgb(c)) << c;
    EXPECT_EQ(s.px(1, 0, 4, 8), 0x0000AAu);
    EXPECT_EQ(s.px(1, 1, 4, 2), 0x0000AAu);
    EXPECT_EQ(s.px(1, 1, 4, 12), 0xFFFF55u);
    EXPECT_EQ(s.px(1, 2, 4, 8), 0xAAAAAAu);
}

TEST(WindowPicture, BlinkingCellsAndTheirRate) {
    Screen s(25);
    s.put(0, 0, 0xDB, 0x8E);
    s.put(0, 1, 0xDB, 0x0E);
    s.state.blink_on = false;
    s.draw();
    EXPECT_EQ(s.px(0, 0, 4, 8), 0u);       // blinking, in its dark phase
    EXPECT_EQ(s.px(0, 1, 4, 8), rgb(14));  // steady
    s.state.blink_on = true;
    s.draw();
    EXPECT_EQ(s.px(0, 0, 4, 8), rgb(14));

    // 70 Hz refresh: the cursor changes every 16 frames (228 ms), text every 32.
    EXPECT_TRUE(raster::cursor_phase_on(0));
    EXPECT_TRUE(raster::cursor_phase_on(228));
    EXPECT_FALSE(raster::cursor_phase_on(229));
    EXPECT_TRUE(raster::cursor_phase_on(457));
    EXPECT_TRUE(raster::blink_phase_on(456));
    EXPECT_FALSE(raster::blink_phase_on(457));
    EXPECT_FALSE(raster::blink_phase_on(913));
    EXPECT_TRUE(raster::blink_phase_on(914));
    EXPECT_EQ(raster::ms_to_next_phase(0), 229u);
    EXPECT_EQ(raster::ms_to_next_phase(228), 1u);
}

TEST(WindowPicture, WithICEColoursBit7IsTheBrightBackground) {
    Screen s(25);
    s.put(0, 0, 0x20, 0xF0);  // bright white background
    s.put(0, 1, 0xDC, 0x9E);  // yellow lower half on bright blue, never blinking
    s.state.ice = true;
    s.state.blink_on = false;
    s.draw();
    EXPECT_EQ(s.px(0, 0, 4, 8), rgb(15));
    EXPECT_EQ(s.px(0, 1, 4, 2), rgb(9));
    EXPECT_EQ(s.px(0, 1, 4, 12), rgb(14));
}

TEST(WindowPicture, CursorShapes) {
    struct Case {
        int rows;
        std::uint8_t start, end;
        bool on;
        int first, last;  // lines drawn; first > last for none
    };
    for (const Case c : {
             Case{25, 6, 7, true, 13, 14},    // the underline of the line field
             Case{25, 0, 7, true, 0, 15},     // its block in insert mode
             Case{43, 6, 7, true, 11, 12},    //
             Case{50, 6, 7, true, 6, 7},      //
             Case{50, 0, 7, true, 0, 7},      //
             Case{25, 13, 14, true, 13, 14},  // a shape for the tall cell as it is
             Case{25, 0x20, 0, true, 1, 0},   // hidden
             Case{25, 6, 7, false, 1, 0},     // in its dark phase
             Case{25, 7, 6, true, 1, 0},      // start below end: none on a VGA
         }) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << int(c.start) << "-" << int(c.end));
        Screen s(c.rows);
        s.state.cursor_row = 3;
        s.state.cursor_col = 10;
        s.state.cursor_start = c.start;
        s.state.cursor_end = c.end;
        s.state.cursor_on = c.on;
        s.draw();
        for (int y = 0; y < raster::font_height(c.rows); ++y)
            EXPECT_EQ(s.line(3, 10, y, 7), y >= c.first && y <= c.last ? 0x1FFu : 0u) << y;
        EXPECT_EQ(s.line(3, 11, c.first < c.last ? c.first : 0, 7), 0u);
    }
}

TEST(WindowPicture, GraphicsScreen) {
    std::vector<std::uint8_t> pixels(640 * 480, 0);
    pixels[0] = 14;
    pixels[479 * 640 + 639] = 1;
    pixels[100 * 640 + 200] = 0x1F;  // only the low four bits are a colour
    auto owned = std::make_unique<raster::Frame>();
    raster::Frame& frame = *owned;
    raster::draw_graphics(pixels.data(), frame);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    EXPECT_EQ(frame.at(0, 0) & 0xFFFFFF, rgb(14));
    EXPECT_EQ(frame.at(639, 479) & 0xFFFFFF, rgb(1));
    EXPECT_EQ(frame.at(200, 100) & 0xFFFFFF, rgb(15));
    EXPECT_EQ(frame.at(1, 0) & 0xFFFFFF, 0u);
}

TEST(WindowPicture, FourByThreeInAnyWindow) {
    struct Case {
        int w, h, x, y, rw, rh;
    };
    for (const Case c : {Case{1280, 960, 0, 0, 1280, 960}, Case{1920, 1080, 240, 0, 1440, 1080},
                         Case{800, 1000, 0, 200, 800, 600}, Case{641, 480, 0, 0, 640, 480}}) {
        const SDL_Rect r = platform::picture_rect(c.w, c.h);
        EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{c.x, c.y, c.rw, c.rh})) << c.w << "x" << c.h;
    }
}

TEST(WindowPicture, AWideModeShowsItsColumnsFromTheLeftOne) {
    // Rows of 300 cells, 100 of them shown from column 150: the picture is
    // 900 pixels wide, and the cursor and the blink test follow the offset.
    constexpr int stride = 300;
    std::vector<Cell> video(stride * 25, Cell{0x20, 0x07});
    video[150] = Cell{0xDB, 0x0E};                // the first shown column
    video[249] = Cell{0xDB, 0x0C};                // the last
    video[250] = Cell{0xDB, 0x8A};                // right of it: blinking, not shown
    video[24 * stride + 200] = Cell{0x20, 0x07};  // under the cursor
    raster::TextState state;
    state.cols = 100;
    state.left = 150;
    state.cursor_row = 24;
    state.cursor_col = 200;
    auto frame = std::make_unique<raster::Frame>();
    raster::draw_text(video.data(), stride, state, *frame);
    ASSERT_EQ(frame->width, 900);
    ASSERT_EQ(frame->height, 400);
    EXPECT_EQ(frame->at(4, 8) & 0xFFFFFF, rgb(14));
    EXPECT_EQ(frame->at(99 * 9 + 8, 8) & 0xFFFFFF, rgb(12));
    EXPECT_EQ(frame->at(50 * 9 + 4, 24 * 16 + 14) & 0xFFFFFF, rgb(7));  // the underline cursor at column 200
    EXPECT_EQ(frame->at(50 * 9 + 4, 24 * 16 + 8) & 0xFFFFFF, 0u);
    EXPECT_FALSE(raster::any_blinking(video.data(), stride, 25, 100, 150));
    EXPECT_TRUE(raster::any_blinking(video.data(), stride, 25, 101, 150));

    const SDL_Rect r = platform::text_rect(1280, 960, 160);  // twice as wide as 4:3, letterboxed
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{0, 240, 1280, 480}));
}

// ---- the keyboard --------------------------------------------------------

TEST(WindowKeys, KeyPressesGivePcKeyCodes) {
    struct Case {
        SDL_Scancode key;
        Uint16 mod;
        std::uint16_t code;  // 0: the character comes as text
    };
    for (const Case c : {
             Case{SDL_SCANCODE_ESCAPE, 0, 0x011B},
             Case{SDL_SCANCODE_RETURN, 0, 0x1C0D},
             Case{SDL_SCANCODE_KP_ENTER, 0, 0x1C0D},
             Case{SDL_SCANCODE_BACKSPACE, 0, 0x0E08},
             Case{SDL_SCANCODE_TAB, 0, 0x0F09},
             Case{SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
             Case{SDL_SCANCODE_UP, 0, 0x4800},
             Case{SDL_SCANCODE_PAGEDOWN, KMOD_NUM, 0x5100},
             Case{SDL_SCANCODE_INSERT, 0, 0x5200},
             Case{SDL_SCANCODE_DELETE, 0, 0x5300},
             Case{SDL_SCANCODE_KP_8, 0, 0x4800},         // keypad arrows without Num Lock
             Case{SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838},  // its digit with it, same scan code
             Case{SDL_SCANCODE_KP_5, 0, 0x4C00},
             Case{SDL_SCANCODE_KP_PLUS, 0, 0x4E2B},
             Case{SDL_SCANCODE_KP_MINUS, KMOD_NUM, 0x4A2D},
             Case{SDL_SCANCODE_F1, 0, 0x3B00},
             Case{SDL_SCANCODE_F10, KMOD_LSHIFT, 0x5D00},
             Case{SDL_SCANCODE_F2, KMOD_LCTRL, 0x5F00},
             Case{SDL_SCANCODE_F3, KMOD_LALT, 0x6A00},
             Case{SDL_SCANCODE_F12, 0, 0x8600},
             Case{SDL_SCANCODE_X, KMOD_LALT, 0x2D00},
             Case{SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
             Case{SDL_SCANCODE_1, KMOD_LALT, 0x7800},
             Case{SDL_SCANCODE_Q, KMOD_RALT, 0},  // AltGr types, as for @ on a German keyboard
             Case{SDL_SCANCODE_A, 0, 0},
             Case{SDL_SCANCODE_EQUALS, KMOD_LSHIFT, 0},
             Case{SDL_SCANCODE_LSHIFT, 0, 0},
         }) {
        SDL_Keysym k{};
        k.scancode = c.key;
        k.mod = c.mod;
        EXPECT_EQ(platform::pc_key_for(k), c.code) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

TEST(WindowKeys, TypedCharactersGivePcKeyCodes) {
    struct Case {
        char32_t cp;
        std::uint8_t scan;
        std::uint16_t code;
    };
    for (const Case c : {
             Case{'a', 0x1E, 0x1E61}, Case{'A', 0x1E, 0x1E41}, Case{' ', 0x39, 0x3920},
             Case{'/', 0, 0x352F},     // no key press seen: the US keyboard's scan code
             Case{'+', 0x0D, 0x4E2B},  // the main keyboard's plus and minus act as the keypad's
             Case{'-', 0x0C, 0x4A2D}, Case{U'\u00E4', 0x28, 0x2884},  // a-umlaut is CP437 0x84
             Case{U'\u2592', 0, 0x00B1},                              // a shade character, typed some other way
             Case{U'\u20AC', 0x12, 0},                                // the euro sign is not in CP437
         }) {
        EXPECT_EQ(platform::pc_key_for_text(c.cp, c.scan), c.code) << std::hex << static_cast<unsigned>(c.cp);
    }
}

// ---- zrkview-sdl under Xvfb ------------------------------------------------

std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

bool read_png(const std::string& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(image.width * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) out.rgb[i] = pixels[i] & 0xFFFFFF;
    return true;
}

// Waits up to ms for the process to end; its exit code, or -1 if it did not.
int wait_exit(pid_t pid, int ms) {
    int status = 0;
    if (!zrk_test::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Signals a process that is still running, by default to end at once, and reaps it.
void kill_and_reap(pid_t pid, int sig = SIGKILL) {
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
}

TEST(WindowProgram, WithoutADisplayItEndsAtOnceAndSaysOnlyWhy) {
    // SDL would fall back to a driver that shows nothing, and wait for keys.
    // The options are read before any window is asked for: -h gives the
    // usage text and an option error its message alone, as every front end
    // does. What the
    // display libraries say while SDL looks for a display is not shown.
    const std::string usage = zrk_test::banner + shell::usage_text("zrkview-sdl");
    const std::string help = "Try 'zrkview-sdl --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;  // exactly, or a prefix when it ends in ": "
    } cases[] = {
        {{"-h"}, usage},
        {{"-Z"}, zrk_test::banner + "zrkview-sdl: -Z: unknown option\n" + help},
        {{"-D"}, zrk_test::banner + "zrkview-sdl: -D: needs a value\n" + help},
        {{ZRK_SAMPLES_DIR "/colours.zrk"}, "zrkview-sdl: cannot open a window: "},
        {{"-M", "*.zrk"}, "zrkview-sdl: cannot open a window: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        zrk_test::TempDir dir;
        std::vector<std::string> argv{ZRK_WINDOW_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const pid_t pid =
            spawn_program(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "SDL_AUDIODRIVER=dummy"},
                          dir.path() + "/out", dir.path() + "/err", ZRK_SAMPLES_DIR);
        ASSERT_GT(pid, 0);
        const int code = wait_exit(pid, 20000);
        if (code == -1) kill_and_reap(pid);
        EXPECT_EQ(code, 1);
        const std::string err = zrk_test::read_file(dir.path() + "/err");
        if (c.err.back() == ' ') {
            EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, c.err);
        }
        EXPECT_EQ(zrk_test::read_file(dir.path() + "/out"), "");
    }
}

class WindowRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string xvfb = find_program("Xvfb");
        if (xvfb.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        // The server picks a free display and writes its number to the pipe.
        xvfb_pid_ = spawn_program({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"},
                                  {}, "/dev/null", "/dev/null", "", fds[1]);
        close(fds[1]);
        char buf[16] = {};
        const ssize_t n = xvfb_pid_ > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;
        close(fds[0]);
        if (n > 0) display_ = std::string(":") + std::to_string(std::atoi(buf));
    }
    static void TearDownTestSuite() {
        if (xvfb_pid_ > 0) kill_and_reap(xvfb_pid_, SIGTERM);
        xvfb_pid_ = -1;
        display_.clear();
    }
    void SetUp() override {
        if (find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        shots_ = dir_.path() + "/shots";
        std::filesystem::create_directory(shots_);
    }
    void TearDown() override {
        if (pid_ > 0 && wait_exit(pid_, 0) == -1) kill_and_reap(pid_);
    }

    // shot_dir is ZRKVIEW_SHOT (shots_ if empty), cwd where the viewer starts
    // and input its standard input.
    void start(const std::vector<std::string>& args, const std::string& shot_dir = "", const std::string& cwd = "",
               const std::string& input = "/dev/null", const std::vector<std::string>& more_env = {}) {
        std::vector<std::string> argv{ZRK_WINDOW_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        // D-Bus, which SDL's video subsystem opens, keeps a buffer to the end.
        std::vector<std::string> env{
            "DISPLAY=" + display_, "ZRKVIEW_SHOT=" + (shot_dir.empty() ? shots_ : shot_dir), "SDL_AUDIODRIVER=dummy",
            "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::filesystem::path(__FILE__).parent_path().string() +
                "/support/lsan-window.supp"};
        env.insert(env.end(), more_env.begin(), more_env.end());
        pid_ = spawn_program(argv, env, dir_.path() + "/out", dir_.path() + "/err", cwd, -1, input);
        ASSERT_GT(pid_, 0);
    }
    // Screenshot n (from 1), waiting for it: the picture and the window.
    void shot(int n, Image& picture, Image* window = nullptr) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d", n);
        const std::string path = shots_ + name + ".png";
        zrk_test::eventually([&] { return std::filesystem::exists(path); }, 20000);
        ASSERT_TRUE(read_png(path, picture)) << path;
        if (window) {
            ASSERT_TRUE(read_png(shots_ + name + "-window.png", *window));
        }
    }
    void run_xdotool(std::vector<std::string> args) {
        const std::string xdotool = find_program("xdotool");
        ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed (scripts/install-deps)";
        args.insert(args.begin(), xdotool);
        const pid_t p = spawn_program(args, {"DISPLAY=" + display_}, "/dev/null", dir_.path() + "/xdotool.err");
        ASSERT_EQ(wait_exit(p, 10000), 0) << zrk_test::read_file(dir_.path() + "/xdotool.err");
    }
    // Keys by their X names, to the viewer's window.
    void keys(const std::vector<std::string>& names) {
        // By the process: the title changes with the file shown. The keys go
        // to the focus, not to the window found: a key that ends the viewer
        // (or a file whose mode makes a new window) takes the window away
        // before its release is sent, which an event sent to it would fail on.
        run_xdotool({"search", "--sync", "--pid", std::to_string(pid_), "--name", ".", "windowfocus", "--sync"});
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), names.begin(), names.end());
        run_xdotool(args);
    }
    // The name of the viewer's window.
    std::string title() {
        const std::string xdotool = find_program("xdotool");
        const std::string out = dir_.path() + "/title";
        const pid_t p =
            spawn_program({xdotool, "search", "--pid", std::to_string(pid_), "--name", ".", "getwindowname"},
                          {"DISPLAY=" + display_}, out, "/dev/null");
        EXPECT_EQ(wait_exit(p, 10000), 0);
        std::string name = zrk_test::read_file(out);
        return name.erase(name.find_last_not_of('\n') + 1);
    }
    int finish() {
        const int code = wait_exit(pid_, 20000);
        if (code != -1) pid_ = -1;  // one still running is killed by TearDown
        return code;
    }
    std::string err() const { return zrk_test::read_file(dir_.path() + "/err"); }

    static inline pid_t xvfb_pid_ = -1;
    static inline std::string display_;
    zrk_test::TempDir dir_;
    std::string shots_;
    pid_t pid_ = -1;
};

// One cell's colour in a 720x400 picture: the middle of cell (row, col) from 1.
std::uint32_t cell_colour(const Image& img, int row, int col, int x = 4, int y = 8) {
    return img.at((col - 1) * 9 + x, (row - 1) * 16 + y);
}

TEST_F(WindowRun, ShowsAFileInVgaTextAndEndsOnEsc) {
    // Yellow on blue: a full block, a lower half block, an A; then blinking red.
    start({dir_.file("cells.zrk",
                     "\x1b[1;33;44m\xdb\xdc"
                     "A\x1b[0;5;31mB\x1b[0m\r\n\xc9\xcd\xbb")});
    Image picture, window;
    shot(1, picture, &window);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(14));
    EXPECT_EQ(cell_colour(picture, 1, 1, 8, 0), rgb(14));  // the ninth column of a block
    EXPECT_EQ(cell_colour(picture, 1, 2, 4, 2), rgb(1));
    EXPECT_EQ(cell_colour(picture, 1, 2, 4, 12), rgb(14));
    unsigned bar = 0;  // A's crossbar on line 7
    for (int x = 0; x < 9; ++x) bar = bar << 1 | (cell_colour(picture, 1, 3, x, 7) == rgb(14));
    EXPECT_EQ(bar, 0xFEu << 1);
    EXPECT_EQ(cell_colour(picture, 1, 4, 1, 7), rgb(4));  // shot in the visible phase
    EXPECT_EQ(cell_colour(picture, 2, 2, 8, 7), rgb(7));  // a double line joins across the ninth column
    EXPECT_EQ(cell_colour(picture, 25, 80), 0u);

    // The window: 4:3 at twice the overview's size on this 1280x1024 screen.
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 960);
    EXPECT_EQ(window.at(8, 19), rgb(14));      // inside cell 1, 16x38 pixels here
    EXPECT_EQ(window.at(16 + 8, 10), rgb(1));  // upper half of cell 2
    EXPECT_EQ(window.at(1279, 959), 0u);

    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(err(), zrk_test::banner);
}

// A SAUCE record with a title, for a file of n bytes.
std::string sauce_titled(const std::string& title, std::size_t n) {
    std::string r = "\x1aSAUCE00" + title;
    r.resize(8 + 35, ' ');
    r.resize(8 + 35 + 20 + 20 + 8, ' ');
    for (int i = 0; i < 4; ++i) r += static_cast<char>(n >> (8 * i) & 0xFF);
    r += '\x01';
    r += '\x01';
    r.resize(129, '\0');
    return r;
}

TEST_F(WindowRun, TheGalleryShowsThumbnailsViewsAndUsesTheCache) {
    // Two pictures of three lines: red blocks; green blocks with a title.
    const std::string art = dir_.path() + "/art", cache = dir_.path() + "/cache";
    std::filesystem::create_directory(art);
    const std::string lines = std::string(3 * 80, '\xdb');
    const std::string a = dir_.file("art/a.zrk", "\x1b[31m" + lines);
    const std::string b_body = "\x1b[32m" + lines;
    const std::string b = dir_.file("art/b.zrk", b_body + sauce_titled("Green Title", b_body.size()));
    start({"-G", art}, "", "", "/dev/null", {"XDG_CACHE_HOME=" + cache});
    // Tiles of 256x160 and a label, 272x196 apart, four a row from x 104 and y 32.
    const auto tile_x = [](int i) { return 104 + i % 4 * 272; };
    const auto selected = [&](const Image& img, int i) { return img.at(tile_x(i) - 2, 30) == 0xFFFFFFu; };
    Image grid;
    shot(1, grid);
    ASSERT_EQ(grid.width, 1280);
    EXPECT_TRUE(selected(grid, 0));
    EXPECT_FALSE(selected(grid, 1));
    EXPECT_EQ(grid.at(tile_x(0) + 128, 37), rgb(4));
    EXPECT_EQ(grid.at(tile_x(1) + 128, 37), rgb(2));
    // The label is the title, centred: longer than the name would be.
    bool title_wide = false;
    for (int x = tile_x(1); x < tile_x(1) + 100; ++x)
        for (int y = 196; y < 212; ++y) title_wide |= grid.at(x, y) != 0;
    EXPECT_TRUE(title_wide);

    keys({"Right"});
    shot(2, grid);
    EXPECT_TRUE(selected(grid, 1));
    EXPECT_FALSE(selected(grid, 0));
    keys({"Return"});
    Image picture;
    shot(3, picture);
    ASSERT_EQ(picture.width, 720);
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(2));
    EXPECT_EQ(title(), "Green Title");
    keys({"Escape"});
    shot(4, grid);
    EXPECT_TRUE(selected(grid, 1));  // back where it was
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(err(), zrk_test::banner);

    // The entries are the file manager's: named by the URI, and dated.
    gallery::ThumbSource src;
    ASSERT_TRUE(gallery::thumb_source(a, src));
    const std::string entry = gallery::cache_file(cache + "/thumbnails/large", src.uri);
    const std::string png = zrk_test::read_file(entry);
    gallery::PngImage im;
    ASSERT_TRUE(gallery::read_png(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), im)) << entry;
    EXPECT_EQ(im.width, 256);
    ASSERT_NE(im.find_text("Thumb::MTime"), nullptr);
    EXPECT_EQ(*im.find_text("Thumb::MTime"), std::to_string(src.mtime));

    // A second visit takes the cache's entry: one made blue here shows, and
    // a double click views the picture.
    std::string blue_png = png;
    {
        png_image out{};
        out.version = PNG_IMAGE_VERSION;
        out.width = 256;
        out.height = 17;
        out.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> pixels(256 * 17 * 3);
        for (std::size_t i = 2; i < pixels.size(); i += 3) pixels[i] = 0xAA;
        png_alloc_size_t size = 1 << 20;
        std::vector<std::uint8_t> bytes(size);
        ASSERT_TRUE(png_image_write_to_memory(&out, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
        bytes.resize(size);
        const auto with =
            gallery::png_with_text(bytes, {{"Thumb::URI", src.uri}, {"Thumb::MTime", std::to_string(src.mtime)}});
        blue_png.assign(with.begin(), with.end());
    }
    dir_.file("cache/thumbnails/large/" + std::filesystem::path(entry).filename().string(), blue_png);
    shots_ = dir_.path() + "/shots2";
    std::filesystem::create_directory(shots_);
    start({"-G", art}, shots_, "", "/dev/null", {"XDG_CACHE_HOME=" + cache});
    shot(1, grid);
    EXPECT_EQ(grid.at(tile_x(0) + 128, 37), rgb(1));
    EXPECT_EQ(grid.at(tile_x(1) + 128, 37), rgb(2));
    run_xdotool({"search", "--sync", "--pid", std::to_string(pid_), "--name", ".", "windowfocus", "--sync", "mousemove",
                 "--window", "%1", std::to_string(tile_x(0) + 128), "100", "click", "--repeat", "2", "--delay", "80",
                 "1"});
    EXPECT_TRUE(zrk_test::eventually([&] { return title() == "a.zrk"; }, 20000)) << title();
    keys({"Escape", "Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(WindowRun, TheGalleryOfSomethingThatIsNoFolderEndsWithCode3) {
    const std::string file = dir_.file("a.zrk", "x");
    start({"-G", file + "\x1b[2J"});  // nothing of the name reaches a terminal as a control
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(err(), zrk_test::banner + "Couldn't open folder " + file + "?[2J: not a folder or an archive\n");
}

TEST_F(WindowRun, TheTitleIsTheFilesSauceTitleOrItsName) {
    // A SAUCE record: title, author, group, then zeros but the flags (iCE).
    std::string sauce = "SAUCE00" + std::string("Night \xDB Tune").append(35 - 12, ' ') +
                        std::string("zrk").append(17, ' ') + std::string("Founders").append(12, ' ');
    sauce.resize(128, '\0');
    sauce[105] = 1;
    const std::string titled = dir_.file("titled.zrk", "\x1b[5;44m \x1b[0m\x1a" + sauce);
    start({titled, dir_.file("plain.zrk", "\x1b[5;44m \x1b[0m")});
    Image picture;
    shot(1, picture);
    EXPECT_EQ(title(), "Night \u2588 Tune \u2014 zrk (Founders)");
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(9)) << "iCE colours from the record";
    keys({"Escape"});
    shot(2, picture);
    EXPECT_EQ(title(), "plain.zrk");
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(1)) << "the next file blinks again";
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(WindowRun, ReviewModesAndTheOverviewThroughTheKeyboard) {
    // Line 1: a yellow-on-blue full block and lower half block; line 2: a red block.
    start({"-N", dir_.file("modes.zrk", "\x1b[1;33;44m\xdb\xdc\x1b[0m\r\n\x1b[31m\xdb")});
    Image picture;
    shot(1, picture);
    EXPECT_EQ(picture.at(4, 12), rgb(14));  // 25 rows: line 1 is 16 lines high

    keys({"plus"});  // the main keyboard's plus acts as the keypad's: 50 rows
    shot(2, picture);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    EXPECT_EQ(picture.at(4, 4), rgb(14));
    EXPECT_EQ(picture.at(8, 7), rgb(14));
    EXPECT_EQ(picture.at(4, 12), rgb(4));  // line 2 starts 8 lines down
    EXPECT_EQ(picture.at(9 + 4, 3), rgb(1));
    EXPECT_EQ(picture.at(9 + 4, 4), rgb(14));

    keys({"KP_Add"});  // the overview: every cell a 2x4 block
    shot(3, picture);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(picture.at(0, y), rgb(14));
        EXPECT_EQ(picture.at(1, y), rgb(14));
        EXPECT_EQ(picture.at(2, y), y < 2 ? rgb(1) : rgb(14));
        EXPECT_EQ(picture.at(0, 4 + y), rgb(4));
        EXPECT_EQ(picture.at(4, y), 0u);
    }
    EXPECT_EQ(picture.at(320, 240), 0u);

    keys({"Down"});  // any key ends it, back to 50 rows
    shot(4, picture);
    EXPECT_EQ(picture.at(4, 12), rgb(4));
    keys({"minus"});  // and the main keyboard's minus to 25
    shot(5, picture);
    EXPECT_EQ(picture.at(4, 12), rgb(14));
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(WindowRun, TheMenusLineFieldShowsItsCursor) {
    start({});  // no file names: the menu
    Image picture;
    shot(1, picture);
    keys({"d", "a", "b", "Left"});  // the directory field, two characters, back onto the b
    shot(5, picture);
    // Cell (8, 31) from 0: the underline on scan lines 13 and 14, in the field's white.
    const auto cursor_lines = [&] {
        std::string lines;
        for (int y = 0; y < 16; ++y) {
            bool full = true;
            for (int x = 0; x < 9; ++x) full = full && picture.at(31 * 9 + x, 8 * 16 + y) == rgb(15);
            lines += full ? '#' : '.';
        }
        return lines;
    };
    EXPECT_EQ(cursor_lines(), ".............##.");
    keys({"Insert"});  // insert mode: a block
    shot(6, picture);
    EXPECT_EQ(cursor_lines(), "################");
    keys({"Escape", "Escape"});
    EXPECT_EQ(finish(), 0) << err();
}

// Full screen needs a window manager, which Xvfb runs without; resizing does not.
TEST_F(WindowRun, AResizedWindowKeepsTheFourByThreePicture) {
    start({dir_.file("corner.zrk", "\x1b[1;33;44m\xdb\x1b[24;80H\x1b[0;32m\xdb")});
    Image picture, window;
    shot(1, picture);
    struct Case {
        int w, h, x, y, rw, rh;  // the window and the picture in it
    };
    int n = 1;
    for (const Case c :
         {Case{960, 720, 0, 0, 960, 720}, Case{1000, 600, 100, 0, 800, 600}, Case{700, 900, 0, 187, 700, 525}}) {
        SCOPED_TRACE(c.w);
        run_xdotool({"search", "--pid", std::to_string(pid_), "--name", ".", "windowsize", "--sync",
                     std::to_string(c.w), std::to_string(c.h)});
        keys({"Home"});  // the review draws its page again and waits: a shot
        shot(++n, picture, &window);
        ASSERT_EQ(window.width, c.w);
        ASSERT_EQ(window.height, c.h);
        EXPECT_EQ(window.at(c.x + 2, c.y + 2), rgb(14));                     // cell 1, 1
        EXPECT_EQ(window.at(c.x + c.rw - 3, c.y + c.rh * 47 / 50), rgb(2));  // cell 24, 80
        if (c.x > 0) {
            EXPECT_EQ(window.at(c.x - 1, c.h / 2), 0u);  // the border beside it
        }
        if (c.y > 0) {
            EXPECT_EQ(window.at(c.w / 2, c.y - 1), 0u);  // or above it
        }
    }
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

// A SAUCE record giving an ANSI file's width.
std::string sauce_width(int cols) {
    std::string sauce = "SAUCE00";
    sauce.resize(128, '\0');
    sauce[94] = 1;  // character data
    sauce[95] = 1;  // ANSI
    sauce[96] = static_cast<char>(cols & 0xFF);
    sauce[97] = static_cast<char>(cols >> 8);
    return "\x1a" + sauce;
}

TEST_F(WindowRun, AWidePictureWidensTheWindowAndPansAcross) {
    // At 8 pixels a column the 1280-pixel screen holds 160 of the 240:
    // yellow at column 1, red at 9, green at 160, blue at 168.
    const std::string wide =
        dir_.file("wide.ans", "\x1b[1;33m\xdb\x1b[7C\x1b[0;31m\xdb\x1b[150C\x1b[32m\xdb\x1b[7C\x1b[34m\xdb\x1b[0m" +
                                  sauce_width(240));
    start({dir_.file("a.zrk", "\x1b[1;33m\xdb"), wide, dir_.file("b.zrk", "\x1b[1;33m\xdb")});
    Image picture, window;
    shot(1, picture);
    run_xdotool({"search", "--pid", std::to_string(pid_), "--name", ".", "windowsize", "--sync", "640", "480"});
    keys({"Escape"});
    shot(2, picture, &window);
    ASSERT_EQ(picture.width, 160 * 9);
    ASSERT_EQ(picture.height, 400);
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(14));
    EXPECT_EQ(cell_colour(picture, 1, 9), rgb(4));
    EXPECT_EQ(cell_colour(picture, 1, 160), rgb(2));
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 480);
    EXPECT_EQ(window.at(4, 8), rgb(14));
    EXPECT_EQ(window.at(159 * 8 + 4, 8), rgb(2));

    keys({"Right"});  // eight columns on
    shot(3, picture, &window);
    ASSERT_EQ(picture.width, 160 * 9);
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(4));
    EXPECT_EQ(cell_colour(picture, 1, 152), rgb(2));
    EXPECT_EQ(cell_colour(picture, 1, 160), rgb(1));
    EXPECT_EQ(window.at(4, 8), rgb(4));
    for (const char* key :
         {"Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right"})
        keys({key});  // eleven more: clamped at the last 160 columns, 80 on
    shot(14, picture);
    EXPECT_EQ(cell_colour(picture, 1, 80), rgb(2));
    EXPECT_EQ(cell_colour(picture, 1, 88), rgb(1));
    keys({"Left"});
    shot(15, picture);
    EXPECT_EQ(cell_colour(picture, 1, 88), rgb(2));

    keys({"Escape"});  // an 80-column file: the window as it was
    shot(16, picture, &window);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_EQ(window.at(4, 8), rgb(14));
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(WindowRun, FullScreenKeysNeverReachTheViewer) {
    // In the review F11 (scan code 0x85) and Enter would leave it, ending the run.
    start({dir_.file("a.zrk", "a picture")});
    Image picture;
    shot(1, picture);
    keys({"F11", "alt+Return", "F11", "alt+KP_Enter", "Home"});
    shot(2, picture);
    EXPECT_EQ(wait_exit(pid_, 300), -1);
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(WindowRun, FortyThreeRowsUseTheEightByFourteenFont) {
    start({"-X", "43", dir_.file("rows.zrk", "\x1b[33m\xdb\r\n\x1b[31m\xdb")});
    Image picture;
    shot(1, picture);
    keys({"KP_Add"});
    shot(2, picture);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 602);
    EXPECT_EQ(picture.at(4, 13), rgb(6));
    EXPECT_EQ(picture.at(4, 14), rgb(4));  // line 2 starts 14 lines down
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

// The documentation's pictures: the colour chart sample in the window and the
// overview of the long one, kept in the build tree for scripts/window-screenshots.
TEST_F(WindowRun, ScreenshotsOfTheSamples) {
    start({"-N", ZRK_SAMPLES_DIR "/colours.zrk", ZRK_SAMPLES_DIR "/long.zrk"});
    Image picture, window;
    shot(1, picture, &window);
    EXPECT_EQ(picture.at(360, 8), rgb(1));  // the chart's title bar
    EXPECT_EQ(window.at(640, 20), rgb(1));
    keys({"Escape"});
    shot(2, picture);
    keys({"KP_Add"});
    shot(3, picture);
    keys({"KP_Add"});
    shot(4, picture, &window);
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(window.width, 1280);
    std::size_t lit = 0;
    for (std::uint32_t p : picture.rgb) lit += p != 0;
    EXPECT_GT(lit, picture.rgb.size() / 4);  // four strips of the 460-line picture, mostly coloured
    keys({"Escape", "Escape"});
    EXPECT_EQ(finish(), 0);

    const auto out = std::filesystem::path(ZRK_WINDOW_BIN).parent_path() / "screenshots";
    std::filesystem::create_directories(out);
    std::filesystem::copy_file(shots_ + "/0001-window.png", out / "window-sample.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(shots_ + "/0004-window.png", out / "window-overview.png",
                               std::filesystem::copy_options::overwrite_existing);
}

// An XBin's own palette and 8-line font, and a record's 8-pixel cells.
TEST_F(WindowRun, DrawsAPictureInItsOwnFontAndPalette) {
    std::string palette(48, '\0');
    palette[3 * 1] = 63;      // colour 1: red
    palette[3 * 2 + 1] = 63;  // colour 2: green
    std::string font(256 * 8, '\0');
    font['A' * 8] = static_cast<char>(0xFF);  // A: a line across its top
    const std::string header = std::string("XBIN\x1a") + '\x01' + '\0' + '\x01' + '\0' + '\x08' + '\x03';
    std::string sauce = "\x1aSAUCE00" + std::string(75, ' ') + "20261224" + std::string(4, '\0');
    sauce += std::string{'\x06', '\0'} + std::string(8, '\0') + '\0' + '\x02' + std::string(22, '\0');  // 8 pixels
    const std::string xb = dir_.file("own.xb", header + palette + font + "A" + '\x21' + sauce);
    start({"-N", xb});
    Image picture;
    shot(1, picture);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 25 * 8);
    EXPECT_EQ(picture.at(0, 0), 0xFF0000u);  // the line in colour 1
    EXPECT_EQ(picture.at(0, 1), 0x00FF00u);  // on colour 2
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

// The fonts a record names and the C64's own: their cells' size in the
// window, and the C64's colours.
TEST_F(WindowRun, DrawsTheHomeComputersAndTheRecordsFonts) {
    const auto with_font = [](const std::string& font) {
        std::string sauce = "\x1aSAUCE00" + std::string(75, ' ') + "20261224" + std::string(4, '\0');
        sauce += std::string{'\x01', '\x01', '\x50', '\0', '\x19', '\0'} + std::string(6, '\0');
        std::string name = font;
        name.resize(22, '\0');
        return sauce + name;
    };
    const std::string seq = dir_.file("art.seq", "\x93\x1c\x12 \x92\x05HI\x0d\x11\x9e!");
    const std::string amiga = dir_.file("amiga.ans", "\x1b[31mA" + with_font("Amiga Topaz 2+"));
    const std::string tall = dir_.file("tall.ans", "\x1b[32m\xdb" + with_font("IBM VGA25G"));
    start({"-N", seq, amiga, tall});
    Image picture;
    shot(1, picture);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 25 * 8);
    EXPECT_EQ(picture.at(0, 0), 0x68372Bu) << "a reversed space in the C64's red";
    EXPECT_EQ(picture.at(7, 7), 0x68372Bu);
    keys({"Escape"});
    shot(2, picture);
    EXPECT_EQ(picture.width, 640) << "no ninth column";
    EXPECT_EQ(picture.height, 25 * 16);
    keys({"Escape"});
    shot(3, picture);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 25 * 19);
    for (int y = 0; y < 19; ++y) EXPECT_EQ(picture.at(0, y), 0x00AA00u) << y;  // a block over all 19 lines
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

// A picture from standard input, with no file named.
TEST_F(WindowRun, ShowsItsStandardInput) {
    start({}, "", "", dir_.file("piped.ans", "\x1b[1;33;44m\xdb"));
    Image picture;
    shot(1, picture);
    EXPECT_EQ(cell_colour(picture, 1, 1), rgb(14));
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

// A relative ZRKVIEW_SHOT is under the start directory, although the menu
// begins by moving to the directory of its mask.
TEST_F(WindowRun, ARelativeScreenshotDirectoryIsUnderTheStartDirectory) {
    zrk_test::TempDir other;
    other.file("there.zrk", "");
    std::filesystem::create_directory(other.path() + "/shots");
    start({"-M", other.path() + "/*.zrk"}, "shots", dir_.path());
    Image picture;
    shot(1, picture);
    keys({"Escape"});
    EXPECT_EQ(finish(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(other.path() + "/shots"));
}

TEST_F(WindowRun, SignalsEndTheProgramAsInTheTerminalViewer) {
    // Not SDL's quit event, which would end it as Esc does, with the banner.
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directory(shots_);
        start({dir_.file("a.zrk", "a picture")});
        Image picture;
        shot(1, picture);
        ASSERT_EQ(kill(pid_, sig), 0);
        EXPECT_EQ(finish(), 128 + sig);
        EXPECT_EQ(err(), "");
    }
}

// The X server goes away under the menu: the viewer ends with a message of
// its own, and a SIGTERM sent after it finds nothing left to end.
TEST(WindowProgram, ALostDisplayEndsTheProgram) {
    const std::string xvfb = find_program("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        zrk_test::TempDir dir;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t server = spawn_program(
            {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
            {}, "/dev/null", "/dev/null", "", fds[1]);
        close(fds[1]);
        char buf[16] = {};
        const ssize_t n = server > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;
        close(fds[0]);
        ASSERT_GT(n, 0) << "Xvfb did not start";
        std::filesystem::create_directory(dir.path() + "/shots");
        dir.file("a.zrk", "a picture");
        const pid_t pid =
            spawn_program({ZRK_WINDOW_BIN, "-M", "*.zrk"},
                          {"DISPLAY=:" + std::to_string(std::atoi(buf)), "ZRKVIEW_SHOT=" + dir.path() + "/shots",
                           "SDL_AUDIODRIVER=dummy",
                           "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                               std::filesystem::path(__FILE__).parent_path().string() + "/support/lsan-window.supp"},
                          dir.path() + "/out", dir.path() + "/err", dir.path());
        ASSERT_GT(pid, 0);
        // The menu is up once it waits for a key.
        EXPECT_TRUE(
            zrk_test::eventually([&] { return std::filesystem::exists(dir.path() + "/shots/0001.png"); }, 20000));
        kill_and_reap(server);
        int code = wait_exit(pid, 2000);
        if (code == -1) {
            kill(pid, SIGTERM);
            code = wait_exit(pid, 5000);
        }
        if (code == -1) kill_and_reap(pid);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(zrk_test::read_file(dir.path() + "/err"), "zrkview-sdl: lost the display\n");
    }
}

}  // namespace
