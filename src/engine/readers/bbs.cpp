// The colour codes of the bulletin boards, turned into the ANSI sequences
// with their effects, so the interpreter reads them as it reads any file:
// PCBoard's @X, @CLS@ and @POS:n@; Avatar/0's ^V commands, ^Y repeats and
// ^L; Synchronet's Ctrl-A codes; pipe codes |00 to |23; WWIV's heart codes.
// Bytes that start no code of the file's format stay as they are.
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
        case 0x0C:  // clear, in the default cyan
            put(out, "\x1b[2J");
            put_attr(out, 3);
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

std::size_t ctrla(const std::uint8_t* p, std::size_t left, Out& out) {
    if (p[0] != 0x01 || left < 2) return 0;
    static constexpr char colours[] = "KBGCRMYW";  // in the PC's order
    const std::uint8_t c = p[1];
    const std::uint8_t up = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
    if (const char* at = std::strchr(colours, up); at && up) {
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[3%dm", colour_map[at - colours]);
        put(out, s);
    } else if (up >= '0' && up <= '7') {
        char s[16];
        std::snprintf(s, sizeof s, "\x1b[4%dm", up - '0');  // Synchronet counts backgrounds as ANSI does
        put(out, s);
    } else {
        switch (up) {
            case 'H': put(out, "\x1b[1m"); break;
            case 'I': put(out, "\x1b[5m"); break;
            case 'N': put(out, "\x1b[0m"); break;
            case 'L': put(out, "\x1b[2J"); break;
            case '>': put(out, "\x1b[K"); break;
            case '<': put(out, "\x1b[D"); break;
            case '[': put_column(out, 1); break;
            case ']': put(out, "\x1b[B"); break;
            case 0x01: out.push_back(0x01); break;
            default: break;  // codes that draw nothing: pauses, macros
        }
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
    // WWIV's default colours: grey, bright cyan, yellow, magenta, white on
    // blue, green, blinking bright red, bright blue, blue, cyan.
    static constexpr std::uint8_t attrs[10] = {0x07, 0x0B, 0x0E, 0x05, 0x1F, 0x02, 0x8C, 0x09, 0x01, 0x03};
    put_attr(out, attrs[p[1] - '0']);
    return 2;
}

}  // namespace

void translate_bbs(Format f, const std::uint8_t* in, std::size_t n, Out& out) {
    out.clear();
    out.reserve(n + n / 4);
    std::size_t (*code)(const std::uint8_t*, std::size_t, Out&) = nullptr;
    switch (f) {
        case Format::pcboard: code = pcboard; break;
        case Format::avatar: code = avatar; break;
        case Format::ctrla: code = ctrla; break;
        case Format::pipe: code = pipe; break;
        case Format::wwiv: code = wwiv; break;
        default: break;
    }
    for (std::size_t i = 0; i < n;) {
        const std::size_t took = code ? code(in + i, n - i, out) : 0;
        if (took) {
            i += took;
        } else {
            out.push_back(in[i]);
            ++i;
        }
    }
}

}  // namespace engine
