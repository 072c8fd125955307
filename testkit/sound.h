// Sound icons for test pieces: the system's own sound content (a 48-byte
// header, then PCM frames) with a generated tone, and a Sound icon that
// holds such a content as one store object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

// The 48-byte header: frames, channels, bits, rate code (0: the f64 and
// the frames per second give the rate), the f64 rate, frames per second.
std::vector<uint8_t> tk_l3snd_header(uint32_t frames, uint8_t channels, uint8_t bits, uint8_t code, double rate,
                                     uint32_t per_second);
// A content of `frames` frames of a square tone (8-bit mono at `rate`).
std::vector<uint8_t> tk_l3snd_tone(uint32_t frames, uint32_t rate, uint32_t period_frames = 25);

// A RIFF WAVE file of PCM frames (a square tone, silence's midpoint for
// 8-bit), format tag 1.
std::vector<uint8_t> tk_wave_tone(uint32_t frames, uint32_t rate, uint16_t channels, uint16_t bits);
// An imported-media record (a Sound icon's attribute 54) holding `bytes`
// of the Vea format named (source type 6, embedded).
std::vector<uint8_t> tk_embedded_sound_record(const std::string& format, const std::vector<uint8_t>& bytes);

struct SoundSettings {
    int repeat = 0;          // 0 once, 1 times (1022), 2 until (1023)
    int concurrency = 0;     // 0 wait, 1 concurrent, 2 perpetual
    bool after_previous = false;
};

// A Sound icon as the last member of the parent's list; with content
// bytes, they are store object `object` and the icon's chunk list names it.
TreeIcon& tk_add_sound(IconTree& tree, uint16_t number, uint16_t parent, const SoundSettings& settings,
                       const std::vector<uint8_t>& content = {}, uint32_t object = 0, const std::string& title = "",
                       int list = 2);

}  // namespace tk
