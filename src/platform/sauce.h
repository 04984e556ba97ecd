// SPDX-License-Identifier: GPL-2.0-or-later
// The SAUCE record at the end of an art file: 128 bytes starting "SAUCE00",
// optionally preceded by a "COMNT" block of 64-byte comment lines. Fixed
// arrays only, no heap; text fields hold the file's CP437 bytes as stored.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// The record's fields, apart from the comment lines.
struct SauceRecord {
    bool present = false;
    // NUL-terminated, cut at the first NUL and trailing spaces trimmed.
    char title[36] = {};
    char author[21] = {};
    char group[21] = {};
    char date[9] = {};   // CCYYMMDD
    char font[23] = {};  // TInfoS
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 0, file_type = 0;
    std::uint16_t tinfo1 = 0, tinfo2 = 0, tinfo3 = 0, tinfo4 = 0;
    std::uint8_t flags = 0;
    int comment_count = 0;  // lines read into comments; 0 when the block is missing

    bool ice() const { return (flags & 1) != 0; }
    int letter_spacing() const { return (flags >> 1) & 3; }  // 0 legacy, 1 8-pixel, 2 9-pixel (3 reserved)
    int aspect() const { return (flags >> 3) & 3; }          // 0 legacy, 1 stretch, 2 square (3 reserved)
};

struct Sauce : SauceRecord {
    static constexpr int record_size = 128;
    static constexpr int comment_line = 64;
    static constexpr int max_comments = 255;

    char comments[max_comments][comment_line + 1] = {};

    // No record, as a fresh one. Only the lines read are cleared: the
    // others are zero already, and writing all 16 KB for every file costs
    // pages the file never needs.
    void clear() {
        std::memset(comments, 0,
                    sizeof comments[0] * static_cast<std::size_t>(std::clamp(comment_count, 0, max_comments)));
        static_cast<SauceRecord&>(*this) = SauceRecord{};
    }
};

// tail holds the last n bytes of a file. The record is its last 128 bytes;
// comments, when the record counts some, are the 5 + 64 * count bytes before
// it. out is reset first. False (present = false) for a missing or broken
// record: n < 128, a wrong id or version, or a comment block that cannot fit
// in the n - 128 bytes before the record. A block that fits but does not
// start with "COMNT" keeps the record, without comments.
bool parse_sauce(const std::uint8_t* tail, std::size_t n, Sauce& out);

// The record of the regular file open at fd, read with pread (the file
// offset does not move): one read of the last 128 bytes, and a second of the
// comment block only when the record is valid and counts comments. Pipes,
// devices and files under 128 bytes have none. out is reset first.
bool read_sauce(int fd, Sauce& out);

// A window's title for the file: "TITLE — AUTHOR (GROUP)" from the record,
// its CP437 turned into UTF-8 and its empty parts left out; the file's name
// when the record has no title, its control characters and broken UTF-8 as
// '?'; "" with neither. Cut at a whole character to fit out[size].
void sauce_title(const Sauce& s, const char* name, char* out, std::size_t size);

}  // namespace platform
