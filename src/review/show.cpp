#include "review/show.h"

#include <cstring>

#include "engine/feed.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "review/review.h"

namespace review {

bool show_file(const char* path) {
    platform::Dos& dos = platform::dos();
    engine::feed.current_file = dos.open_read(path);
    if (!engine::feed.current_file) return false;
    const char* slash = std::strrchr(path, '/');
    engine::view_file(engine::feed.current_file, slash ? slash + 1 : path);
    review_scrollback();
    dos.close(engine::feed.current_file);
    engine::feed.current_file = nullptr;
    // The menu, or whatever comes next, looks as it always has.
    platform::pc().set_blink_enabled(true);
    platform::pc().set_title(nullptr);
    return true;
}

}  // namespace review
