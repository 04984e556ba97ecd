// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal keys as PC key codes: what the BIOS would have given for the same
// key on a US keyboard.
#pragma once

#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform::key_map {

// A typed character (no function key). 0 where no PC key types it.
constexpr std::uint16_t pc_key_of_char(char32_t ch) {
    switch (ch) {
        case 27: return key_esc;
        case '\r':
        case '\n': return key_enter;
        case 8:
        case 127: return key_backspace;
        case '\t': return key_tab;
        // Most terminals cannot tell the keypad's + and - from the main
        // keyboard's, and the review pages with the keypad's.
        case '+': return key_kp_plus;
        case '-': return key_kp_minus;
        case 0: return 0x0300;  // Ctrl-@
        case 28: return 0x2B1C;
        case 29: return 0x1B1D;
        case 30: return 0x071E;
        case 31: return 0x0C1F;
        default: break;
    }
    if (ch >= 1 && ch <= 26)
        return static_cast<std::uint16_t>(us_scan_code(static_cast<unsigned char>('a' + ch - 1)) << 8 | ch);
    if (ch < 0x80) return key_for_char(static_cast<unsigned char>(ch));
    // A character of the code page, typed as on a PC with Alt and the keypad:
    // scan code 0, the CP437 byte as the character.
    const int b = cp437_byte_of(ch);
    return b >= 0x80 ? static_cast<std::uint16_t>(b) : 0;
}

}  // namespace platform::key_map
