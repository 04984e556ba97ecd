// Preloaded into a program under test to fail a call the way a sick disk or
// a kill would: ZRK_FAULT_RENAME=eio makes rename() fail with EIO, =term and
// =kill send the process SIGTERM or SIGKILL as rename() is called, before
// anything is renamed.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
    if (const char* fault = std::getenv("ZRK_FAULT_RENAME")) {
        if (std::strcmp(fault, "eio") == 0) {
            errno = EIO;
            return -1;
        }
        if (std::strcmp(fault, "term") == 0) raise(SIGTERM);
        if (std::strcmp(fault, "kill") == 0) raise(SIGKILL);
    }
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}
