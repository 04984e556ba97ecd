// SPDX-License-Identifier: GPL-2.0-or-later
// The collection the details view shows: a folder's entries or a search's
// results, each with its SAUCE fields, size and description, sorted by a
// column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace menu {

// The columns of the details view, in their order on screen.
enum class Column : std::uint8_t { name, title, author, group, date, size, dims };
inline constexpr int column_count = 7;

struct Item {
    std::string path;  // as opened from the listed directory
    std::string name;  // its last part, UTF-8
    bool folder = false, pack = false, parent = false;
    // From the record (CP437 text), or for a pack from its FILE_ID.DIZ.
    char title[36] = "", author[21] = "", group[21] = "", date[9] = "";
    int width = 0, lines = 0;  // 0 where the record does not say
    long long size = -1;       // -1 for a folder or unknown
    // The record's comments or the pack's FILE_ID.DIZ, CP437, lines ended by
    // '\n'; at most about_limit bytes.
    std::string about;
};
inline constexpr std::size_t about_limit = 2048;

struct Collection {
    std::vector<Item> items;
    Column sort_by = Column::name;
    bool descending = false;
    // A search's results instead of the folder, and what it looked for.
    bool results = false;
    std::string query;
    bool searching = false;  // still walking
    int visited = 0;         // files looked at so far
};
inline Collection collection;

// The entries of the menu's listing, their records read.
void collect_listing();
// Reads what an item's record, size and description say.
void read_info(Item& item);
// Sorts by collection.sort_by, folders first and ".." before them all.
void sort_items();
// Case-insensitive: whether the bytes hold the query (both CP437, query
// already folded).
bool holds(const char* bytes, std::size_t n, const std::string& folded_query);
// The query as CP437 cells, ASCII letters folded to small ones.
std::string fold_query(const char* utf8);
// Reads the item's record as read_info does, and tells whether its name,
// record or text hold the folded query; the text is the picture's
// characters: bytes outside escape sequences and the record.
bool item_matches(Item& item, const std::string& folded_query);

}  // namespace menu
