// SPDX-License-Identifier: GPL-2.0-or-later
// Output names for an archive's members: DIR/STEM/NAME.EXT, made safe and kept apart.
#include "frontends/export/archive_outputs.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "platform/cp437.h"
#include "platform/posix/archive.h"

namespace exporter {

namespace {

std::string_view base_of(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string safe_name(std::string_view name) {
    std::string out;
    const std::string z(name);  // utf8_decode looks one character ahead
    for (const char* p = z.c_str(); *p;) {
        const char* start = p;
        const char32_t cp = platform::utf8_decode(p);
        if (cp == platform::utf8_broken || platform::is_control(cp) || cp == '/' || cp == '\\')
            out.push_back('_');
        else
            out.append(start, p);
    }
    // Room for the extension after it.
    if (out.size() > NAME_MAX - 8) {
        std::size_t cut = NAME_MAX - 8;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

std::string archive_stem(const char* archive) {
    const std::string base(base_of(archive));
    const std::size_t ext = platform::archive_folders::archive_extension_length(base.c_str());
    return safe_name(std::string_view(base).substr(0, base.size() - std::min(ext, base.size())));
}

bool member_outputs(platform::Dos& dos, const char* archive, const std::string& folder, const char* ext,
                    std::vector<MemberOutput>& out) {
    out.clear();
    static char path[2 * PATH_MAX + 4];
    int position = -1;
    if (!dos.first_member(archive, path, sizeof path, &position)) return false;
    std::string dir = folder.empty() ? std::string() : folder;
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    dir += archive_stem(archive) + "/";
    const std::size_t below = std::strlen(archive) + (archive[std::strlen(archive) - 1] == '/' ? 0 : 1);
    std::unordered_set<std::string> taken;
    do {
        const std::string_view member(path);
        std::string name = safe_name(base_of(member)) + ext;
        if (!taken.insert(name).second) {
            const std::string whole = safe_name(member.substr(std::min(below, member.size())));
            name = whole + ext;
            for (int n = 2; !taken.insert(name).second; ++n) name = whole + "~" + std::to_string(n) + ext;
        }
        out.push_back({path, dir + name, position});
    } while (dos.next_member(path, sizeof path, &position));
    return true;
}

bool lone_member_output(const char* path, const char* ext, std::string& out) {
    platform::archive_folders::Place place;
    if (!platform::archive_folders::locate(path, place) || place.inner.empty()) return false;
    const std::size_t slash = place.archive.rfind('/');
    out = (slash == std::string::npos ? std::string() : place.archive.substr(0, slash + 1)) +
          archive_stem(place.archive.c_str()) + "/" + safe_name(base_of(place.inner)) + ext;
    return true;
}

bool has_art_extension(std::string_view name) {
    static constexpr std::string_view extensions[] = {"zrk", "ans",  "asc", "ice", "diz", "nfo", "txt", "utf8", "bin",
                                                      "xb",  "xbin", "adf", "idf", "tnd", "pcb", "avt", "msg"};
    const std::string_view base = base_of(name);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = base.substr(dot + 1);
    for (const std::string_view e : extensions)
        if (ext.size() == e.size() && strncasecmp(ext.data(), e.data(), e.size()) == 0) return true;
    return false;
}

}  // namespace exporter
