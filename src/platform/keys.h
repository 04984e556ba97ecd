// SPDX-License-Identifier: GPL-2.0-or-later
// PC key codes: scan code in the high byte, character in the low byte, as
// the BIOS keyboard gives them on a US keyboard. Extended keys carry 0.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform {

inline constexpr std::uint16_t key_esc = 0x011B;
inline constexpr std::uint16_t key_enter = 0x1C0D;
inline constexpr std::uint16_t key_backspace = 0x0E08;
inline constexpr std::uint16_t key_tab = 0x0F09;
inline constexpr std::uint16_t key_space = 0x3920;
inline constexpr std::uint16_t key_home = 0x4700;
inline constexpr std::uint16_t key_up = 0x4800;
inline constexpr std::uint16_t key_pgup = 0x4900;
inline constexpr std::uint16_t key_kp_minus = 0x4A2D;
inline constexpr std::uint16_t key_left = 0x4B00;
inline constexpr std::uint16_t key_kp5 = 0x4C00;
inline constexpr std::uint16_t key_right = 0x4D00;
inline constexpr std::uint16_t key_kp_plus = 0x4E2B;
inline constexpr std::uint16_t key_end = 0x4F00;
inline constexpr std::uint16_t key_down = 0x5000;
inline constexpr std::uint16_t key_pgdn = 0x5100;
inline constexpr std::uint16_t key_ins = 0x5200;
inline constexpr std::uint16_t key_del = 0x5300;

// The two halves of a key code.
inline constexpr std::uint8_t scan_of(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }
inline constexpr std::uint8_t char_of(std::uint16_t key) { return static_cast<std::uint8_t>(key & 0xFF); }

// F1..F10 are 0x3B..0x44, F11 and F12 0x85 and 0x86.
inline constexpr std::uint16_t key_f(int n) {
    return static_cast<std::uint16_t>((n <= 10 ? 0x3A + n : 0x85 + n - 11) << 8);
}

// Scan code of the key that types an ASCII character on a US keyboard.
inline constexpr std::uint8_t us_scan_code(unsigned char c) {
    constexpr const char* rows[] = {"`1234567890-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
    constexpr const char* shifted[] = {"~!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"", "ZXCVBNM<>?"};
    constexpr std::uint8_t first[] = {0x29, 0x10, 0x1E, 0x2C};
    if (c == ' ') return 0x39;
    if (c == '\\' || c == '|') return 0x2B;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c || shifted[r][i] == c) {
                if (r == 0) return i == 0 ? 0x29 : static_cast<std::uint8_t>(0x01 + i);
                return static_cast<std::uint8_t>(first[r] + i);
            }
    return 0;
}

// The key code that types c, or 0 for a character no key types.
inline constexpr std::uint16_t key_for_char(unsigned char c) {
    const std::uint8_t scan = us_scan_code(c);
    return scan ? static_cast<std::uint16_t>(scan << 8 | c) : 0;
}

// Key names of the scripts: esc, enter, up, kp+, f1 and so on; 0 if unknown.
inline std::uint16_t key_by_name(const char* name) {
    static constexpr struct {
        const char* name;
        std::uint16_t code;
    } names[] = {
        {"esc", key_esc},     {"enter", key_enter},  {"bs", key_backspace}, {"tab", key_tab},     {"space", key_space},
        {"up", key_up},       {"down", key_down},    {"left", key_left},    {"right", key_right}, {"home", key_home},
        {"end", key_end},     {"pgup", key_pgup},    {"pgdn", key_pgdn},    {"ins", key_ins},     {"del", key_del},
        {"kp+", key_kp_plus}, {"kp-", key_kp_minus}, {"kp5", key_kp5},
    };
    for (const auto& n : names)
        if (std::strcmp(n.name, name) == 0) return n.code;
    if (name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        const int n = name[2] == '\0' ? name[1] - '0' : (name[3] == '\0' && name[1] == '1' ? 10 + name[2] - '0' : 0);
        if (n >= 1 && n <= 12) return key_f(n);
    }
    return 0;
}

}  // namespace platform
