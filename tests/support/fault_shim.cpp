// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into a program under test to fail a call the way a sick disk or
// a kill would: ZRK_FAULT_RENAME=eio makes rename(), renameat() and linkat()
// fail with EIO, =term and =kill send the process SIGTERM or SIGKILL as one
// is called, before anything is renamed or linked.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// True when the call is to fail with EIO; a kill does not return.
bool fault() {
    const char* fault = std::getenv("ZRK_FAULT_RENAME");
    if (!fault) return false;
    if (std::strcmp(fault, "term") == 0) raise(SIGTERM);
    if (std::strcmp(fault, "kill") == 0) raise(SIGKILL);
    return std::strcmp(fault, "eio") == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (fault()) {
        errno = EIO;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (fault()) {
        errno = EIO;
        return -1;
    }
    using Renameat = int (*)(int, const char*, int, const char*);
    static const Renameat real = reinterpret_cast<Renameat>(dlsym(RTLD_NEXT, "renameat"));
    return real(from_dir, from, to_dir, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    if (fault()) {
        errno = EIO;
        return -1;
    }
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const Linkat real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    return real(from_dir, from, to_dir, to, flags);
}
