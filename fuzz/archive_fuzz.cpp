// SPDX-License-Identifier: GPL-2.0-or-later
// Archives through the DOS services: the input, but for its last byte, is
// written as an archive whose extension that byte chooses; then its folders
// are listed and entered, every member is walked, opened, read to its end
// with its record, and the services come back out of it.
//
// Names must be plain ones (no '/', not "." or ".." but for the listing's
// own), a member never more than its limit, the way out of the archive
// must lead back to the folder it lies in, and nothing may be left open.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/archive.h"
#include "platform/sauce.h"

namespace {

char root[PATH_MAX];

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "zrkview archive fuzz: %s\n", what);
    std::abort();
}

constexpr const char* extensions[] = {".zip", ".7z", ".rar", ".lha", ".tar.gz", ".tar.bz2", ".tar.xz", ".cab", ".tar"};

// Lists folder (a path from root) and enters each of its folders, to depth.
void browse(platform::Dos& dos, const std::string& folder, int depth, int& budget) {
    platform::FindEntry e;
    std::vector<std::string> folders;
    for (bool found = dos.find_first((folder + "/*.*").c_str(), platform::attr_directory, e); found;
         found = dos.find_next(e)) {
        if (e.name[0] == '\0' || std::strchr(e.name, '/')) broken("a listed name holds a separator or nothing");
        const bool dots = std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0;
        if (dots && !(e.attr & platform::attr_directory)) broken("a dot entry that is no folder");
        if (!dots && (e.attr & platform::attr_directory)) folders.push_back(e.name);
    }
    if (depth == 0) return;
    for (const std::string& f : folders) {
        if (--budget < 0) return;
        if (!dos.change_dir((folder + "/" + f).c_str())) broken("a listed folder cannot be entered");
        char cwd[PATH_MAX * 2];
        if (!dos.current_dir(cwd, sizeof cwd) || std::strncmp(cwd, root, std::strlen(root)) != 0)
            broken("inside the archive, the current folder is not under it");
        browse(dos, folder + "/" + f, depth - 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/zrkview-archive-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || !realpath(tmpl, root)) broken("no fixture directory");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const char* ext = extensions[in.ConsumeIntegral<std::uint8_t>() % (sizeof extensions / sizeof extensions[0])];
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    const std::string archive = std::string(root) + "/in" + ext;
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    platform::Dos dos;
    int budget = 64;
    browse(dos, archive, 4, budget);
    if (!dos.change_dir(root)) broken("cannot leave the archive for the folder it lies in");
    char cwd[PATH_MAX];
    if (!dos.current_dir(cwd, sizeof cwd) || std::strcmp(cwd, root) != 0) broken("the folder after leaving is another");

    static char path[2 * PATH_MAX + 4];
    static std::uint8_t buf[1 << 16];
    static platform::Sauce sauce;
    int opened = 0;
    for (bool more = dos.first_member(archive.c_str(), path, sizeof path); more && opened < 16;
         more = dos.next_member(path, sizeof path), ++opened) {
        platform::File* f = dos.open_read(path);
        if (!f) continue;
        dos.read_sauce(f, sauce);
        std::size_t total = 0;
        for (std::size_t n; (n = dos.read(f, buf, sizeof buf)) > 0;) total += n;
        if (total > platform::archive_folders::member_limit) broken("a member read past its limit");
        dos.close(f);
    }
    char problem[1024];
    while (dos.take_problem(problem, sizeof problem))
        if (std::strlen(problem) >= sizeof problem) broken("a problem ran past its buffer");
    std::filesystem::remove(archive);
    return 0;
}
