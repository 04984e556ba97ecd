// SPDX-License-Identifier: GPL-2.0-or-later
// Archives made in the test with libarchive's writer, and a ZIP's
// compression method rewritten to one the reader lacks.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zrk_test {

struct ArchiveMember {
    std::string name;
    std::string bytes;
    bool folder = false;
};

enum class ArchiveFormat { zip, zip_stored, seven_zip, tar_gz };

// Writes members, in order, as an archive of format at path. repeat makes
// each member's bytes that many times longer without holding them (for a
// member that inflates past what any art needs).
inline void write_archive(const std::string& path, ArchiveFormat format, const std::vector<ArchiveMember>& members,
                          std::uint64_t repeat = 1) {
    struct archive* a = archive_write_new();
    switch (format) {
        case ArchiveFormat::zip: archive_write_set_format_zip(a); break;
        case ArchiveFormat::zip_stored:
            archive_write_set_format_zip(a);
            archive_write_set_options(a, "zip:compression=store");
            break;
        case ArchiveFormat::seven_zip: archive_write_set_format_7zip(a); break;
        case ArchiveFormat::tar_gz:
            archive_write_set_format_pax_restricted(a);
            archive_write_add_filter_gzip(a);
            break;
    }
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path + ": " + archive_error_string(a));
    for (const ArchiveMember& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, m.folder ? 0755 : 0644);
        archive_entry_set_size(e, m.folder ? 0 : static_cast<la_int64_t>(m.bytes.size() * repeat));
        archive_write_header(a, e);
        for (std::uint64_t i = 0; i < repeat && !m.folder; ++i) archive_write_data(a, m.bytes.data(), m.bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Sets the compression method of the first member of a stored ZIP (in its
// local header and its directory) to method: 6, Implode, which old packs
// use and the reader does not unpack.
inline std::string with_zip_method(std::string zip, std::uint16_t method) {
    const auto set = [&](const char* sig, std::size_t at) {
        const std::size_t p = zip.find(sig, 0, 4);
        if (p == std::string::npos) throw std::runtime_error("not a ZIP");
        zip[p + at] = static_cast<char>(method & 0xFF);
        zip[p + at + 1] = static_cast<char>(method >> 8);
    };
    set("PK\x03\x04", 8);
    set("PK\x01\x02", 10);
    return zip;
}

}  // namespace zrk_test
