#include "platform/look.h"

#include <cstring>

namespace platform {

namespace {

struct Named {
    const char* name;
    BuiltinFont font;
};

// "IBM VGA" and "IBM VGA 437" are the same font.
constexpr Named fonts[] = {
    {"IBM VGA", BuiltinFont::vga16},        {"IBM VGA50", BuiltinFont::vga8},
    {"IBM EGA", BuiltinFont::vga14},        {"IBM EGA43", BuiltinFont::vga8},
    {"IBM VGA 850", BuiltinFont::cp850_16}, {"IBM VGA50 850", BuiltinFont::cp850_8},
    {"IBM EGA 850", BuiltinFont::cp850_14}, {"IBM EGA43 850", BuiltinFont::cp850_8},
    {"IBM VGA 857", BuiltinFont::cp857_16}, {"IBM VGA50 857", BuiltinFont::cp857_8},
    {"IBM EGA 857", BuiltinFont::cp857_14}, {"IBM EGA43 857", BuiltinFont::cp857_8},
    {"IBM VGA 865", BuiltinFont::cp865_16}, {"IBM VGA50 865", BuiltinFont::cp865_8},
    {"IBM EGA 865", BuiltinFont::cp865_14}, {"IBM EGA43 865", BuiltinFont::cp865_8},
    {"IBM VGA 866", BuiltinFont::cp866_16},
};

}  // namespace

BuiltinFont font_named(const char* name, bool& known) {
    known = true;
    if (!name || !*name) return BuiltinFont::mode;
    char plain[32];
    std::strncpy(plain, name, sizeof plain - 1);
    plain[sizeof plain - 1] = '\0';
    const std::size_t len = std::strlen(plain);
    if (len > 4 && std::strcmp(plain + len - 4, " 437") == 0) plain[len - 4] = '\0';
    for (const Named& f : fonts)
        if (std::strcmp(plain, f.name) == 0) return f.font;
    known = false;
    return BuiltinFont::vga16;
}

const char* builtin_font_name(BuiltinFont f) {
    if (f == BuiltinFont::mode) return "the text mode's";
    for (const Named& n : fonts)
        if (n.font == f) return n.name;
    return "IBM VGA";
}

}  // namespace platform
