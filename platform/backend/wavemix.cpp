#include "platform/backend/wavemix.h"

#include <algorithm>
#include <cstring>

namespace pf {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t kMaxStep = uint64_t{1} << 48;   // 65,536 source frames per output frame

int32_t s16(const uint8_t* s) { return static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8))); }
int32_t u8(uint8_t s) { return (static_cast<int32_t>(s) - 128) * 256; }

// One stretch of output frames that all fall inside the current pass, so
// the loop needs no bounds test.  Point sampling: each output frame takes
// the source frame its position lies in.
template <int Bytes, int Channels>
void run(const uint8_t* d, uint64_t& pos, uint64_t step, int32_t* acc, uint32_t m) {
    uint64_t p = pos;
    for (uint32_t i = 0; i < m; ++i) {
        const uint8_t* s = d + static_cast<size_t>(p >> 32) * (Bytes * Channels);
        int32_t l, r;
        if constexpr (Bytes == 1) {
            l = u8(s[0]);
            r = Channels == 2 ? u8(s[1]) : l;
        } else {
            l = s16(s);
            r = Channels == 2 ? s16(s + 2) : l;
        }
        acc[2 * i] += l;
        acc[2 * i + 1] += r;
        p += step;
    }
    pos = p;
}

// The same, writing a lone voice's frames straight into the output: one
// voice alone never leaves the 16-bit range, so it needs no sums.
template <int Bytes, int Channels>
void run_put(const uint8_t* d, uint64_t& pos, uint64_t step, int16_t* out, uint32_t m) {
    uint64_t p = pos;
    for (uint32_t i = 0; i < m; ++i) {
        const uint8_t* s = d + static_cast<size_t>(p >> 32) * (Bytes * Channels);
        uint32_t l, r;
        if constexpr (Bytes == 1) {
            l = static_cast<uint32_t>(s[0] ^ 0x80) << 8;
            r = Channels == 2 ? static_cast<uint32_t>(s[1] ^ 0x80) << 8 : l;
        } else {
            l = static_cast<uint32_t>(s[0] | (s[1] << 8));
            r = Channels == 2 ? static_cast<uint32_t>(s[2] | (s[3] << 8)) : l;
        }
        const uint32_t both = l | (r << 16);
        std::memcpy(out + 2 * static_cast<size_t>(i), &both, sizeof both);
        p += step;
    }
    pos = p;
}

void put_any(const WaveMixVoice& v, uint64_t& pos, int16_t* out, uint32_t m) {
    const bool stereo = v.format.channels == 2;
    if (v.format.bits == 8) {
        if (stereo) run_put<1, 2>(v.data, pos, v.step, out, m);
        else run_put<1, 1>(v.data, pos, v.step, out, m);
    } else {
        if (stereo) run_put<2, 2>(v.data, pos, v.step, out, m);
        else run_put<2, 1>(v.data, pos, v.step, out, m);
    }
}

void run_any(const WaveMixVoice& v, uint64_t& pos, int32_t* acc, uint32_t m) {
    const bool stereo = v.format.channels == 2;
    if (v.format.bits == 8) {
        if (stereo) run<1, 2>(v.data, pos, v.step, acc, m);
        else run<1, 1>(v.data, pos, v.step, acc, m);
    } else {
        if (stereo) run<2, 2>(v.data, pos, v.step, acc, m);
        else run<2, 1>(v.data, pos, v.step, acc, m);
    }
}

}  // namespace

bool wavemix_format_ok(const WaveFormat& f) {
    return f.rate >= 1 && f.rate <= WAVE_MAX_RATE && (f.channels == 1 || f.channels == 2) &&
           (f.bits == 8 || f.bits == 16);
}

uint32_t wavemix_frame_bytes(const WaveFormat& f) { return static_cast<uint32_t>(f.channels) * (f.bits / 8u); }

uint64_t wavemix_step(uint32_t source_rate, int32_t speed) {
    // Rounded up, so that positions never fall behind the time mixed: a
    // second of output reaches exactly a second of source.
    const Wide s = (static_cast<Wide>(source_rate) * static_cast<uint32_t>(std::max<int32_t>(speed, 1)) * 65536u +
                    WAVE_OUT_RATE - 1) / WAVE_OUT_RATE;
    if (s > kMaxStep) return kMaxStep;
    return s < 1 ? 1 : static_cast<uint64_t>(s);
}

// Walks the voice through n output frames, pass by pass, handing each
// stretch to `emit` (frame offset, count).
template <class Emit>
uint32_t walk(WaveMixVoice& v, uint32_t n, Emit emit) {
    uint32_t done = 0;
    if (v.step == 0) v.step = 1;
    while (done < n && !v.ended) {
        const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
        if (v.pos >= end) {
            // A pass is over: the next one starts where the step overshot.
            ++v.pass;
            if (v.frames == 0 || (v.loops != 0 && v.pass >= v.loops)) {
                v.ended = true;
                v.pos = end;
                break;
            }
            v.pos = (v.pos - end) % end;
            continue;
        }
        const uint64_t k = (end - v.pos + v.step - 1) / v.step;   // frames left in this pass
        const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(k, n - done));
        emit(done, m);
        done += m;
    }
    return done;
}

uint32_t wavemix_add(WaveMixVoice& v, int32_t* acc, uint32_t n) {
    return walk(v, n, [&](uint32_t at, uint32_t m) { run_any(v, v.pos, acc + 2 * static_cast<size_t>(at), m); });
}

uint32_t wavemix_put(WaveMixVoice& v, int16_t* out, uint32_t n) {
    const uint32_t done =
        walk(v, n, [&](uint32_t at, uint32_t m) { put_any(v, v.pos, out + 2 * static_cast<size_t>(at), m); });
    std::memset(out + 2 * static_cast<size_t>(done), 0, size_t{n - done} * 4);
    return done;
}

// The ring's counterpart of walk: each stretch lies within one pass and
// one contiguous run of held frames, handed to `emit` (frame offset,
// count, the run's first byte, the position within the run).
template <class Emit>
uint32_t walk_ring(WaveMixVoice& v, const WaveMixRing& r, uint32_t n, Emit emit) {
    uint32_t done = 0;
    if (v.step == 0) v.step = 1;
    const uint32_t fb = wavemix_frame_bytes(v.format);
    while (done < n && !v.ended) {
        const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
        if (v.pos >= end) {
            ++v.pass;
            if (v.frames == 0 || (v.loops != 0 && v.pass >= v.loops)) {
                v.ended = true;
                v.pos = end;
                break;
            }
            v.pos = (v.pos - end) % end;
            continue;
        }
        const uint64_t f = v.pos >> 32;
        const uint64_t a = static_cast<uint64_t>(v.pass) * v.frames + f;
        if (r.cap == 0 || a < r.head || a >= r.tail) break;   // not decoded yet
        const uint64_t held = std::min<uint64_t>({r.tail - a, r.cap - a % r.cap, v.frames - f});
        const uint64_t local = v.pos - (f << 32);
        const auto k = static_cast<uint64_t>(((static_cast<Wide>(held) << 32) - local + v.step - 1) / v.step);
        const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(k, n - done));
        uint64_t p = local;
        emit(done, m, r.data + static_cast<size_t>(a % r.cap) * fb, p);
        v.pos = (f << 32) + p;
        done += m;
    }
    return done;
}

uint32_t wavemix_add_ring(WaveMixVoice& v, const WaveMixRing& r, int32_t* acc, uint32_t n) {
    return walk_ring(v, r, n, [&](uint32_t at, uint32_t m, const uint8_t* d, uint64_t& p) {
        WaveMixVoice run = v;
        run.data = d;
        run_any(run, p, acc + 2 * static_cast<size_t>(at), m);
    });
}

uint32_t wavemix_put_ring(WaveMixVoice& v, const WaveMixRing& r, int16_t* out, uint32_t n) {
    const uint32_t done = walk_ring(v, r, n, [&](uint32_t at, uint32_t m, const uint8_t* d, uint64_t& p) {
        WaveMixVoice run = v;
        run.data = d;
        put_any(run, p, out + 2 * static_cast<size_t>(at), m);
    });
    std::memset(out + 2 * static_cast<size_t>(done), 0, size_t{n - done} * 4);
    return done;
}

void wavemix_clip(const int32_t* acc, int16_t* out, uint32_t n) {
    for (uint32_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

uint32_t wavemix_square(uint32_t frequency, uint32_t ms, int16_t* out, uint32_t max) {
    const uint32_t f = std::clamp<uint32_t>(frequency, 37, 32767);
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(uint64_t{WAVE_TONE_RATE} * ms / 1000), max);
    const uint32_t period = std::max<uint32_t>(2, WAVE_TONE_RATE / f);
    for (uint32_t i = 0; i < n; ++i) out[i] = (i % period) < period / 2 ? 6000 : -6000;
    return n;
}

}  // namespace pf
