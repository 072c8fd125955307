// The process's one wave output.  Voices of PCM samples (8-bit unsigned
// or 16-bit signed little-endian, mono or stereo, any rate) are mixed into
// 44,100 Hz stereo 16-bit.  Each voice holds its own copy of the samples,
// so the caller's buffer may go as soon as the voice is open.
//
// Where the time comes from depends on the backend:
// - a real device (SDL): its audio callback mixes the voices, and a
//   voice's position is what has been mixed so far;
// - the headless backend: nothing is mixed, a voice's position follows the
//   platform clock (a fake clock moved on ends a sound), and every change
//   is recorded with its clock tick (HeadlessBackend::voices);
// - no device at all (a machine without sound output): voices open and
//   play silently, their positions following the platform clock as the
//   headless backend's do, so a piece's sounds take their time and end;
//   the output counts no device.
//
// All calls belong to the GUI thread; the device's callback is the only
// other user of the voices, under the output's lock.
#pragma once
#include <cstdint>

namespace pf {

constexpr uint32_t WAVE_OUT_RATE = 44100;        // device frames per second
constexpr int32_t WAVE_RATE_NORMAL = 0x10000;    // 16.16 speed 1.0

struct WaveFormat {
    uint32_t rate = 0;       // source frames per second, 1..WAVE_MAX_RATE
    uint16_t channels = 0;   // 1 or 2
    uint16_t bits = 0;       // 8 (unsigned) or 16 (signed)
};
constexpr uint32_t WAVE_MAX_RATE = 1000000;

// Results of the calls below.
constexpr int WAVE_OK = 0;
constexpr int WAVE_ERR_FORMAT = 1;      // not a PCM layout the mixer takes
constexpr int WAVE_ERR_NO_VOICE = 3;    // an unknown (or closed) voice
constexpr int WAVE_ERR_NO_MEMORY = 4;

using WaveVoice = uint32_t;   // 0 is never a voice

enum class WaveState : uint8_t {
    Unknown,   // no such voice
    Ready,     // open, not started yet
    Playing,
    Paused,
    Stopped,   // stopped by the caller
    Ended,     // played to its end (every loop)
};

// How a backend provides the output (Backend::wave_output).  Absent and
// Clock voices both follow the platform clock; only Absent counts no device.
enum class WaveOutput : uint8_t { Absent, Clock, Device };

// 1 when the backend has a wave output, else 0.
uint32_t wave_device_count();

// Opens a voice over a copy of `bytes` bytes of interleaved frames (a part
// frame at the end is dropped).  It starts Ready, at frame 0, at rate 1.0,
// playing once.
int wave_open(const WaveFormat& format, const void* data, uint32_t bytes, WaveVoice* out);
// Opens a voice of `frames` frames whose samples arrive as it plays (a
// long or compressed sound decoded in blocks): it holds about two seconds
// of them at a time, handed over with wave_stream_put.  On a device a
// voice whose next frames have not come yet waits in silence; on the
// clock its time runs on regardless.
int wave_open_stream(const WaveFormat& format, uint32_t frames, WaveVoice* out);
// The frames a streamed voice can take now (0 when it holds enough, or
// for an unknown voice or one that is not streamed), and in *frame the
// frame of the sound they are to start at.
uint32_t wave_stream_room(WaveVoice v, uint32_t* frame);
// Hands it `frames` frames from `frame` on, as wave_stream_room asked:
// WAVE_ERR_FORMAT for frames it did not ask for.
int wave_stream_put(WaveVoice v, uint32_t frame, const void* data, uint32_t frames);
// Plays from the current position; a voice that ended or was stopped
// starts over from frame 0.  A paused voice resumes.
int wave_start(WaveVoice v);
int wave_pause(WaveVoice v);
int wave_resume(WaveVoice v);
// Stops playing; the voice stays open (Stopped) until closed.
int wave_stop(WaveVoice v);
// Stops it when it plays and frees it.
void wave_close(WaveVoice v);
// Moves to a frame of the current pass (clamped to the last frame + 1,
// which ends the pass).
int wave_seek(WaveVoice v, uint32_t frame);
// Speed in 16.16 (0x10000 = the source's own rate); raised to at least 1.
int wave_set_rate(WaveVoice v, int32_t rate);
// Passes to play: 1 plays once, n n times, 0 loops until stopped.
int wave_set_loops(WaveVoice v, uint32_t count);
// The frame reached within the current pass; 0 for an unknown voice.
uint32_t wave_position(WaveVoice v);
WaveState wave_state(WaveVoice v);
// The voice's format and frame count; WAVE_ERR_NO_VOICE when unknown.
int wave_info(WaveVoice v, WaveFormat* format, uint32_t* frames);

// Under a clock-driven (or absent) output: ms until the earliest end of a
// playing voice (0 when one is due now), -1 when none will end by itself.
int wave_next_end_ms();

// A square tone of `frequency` Hz for `ms` ms on the output, which frees
// itself at its end (the beeps of a backend with a device).  Tones already
// waiting for more than a second of sound make it do nothing.
int wave_tone(uint32_t frequency, uint32_t ms);

// Closes every voice (tests, and the backend going away).
void wave_reset();

// For a device backend's audio callback: mixes the playing voices into
// `frames` stereo 16-bit frames at WAVE_OUT_RATE, advancing them.
void wave_mix_device(int16_t* out, uint32_t frames);

}  // namespace pf
