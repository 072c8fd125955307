// A piece's own cursors (see cursors.h).
#include "testkit/cursors.h"

#include <algorithm>

namespace tk {

std::vector<uint8_t> tk_cursor_resource(int hot_x, int hot_y, int w, int h, size_t cut) {
    TkBytes b;
    for (int field : {hot_x, hot_y, w, h, 0}) b.u16(static_cast<uint32_t>(field));
    std::vector<uint8_t> bytes = b.bytes();
    // One bit per pixel: 32 x 32 gives 128 bytes a plane. A zero or negative side gives no planes,
    // leaving just the five header words.
    const size_t plane = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) / 8 : 0;
    bytes.insert(bytes.end(), plane, 0x00);
    bytes.insert(bytes.end(), plane, 0xFF);
    // The cut is capped at the whole length, so the unsigned subtraction cannot wrap.
    bytes.resize(bytes.size() - std::min(cut, bytes.size()));
    return bytes;
}

void tk_add_cursor_group(IconTree& tree, uint32_t object,
                         const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& cursors) {
    TkBytes group;   // tagged items: tag, length, a 2-byte prefix and the resource, padded to even
    for (const auto& [tag, bytes] : cursors) {
        // The length counts the prefix but not the pad byte: a 266-byte resource stores 268.
        group.u16(tag).u16(static_cast<uint32_t>(bytes.size() + 2)).u16(0).raw(bytes.data(), bytes.size());
        if (bytes.size() % 2) group.u8(0);
    }
    group.u16(0);
    // The header word holds 16 bits, so `object` must stay below 65536 to match the number stored
    // below.
    tree.header_words.push_back({24, static_cast<uint16_t>(object)});
    tree.extra.push_back(StoreObject{object, 0xFFFF, group.bytes()});
}

}  // namespace tk
