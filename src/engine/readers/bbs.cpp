// SPDX-License-Identifier: GPL-2.0-or-later
// The colour codes of the bulletin boards, turned into the ANSI sequences
// with their effects, so the interpreter reads them as it reads any file:
// PCBoard's @X, @CLS@ and @POS:n@; Avatar/0's ^V commands, ^Y repeats and
// ^L; Synchronet's Ctrl-A codes; pipe codes |00 to |23; WWIV's heart codes.
// In all of them a TAB goes on to the next multiple of 8 and the boards'
// @-macros are taken out. Bytes that start no code stay as they are.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/interpreter.h"
#include "engine/readers/readers.h"

namespace engine {

namespace {

using Out = std::vector<std::uint8_t>;

void put(Out& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }

// The whole attribute: blink, brightness, foreground, background.
void put_attr(Out& out, int attr) {
    char s[32];
    std::snprintf(s, sizeof s, "\x1b[0;%s%s3%d;4%dm", attr & 0x80 ? "5;" : "", attr & 8 ? "1;" : "",
                  colour_map[attr & 7], colour_map[(attr >> 4) & 7]);
    put(out, s);
}

// The foreground of the 16, the background and blink kept.
void put_foreground(Out& out, int c) {
    char s[16];
    std::snprintf(s, sizeof s, "\x1b[%d;3%dm", c & 8 ? 1 : 2, colour_map[c & 7]);
    put(out, s);
}

void put_background(Out& out, int c) {
    char s[16];
    std::snprintf(s, sizeof s, "\x1b[4%dm", colour_map[c & 7]);
    put(out, s);
}

// To column col of the cursor's row: all the way left, then on.
void put_column(Out& out, int col) {
    put(out, "\x1b[255D");
    if (col > 1) {
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[%dC", col - 1);
        put(out, s);
    }
}

int hex(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Each returns the bytes it took at p (at most end - p), 0 when p starts no
// code and the byte stays.
std::size_t pcboard(const std::uint8_t* p, std::size_t left, Out& out) {
    if (p[0] != '@' || left < 4) return 0;
    if (p[1] == 'X' && hex(p[2]) >= 0 && hex(p[3]) >= 0) {
        put_attr(out, hex(p[2]) << 4 | hex(p[3]));
        return 4;
    }
    if (left >= 5 && std::memcmp(p, "@CLS@", 5) == 0) {
        put(out, "\x1b[2J");
        return 5;
    }
    if (left >= 7 && std::memcmp(p, "@POS:", 5) == 0 && digit(p[5])) {
        std::size_t i = 5;
        int col = 0;
        while (i < left && i < 9 && digit(p[i])) col = col * 10 + (p[i++] - '0');
        if (i < left && p[i] == '@') {
            put_column(out, col);
            return i + 1;
        }
    }
    return 0;
}

std::size_t avatar(const std::uint8_t* p, std::size_t left, Out& out) {
    switch (p[0]) {
        case 0x0C:  // clear, in the default cyan that the clear fills with too
            put_attr(out, 3);
            put(out, "\x1b[2J");
            return 1;
        case 0x19:  // ^Y character count
            if (left < 3) return 0;
            out.insert(out.end(), p[2], p[1]);
            return 3;
        case 0x16: break;
        default: return 0;
    }
    if (left < 2) return 0;
    char s[32];
    switch (p[1]) {
        case 1:
            // AVT/0+ puts a DLE before an attribute that could be taken
            // for a command.
            if (left >= 4 && p[2] == 0x10) {
                put_attr(out, p[3] & 0x7F);
                return 4;
            }
            if (left < 3) return 0;
            put_attr(out, p[2] & 0x7F);
            return 3;
        case 2: put(out, "\x1b[5m"); return 2;
        case 3: put(out, "\x1b[A"); return 2;
        case 4: put(out, "\x1b[B"); return 2;
        case 5: put(out, "\x1b[D"); return 2;
        case 6: put(out, "\x1b[C"); return 2;
        case 7: put(out, "\x1b[K"); return 2;
        case 8:
            if (left < 4) return 0;
            std::snprintf(s, sizeof s, "\x1b[%d;%dH", p[2], p[3]);
            put(out, s);
            return 4;
        // AVT/0+: insert mode, scrolls, area fills, deletion: taken with
        // their parameters, drawing nothing.
        case 9: return 2;
        case 10:
        case 11: return left >= 7 ? 7 : left;
        case 12: return left >= 5 ? 5 : left;
        case 13: return left >= 6 ? 6 : left;
        case 14: return 2;
        case 25: {  // a pattern repeated: ^V^Y length pattern count
            if (left < 3) return left;
            const std::size_t len = p[2];
            if (left < 4 + len) return left;
            for (int k = 0; k < p[3 + len]; ++k) out.insert(out.end(), p + 3, p + 3 + len);
            return 4 + len;
        }
        default: return 2;
    }
}

// What the Ctrl-A codes need to know of what came before: the attribute
// as the codes set it (the board's own idea of it, which its push, pop and
// "normal if" codes read) and the cursor's column as far as the text shows
// it, for the codes that start a line only where none has begun.
struct CtrlA {
    static constexpr int unknown = -1;
    int attr = 7;
    int stack[64] = {};
    int depth = 0;
    int col = 0;
    int last_line = 0;  // the length of the line before, 0 for a blank one
};

void set_attr(Out& out, CtrlA& st, int attr) {
    st.attr = attr;
    put_attr(out, attr);
}

void new_line(Out& out, CtrlA& st) {
    put(out, "\r\n");
    st.last_line = st.col;
    st.col = 0;
}

// Synchronet's codes as its console output carries them out for a user
// with every flag, at the highest level, on an 80-column ANSI terminal.
// Pauses, delays, the time and the date, hot spots, themes and rainbows
// show nothing here.
std::size_t ctrla(const std::uint8_t* p, std::size_t left, Out& out, CtrlA& st) {
    if (p[0] != 0x01 || left < 2) return 0;
    static constexpr char colours[] = "KBGCRMYW";  // in the PC's order
    const std::uint8_t c = p[1];
    if (c > 0x7F) {  // cursor right by the code's distance from 0x7F
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[%dC", c - 0x7F);
        put(out, s);
        if (st.col != CtrlA::unknown) st.col = std::min(st.col + c - 0x7F, 79);
        return 2;
    }
    if (c == 'Z') return left;  // the end of the text
    const std::uint8_t up = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
    if (const char* at = std::strchr(colours, up); at && up) {
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[3%dm", colour_map[at - colours]);
        put(out, s);
        st.attr = (st.attr & 0xF8) | static_cast<int>(at - colours);
        return 2;
    }
    if (up >= '0' && up <= '7') {
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[4%dm", up - '0');  // Synchronet counts backgrounds as ANSI does
        put(out, s);
        st.attr = (st.attr & 0x8F) | colour_map[up - '0'] << 4;
        return 2;
    }
    switch (up) {
        case 'H':
            put(out, "\x1b[1m");
            st.attr |= 0x08;
            break;
        case 'I':
        case 'E':  // a bright background: the blink bit, as iCE colours show it
            put(out, "\x1b[5m");
            st.attr |= 0x80;
            break;
        case 'F':  // blink in a blink font, which there is none of: bright
            if (c == 'F' && !(st.attr & 0x08)) {
                put(out, "\x1b[1m");
                st.attr |= 0x08;
            }
            break;
        case 'N':
            put(out, "\x1b[0m");
            st.attr = 7;
            break;
        case '+':
            if (st.depth < static_cast<int>(sizeof st.stack / sizeof st.stack[0])) st.stack[st.depth++] = st.attr;
            break;
        case '-':  // the pushed attribute, or normal if bright, blinking or on a background
            if (st.depth > 0)
                set_attr(out, st, st.stack[--st.depth]);
            else if (st.attr & 0xF8)
                set_attr(out, st, 7);
            break;
        case '_':  // normal if blinking or on a background
            if (st.attr & 0xF0) set_attr(out, st, 7);
            break;
        case 'L':
            put(out, "\x1b[2J");
            st.col = 0;
            break;
        case 'J': put(out, "\x1b[?J"); break;  // to the end of the screen
        case '`':                              // before a printable character, a mouse hot spot on it
            if (left >= 3 && p[2] >= ' ') break;
            [[fallthrough]];
        case '\'':
            put(out, "\x1b[H");
            st.col = 0;
            break;
        case '>': put(out, "\x1b[K"); break;
        case '<':
            put(out, "\x1b[D");
            if (st.col > 0) --st.col;
            break;
        case '/':
            if (st.col > 0) new_line(out, st);
            break;
        case '?':  // a blank line before what follows, unless there is one
            if (st.col > 0) new_line(out, st);
            if (st.last_line) new_line(out, st);
            break;
        case '[':
            put_column(out, 1);
            if (st.col != CtrlA::unknown) st.last_line = st.col;
            st.col = 0;
            break;
        case ']': put(out, "\x1b[B"); break;
        case 'A': out.push_back(0x01); break;
        default: break;  // codes that draw nothing: pauses, levels, the clock
    }
    return 2;
}

std::size_t pipe(const std::uint8_t* p, std::size_t left, Out& out) {
    if (p[0] != '|' || left < 3 || !digit(p[1]) || !digit(p[2])) return 0;
    const int n = (p[1] - '0') * 10 + (p[2] - '0');
    if (n > 23) return 0;
    if (n < 16)
        put_foreground(out, n);
    else
        put_background(out, n - 16);
    return 3;
}

std::size_t wwiv(const std::uint8_t* p, std::size_t left, Out& out) {
    if (p[0] != 0x03 || left < 2 || !digit(p[1])) return 0;
    // The colours WWIV gives a new user: grey, bright cyan, yellow, magenta,
    // white on blue, green, bright red, bright blue, brown, cyan.
    static constexpr std::uint8_t attrs[10] = {0x07, 0x0B, 0x0E, 0x05, 0x1F, 0x02, 0x0C, 0x09, 0x06, 0x03};
    put_attr(out, attrs[p[1] - '0']);
    return 2;
}

// The boards' @-macros, PCBoard's and Synchronet's, as a file shows them
// outside a board: the screen cleared, the line's rest cleared, or nothing
// at all, for pauses and for the caller's and the board's data alike. A
// name may carry a field width after ':', '-' or '|' (@USER:20@).
enum class Macro : std::uint8_t { nothing, clear, clear_line };

std::size_t macro(const std::uint8_t* p, std::size_t left, Out& out) {
    static constexpr struct {
        const char* name;
        Macro effect;
    } macros[] = {
        {"CLS", Macro::clear},
        {"CLREOL", Macro::clear_line},
        {"PAUSE", Macro::nothing},
        {"NOPAUSE", Macro::nothing},
        {"MORE", Macro::nothing},
        {"AUTOMORE", Macro::nothing},
        {"WAIT", Macro::nothing},
        {"PON", Macro::nothing},
        {"POFF", Macro::nothing},
        {"QON", Macro::nothing},
        {"QOFF", Macro::nothing},
        {"XON", Macro::nothing},
        {"XOFF", Macro::nothing},
        {"BEEP", Macro::nothing},
        {"HANGUP", Macro::nothing},
        {"USER", Macro::nothing},
        {"FIRST", Macro::nothing},
        {"FIRSTU", Macro::nothing},
        {"ALIAS", Macro::nothing},
        {"NAME", Macro::nothing},
        {"REALNAME", Macro::nothing},
        {"HANDLE", Macro::nothing},
        {"CITY", Macro::nothing},
        {"LOCATION", Macro::nothing},
        {"HOMEPHONE", Macro::nothing},
        {"DATAPHONE", Macro::nothing},
        {"SECURITY", Macro::nothing},
        {"EXPDATE", Macro::nothing},
        {"EXPDAYS", Macro::nothing},
        {"NUMCALLS", Macro::nothing},
        {"NUMTIMESON", Macro::nothing},
        {"LASTDATEON", Macro::nothing},
        {"LASTTIMEON", Macro::nothing},
        {"TIMELEFT", Macro::nothing},
        {"MINLEFT", Macro::nothing},
        {"TLEFT", Macro::nothing},
        {"TIMELIMIT", Macro::nothing},
        {"TIMEUSED", Macro::nothing},
        {"TOTALTIME", Macro::nothing},
        {"BYTELIMIT", Macro::nothing},
        {"BYTESLEFT", Macro::nothing},
        {"KBLEFT", Macro::nothing},
        {"KBLIMIT", Macro::nothing},
        {"DLBYTES", Macro::nothing},
        {"DLFILES", Macro::nothing},
        {"UPBYTES", Macro::nothing},
        {"UPFILES", Macro::nothing},
        {"BPS", Macro::nothing},
        {"NODE", Macro::nothing},
        {"BOARDNAME", Macro::nothing},
        {"BBS", Macro::nothing},
        {"SYSOP", Macro::nothing},
        {"SYSOPNAME", Macro::nothing},
        {"SYSDATE", Macro::nothing},
        {"SYSTIME", Macro::nothing},
        {"DATE", Macro::nothing},
        {"TIME", Macro::nothing},
        {"CONFNAME", Macro::nothing},
        {"CONFNUM", Macro::nothing},
        {"INCONF", Macro::nothing},
        {"NUMCONF", Macro::nothing},
        {"NUMDIR", Macro::nothing},
        {"NUMBLT", Macro::nothing},
        {"HIGHMSGNUM", Macro::nothing},
        {"LOWMSGNUM", Macro::nothing},
        {"CURMSGNUM", Macro::nothing},
        {"MSGLEFT", Macro::nothing},
        {"MSGREAD", Macro::nothing},
        {"EVENT", Macro::nothing},
        {"FREESPACE", Macro::nothing},
        {"OPTEXT", Macro::nothing},
        {"WHO", Macro::nothing},
        {"LASTCALLERNODE", Macro::nothing},
        {"LASTCALLERSYSTEM", Macro::nothing},
    };
    if (p[0] != '@') return 0;
    std::size_t end = 1, name_end = 0;
    for (; end < left && end < 32 && p[end] != '@'; ++end) {
        const std::uint8_t c = p[end];
        const bool field = c == ':' || c == '-' || c == '|';
        if (field && !name_end) name_end = end;
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && !field && c != ',')
            return 0;
    }
    if (end >= left || p[end] != '@') return 0;
    if (!name_end) name_end = end;
    const std::size_t len = name_end - 1;
    for (const auto& m : macros) {
        if (std::strlen(m.name) != len || strncasecmp(m.name, reinterpret_cast<const char*>(p + 1), len) != 0) continue;
        if (m.effect == Macro::clear) put(out, "\x1b[2J");
        if (m.effect == Macro::clear_line) put(out, "\x1b[K");
        return end + 1;
    }
    return 0;
}

}  // namespace

void translate_bbs(Format f, const std::uint8_t* in, std::size_t n, Out& out) {
    out.clear();
    out.reserve(n + n / 4);
    CtrlA st;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t* const p = in + i;
        const std::size_t left = n - i;
        std::size_t took = 0;
        switch (f) {
            case Format::pcboard: took = pcboard(p, left, out); break;
            case Format::avatar: took = avatar(p, left, out); break;
            case Format::ctrla: took = ctrla(p, left, out, st); break;
            case Format::pipe: took = pipe(p, left, out); break;
            case Format::wwiv: took = wwiv(p, left, out); break;
            default: break;
        }
        if (!took) took = macro(p, left, out);
        if (took) {
            i += took;
            continue;
        }
        // The column as the text alone moves it; a sequence of the file's
        // own leaves it unknown until the next line.
        const std::uint8_t b = *p;
        if (b == 0x09) {
            put(out, "\x1b[I");  // to the next tab stop, every 8 columns
            if (st.col != CtrlA::unknown) st.col = std::min((st.col / 8 + 1) * 8, 79);
            ++i;
            continue;
        }
        if (b == 0x1B) {
            st.col = CtrlA::unknown;
        } else if (b == '\r') {
            if (st.col != CtrlA::unknown) st.last_line = st.col;
            st.col = 0;
        } else if (b == 0x08) {
            if (st.col > 0) --st.col;
        } else if (b != '\n' && st.col != CtrlA::unknown && ++st.col == 80) {
            st.last_line = 80;
            st.col = 0;
        }
        out.push_back(b);
        ++i;
    }
}

}  // namespace engine
