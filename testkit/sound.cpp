// Sound icons for test pieces (see sound.h).
#include "testkit/sound.h"

#include <algorithm>
#include <cstring>

namespace tk {

namespace {

// Builds sound test data as byte vectors: a size-48 header with 8-bit samples behind it, a RIFF
// WAVE file, an imported-media record, and a Sound icon with its content. Headers start as zeroed
// vectors, known fields go in at fixed offsets, and samples are appended behind them.
// tk_l3snd_tone extends the header from tk_l3snd_header, while tk_add_sound takes finished content
// bytes and ties them to an icon by object number. put32 stores the low byte first on any host and
// needs the four bytes at `at` to exist already.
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
    // The double's bits are copied into an integer and split, low word at 28 and high word at 32,
    // so the file gets the same byte order on any host.
    uint64_t b;
    std::memcpy(&b, &rate, sizeof b);
    put32(h, 28, static_cast<uint32_t>(b));
    put32(h, 32, static_cast<uint32_t>(b >> 32));
    put32(h, 38, per_second);
    return h;
}

std::vector<uint8_t> tk_l3snd_tone(uint32_t frames, uint32_t rate, uint32_t period_frames) {
    std::vector<uint8_t> c = tk_l3snd_header(frames, 1, 8, 0, rate, rate);
    // Half a period is rounded up: the default 25 gives 13, so frames 0 to 12 are 0xA0, 13 to 25
    // are 0x60, and a full cycle takes 26 frames. A period of 0 changes level at each frame.
    const uint32_t half = period_frames ? (period_frames + 1) / 2 : 1;
    for (uint32_t i = 0; i < frames; ++i) c.push_back((i / half) % 2 ? 0x60 : 0xA0);
    return c;
}

std::vector<uint8_t> tk_wave_tone(uint32_t frames, uint32_t rate, uint16_t channels, uint16_t bits) {
    // 100 stereo 16-bit frames give 4 bytes a frame and 400 data bytes, so the RIFF size at 4
    // becomes 436. Bits must be 8 or 16 for these sizes to match the samples appended below.
    const uint32_t frame = channels * (bits / 8u), data = frames * frame;
    std::vector<uint8_t> w(44, 0);
    std::memcpy(w.data(), "RIFF", 4);
    put32(w, 4, 36 + data);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put32(w, 16, 16);
    w[20] = 1;
    // One byte is written and the high byte of the u16 stays zero, so the channel count, like the
    // frame size at 32, has to stay below 256.
    w[22] = static_cast<uint8_t>(channels);
    put32(w, 24, rate);
    put32(w, 28, rate * frame);
    w[32] = static_cast<uint8_t>(frame);
    w[34] = static_cast<uint8_t>(bits);
    std::memcpy(w.data() + 36, "data", 4);
    put32(w, 40, data);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            // The level changes after 12 frames, a cycle of 24, and the channels of a frame share
            // one value. 8-bit WAVE samples are unsigned, so 0x60 and 0xA0 lie 32 either side of
            // 0x80; 16-bit ones are signed, -8000 going out as C0 E0.
            const bool high = (i / 12) % 2 != 0;
            if (bits == 8) {
                w.push_back(high ? 0xA0 : 0x60);
            } else {
                const int16_t v = high ? 8000 : -8000;
                w.push_back(static_cast<uint8_t>(v & 0xFF));
                w.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
    return w;
}

std::vector<uint8_t> tk_embedded_sound_record(const std::string& format, const std::vector<uint8_t>& bytes) {
    // The record (version 2, a name, source type 6, the source's size and
    // offset), then the embedded source: a file reference's part, the
    // format name at 10, the length at 266, then the bytes.
    const size_t source = 270 + bytes.size();
    // The source is padded to an even length, but the sizes at 38 and 50 leave the pad out: 5
    // bytes give a source of 275, a stated total of 331 and a vector of 332.
    std::vector<uint8_t> r(56 + source + (source & 1), 0);
    r[0] = 2;
    const char name[] = "sound";
    std::copy(name, name + 5, r.begin() + 4);
    r[36] = 6;
    put32(r, 38, static_cast<uint32_t>(source));
    r[42] = 56;
    put32(r, 50, static_cast<uint32_t>(source + 56));
    r[56] = 2;
    // Cutting the name at 255 bytes ends it by offset 321, which leaves a zero before the length
    // field at 322.
    std::copy(format.begin(), format.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(format.size(), 255)),
              r.begin() + 56 + 10);
    put32(r, 56 + 266, static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), r.begin() + 56 + 270);
    return r;
}

TreeIcon& tk_add_sound(IconTree& tree, uint16_t number, uint16_t parent, const SoundSettings& s,
                       const std::vector<uint8_t>& content, uint32_t object, const std::string& title, int list) {
    TreeIcon& icon = tree.add(number, 10, parent, list, title);
    // Repeat takes bits 4 and 5, concurrency bits 6 and 7, and after_previous bit 3. Repeat 1 with
    // concurrency 2 after the previous one gives 0x10 | 0x80 | 0x08 = 0x98.
    icon.type_part = {0, 0,
                      static_cast<uint8_t>(((s.repeat & 3) << 4) | ((s.concurrency & 3) << 6) |
                                           (s.after_previous ? 0x08 : 0)),
                      0};
    // Without content the icon gets neither attribute 35 nor a store object.
    if (!content.empty()) {
        // The chunk list: its count (owner and one chunk), the owner's
        // place (filled in when read) and the chunk's object number.
        const std::vector<uint8_t> chunks = {2, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(object),
                                             static_cast<uint8_t>(object >> 8), 0, 0};
        // The lambda holds its own copy of the chunk list, so it can run after this function has
        // returned. The list has room for the low 16 bits of the object number, so `object` must
        // be below 65536 to match the stored object's number.
        icon.attrs.push_back({35, [chunks](TkBytes& d) { d.raw(chunks.data(), chunks.size()); }});
        StoreObject o;
        o.number = object;
        o.data = content;
        tree.extra.push_back(o);
    }
    return icon;
}

}  // namespace tk
