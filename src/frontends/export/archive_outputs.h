// SPDX-License-Identifier: GPL-2.0-or-later
// Where the members of an archive are exported: DIR/STEM/NAME.EXT, STEM the
// archive's name without its extension, NAME the member's base name. Both
// are made safe, so no member name can place an output outside DIR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace exporter {

struct MemberOutput {
    std::string member;  // the path the DOS services open
    std::string out;     // the output's path
    int position;        // its place in the archive, for Dos::open_member
};

// A name for one component of an output's path: path separators, control
// characters and bytes that are not UTF-8 become '_', and "", "." and ".."
// become "_".
std::string safe_name(std::string_view name);

// The archive's name without its folder and its archive extension, made
// safe: "art/pack.tar.gz" gives "pack".
std::string archive_stem(const char* archive);

// The members under archive (an archive, or a folder inside one), each with
// its output in folder/STEM/ and ext after its name. A base name that
// another member of the archive already took is given the member's whole
// path inside, its separators as '_', and then "~2", "~3"... until it is
// free. False when archive is not one.
bool member_outputs(platform::Dos& dos, const char* archive, const std::string& folder, const char* ext,
                    std::vector<MemberOutput>& out);

// Where a member named alone goes when no -o is given: STEM/NAME.EXT
// beside its archive, as it would with its archive's other members. False
// when path is not inside an archive.
bool lone_member_output(const char* path, const char* ext, std::string& out);

// Whether name ends in an extension art is kept under, any case: the
// menu's own, those of the formats read by name, and the text a pack
// carries (.diz, .nfo, .txt).
bool has_art_extension(std::string_view name);

}  // namespace exporter
