// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures in pixels in the terminal: the graphics protocol the terminal's answer names, sixel that decodes to the
// picture, and the viewer choosing kitty graphics or half blocks by what a terminal answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/terminal/pixel_protocols.h"
#include "support/harness.h"
#include "support/terminal_driver.h"

namespace {

namespace pp = platform::pixel_protocols;

TEST(TerminalPixels, TheAnswerNamesTheProtocol) {
    const struct {
        const char* what;
        std::string reply;
        bool complete;
        pp::Protocol want;
    } cases[] = {
        {"kitty's OK before the attributes", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, pp::Protocol::kitty},
        {"sixel among the attributes", "\x1b[?62;4;6;22c", true, pp::Protocol::sixel},
        {"sixel last", "\x1b[?63;4c", true, pp::Protocol::sixel},
        {"neither: 14 is not 4", "\x1b[?1;2;14c", true, pp::Protocol::none},
        {"a kitty error", "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62c", true, pp::Protocol::none},
        {"a key typed before the answer", "q\x1b[?62;4c", true, pp::Protocol::sixel},
        {"no answer yet", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4", false, pp::Protocol::none},
        {"no answer at all", "", false, pp::Protocol::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pp::reply_complete(c.reply), c.complete) << c.what;
        if (c.complete) {
            EXPECT_EQ(pp::protocol_of(c.reply), c.want) << c.what;
        }
    }
}

// A sixel image's pixels, as a terminal would paint them (255 unpainted).
std::vector<int> decode_sixel(const std::string& s, int width, int height) {
    std::vector<int> px(static_cast<std::size_t>(width * height), 255);
    std::size_t i = s.find('q') + 1;
    int colour = 0, x = 0, band = 0;
    auto number = [&] {
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
        return v;
    };
    while (i < s.size() && s[i] != '\x1b') {
        const char c = s[i];
        if (c == '"') {
            ++i;
            for (int k = 0; k < 4; ++k, ++i) number();
            --i;
        } else if (c == '#') {
            ++i;
            colour = number();
            while (i < s.size() && s[i] == ';') {
                ++i;
                number();
            }
            continue;
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            band += 6;
        } else if (c == '!' || (c >= 63 && c <= 126)) {
            int count = 1;
            if (c == '!') {
                ++i;
                count = number();
            }
            const int bits = s[i] - 63;
            for (int n = 0; n < count; ++n, ++x)
                for (int k = 0; k < 6; ++k)
                    if (bits >> k & 1 && x < width && band + k < height)
                        px[static_cast<std::size_t>((band + k) * width + x)] = colour;
        }
        ++i;
    }
    return px;
}

TEST(TerminalPixels, SixelDecodesToThePicture) {
    // Runs long and short, every colour of a band, and a last band cut short.
    constexpr int w = 13, h = 9;
    std::vector<std::uint8_t> picture(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(x < 6 ? 3 : (x * y) % 16);
    platform::Rgb palette[16] = {};
    palette[3] = {255, 0, 0};
    std::string out;
    pp::append_sixel(picture.data(), w, h, palette, out);
    EXPECT_EQ(out.rfind("\x1bP", 0), 0u);
    EXPECT_NE(out.find("#3;2;100;0;0"), std::string::npos);
    EXPECT_NE(out.find("!6"), std::string::npos);  // the run of colour 3
    const std::vector<int> got = decode_sixel(out, w, h);
    for (int i = 0; i < w * h; ++i)
        EXPECT_EQ(got[static_cast<std::size_t>(i)], picture[static_cast<std::size_t>(i)]) << i;
}

// The viewer on a RIPscrip file in a terminal answering as given.
std::string shown_with(const std::string& answer) {
    zrk_test::TempDir dir;
    const std::string file = dir.file("a.rip", "!|c0F|L00000Z00|L00010Z01|L00020Z02\r\n");
    zrk_test::PtyRun run({ZRK_TERMINAL_BIN, "-N", file}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    zrk_test::eventually([&] {
        run.drain(20);
        return run.output.find("\x1b[c") != std::string::npos;
    });
    run.send(answer);
    run.drain();
    run.send("\x1b");
    run.wait_exit();
    return run.output;
}

TEST(TerminalPixels, TheViewerUsesWhatTheTerminalHas) {
    const std::string kitty = shown_with("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
    EXPECT_NE(kitty.find("\x1b_Ga=T,f=24,s=640,v=480"), std::string::npos);
    const std::string plain = shown_with("\x1b[?1;2c");
    EXPECT_EQ(plain.find("\x1b_Ga=T"), std::string::npos);
    EXPECT_NE(plain.find("\u2580"), std::string::npos);  // half blocks
}

}  // namespace
