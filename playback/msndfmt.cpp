/*
 * Locates the PCM frames in a block of sound bytes without copying them; the result is a format, a
 * byte offset and a frame count. Both readers clear the result once the arguments hold and fill it
 * only after the last check, so a damaged or unknown sound leaves it empty. The little-endian
 * helpers check no bounds: a reader must compare the length before it calls them. The channel and
 * bit check comes before the frame size is computed, which keeps that size between 1 and 4.
 */
#include "playback/msndfmt.h"

#include <cmath>
#include <cstring>

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
double f64(const uint8_t* p) {
    const uint64_t bits = u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool pcm_layout(uint32_t channels, uint32_t bits) { return (channels == 1 || channels == 2) && (bits == 8 || bits == 16); }

// A whole-number rate the mixer takes, truncated; false for none.
bool usable_rate(double r, uint32_t* out) {
    // The range is checked before the cast, because converting a NaN or an oversized double to an
    // integer is undefined. A rate of 5563.636 becomes 5563.
    if (!std::isfinite(r) || r < 1.0 || r > static_cast<double>(pf::WAVE_MAX_RATE)) return false;
    *out = static_cast<uint32_t>(r);
    return true;
}

}  // namespace

bool msnd_rate_from_code(int code, double stored, double* out) {
    switch (code) {
    case 1: *out = 5563.6363525390625; return true;
    case 2: *out = 7418.18180847168; return true;
    case 3:
    case 5: *out = 11025; return true;
    case 4:
    case 6: *out = 22050; return true;
    default: *out = stored; return false;
    }
}

VeaResult msnd_read_l3snd(const uint8_t* p, uint32_t n, SoundData* out) {
    if (!out || (!p && n)) return VEA_E_INVALID_ARG;
    *out = SoundData{};
    if (n < MSND_L3SND_HEADER) return VEA_E_DAMAGED;
    const uint32_t channels = p[24], bits = p[26];
    if (!pcm_layout(channels, bits)) return VEA_E_TYPE_UNKNOWN;
    uint32_t rate = u32(p + 38);
    // The whole-number rate wins; the rate code and the stored double count only when it is zero.
    if (rate == 0) {
        double r = 0;
        msnd_rate_from_code(p[27], f64(p + 28), &r);
        if (!usable_rate(r, &rate)) return VEA_E_DAMAGED;
    } else if (rate > pf::WAVE_MAX_RATE) {
        return VEA_E_DAMAGED;
    }
    const uint32_t frames = u32(p + 6);
    // The product needs 64 bits: 0x80000000 frames of 16-bit stereo would wrap to 0 in 32 bits and
    // pass the check.
    const uint64_t need = static_cast<uint64_t>(frames) * channels * (bits / 8);
    if (need > n - MSND_L3SND_HEADER) return VEA_E_DAMAGED;
    out->format.rate = rate;
    out->format.channels = static_cast<uint16_t>(channels);
    out->format.bits = static_cast<uint16_t>(bits);
    out->offset = MSND_L3SND_HEADER;
    out->frames = frames;
    return VEA_OK;
}

VeaResult msnd_read_wave(const uint8_t* p, uint32_t n, SoundData* out) {
    if (!out || (!p && n)) return VEA_E_INVALID_ARG;
    *out = SoundData{};
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return VEA_E_DAMAGED;
    const uint8_t* fmt = nullptr;
    uint32_t data_at = 0, data_len = 0;
    bool have_data = false;
    // Chunks to the end of the bytes given, whatever the RIFF size says.
    uint64_t at = 12;
    // at is 64 bits wide, so a huge chunk size moves it past the end instead of wrapping round to
    // earlier chunks.
    while (at + 8 <= n) {
        const uint8_t* c = p + at;
        const uint32_t size = u32(c + 4);
        const uint64_t body = at + 8, left = n - body;
        if (std::memcmp(c, "fmt ", 4) == 0 && !fmt) {
            if (size < 16 || left < 16) return VEA_E_DAMAGED;
            fmt = p + body;
        } else if (std::memcmp(c, "data", 4) == 0 && !have_data) {
            have_data = true;
            data_at = static_cast<uint32_t>(body);
            data_len = static_cast<uint32_t>(size < left ? size : left);
        }
        // A chunk of 5 bytes with its body at 20 puts the next one at 26, pad byte included.
        at = body + size + (size & 1u);
    }
    if (!fmt || !have_data) return VEA_E_DAMAGED;
    const uint32_t tag = u16(fmt), channels = u16(fmt + 2), rate = u32(fmt + 4), align = u16(fmt + 12),
                   bits = u16(fmt + 14);
    if (tag != 1 || !pcm_layout(channels, bits)) return VEA_E_TYPE_UNKNOWN;
    const uint32_t frame = channels * (bits / 8);
    // An align of 0 is let through as not given; any other value must equal the computed frame
    // size.
    if (rate == 0 || rate > pf::WAVE_MAX_RATE || (align != 0 && align != frame)) return VEA_E_DAMAGED;
    out->format.rate = rate;
    out->format.channels = static_cast<uint16_t>(channels);
    out->format.bits = static_cast<uint16_t>(bits);
    out->offset = data_at;
    // The division drops a partial last frame: 10 bytes of 4-byte frames give 2.
    out->frames = data_len / frame;
    return VEA_OK;
}
