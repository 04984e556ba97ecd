/*
 * Plays one open picture through the engine, holds it in the back-scroll review until a key leaves
 * that, then closes the file and puts the display settings back; show_file only opens a path and
 * derives the name before handing over.
 */
#include "review/show.h"

#include <cstring>

#include "engine/feed.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "review/review.h"

namespace review {

bool show_file(const char* path) {
    platform::File* file = platform::dos().open_read(path);
    if (!file) return false;
    // Only the part after the last '/' is passed on: "art/pack/a.ans" gives "a.ans", and a path
    // with no '/' goes whole.
    const char* slash = std::strrchr(path, '/');
    show_open_file(file, slash ? slash + 1 : path);
    return true;
}

void show_open_file(platform::File* file, const char* name) {
    engine::feed.current_file = file;
    engine::view_file(engine::feed.current_file, name);
    review_scrollback();
    platform::dos().close(engine::feed.current_file);
    // The file is closed by now, so the shared feed must not keep pointing at it between shows.
    engine::feed.current_file = nullptr;
    // The menu, or whatever comes next, looks as it always has.
    platform::pc().set_blink_enabled(true);
    platform::pc().drop_extras();
    platform::pc().set_text_cols(platform::video_cols);
    static const platform::Look plain;
    platform::pc().set_look(plain);
    platform::pc().set_title(nullptr);
}

}  // namespace review
