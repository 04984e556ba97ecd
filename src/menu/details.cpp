// SPDX-License-Identifier: GPL-2.0-or-later
// The details view: its screen, its keys and the search that fills it.
#include "menu/details.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "menu/collection.h"
#include "menu/cp437_text.h"
#include "menu/dirlist.h"
#include "menu/slideshow.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "review/review.h"
#include "review/show.h"

namespace menu {

using platform::dos;
using platform::pc;
using platform::scan_of;

namespace {

// Colours that read the same in 8 colours as in 16.
constexpr std::uint8_t attr_bar = 0x1F, attr_head = 0x70, attr_file = 0x07, attr_folder = 0x0B;
constexpr std::uint8_t attr_sel = 0x4F, attr_about = 0x03;

constexpr int cols = platform::video_cols;

// Where each column starts and how wide it is, in the order of Column.
struct ColumnPlace {
    int at, width;
    const char* head;
};
constexpr ColumnPlace places[column_count] = {
    {0, 13, "Name"},  {14, 18, "Title"}, {33, 10, "Author"}, {44, 9, "Group"},
    {54, 10, "Date"}, {65, 5, "Size"},   {71, 9, "Columns"},
};
static_assert(places[column_count - 1].at + places[column_count - 1].width <= cols);

// Rows under the list: the selected item's description, then the keys.
constexpr int about_row = details_top + details_rows, about_rows = 2, keys_row = about_row + about_rows;
static_assert(keys_row < 24, "the keys show on a terminal of 24 lines");

platform::Cell* row_cells(int row) { return pc().video_row(row); }

void fill_row(int row, std::uint8_t attr) { std::fill_n(row_cells(row), cols, platform::Cell{' ', attr}); }

// CP437 bytes as they are, a control character as a space.
void put_cp437(int row, int at, int width, const char* text, std::size_t n, std::uint8_t attr) {
    platform::Cell* c = row_cells(row) + at;
    for (int i = 0; i < width; ++i) {
        const auto b = static_cast<unsigned char>(static_cast<std::size_t>(i) < n ? text[i] : ' ');
        c[i] = {b < 0x20 ? static_cast<std::uint8_t>(' ') : b, attr};
    }
}

void put_text(int row, int at, int width, const char* text, std::uint8_t attr) {
    put_cp437(row, at, width, text, std::strlen(text), attr);
}

// UTF-8, as file names are.
void put_utf8(int row, int at, int width, const char* text, std::uint8_t attr) {
    platform::Cell* c = row_cells(row) + at;
    int i = 0;
    for (; i < width && *text; ++i) c[i] = {next_cp437(text), attr};
    for (; i < width; ++i) c[i] = {' ', attr};
}

const char* size_text(const Item& item, char* buf, std::size_t n) {
    if (item.pack) return "pack";
    if (item.folder) return "dir";
    if (item.size < 0) return "";
    if (item.size < 1000)
        std::snprintf(buf, n, "%lld", item.size);
    else if (item.size < 1000 * 1024)
        std::snprintf(buf, n, "%lldK", (item.size + 1023) / 1024);
    else
        std::snprintf(buf, n, "%lldM", (item.size + (1 << 20) - 1) >> 20);
    return buf;
}

void draw_item(int row, const Item& item, bool selected) {
    const std::uint8_t attr = selected ? attr_sel : item.folder ? attr_folder : attr_file;
    fill_row(row, attr);
    // A search's results keep their folder: the path, its end if too long.
    const char* name = collection.results ? item.path.c_str() : item.name.c_str();
    const std::size_t len = std::strlen(name);
    int cells = 0;
    for (const char* p = name; *p; ++cells) next_cp437(p);
    const char* shown = name;
    if (collection.results)  // a path: its end holds the name
        for (; cells > places[0].width && shown < name + len; --cells) next_cp437(shown);
    put_utf8(row, places[0].at, places[0].width, shown, attr);
    put_text(row, places[1].at, places[1].width, item.title, attr);
    put_text(row, places[2].at, places[2].width, item.author, attr);
    put_text(row, places[3].at, places[3].width, item.group, attr);
    char buf[24];
    if (std::strlen(item.date) == 8) {
        std::snprintf(buf, sizeof buf, "%.4s-%.2s-%.2s", item.date, item.date + 4, item.date + 6);
        put_text(row, places[4].at, places[4].width, buf, attr);
    }
    const char* size = size_text(item, buf, sizeof buf);
    const int size_len = static_cast<int>(std::strlen(size));
    put_text(row, places[5].at + std::max(0, places[5].width - size_len), std::min(size_len, places[5].width), size,
             attr);
    if (item.width > 0) {
        if (item.lines > 0)
            std::snprintf(buf, sizeof buf, "%dx%d", item.width, item.lines);
        else
            std::snprintf(buf, sizeof buf, "%d", item.width);
        put_text(row, places[6].at, places[6].width, buf, attr);
    }
}

int item_count() { return static_cast<int>(collection.items.size()); }

void clamp_page() {
    DetailsPage& p = details_page;
    p.sel = std::clamp(p.sel, 0, std::max(0, item_count() - 1));
    if (p.sel < p.first) p.first = p.sel;
    if (p.sel >= p.first + details_rows) p.first = p.sel - details_rows + 1;
    p.first = std::clamp(p.first, 0, std::max(0, item_count() - details_rows));
}

std::uint16_t next_key();

// The bottom row as a line field: returns false on Esc.
bool prompt(const char* label, std::string& text) {
    text.clear();
    for (;;) {
        fill_row(keys_row, attr_head);
        put_text(keys_row, 0, cols, label, attr_head);
        const int at = static_cast<int>(std::strlen(label));
        const int width = cols - at - 1;
        const int len = static_cast<int>(text.size());
        const int from = len > width ? len - width : 0;  // the end of a long text
        put_cp437(keys_row, at, width, text.data() + from, text.size() - static_cast<std::size_t>(from), attr_head);
        row_cells(keys_row)[at + std::min(len, width)] = {'_', attr_head};
        const std::uint16_t key = next_key();
        const int scan = scan_of(key);
        const auto ch = platform::char_of(key);
        if (scan == scan_of(platform::key_esc)) return false;
        if (scan == scan_of(platform::key_enter)) return true;
        if (scan == scan_of(platform::key_backspace)) {
            if (!text.empty()) text.pop_back();
        } else if (ch >= 0x20 && ch != 0x7F && text.size() < 60) {
            text.push_back(static_cast<char>(ch));
        }
    }
}

// Redraws the list as results come in; between them, Esc stops the search.
void show_progress() { draw_details(); }

struct Search {
    std::string query;
    bool stopped = false;
    void (*found)() = nullptr;
    // A key typed while searching that was not Esc: the view's next key.
    std::uint16_t typed_ahead = 0;
};
Search search_state;

void look_at_keys() {
    if (search_state.typed_ahead || !pc().key_available()) return;
    const std::uint16_t key = pc().read_key();
    if (scan_of(key) == scan_of(platform::key_esc))
        search_state.stopped = true;
    else
        search_state.typed_ahead = key;
}

std::uint16_t next_key() {
    const std::uint16_t key = search_state.typed_ahead;
    search_state.typed_ahead = 0;
    return key ? key : pc().read_key();
}

constexpr int max_depth = 8;
constexpr int max_visited = 200000;

void search_folder(const std::string& prefix, int depth) {
    // One folder's entries first: the find service keeps one search at a time.
    std::vector<std::pair<std::string, bool>> entries;
    platform::FindEntry e;
    const std::string pattern = prefix + "*.*";
    for (bool f = dos().find_first(pattern.c_str(), platform::attr_directory, e); f; f = dos().find_next(e)) {
        if (std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0) continue;
        entries.emplace_back(e.name, (e.attr & platform::attr_directory) != 0);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? !a.second : compare_names(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (const auto& [name, folder] : entries) {
        if (search_state.stopped || collection.visited >= max_visited) return;
        if (folder) {
            if (depth < max_depth) search_folder(prefix + name + "/", depth + 1);
            continue;
        }
        ++collection.visited;
        Item item;
        item.path = prefix + name;
        item.name = name;
        if (item_matches(item, search_state.query)) {
            collection.items.push_back(std::move(item));
            if (search_state.found) search_state.found();
        } else if (collection.visited % 64 == 0 && search_state.found) {
            search_state.found();  // the count moves on
        }
        look_at_keys();
    }
}

void start_search(const std::string& query) {
    collection.items.clear();
    collection.results = true;
    collection.query = query;
    collection.searching = true;
    collection.visited = 0;
    details_page = DetailsPage{};
    search_tree(query, show_progress);
    collection.searching = false;
    sort_items();
    clamp_page();
}

}  // namespace

void search_tree(const std::string& query, void (*found)()) {
    search_state = Search{fold_query(query.c_str()), false, found, 0};
    search_folder("", 0);
}

void draw_details() {
    clamp_page();
    fill_row(0, attr_bar);
    char bar[160];
    if (collection.results)
        std::snprintf(bar, sizeof bar, " %d found for \"%s\"%s (%d looked at)", item_count(), collection.query.c_str(),
                      collection.searching ? ", searching..." : "", collection.visited);
    else
        std::snprintf(bar, sizeof bar, " %d entries", item_count());
    // The folder's path takes what is left of the bar, its end if too long.
    const int used = static_cast<int>(std::strlen(bar));
    const int room = cols - used - 2;
    const std::size_t dir_len = std::strlen(listing.dir_text);
    const char* dir = listing.dir_text;
    if (room > 0) {
        if (static_cast<int>(dir_len) > room) dir += dir_len - static_cast<std::size_t>(room);
        put_utf8(0, 1, room, dir, attr_bar);
    }
    put_text(0, cols - used - 1, used, bar, attr_bar);
    fill_row(1, attr_head);
    for (int c = 0; c < column_count; ++c) {
        char head[16];
        const bool sorted = static_cast<int>(collection.sort_by) == c;
        // The key that sorts by it, and the way it is sorted.
        std::snprintf(head, sizeof head, "%d%s", c + 1, places[c].head);
        put_text(1, places[c].at, places[c].width, head, attr_head);
        if (sorted)  // the glyphs of the PC's arrows, which put_text keeps out
            row_cells(1)[places[c].at + static_cast<int>(std::strlen(head))] = {
                static_cast<std::uint8_t>(collection.descending ? 0x19 : 0x18), attr_head};
    }
    for (int r = 0; r < details_rows; ++r) {
        const int i = details_page.first + r;
        if (i < item_count())
            draw_item(details_top + r, collection.items[static_cast<std::size_t>(i)], i == details_page.sel);
        else
            fill_row(details_top + r, attr_file);
    }
    for (int r = 0; r < about_rows; ++r) fill_row(about_row + r, attr_about);
    if (details_page.sel < item_count()) {
        const std::string& about = collection.items[static_cast<std::size_t>(details_page.sel)].about;
        std::size_t start = 0;
        for (int r = 0; r < about_rows && start < about.size(); ++r) {
            const std::size_t end = std::min(about.find('\n', start), about.size());
            put_cp437(about_row + r, 0, cols, about.data() + start, end - start, attr_about);
            start = end + 1;
        }
    }
    fill_row(keys_row, attr_head);
    put_text(keys_row, 0, cols,
             collection.results ? " Enter:view 1-7:sort /:find P:slideshow R:shuffled Esc:back to the folder Tab:menu"
                                : " Enter:view  1-7:sort  /:find  P:slideshow  R:shuffled  Tab:menu  Esc:quit",
             attr_head);
    fill_row(24, attr_file);
}

DetailsExit run_details(std::string& folder, bool search_first) {
    bool ask = search_first;
    for (;;) {
        if (ask) {
            ask = false;
            std::string query;
            if (prompt(" Find (name, SAUCE, text): ", query) && !query.empty()) start_search(query);
        }
        draw_details();
        const std::uint16_t key = next_key();
        const int scan = scan_of(key);
        const auto ch = platform::char_of(key);
        DetailsPage& p = details_page;
        switch (scan) {
            case scan_of(platform::key_up): --p.sel; break;
            case scan_of(platform::key_down): ++p.sel; break;
            case scan_of(platform::key_pgup): p.sel -= details_rows - 1; break;
            case scan_of(platform::key_pgdn): p.sel += details_rows - 1; break;
            case scan_of(platform::key_home): p.sel = 0; break;
            case scan_of(platform::key_end): p.sel = item_count() - 1; break;
            case scan_of(platform::key_tab): return DetailsExit::classic;
            case scan_of(platform::key_esc):
                if (!collection.results) return DetailsExit::quit;
                collect_listing();  // back to the folder
                details_page = DetailsPage{};
                break;
            case scan_of(platform::key_enter): {
                if (p.sel >= item_count()) break;
                const Item& item = collection.items[static_cast<std::size_t>(p.sel)];
                if (item.folder) {
                    folder = item.path;
                    return DetailsExit::enter_folder;
                }
                // n and N find what was searched for inside the picture.
                std::snprintf(review::pager.find_text, sizeof review::pager.find_text, "%s",
                              collection.results ? collection.query.c_str() : "");
                review::show_file(item.path.c_str());
                review::pager.find_text[0] = '\0';
                break;
            }
            default:
                if (ch >= '1' && ch < '1' + column_count) {
                    const auto c = static_cast<Column>(ch - '1');
                    collection.descending = collection.sort_by == c && !collection.descending;
                    collection.sort_by = c;
                    sort_items();
                } else if (ch == '/') {
                    ask = true;
                } else if (ch == 'p' || ch == 'P' || ch == 'r' || ch == 'R') {
                    // The list's pictures as it is sorted, or shuffled.
                    std::vector<std::string> paths;
                    for (const Item& item : collection.items)
                        if (!item.folder) paths.push_back(item.path);
                    std::snprintf(review::pager.find_text, sizeof review::pager.find_text, "%s",
                                  collection.results ? collection.query.c_str() : "");
                    run_slideshow(std::move(paths), ch == 'r' || ch == 'R');
                    review::pager.find_text[0] = '\0';
                }
                break;
        }
        clamp_page();
    }
}

}  // namespace menu
