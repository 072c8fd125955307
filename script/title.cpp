/*
 * Picks the text shown as an icon's title by trying sources in order: a conditional response's
 * rebuilt condition, the file title for a root icon, then the stored title. The caller's buffer is
 * emptied first, so an early return leaves valid empty text.
 */
#include "script/title.h"

#include <algorithm>
#include <cstring>

#include "script/evshow.h"
#include "shell/str.h"
#include "store/open.h"

namespace {

constexpr int kConditionalResponse = 8;

// The condition's source text; false when the icon has no readable one.
bool condition_text(NodeId icon, char* buffer, int size) {
    uint16_t length = 0;
    uint8_t* block = nd_lock_attr(icon, TITLE_ATTR_EXPRESSION, &length);
    if (!block) return false;
    MemHandle text = ev_block_to_text(icon, block, length);
    nd_unlock_attr(icon, TITLE_ATTR_EXPRESSION, 0, block);
    if (!text) return false;
    str_copy(buffer, static_cast<const char*>(mem_lock(text)), size);
    mem_unlock(text);
    mem_free(text);
    return true;
}

}  // namespace

int title_get_icon_title(NodeId icon, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!nd_is_valid(icon)) return 0;
    // A failed rebuild falls through to the titles below, but a condition that rebuilds to empty
    // text is returned as it is.
    if (nd_is_response(icon) && nd_get_response_type(icon) == kConditionalResponse &&
        condition_text(icon, buffer, size))
        return static_cast<int>(std::strlen(buffer));
    if (icon == nd_get_root(nd_file_of(icon))) {
        // The extra one is for the terminator.
        if (open_get_file_title(buffer, std::min(size, TITLE_FILE_LIMIT + 1), 0)) buffer[0] = 0;
        return static_cast<int>(std::strlen(buffer));
    }
    nd_get_title(icon, buffer, size);
    return static_cast<int>(std::strlen(buffer));
}
