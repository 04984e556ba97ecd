// SPDX-License-Identifier: GPL-2.0-or-later
// Zstandard through libzstd opened with dlopen: no link-time dependency, and a
// missing library is a named gap, not a failure to start.
#include "platform/zstd.h"

#include <dlfcn.h>

namespace platform {

namespace {

// libzstd's stable streaming interface, declared here so that building
// needs no header of it.
struct InBuffer {
    const void* src;
    std::size_t size, pos;
};
struct OutBuffer {
    void* dst;
    std::size_t size, pos;
};
constexpr int window_log_max = 100;  // ZSTD_d_windowLogMax
constexpr int most_window_log = 23;  // 8 MiB: every level but the "ultra" ones
constexpr int reset_session = 1;     // ZSTD_reset_session_only

struct Library {
    void* (*create)() = nullptr;
    std::size_t (*set_parameter)(void*, int, int) = nullptr;
    std::size_t (*reset)(void*, int) = nullptr;
    std::size_t (*decompress)(void*, OutBuffer*, InBuffer*) = nullptr;
    unsigned (*is_error)(std::size_t) = nullptr;
    void* context = nullptr;
};

template <typename F>
bool bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const Library* library() {
    static const Library* const lib = []() -> const Library* {
        void* h = dlopen("libzstd.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!h) return nullptr;
        static Library l;
        if (!bind(h, "ZSTD_createDCtx", l.create) || !bind(h, "ZSTD_DCtx_setParameter", l.set_parameter) ||
            !bind(h, "ZSTD_DCtx_reset", l.reset) || !bind(h, "ZSTD_decompressStream", l.decompress) ||
            !bind(h, "ZSTD_isError", l.is_error))
            return nullptr;
        // One context for the program's life: its window is reused.
        l.context = l.create();
        if (!l.context || l.is_error(l.set_parameter(l.context, window_log_max, most_window_log))) return nullptr;
        return &l;
    }();
    return lib;
}

}  // namespace

bool zstd_available() { return library() != nullptr; }

Unzstd zstd_decompress(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out, std::size_t limit) {
    out.clear();
    const Library* l = library();
    if (!l) return Unzstd::missing;
    if (l->is_error(l->reset(l->context, reset_session))) return Unzstd::broken;
    static std::uint8_t block[1 << 16];
    InBuffer i{in, n, 0};
    for (;;) {
        OutBuffer o{block, sizeof block, 0};
        const std::size_t before = i.pos;
        const std::size_t left = l->decompress(l->context, &o, &i);
        if (l->is_error(left)) return Unzstd::broken;
        if (o.pos > limit - out.size()) return Unzstd::too_large;
        out.insert(out.end(), block, block + o.pos);
        // 0: a frame ended and is flushed; more input is the next frame.
        if (left == 0 && i.pos == i.size) return Unzstd::ok;
        if (o.pos == 0 && i.pos == before) return Unzstd::broken;  // cut short
    }
}

}  // namespace platform
