// SPDX-License-Identifier: GPL-2.0-or-later
// The real-art corpus for the benchmarks, beside the generated mix: the .ans
// files under the directory ZRK_CORPUS_DIR names (in the environment, else
// as the build was configured). The files stay where they are; nothing of
// them is copied into the repository.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace zrk_bench {

inline std::string corpus_dir() {
    const char* env = std::getenv("ZRK_CORPUS_DIR");
    return env && *env ? env : ZRK_CORPUS_DIR;
}

// What a benchmark says when there is no corpus to read.
inline std::string no_corpus() { return "no corpus at " + corpus_dir() + " (set ZRK_CORPUS_DIR)"; }

// The corpus's .ans files, sorted by path; none when it is absent.
inline std::vector<std::string> corpus_paths() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus_dir(), ec))
        if (e.path().extension() == ".ans") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Each file as the viewer reads it through, in one stream: up to its
// end-of-file mark (a SAUCE record follows), without the NULs and the
// sequences that end a file (a mode set or reset, a key redefinition),
// after a reset. Repeated to at least size bytes; empty without a corpus.
inline std::string corpus_stream(std::size_t size) {
    std::vector<std::string> files;
    for (const std::string& p : corpus_paths()) {
        const std::string bytes = zrk_test::read_file(p);
        std::string kept;
        for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
            if (bytes[i] == '\0') continue;
            if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] >= 0x30 && bytes[end] <= 0x3F)) ++end;
                if (end < bytes.size() && (bytes[end] == 'h' || bytes[end] == 'l' || bytes[end] == 'p')) {
                    i = end;
                    continue;
                }
            }
            kept.push_back(bytes[i]);
        }
        files.push_back("\x1b[0m" + kept + "\r\n");
    }
    std::string all;
    while (!files.empty() && all.size() < size)
        for (const std::string& f : files) all += f;
    return all;
}

// The corpus saved as many editors save art: each run of two or more
// spaces a cursor move right (ESC[nC), and the spaces before a line's end
// dropped. Scene art of this kind moves the cursor between short runs far
// more often than the corpus itself does.
inline std::string corpus_with_moves(std::size_t size) {
    const std::string plain = corpus_stream(size * 2);
    std::string out;
    out.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size() && out.size() < size;) {
        if (plain[i] != ' ') {
            out.push_back(plain[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < plain.size() && plain[end] == ' ') ++end;
        const bool line_end = end == plain.size() || plain[end] == '\r' || plain[end] == '\n';
        if (line_end) {
        } else if (end - i >= 2) {
            out += "\x1b[" + std::to_string(end - i) + "C";
        } else {
            out.push_back(' ');
        }
        i = end;
    }
    return out;
}

}  // namespace zrk_bench
