// Decision, Framework and Navigate icons for test pieces.
#include "testkit/flowpiece.h"

namespace tk {

TreeIcon& tk_add_decision(IconTree& tree, uint16_t number, uint16_t parent, const DecisionSettings& s,
                          const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 5, parent, list, title);
    uint8_t byte0 = static_cast<uint8_t>(((s.repeat & 7) << 5) | ((s.branch & 3) << 3) | (s.show_clock ? 0x04 : 0) |
                                         (s.reset_on_entry ? 0x02 : 0));
    icon.type_part = {byte0, 0};
    return icon;
}

TreeIcon& tk_add_framework(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int list,
                           uint8_t transition) {
    TreeIcon& icon = tree.add(number, 12, parent, list, title);
    icon.type_part = {0, 0, 0, 0, transition, 0};
    return icon;
}

uint8_t tk_link_byte2(const NavigateSettings& s) {
    return static_cast<uint8_t>(((s.kind & 15) << 4) | (s.call ? 0x08 : 0) | (s.framework_only ? 0x04 : 0) |
                                (s.search_type & 3));
}

uint8_t tk_link_byte3(const NavigateSettings& s) {
    return static_cast<uint8_t>((s.search_at_once ? 0x80 : 0) | (s.in_context ? 0x40 : 0) |
                                (s.no_destination_title ? 0x20 : 0));
}

TreeIcon& tk_add_navigate(IconTree& tree, uint16_t number, uint16_t parent, const NavigateSettings& s,
                          const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 13, parent, list, title);
    icon.type_part = {static_cast<uint8_t>(s.target), static_cast<uint8_t>(s.target >> 8), tk_link_byte2(s),
                      tk_link_byte3(s)};
    return icon;
}

TreeAttr tk_attr_bytes(uint16_t tag, const std::vector<uint8_t>& bytes) {
    return {tag, [bytes](TkBytes& d) { d.raw(bytes.data(), bytes.size()); }};
}

}  // namespace tk
