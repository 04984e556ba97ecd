#include "menu/line_input.h"

namespace menu {

void refuse_key() {}

}  // namespace menu
