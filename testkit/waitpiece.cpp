// Waits for the learner in test pieces (see waitpiece.h).
#include "testkit/waitpiece.h"

#include "testkit/flowpiece.h"
#include "testkit/pig.h"

namespace tk {

namespace {
constexpr uint8_t kWait = 7, kInteraction = 4, kPathPart = 1;
constexpr uint16_t kAttrPlace = 6, kAttrWaitLabel = 22;
}  // namespace

TreeIcon& tk_add_wait(IconTree& tree, uint16_t number, uint16_t parent, const WaitSettings& s,
                      const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, kWait, parent, list, title);
    // The options are bits of the type part's first byte.
    const auto options = static_cast<uint8_t>((s.countdown ? 0x10 : 0) | (s.button ? 0x20 : 0) |
                                              (s.key ? 0x40 : 0) | (s.click ? 0x80 : 0));
    // Button and key together give 0x60; the other seven bytes stay zero.
    icon.type_part = {options, 0, 0, 0, 0, 0, 0, 0};
    return icon;
}

// Sets its bits by OR, so options already stored stay and a second call changes nothing. The
// icon's kind must be set beforehand, since it chooses between an Interaction's type part and the
// path part used for other kinds.
void tk_set_pause(TreeIcon& icon) {
    if (icon.kind == kInteraction) {
        // Pause on exit (0x40), with the wait button (0x80).
        if (icon.type_part.size() < 9) icon.type_part.resize(9, 0);
        icon.type_part[8] = static_cast<uint8_t>(icon.type_part[8] | 0xC0);
        return;
    }
    // A Decision's path keeps its options in a one-byte path part.
    icon.response = kPathPart;
    // Only an empty part is given its byte, as replacing a filled one would lose the path's other
    // options.
    if (icon.response_part.empty()) icon.response_part.assign(1, 0);
    icon.response_part[0] = static_cast<uint8_t>(icon.response_part[0] | 0x20);
}

void tk_set_wait_place(TreeIcon& icon, const std::vector<int16_t>& place) {
    icon.attrs.push_back({kAttrPlace, [place](TkBytes& b) {
                              // The cast keeps the bit pattern of negative coordinates: -1 is
                              // written as 0xFFFF.
                              for (int16_t v : place) b.u16(static_cast<uint16_t>(v));
                          }});
}

void tk_set_wait_label(TreeIcon& root, const std::string& label) {
    // Only the label's own bytes are written, with no terminating zero.
    root.attrs.push_back({kAttrWaitLabel, [label](TkBytes& b) { b.raw(label.data(), label.size()); }});
}

void tk_set_movable(TreeIcon& display, int setting) {
    if (display.type_part.size() < 4) display.type_part.resize(8, 0);
    // The setting takes the top two bits and the low six are kept: setting 3 on a byte of 0x05
    // gives 0xC5.
    display.type_part[3] = static_cast<uint8_t>((display.type_part[3] & 0x3F) | ((setting & 3) << 6));
}

TreeIcon& tk_add_drag_picture(IconTree& tree, uint16_t number, uint16_t parent, uint32_t graphic,
                              const std::string& title) {
    StoreObject o;
    o.number = graphic;
    o.data = PigBuilder({560, 40, 600, 80})
                 .fill_on()
                 .fill_color(0xF0D020)
                 .line_on()
                 .pen(2, 2)
                 .line_color(0x402000)
                 .ellipse({560, 40, 600, 80})
                 .bytes();
    tree.extra.push_back(o);
    // The display names its picture by a 16-bit number, so graphic must fit in 16 bits to match
    // the object stored above.
    TreeIcon& d = tk_add_display(tree, number, parent, static_cast<uint16_t>(graphic), title);
    tk_set_movable(d, 3);
    return d;
}

}  // namespace tk
