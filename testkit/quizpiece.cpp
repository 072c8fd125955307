// Interactions and their responses in test pieces (see quizpiece.h).
#include "testkit/quizpiece.h"

namespace tk {

namespace {

constexpr uint8_t kInteraction = 4, kMap = 6;
constexpr size_t kPartSize = 32;

// Grows a short part to 32 zeroed bytes, so the setters below work on a fresh icon in whatever
// state its part is. Callers keep `at` below 32, the size that is sure to exist.
uint8_t& part_byte(TreeIcon& r, size_t at) {
    if (r.response_part.size() < kPartSize) r.response_part.resize(kPartSize, 0);
    return r.response_part[at];
}

// Writes both states, so a later call with false takes the bit away again; the byte's other bits
// stay.
void set_bits(TreeIcon& r, size_t at, uint8_t mask, bool on) {
    uint8_t& b = part_byte(r, at);
    b = static_cast<uint8_t>(on ? b | mask : b & ~mask);
}

// A tagged item {u16 tag, u16 length, data padded to even}.
void tagged_item(TkBytes& b, uint16_t tag, const TkBytes& data) {
    // The length is taken before padding: three data bytes are written with length 3, and the pad
    // byte is not counted.
    b.u16(tag).u16(static_cast<uint32_t>(data.size())).raw(data.bytes().data(), data.size()).pad_even();
}

// The value is cut to the mask after shifting: with mask 0xC0 and shift 6, 2 gives 0x80, and 5
// gives 0x40, the same as 1.
void set_field(TreeIcon& r, size_t at, uint8_t mask, int shift, int value) {
    uint8_t& b = part_byte(r, at);
    b = static_cast<uint8_t>((b & ~mask) | ((value << shift) & mask));
}

}  // namespace

// Perpetual is bit 1, then come two bits each for status, branch and erase. Perpetual, correct,
// TK_CONTINUE and erase 3 give 0x02 + 0x04 + 0x20 + 0xC0 = 0xE6.
uint8_t tk_response_byte(const ResponseSettings& s) {
    return static_cast<uint8_t>((s.perpetual ? 0x02 : 0) | ((s.status & 3) << 2) | ((s.branch & 3) << 4) |
                                ((s.erase & 3) << 6));
}

TreeIcon& tk_add_interaction(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int list) {
    return tree.add(number, kInteraction, parent, list, title);
}

void tk_set_interaction_erase(TreeIcon& icon, int option) {
    constexpr size_t kAt = 8;   // the erase option's byte of the type part, bits 4-5
    if (icon.type_part.size() <= kAt) icon.type_part.resize(kAt + 1, 0);
    icon.type_part[kAt] = static_cast<uint8_t>((icon.type_part[kAt] & ~0x30) | ((option & 3) << 4));
}

// Sets the type that tk_set_response_area switches on, so it has to run before that call. Byte 0
// is replaced whole; the rest of the part stays.
void tk_make_response(TreeIcon& icon, uint8_t type, const ResponseSettings& settings) {
    icon.response = type;
    part_byte(icon, 0) = tk_response_byte(settings);
}

TreeIcon& tk_add_response(IconTree& tree, uint16_t number, uint16_t interaction, uint8_t type,
                          const ResponseSettings& settings, const std::string& title) {
    TreeIcon& r = tree.add(number, kMap, interaction, 2, title);
    tk_make_response(r, type, settings);
    return r;
}

// The four sides fill bytes 1 to 8, low byte first: a left of -2 puts 0xFE in byte 1 and 0xFF in
// byte 2. The text, conditional and time setters keep their options in byte 1 too, so they can't
// share a response with an area.
void tk_set_response_area(TreeIcon& r, int16_t left, int16_t top, int16_t right, int16_t bottom, bool computed) {
    const int16_t q[4] = {left, top, right, bottom};
    for (size_t i = 0; i < 4; ++i) {
        part_byte(r, 1 + 2 * i) = static_cast<uint8_t>(q[i] & 0xFF);
        part_byte(r, 2 + 2 * i) = static_cast<uint8_t>((q[i] >> 8) & 0xFF);
    }
    // Where each type keeps its computed-area flag.
    switch (r.response) {
    case TK_RESP_CLICK: set_bits(r, 11, 0x04, computed); break;
    case TK_RESP_TARGET: set_bits(r, 9, 0x10, computed); break;
    case TK_RESP_BUTTON: set_bits(r, 11, 0x20, computed); break;
    default: break;
    }
}

void tk_set_response_objects(TreeIcon& r, uint16_t list, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    // The pairs are captured by value because the writer is stored and runs after this call has
    // returned.
    r.attrs.push_back({list, [pairs](TkBytes& d) {
                           for (const auto& p : pairs) d.u16(p.first).u16(p.second);
                       }});
}

// These bits leave 0x04 of byte 11, a click area's computed flag, alone, so either setter may run
// first. On a push button 0x20 is the computed flag instead.
void tk_set_click_options(TreeIcon& r, bool double_click, bool on_enter, bool pressed_look, bool marked) {
    set_bits(r, 11, 0x80, double_click);
    set_bits(r, 11, 0x20, on_enter);
    set_bits(r, 11, 0x40, pressed_look);
    set_bits(r, 11, 0x08, marked);
}

void tk_set_target_options(TreeIcon& r, bool any_object, int move) {
    set_bits(r, 9, 0x20, any_object);
    set_field(r, 9, 0xC0, 6, move);
}

void tk_set_conditional_mode(TreeIcon& r, int mode) { set_field(r, 1, 0xC0, 6, mode); }

void tk_set_time_options(TreeIcon& r, int pause, bool restart, bool shown) {
    set_field(r, 1, 0x30, 4, pause);
    set_bits(r, 1, 0x40, restart);
    set_bits(r, 1, 0x80, shown);
}

void tk_set_text_options(TreeIcon& r, bool any_text, bool incremental) {
    set_bits(r, 1, 0x02, any_text);
    set_bits(r, 1, 0x04, incremental);
}

// Uses bits 3 to 7 of byte 1, clear of the two that tk_set_text_options writes, so the calls
// combine in either order.
void tk_set_text_matching(TreeIcon& r, const TextMatching& m) {
    set_bits(r, 1, 0x80, m.ignore_case);
    set_bits(r, 1, 0x40, m.ignore_punct);
    set_bits(r, 1, 0x10, m.additional_words);
    set_bits(r, 1, 0x08, m.any_order);
    set_bits(r, 1, 0x20, m.ignore_spaces);
}

void tk_set_button_definition(TreeIcon& r, uint16_t definition) {
    part_byte(r, 0x0c) = static_cast<uint8_t>(definition & 0xFF);
    part_byte(r, 0x0d) = static_cast<uint8_t>(definition >> 8);
}

void tk_set_sprite_events(TreeIcon& r, uint16_t sprite, const std::vector<std::string>& events) {
    constexpr uint16_t kSpriteSenders = 78;
    // One sender item: the sprite (item 1), then the events' names.
    r.attrs.push_back({kSpriteSenders, [sprite, events](TkBytes& b) {
                           // The nested buffers take the outer one's byte order, so tags and
                           // lengths agree at both levels.
                           TkBytes sender(b.other_order()), who(b.other_order());
                           who.u16(sprite);
                           tagged_item(sender, 1, who);
                           // Tag 1 is the sprite, so two events get tags 2 and 3.
                           uint16_t tag = 2;
                           for (const std::string& name : events) {
                               TkBytes e(b.other_order());
                               e.text(name.c_str());
                               tagged_item(sender, tag++, e);
                           }
                           // This zero closes the sender's own items and counts in its length; the
                           // one written to `b` closes the outer list.
                           sender.u16(0);
                           tagged_item(b, 1, sender);
                           b.u16(0);
                       }});
}

}  // namespace tk
