// SPDX-License-Identifier: GPL-2.0-or-later
// The details view's list model: entries with their records, sorting, and
// what a search compares.
#include "menu/collection.h"

#include <algorithm>
#include <cstring>

#include "engine/feed.h"
#include "menu/dirlist.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/sauce.h"

namespace menu {

namespace {

using platform::dos;

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A record's text field, as it is kept.
template <std::size_t N>
void copy_field(char (&to)[N], const char* from) {
    const std::size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The text a pack describes itself with: its FILE_ID.DIZ, found in any case.
void read_diz(Item& item) {
    platform::FindEntry e;
    const std::string pattern = item.path + "/FILE_ID.DIZ";
    if (!dos().find_first(pattern.c_str(), 0, e)) return;
    platform::File* f = dos().open_read((item.path + "/" + e.name).c_str());
    if (!f) return;
    char buf[about_limit];
    const std::size_t n = dos().read(f, buf, sizeof buf);
    dos().close(f);
    for (std::size_t i = 0; i < n && buf[i] != '\x1a'; ++i)
        if (buf[i] != '\r') item.about.push_back(buf[i]);
    // Blank lines before the text would leave the two rows under the list
    // empty.
    item.about.erase(0, item.about.find_first_not_of("\n"));
    // Its first line that says something titles the pack.
    std::size_t start = item.about.find_first_not_of(" \n\t");
    if (start == std::string::npos) return;
    const std::size_t end = item.about.find('\n', start);
    copy_field(item.title, item.about.substr(start, end == std::string::npos ? end : end - start).c_str());
}

int compare_text(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return static_cast<unsigned char>(fold(*a)) - static_cast<unsigned char>(fold(*b));
    return (*a != '\0') - (*b != '\0');
}

template <typename T>
int compare_numbers(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

bool empty_field(const Item& i, Column c) {
    switch (c) {
        case Column::title: return !i.title[0];
        case Column::author: return !i.author[0];
        case Column::group: return !i.group[0];
        case Column::date: return !i.date[0];
        case Column::size: return i.size < 0;
        case Column::dims: return i.width == 0;
        case Column::name: break;
    }
    return false;
}

int compare_by(const Item& a, const Item& b, Column c) {
    switch (c) {
        case Column::title: return compare_text(a.title, b.title);
        case Column::author: return compare_text(a.author, b.author);
        case Column::group: return compare_text(a.group, b.group);
        case Column::date: return compare_text(a.date, b.date);
        case Column::size: return compare_numbers(a.size, b.size);
        case Column::dims: {
            const int w = compare_numbers(a.width, b.width);
            return w ? w : compare_numbers(a.lines, b.lines);
        }
        case Column::name: break;
    }
    return 0;
}

// The picture's characters: the bytes that are not part of an escape
// sequence, up to the end-of-file mark, each as its CP437 cell.
std::string picture_text(const std::uint8_t* data, std::size_t n, const platform::Sauce& sauce) {
    std::string out;
    out.reserve(n);
    const bool utf8 = engine::text_is_utf8(data, n, false, sauce);
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t c = data[i];
        if (c == 0x1A) break;
        if (c == 0x1B) {
            ++i;
            if (i < n && data[i] == '[') {
                ++i;
                while (i < n && !(data[i] >= 0x40 && data[i] <= 0x7E)) ++i;
            }
            ++i;
            continue;
        }
        if (c < 0x20) {
            out.push_back(' ');  // line ends and controls part words
            ++i;
            continue;
        }
        if (utf8 && c >= 0x80) {
            const char* p = reinterpret_cast<const char*>(data + i);
            const char32_t cp = platform::utf8_decode(p);
            i = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(p) - data);
            const int b = platform::cp437_byte_of(cp);
            out.push_back(static_cast<char>(b ? b : '?'));
            continue;
        }
        out.push_back(static_cast<char>(c));
        ++i;
    }
    return out;
}

// The record of the last file take_info read.
platform::Sauce info_sauce;

// Size and record of an open file, which is left at its start.
void take_info(Item& item, platform::File* f) {
    item.size = dos().size_of(f);
    platform::Sauce& sauce = info_sauce;
    if (!dos().read_sauce(f, sauce)) return;
    copy_field(item.title, sauce.title);
    copy_field(item.author, sauce.author);
    copy_field(item.group, sauce.group);
    copy_field(item.date, sauce.date);
    // Character files and XBin give width and lines; binary text its width
    // in its file type, in pairs of bytes.
    if (sauce.data_type == 1 || sauce.data_type == 6) {
        item.width = sauce.tinfo1;
        item.lines = sauce.tinfo2;
    } else if (sauce.data_type == 5) {
        item.width = sauce.file_type * 2;
    }
    for (int i = 0; i < sauce.comment_count && item.about.size() < about_limit; ++i) {
        item.about += sauce.comments[i];
        item.about.push_back('\n');
    }
}

}  // namespace

void collect_listing() {
    collection.items.clear();
    collection.results = false;
    collection.query.clear();
    collection.items.reserve(static_cast<std::size_t>(listing.entry_count));
    for (int i = 0; i < listing.entry_count; ++i) {
        Item item;
        item.path = item.name = listing.entry_names[i];
        item.folder = i < listing.dir_count;
        item.parent = item.name == "..";
        item.pack = item.folder && platform::Dos::is_archive_name(item.name.c_str());
        read_info(item);
        collection.items.push_back(std::move(item));
    }
    sort_items();
}

void read_info(Item& item) {
    if (item.pack) read_diz(item);
    if (item.folder) return;
    platform::File* f = dos().open_read(item.path.c_str());
    if (!f) return;
    take_info(item, f);
    dos().close(f);
}

void sort_items() {
    const Column c = collection.sort_by;
    const bool down = collection.descending;
    std::stable_sort(collection.items.begin(), collection.items.end(), [c, down](const Item& a, const Item& b) {
        if (a.parent != b.parent) return a.parent;
        if (a.folder != b.folder) return a.folder;
        if (c != Column::name) {
            // What a file does not say comes last, whichever way.
            const bool a_empty = empty_field(a, c), b_empty = empty_field(b, c);
            if (a_empty != b_empty) return b_empty;
            if (const int r = compare_by(a, b, c)) return down ? r > 0 : r < 0;
        }
        const int n = compare_names(a.path.c_str(), b.path.c_str());
        return down && c == Column::name ? n > 0 : n < 0;
    });
}

std::string fold_query(const char* utf8) {
    std::string out;
    for (const char* p = utf8; *p;) {
        const int b = platform::cp437_byte_of(platform::utf8_decode(p));
        out.push_back(fold(static_cast<char>(b ? b : '?')));
    }
    return out;
}

bool holds(const char* bytes, std::size_t n, const std::string& q) {
    if (q.empty()) return true;
    if (n < q.size()) return false;
    for (std::size_t i = 0; i + q.size() <= n; ++i) {
        std::size_t k = 0;
        while (k < q.size() && fold(bytes[i + k]) == q[k]) ++k;
        if (k == q.size()) return true;
    }
    return false;
}

bool item_matches(Item& item, const std::string& q) {
    const std::string name = fold_query(item.name.c_str());
    const auto fields_hold = [&] {
        for (const char* field : {item.title, item.author, item.group})
            if (holds(field, std::strlen(field), q)) return true;
        return false;
    };
    if (item.folder) {
        read_info(item);
        return holds(name.data(), name.size(), q) || fields_hold();
    }
    // One opening for the record and the text: a member is unpacked each time.
    platform::File* f = dos().open_read(item.path.c_str());
    if (!f) return false;
    take_info(item, f);
    bool found = holds(name.data(), name.size(), q) || fields_hold();
    // An archive inside an archive is a file, but its bytes are no text.
    if (!found && !platform::Dos::is_archive_name(item.name.c_str())) {
        // The first megabyte holds the text of all but the longest pictures.
        static std::uint8_t data[1 << 20];
        const std::size_t n = dos().read(f, data, sizeof data);
        const std::string text = picture_text(data, n, info_sauce);
        found = holds(text.data(), text.size(), q);
    }
    dos().close(f);
    return found;
}

}  // namespace menu
