#include "review/show.h"

#include "engine/feed.h"
#include "platform/dos.h"
#include "review/review.h"

namespace review {

bool show_file(const char* path) {
    platform::Dos& dos = platform::dos();
    engine::feed.current_file = dos.open_read(path);
    if (!engine::feed.current_file) return false;
    engine::view_file(engine::feed.current_file);
    review_scrollback();
    dos.close(engine::feed.current_file);
    engine::feed.current_file = nullptr;
    return true;
}

}  // namespace review
