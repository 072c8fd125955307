// The mixer at the heart of the wave output: a voice is a run of PCM
// frames with a 32.32 position and step, and mixing adds the voices'
// frames, resampled by point sampling, into 44,100 Hz stereo 16-bit
// output.  Pure computation, no lock and no device: the output (wave.cpp)
// serialises the calls, and benchmarks and tests call it directly.
#pragma once
#include <cstdint>

#include "platform/backend/wave.h"

namespace pf {

struct WaveMixVoice {
    const uint8_t* data = nullptr;   // interleaved frames
    uint32_t frames = 0;
    WaveFormat format;
    uint64_t pos = 0;     // 32.32 source frame within the current pass
    uint64_t step = 0;    // 32.32 source frames per output frame
    uint32_t loops = 1;   // passes to play, 0: until stopped
    uint32_t pass = 0;    // passes completed
    bool ended = false;
};

// True for a format the mixer takes.
bool wavemix_format_ok(const WaveFormat& f);
// Bytes of one frame of the format.
uint32_t wavemix_frame_bytes(const WaveFormat& f);
// The 32.32 step of a source rate at a 16.16 speed (at least 1).
uint64_t wavemix_step(uint32_t source_rate, int32_t speed);
// Adds the voice's next frames into `acc` (interleaved left/right, n
// frames), advancing it through its passes; sets `ended` when the last
// pass is done.  Answers the frames it filled.
uint32_t wavemix_add(WaveMixVoice& v, int32_t* acc, uint32_t n);
// The same for a voice that plays alone: its frames go straight into the
// output (n frames), silence after its end.
uint32_t wavemix_put(WaveMixVoice& v, int16_t* out, uint32_t n);
// The frames a streamed voice holds: those numbered [head, tail), counted
// over all its passes, frame i at ring frame i % cap.
struct WaveMixRing {
    const uint8_t* data = nullptr;
    uint32_t cap = 0;
    uint64_t head = 0, tail = 0;
};
// wavemix_add and wavemix_put for a streamed voice: frames not in the ring
// yet stop it where it is (put fills the rest with silence), so a late
// block delays the sound instead of skipping it.
uint32_t wavemix_add_ring(WaveMixVoice& v, const WaveMixRing& r, int32_t* acc, uint32_t n);
uint32_t wavemix_put_ring(WaveMixVoice& v, const WaveMixRing& r, int16_t* out, uint32_t n);
// Converts n stereo frames of sums to 16-bit, clipping.
void wavemix_clip(const int32_t* acc, int16_t* out, uint32_t n);
// The square tone of the beeps: 22,050 Hz mono 16-bit samples of
// `frequency` Hz for `ms` ms into out (room for `max` samples); answers
// the samples written.
uint32_t wavemix_square(uint32_t frequency, uint32_t ms, int16_t* out, uint32_t max);
constexpr uint32_t WAVE_TONE_RATE = 22050;

}  // namespace pf
