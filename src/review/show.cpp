#include "review/show.h"

#include "engine/feed.h"
#include "review/review.h"

namespace review {

bool show_file(const char* path) {
    platform::File* file = platform::dos().open_read(path);
    if (!file) return false;
    show_open_file(file);
    return true;
}

void show_open_file(platform::File* file) {
    engine::feed.current_file = file;
    engine::view_file(engine::feed.current_file);
    review_scrollback();
    platform::dos().close(engine::feed.current_file);
    engine::feed.current_file = nullptr;
}

}  // namespace review
