#include "platform/png/png_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/png/png_out.h"

namespace platform {

namespace {

// A new file beside path, named after it and this process, that no other
// writer has: opened exclusively, the next number tried while one exists.
int open_temporary(const std::string& path, std::string& temporary) {
    static unsigned serial = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        temporary = path + "." + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".part";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool write_png(const std::string& path, int width, int height,
               const std::function<void(int y, std::uint8_t* rgb_row)>& fill_row) {
    if (width < 1 || height < 1) return false;
    std::string temporary;
    const int fd = open_temporary(path, temporary);
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    PngHeader h;
    h.width = static_cast<std::uint32_t>(width);
    h.height = static_cast<std::uint32_t>(height);
    h.rgb = true;
    h.depth = 8;
    png_begin(f, h, nullptr, 0, 0);
    for (int y = 0; y < height; ++y) {
        fill_row(y, png_row());
        png_put_row();
    }
    const bool written = png_end();
    const bool closed = std::fclose(f) == 0;
    if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

}  // namespace platform
