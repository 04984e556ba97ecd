// SPDX-License-Identifier: GPL-2.0-or-later
// Archives as folders for the DOS services, read through libarchive loaded at first use.
#include "platform/posix/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <limits.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace platform::archive_folders {

// libarchive, loaded the first time an archive is touched: a viewer that
// never meets one starts and runs without it and the ten libraries it
// brings (about 1 ms and 1.8 MiB more at every start, bench/process_bench).
namespace la {

// The list is expanded twice, once to declare a pointer for each function and once to look each
// one up by name. A libarchive function called as la::name has to be listed here.
#define ZRK_LIBARCHIVE_FUNCTIONS            \
    X(archive_entry_filetype)               \
    X(archive_entry_hardlink)               \
    X(archive_entry_is_encrypted)           \
    X(archive_entry_pathname)               \
    X(archive_entry_pathname_utf8)          \
    X(archive_entry_size)                   \
    X(archive_entry_size_is_set)            \
    X(archive_error_string)                 \
    X(archive_filter_count)                 \
    X(archive_format)                       \
    X(archive_read_data)                    \
    X(archive_read_free)                    \
    X(archive_read_new)                     \
    X(archive_read_next_header)             \
    X(archive_read_open_filename)           \
    X(archive_read_support_filter_bzip2)    \
    X(archive_read_support_filter_compress) \
    X(archive_read_support_filter_gzip)     \
    X(archive_read_support_filter_lz4)      \
    X(archive_read_support_filter_lzip)     \
    X(archive_read_support_filter_lzma)     \
    X(archive_read_support_filter_xz)       \
    X(archive_read_support_filter_zstd)     \
    X(archive_read_support_format_7zip)     \
    X(archive_read_support_format_cab)      \
    X(archive_read_support_format_lha)      \
    X(archive_read_support_format_rar)      \
    X(archive_read_support_format_rar5)     \
    X(archive_read_support_format_tar)      \
    X(archive_read_support_format_zip)

// decltype takes each signature from the libarchive header without linking to the function itself.
// The pointers are null until loaded() has run, so open_reader checks it before anything else is
// called.
#define X(name) decltype(&::name) name = nullptr;
ZRK_LIBARCHIVE_FUNCTIONS
#undef X

// False, and every archive unreadable, when the library is not there.
bool loaded() {
    // The static is initialised on the first call only, so a failed load is remembered and not
    // tried again while the program runs.
    static const bool ok = [] {
        void* lib = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        bool all = true;
// The && stops at the first symbol that is missing and leaves the later pointers null; loaded() is
// then false, so a half-filled table is never used.
#define X(name) all = all && (name = reinterpret_cast<decltype(name)>(dlsym(lib, #name))) != nullptr;
        ZRK_LIBARCHIVE_FUNCTIONS
#undef X
        return all;
    }();
    return ok;
}

}  // namespace la

namespace {

// Changes A to Z only, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through untouched.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded: end has to be given in lower case already.
bool ends_with_folded(std::string_view s, std::string_view end) {
    if (s.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (lower(s[s.size() - end.size() + i]) != end[i]) return false;
    return true;
}

// libarchive turns names into the locale's characters: a UTF-8 locale for
// the time of each call, whatever the front end set, gives every front end
// the same names.
class Utf8Locale {
public:
    // The locale object is made once and kept. uselocale switches the calling thread alone and
    // returns the locale it had, so before_ is non-null exactly when there is something to
    // restore; where C.UTF-8 cannot be made, the thread keeps its locale.
    Utf8Locale() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8) before_ = uselocale(utf8);
    }
    ~Utf8Locale() {
        if (before_) uselocale(before_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t before_ = nullptr;
};

bool valid_utf8(const char* s) {
    // The loop has no step of its own: it counts on utf8_decode to move p past each character.
    for (const char* p = s; *p;)
        if (utf8_decode(p) == utf8_broken) return false;
    return true;
}

// A member's name as UTF-8. Old ZIPs store CP437 without saying so: a name
// that is not UTF-8 is read as CP437.
std::string member_name(archive_entry* e) {
    // The stored bytes are tried first, then libarchive's own conversion, and CP437 last. A member
    // without any name gives "", which normalise refuses.
    const char* raw = la::archive_entry_pathname(e);
    if (raw && valid_utf8(raw)) return raw;
    if (const char* utf8 = la::archive_entry_pathname_utf8(e); utf8 && valid_utf8(utf8)) return utf8;
    std::string out;
    if (!raw) return out;
    for (const char* p = raw; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        char buf[4];
        // A byte below 0x80 is put into buf as it is, with length 1; a higher one is encoded, as
        // 0x81 (u with diaeresis) becomes the two bytes C3 BC. Either way buf is filled before
        // append reads it, since arguments are evaluated before the call.
        out.append(buf, b < 0x80 ? (buf[0] = *p, 1) : utf8_encode(cp437_unicode[b], buf));
    }
    return out;
}

// The member's path with '/' between its components; both '/' and '\'
// separate them (DOS archivers wrote '\'). "." goes, ".." takes the folder
// before it, and none leads above the root. False for a path that is empty
// then, or too long for the services.
bool normalise(const std::string& name, std::string& out) {
    out.clear();
    std::size_t i = 0;
    // With <= the component after the last separator is handled too, even an empty one. For
    // "a\.\b/../c.ans" the steps leave "a", "a", "a/b", "a" and at last "a/c.ans".
    while (i <= name.size()) {
        std::size_t j = name.find_first_of("/\\", i);
        if (j == std::string::npos) j = name.size();
        const std::string_view c(name.data() + i, j - i);
        if (c.size() > NAME_MAX) return false;
        if (c == "..") {
            // Without a '/' the whole of out is the component to drop, so it is emptied; when out
            // is empty already, ".." changes nothing.
            const std::size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (!c.empty() && c != ".") {
            if (!out.empty()) out.push_back('/');
            out.append(c);
        }
        i = j + 1;
    }
    return !out.empty() && out.size() < path_max;
}

// Whether normalise refuses name for its length rather than for leading
// nowhere.
bool too_long(std::string_view name) {
    if (name.size() >= path_max) return true;
    std::size_t part = 0;
    for (const char c : name) {
        part = c == '/' || c == '\\' ? 0 : part + 1;
        if (part > NAME_MAX) return true;
    }
    return false;
}

// "a/b/c" gives "a/b", and "c" gives "", which stands for the archive's root. The result is a view
// into path and lives no longer than that string.
std::string_view parent_of(std::string_view path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

std::string_view base_of(std::string_view path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// stat follows symbolic links, so the identity is that of the file the link leads to. Anything but
// a regular file is refused, and out is then left as it was.
bool identify(const std::string& path, Identity& out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.path = path;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.size = st.st_size;
    out.mtime = st.st_mtim;
    out.ctime = st.st_ctim;
    return true;
}

// A reader for the formats art is packed in. Neither every format (mtree
// would read the files a text names) nor every filter (some run programs).
struct archive* open_reader(const std::string& path, std::string& error) {
    if (!la::loaded()) {
        error = "libarchive13 is not installed";
        return nullptr;
    }
    struct archive* a = la::archive_read_new();
    if (!a) {
        error = "no memory for the archive";
        return nullptr;
    }
    la::archive_read_support_filter_gzip(a);
    la::archive_read_support_filter_bzip2(a);
    la::archive_read_support_filter_xz(a);
    la::archive_read_support_filter_lzma(a);
    la::archive_read_support_filter_lzip(a);
    la::archive_read_support_filter_zstd(a);
    la::archive_read_support_filter_lz4(a);
    la::archive_read_support_filter_compress(a);
    la::archive_read_support_format_zip(a);
    la::archive_read_support_format_7zip(a);
    la::archive_read_support_format_rar(a);
    la::archive_read_support_format_rar5(a);
    la::archive_read_support_format_lha(a);
    la::archive_read_support_format_cab(a);
    la::archive_read_support_format_tar(a);
    if (la::archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK) {
        // The message belongs to the reader, so it is copied into error before the reader is
        // freed.
        const char* why = la::archive_error_string(a);
        error = why ? why : "not an archive";
        la::archive_read_free(a);
        return nullptr;
    }
    return a;
}

// What libarchive said, in brackets after a space; "" if nothing.
std::string error_of(struct archive* a) {
    const char* why = la::archive_error_string(a);
    return why && *why ? std::string(" (") + why + ")" : "";
}

// Whether skipping a member costs unpacking it: everything but ZIP, whose
// members are found through its directory, and an uncompressed tar, LHA or
// cpio, whose are reached by seeking.
bool skipping_unpacks(struct archive* a) {
    // The mask strips the variant, so ustar, pax and GNU tar all compare as tar. libarchive knows
    // the format only after a header has been read, so this is asked from inside the header loop.
    const int base = la::archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    if (base == ARCHIVE_FORMAT_ZIP) return false;
    if (la::archive_filter_count(a) <= 1 && (base == ARCHIVE_FORMAT_TAR || base == ARCHIVE_FORMAT_LHA)) return false;
    return true;
}

}  // namespace

// A file replaced by a rename shows as another inode, and one rewritten in place shows in its size
// or times. ctime also catches a change after which mtime was set back.
bool Identity::operator==(const Identity& o) const {
    return path == o.path && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

// Gives the length of the whole archive extension with its dot, or 0 for none. The name has to be
// longer than the extension, so a file called just ".zip" does not count.
std::size_t archive_extension_length(const char* name) {
    const std::string_view n(name);
    static constexpr std::string_view plain[] = {".zip", ".7z",  ".rar", ".lha",  ".lzh", ".cab",
                                                 ".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".tzst"};
    for (const std::string_view e : plain)
        if (n.size() > e.size() && ends_with_folded(n, e)) return e.size();
    // .tar.gz, .tar.bz2, .tar.xz and the like: ".tar" and a short suffix.
    const std::size_t dot = n.rfind('.');
    // The last suffix may have one to four characters after its dot. In "art.tar.gz" the dot is at
    // 7 and the size is 10, so the result is 10 - (7 - 4) = 7, the length of ".tar.gz".
    if (dot == std::string_view::npos || n.size() - dot < 2 || n.size() - dot > 5) return 0;
    const std::string_view before = n.substr(0, dot);
    if (before.size() > 4 && ends_with_folded(before, ".tar")) return n.size() - (dot - 4);
    return 0;
}

bool has_archive_extension(const char* name) { return archive_extension_length(name) != 0; }

// True when the path ends inside an archive: "packs/a.zip/sub/x.ans" gives archive "packs/a.zip"
// and inner "sub/x.ans", and the archive itself has an empty inner, its root. Otherwise it returns
// false and disk holds the path for the file system.
bool locate(const std::string& path, Place& out) {
    out = Place{};
    if (path.empty()) {
        out.disk = path;
        return false;
    }
    const bool absolute = path[0] == '/';
    // real is the part on disk, either empty or ending in '/', so the next component can be
    // appended directly. A ".." on disk stays in it as text and is left to the file system, which
    // resolves it correctly across symbolic links.
    std::string real = absolute ? "/" : "";
    bool in_archive = false, visited = false;
    std::size_t i = absolute ? 1 : 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string c = path.substr(i, j - i);
        i = j + 1;
        if (in_archive) {
            if (c.empty() || c == ".") continue;
            if (c != "..") {
                if (!out.inner.empty()) out.inner.push_back('/');
                out.inner += c;
            } else if (!out.inner.empty()) {
                const std::size_t cut = out.inner.rfind('/');
                out.inner.erase(cut == std::string::npos ? 0 : cut);
            } else {
                in_archive = false;  // up from the root: back beside the archive
            }
            continue;
        }
        if (c.empty()) continue;
        const std::string here = real + c;
        struct stat st;
        // The name is tested first, so ordinary components cost no stat, and a real directory
        // named like an archive is still walked as a directory. The archive's name is not added to
        // real, so a ".." out of its root goes on beside it.
        if (has_archive_extension(c.c_str()) && stat(here.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            in_archive = visited = true;
            out.archive = here;
            out.inner.clear();
            continue;
        }
        real = here + "/";
    }
    if (in_archive) return true;
    out.archive.clear();
    out.inner.clear();
    if (!visited) {
        out.disk = path;
    } else {
        // The path without its visit to an archive, for the file system.
        if (real.size() > 1 && path.back() != '/') real.pop_back();
        // "a.zip/.." leaves real empty, which means the current directory. "packs/a.zip/../b"
        // gives "packs/b".
        out.disk = real.empty() ? "." : real;
    }
    return false;
}

Shelf::Shelf() = default;

Shelf::~Shelf() { close_reader(); }

std::string Shelf::effective(const char* path) const {
    if (inside.empty() || path[0] == '/') return path;
    return inside + "/" + path;
}

// Clears the counter together with the reader, as reader_next_ is the number of the header that
// reader would give next. May be called with no reader open.
void Shelf::close_reader() {
    if (reader_) la::archive_read_free(reader_);
    reader_ = nullptr;
    reader_next_ = 0;
}

void Shelf::note(const std::string& name, const std::string& what) {
    std::string line = name + ": " + what;
    // Each problem once: the menu lists a folder four times over.
    if (std::find(problems_.begin(), problems_.end(), line) != problems_.end()) return;
    if (problems_.size() >= 64) {
        ++problems_left_out_;
        return;
    }
    problems_.push_back(std::move(line));
}

// Hands out the oldest line first, cut to size - 1 bytes and a terminating zero. The count of
// those left out comes last, once the queue is empty, and is then reset.
bool Shelf::take_problem(char* out, std::size_t size) {
    if (size == 0) return false;
    if (problems_.empty()) {
        if (problems_left_out_ == 0) return false;
        std::snprintf(out, size, "%zu more problems with archives", problems_left_out_);
        problems_left_out_ = 0;
        return true;
    }
    const std::string& p = problems_.front();
    const std::size_t n = std::min(p.size(), size - 1);
    std::memcpy(out, p.data(), n);
    out[n] = '\0';
    problems_.erase(problems_.begin());
    return true;
}

const Index* Shelf::load(const std::string& archive_path) {
    Identity id;
    if (!identify(archive_path, id)) return nullptr;
    const bool again = index_.of == id;
    if (again && !stale_) return index_.readable ? &index_ : nullptr;
    stale_ = false;
    close_reader();
    // What is wrong with the archive is said once, not at each reading.
    const auto say = [&](const std::string& what) {
        if (!again) note(archive_path, what);
    };
    index_ = Index{};
    index_.of = id;
    Utf8Locale utf8;
    std::string error;
    struct archive* a = open_reader(archive_path, error);
    if (!a) {
        say("cannot be read as an archive (" + error + ")");
        return nullptr;
    }
    std::vector<Member>& members = index_.members;
    std::unordered_set<std::string> folders;
    const auto add_folders = [&](std::string_view path) {
        for (std::string_view p = parent_of(path); !p.empty(); p = parent_of(p))
            if (!folders.emplace(p).second) break;
    };
    static char scratch[1 << 16];
    std::uint64_t unpacked = 0;
    std::string path, last;  // last: the member listed before any damage
    int index = 0;
    archive_entry* e = nullptr;
    int r;
    while ((r = la::archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_FAILED) {
        const int at = index++;
        if (members.size() >= max_members) {
            say("more than " + std::to_string(max_members) + " members: the rest are left out");
            break;
        }
        if (r == ARCHIVE_FAILED) continue;  // a header that cannot be read; the next one may
        const mode_t type = la::archive_entry_filetype(e);
        const std::string raw = member_name(e);
        const bool named = normalise(raw, path);
        if (!named && type == AE_IFREG && too_long(raw)) {
            // Said with the start of the name only: it may be kilobytes long.
            std::size_t shown = std::min<std::size_t>(raw.size(), 60);
            while (shown < raw.size() && shown > 0 && (static_cast<unsigned char>(raw[shown]) & 0xC0) == 0x80) --shown;
            say("member " + raw.substr(0, shown) + (shown < raw.size() ? "..." : "") +
                ": its name is too long (a part over 255 bytes or the whole over 4,096), left out");
        }
        if ((type == AE_IFREG || type == AE_IFDIR) && named) {
            add_folders(path);
            if (type == AE_IFDIR)
                folders.insert(path);
            else if (!la::archive_entry_hardlink(e))  // a link's bytes are its target's
                members.push_back({path, 0, at});
            last = path;
        }
        if (type == AE_IFREG && skipping_unpacks(a)) {
            // Unpacked here, counted, rather than skipped out of sight.
            la_ssize_t n;
            while ((n = la::archive_read_data(a, scratch, sizeof scratch)) > 0 && unpacked <= listing_budget)
                unpacked += static_cast<std::uint64_t>(n);
            if (unpacked > listing_budget) {
                say("more than 512 MiB to unpack to list it: the rest are left out");
                break;
            }
        }
    }
    if (r == ARCHIVE_FATAL)
        say("damaged archive, listed up to the damage" +
            (last.empty() ? std::string() : ", the last member read " + last) + error_of(a));
    la::archive_read_free(a);
    for (const std::string& f : folders) members.push_back({f, attr_directory, -1});
    std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) {
        const int c = std::strcmp(x.path.c_str(), y.path.c_str());
        return c != 0 ? c < 0 : x.index < y.index;
    });
    index_.readable = true;
    return &index_;
}

// Also brings index_ up to date for the place's archive, which list and every_member rely on when
// they go on to read index_.members. The root is a folder in any readable archive, even an empty
// one.
bool Shelf::is_folder(const Place& place) {
    const Index* ix = load(place.archive);
    if (!ix) return false;
    if (place.inner.empty()) return true;
    for (const Member& m : ix->members)
        if ((m.attr & attr_directory) && m.path == place.inner) return true;
    return false;
}

bool Shelf::list(const Place& place, std::vector<Entry>& out) {
    out.clear();
    if (!is_folder(place)) return false;
    out.push_back({".", attr_directory});
    out.push_back({"..", attr_directory});
    for (const Member& m : index_.members) {
        // Only direct children are taken: for inner "a", the member "a/x.ans" matches and
        // "a/b/y.ans" does not.
        if (parent_of(m.path) != place.inner) continue;
        const std::string_view base = base_of(m.path);
        std::uint8_t attr = m.attr;
        // base is never empty, since normalise leaves no empty component in a path.
        if (base[0] == '.') attr |= attr_hidden;
        out.push_back({std::string(base), attr});
    }
    // "." and ".." were put in first but have to take their place in byte order: a name such as
    // "!read.me" comes before them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& x, const Entry& y) { return std::strcmp(x.name.c_str(), y.name.c_str()) < 0; });
    return true;
}

bool Shelf::every_member(const Place& place, std::vector<std::string>& out, std::vector<int>* positions) {
    out.clear();
    if (positions) positions->clear();
    if (!is_folder(place)) return false;
    // Each folder's entries, in the index's byte order.
    std::unordered_map<std::string_view, std::vector<const Member*>> in_folder;
    for (const Member& m : index_.members) in_folder[parent_of(m.path)].push_back(&m);
    // Depth first, a folder's files before its folders.
    std::vector<std::string_view> folders{place.inner};
    while (!folders.empty()) {
        const std::string_view folder = folders.back();
        folders.pop_back();
        const auto it = in_folder.find(folder);
        if (it == in_folder.end()) continue;
        std::vector<std::string_view> subfolders;
        for (const Member* m : it->second) {
            if (m->attr & attr_directory)
                subfolders.push_back(m->path);
            else if (base_of(m->path)[0] != '.') {  // hidden, as dot-files are
                out.push_back(place.inner.empty() ? m->path : m->path.substr(place.inner.size() + 1));
                if (positions) positions->push_back(m->index);
            }
        }
        folders.insert(folders.end(), subfolders.rbegin(), subfolders.rend());
    }
    return true;
}

// Reads up to the header of member wanted of the archive ix lists, with
// the reader that goes on from where it stopped when it can: the members
// of a pack are mostly read in the order they are stored.
bool Shelf::seek_member(const Index& ix, int wanted, const std::string& name, archive_entry*& e) {
    Utf8Locale utf8;
    // The reader only goes forward. After member 3, reader_next_ is 4, so member 5 is reached by
    // reading two more headers; member 2, or 3 once more, needs a new reader that starts from 0.
    if (!reader_ || !(reader_of_ == ix.of) || reader_next_ > wanted) {
        close_reader();
        std::string error;
        if (!(reader_ = open_reader(ix.of.path, error))) {
            note(ix.of.path, "cannot be read as an archive (" + error + ")");
            return false;
        }
        reader_of_ = ix.of;
    }
    for (;;) {
        const int r = la::archive_read_next_header(reader_, &e);
        const int at = reader_next_++;
        // Running out of headers is damage too, since the index promised a member with this
        // number.
        if (r == ARCHIVE_EOF || r == ARCHIVE_FATAL) {
            note(name, "damaged archive" + error_of(reader_));
            close_reader();
            return false;
        }
        if (at == wanted) {
            // A bad header matters only on the member wanted; those before it are passed over, as
            // load does. On success e belongs to reader_ and holds until its next header is read
            // or it is closed.
            if (r != ARCHIVE_FAILED) return true;
            note(name, "damaged member" + error_of(reader_));
            close_reader();
            return false;
        }
    }
}

bool Shelf::read_member(const Place& place, const std::string& name, std::uint8_t*& data, std::size_t& size,
                        int position) {
    data = nullptr;
    size = 0;
    Utf8Locale utf8;
    archive_entry* e = nullptr;
    // Twice at most: a file rewritten within one tick of its clock keeps its
    // size and times, and shows as another member where one was listed.
    for (int attempt = 0;; ++attempt) {
        const Index* ix = load(place.archive);
        if (!ix || place.inner.empty()) return false;
        const auto it = std::find_if(ix->members.begin(), ix->members.end(), [&](const Member& m) {
            return !(m.attr & attr_directory) && m.path == place.inner && (position < 0 || m.index == position);
        });
        if (it == ix->members.end()) return false;
        if (!seek_member(*ix, it->index, name, e)) return false;
        std::string path;
        if (normalise(member_name(e), path) && path == place.inner) break;
        close_reader();
        stale_ = true;
        if (attempt == 1) {
            note(name, "damaged archive (it changed while it was read)");
            return false;
        }
    }
    std::size_t room = la::archive_entry_size_is_set(e) && la::archive_entry_size(e) >= 0
                           ? std::min<std::size_t>(static_cast<std::size_t>(la::archive_entry_size(e)), member_limit)
                           : std::size_t{1} << 16;
    room = std::max<std::size_t>(room, 1);
    auto* buf = static_cast<std::uint8_t*>(std::malloc(room));
    if (!buf) {
        note(name, "no memory for the member");
        close_reader();
        return false;
    }
    std::size_t len = 0;
    bool cut = false;
    for (;;) {
        if (len == room) {
            if (room == member_limit) {
                char probe;
                cut = la::archive_read_data(reader_, &probe, 1) > 0;
                break;
            }
            const std::size_t more = std::min(room * 2, member_limit);
            auto* grown = static_cast<std::uint8_t*>(std::realloc(buf, more));
            if (!grown) {
                std::free(buf);
                note(name, "no memory for the member");
                close_reader();
                return false;
            }
            buf = grown;
            room = more;
        }
        const la_ssize_t n = la::archive_read_data(reader_, buf + len, room - len);
        if (n == 0) break;
        if (n < 0) {
            std::free(buf);
            const std::string why = error_of(reader_);
            std::string folded = why;
            for (char& c : folded) c = lower(c);
            if (la::archive_entry_is_encrypted(e))
                note(name, "encrypted: not supported");
            else if (folded.find("unsupported") != std::string::npos ||
                     folded.find("not supported") != std::string::npos ||
                     folded.find("unknown codec") != std::string::npos)
                note(name, "compression method not supported");
            else
                note(name, "damaged member" + why);
            close_reader();
            return false;
        }
        len += static_cast<std::size_t>(n);
    }
    if (cut) {
        note(name, "larger than 64 MiB: cut there");
        close_reader();  // the rest of it is not read
    }
    data = buf;
    size = len;
    return true;
}

}  // namespace platform::archive_folders
