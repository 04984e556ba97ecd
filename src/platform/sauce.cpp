// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the SAUCE record and its comment block at the end of an art file.
#include "platform/sauce.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr std::size_t record_size = Sauce::record_size;

constexpr std::size_t comment_block(int count) { return 5 + static_cast<std::size_t>(Sauce::comment_line) * count; }

// Record offsets.
constexpr std::size_t at_title = 7, at_author = 42, at_group = 62, at_date = 82, at_file_size = 90, at_data_type = 94,
                      at_file_type = 95, at_tinfo1 = 96, at_comments = 104, at_flags = 105, at_tinfos = 106;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// width bytes into to[width + 1]: up to the first NUL, trailing spaces cut.
template <std::size_t width, std::size_t size>
void copy_field(char (&to)[size], const std::uint8_t* from) {
    static_assert(size == width + 1, "a field's bytes and its closing 0");
    std::size_t len = 0;
    while (len < width && from[len] != 0) ++len;
    while (len > 0 && from[len - 1] == ' ') --len;
    std::memcpy(to, from, len);
    to[len] = '\0';
}

bool valid_record(const std::uint8_t* rec) { return std::memcmp(rec, "SAUCE00", 7) == 0; }

void read_record(const std::uint8_t* rec, Sauce& out) {
    out.present = true;
    copy_field<35>(out.title, rec + at_title);
    copy_field<20>(out.author, rec + at_author);
    copy_field<20>(out.group, rec + at_group);
    copy_field<8>(out.date, rec + at_date);
    copy_field<22>(out.font, rec + at_tinfos);
    out.file_size = le32(rec + at_file_size);
    out.data_type = rec[at_data_type];
    out.file_type = rec[at_file_type];
    out.tinfo1 = le16(rec + at_tinfo1);
    out.tinfo2 = le16(rec + at_tinfo1 + 2);
    out.tinfo3 = le16(rec + at_tinfo1 + 4);
    out.tinfo4 = le16(rec + at_tinfo1 + 6);
    out.flags = rec[at_flags];
}

// block holds comment_block(count) bytes; no comments unless it starts "COMNT".
void read_comments(const std::uint8_t* block, int count, Sauce& out) {
    if (std::memcmp(block, "COMNT", 5) != 0) return;
    for (int i = 0; i < count; ++i) copy_field<Sauce::comment_line>(out.comments[i], block + comment_block(i));
    out.comment_count = count;
}

// All n bytes at offset, or false.
bool pread_full(int fd, std::uint8_t* to, std::size_t n, off_t offset) {
    while (n > 0) {
        const ssize_t got = pread(fd, to, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Appends to out[size] (used bytes at n) what fits of one character.
struct TitleText {
    char* out;
    std::size_t size, n = 0;
    bool full = false;
    void put(char32_t cp) {
        char bytes[4];
        const std::size_t len = utf8_encode(cp, bytes);
        if (full || n + len >= size) {
            full = true;
            return;
        }
        std::memcpy(out + n, bytes, len);
        n += len;
    }
    void put_cp437(const char* s) {
        for (; *s; ++s) put(cp437_unicode[static_cast<unsigned char>(*s)]);
    }
};

}  // namespace

void sauce_title(const Sauce& s, const char* name, char* out, std::size_t size) {
    if (size == 0) return;
    TitleText t{out, size};
    if (s.present && s.title[0]) {
        t.put_cp437(s.title);
        if (s.author[0] || s.group[0]) t.put_cp437(" ");
        if (s.author[0]) {
            t.put(U'\u2014');
            t.put(U' ');
            t.put_cp437(s.author);
            if (s.group[0]) t.put(U' ');
        }
        if (s.group[0]) {
            t.put(U'(');
            t.put_cp437(s.group);
            t.put(U')');
        }
    } else if (name) {
        for (const char* p = name; *p;) t.put(plain_char(p));
    }
    out[t.n] = '\0';
}

bool parse_sauce(const std::uint8_t* tail, std::size_t n, Sauce& out) {
    out.clear();
    if (tail == nullptr || n < record_size) return false;
    const std::uint8_t* rec = tail + (n - record_size);
    if (!valid_record(rec)) return false;
    const int count = rec[at_comments];
    if (count > 0 && comment_block(count) > n - record_size) return false;  // impossible: ignore the record
    read_record(rec, out);
    if (count > 0) read_comments(rec - comment_block(count), count, out);
    return true;
}

bool read_sauce(int fd, Sauce& out) {
    out.clear();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(record_size)) return false;
    const off_t rec_at = st.st_size - static_cast<off_t>(record_size);

    std::uint8_t rec[record_size];
    if (!pread_full(fd, rec, record_size, rec_at) || !valid_record(rec)) return false;
    const int count = rec[at_comments];
    if (count > 0 && static_cast<off_t>(comment_block(count)) > rec_at) return false;  // impossible
    read_record(rec, out);
    if (count > 0) {
        std::uint8_t block[comment_block(Sauce::max_comments)];
        const std::size_t size = comment_block(count);
        // A block that cannot be read counts as missing, as one without "COMNT" does.
        if (pread_full(fd, block, size, rec_at - static_cast<off_t>(size))) read_comments(block, count, out);
    }
    return true;
}

}  // namespace platform
