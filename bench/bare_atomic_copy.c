// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of an atomic writer, for the export's benchmarks: reads IN
// whole, writes N bytes under a temporary beside OUT and renames it over
// OUT. A plain dynamic C program, as little as a process can do here.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) return 1;
    static char buf[1 << 16];
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return 2;
    ssize_t got;
    while ((got = read(in, buf, sizeof buf)) > 0) {
    }
    close(in);
    char part[4096];
    const char* slash = strrchr(argv[2], '/');
    const int dir_len = slash ? (int)(slash - argv[2] + 1) : 0;
    snprintf(part, sizeof part, "%.*s.bare-%d", dir_len, argv[2], (int)getpid());
    const int out = open(part, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return 2;
    for (long left = atol(argv[3]); left > 0;) {
        const ssize_t w = write(out, buf, left < (long)sizeof buf ? (size_t)left : sizeof buf);
        if (w <= 0) return 2;
        left -= w;
    }
    if (close(out) != 0 || rename(part, argv[2]) != 0) return 2;
    return 0;
}
