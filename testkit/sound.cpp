// Sound icons for test pieces (see sound.h).
#include "testkit/sound.h"

#include <cstring>

namespace tk {

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> tk_l3snd_header(uint32_t frames, uint8_t channels, uint8_t bits, uint8_t code, double rate,
                                     uint32_t per_second) {
    std::vector<uint8_t> h(48, 0);
    put32(h, 6, frames);
    h[24] = channels;
    h[26] = bits;
    h[27] = code;
    uint64_t b;
    std::memcpy(&b, &rate, sizeof b);
    put32(h, 28, static_cast<uint32_t>(b));
    put32(h, 32, static_cast<uint32_t>(b >> 32));
    put32(h, 38, per_second);
    return h;
}

std::vector<uint8_t> tk_l3snd_tone(uint32_t frames, uint32_t rate, uint32_t period_frames) {
    std::vector<uint8_t> c = tk_l3snd_header(frames, 1, 8, 0, rate, rate);
    const uint32_t half = period_frames ? (period_frames + 1) / 2 : 1;
    for (uint32_t i = 0; i < frames; ++i) c.push_back((i / half) % 2 ? 0x60 : 0xA0);
    return c;
}

TreeIcon& tk_add_sound(IconTree& tree, uint16_t number, uint16_t parent, const SoundSettings& s,
                       const std::vector<uint8_t>& content, uint32_t object, const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 10, parent, list, title);
    icon.type_part = {0, 0,
                      static_cast<uint8_t>(((s.repeat & 3) << 4) | ((s.concurrency & 3) << 6) |
                                           (s.after_previous ? 0x08 : 0)),
                      0};
    if (!content.empty()) {
        // The chunk list: its count (owner and one chunk), the owner's
        // place (filled in when read) and the chunk's object number.
        const std::vector<uint8_t> chunks = {2, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(object),
                                             static_cast<uint8_t>(object >> 8), 0, 0};
        icon.attrs.push_back({35, [chunks](TkBytes& d) { d.raw(chunks.data(), chunks.size()); }});
        StoreObject o;
        o.number = object;
        o.data = content;
        tree.extra.push_back(o);
    }
    return icon;
}

}  // namespace tk
