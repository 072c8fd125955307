// The two sound layouts the player reads, both plain PCM:
// - the system's own sound content ("kVeaCfFormat_L3Snd"): a 48-byte
//   header, then the frames (8-bit unsigned or 16-bit signed
//   little-endian, interleaved).  Header fields: u32 at 6 the length in
//   frames, byte 24 the channels, byte 26 the bits, byte 27 a rate code,
//   f64 at 28 a rate, u32 at 38 the frames per second;
// - RIFF WAVE files ("kVeaCfFormat_WAVE") with format tag 1.
// Every field is read byte by byte and checked against the bytes given.
#pragma once
#include <cstdint>

#include "platform/backend/wave.h"
#include "plugin/include/vea.h"

constexpr uint32_t MSND_L3SND_HEADER = 48;

// Where the frames lie and what they are.
struct SoundData {
    pf::WaveFormat format;
    uint32_t offset = 0;   // first frame's byte
    uint32_t frames = 0;
    uint32_t bytes() const { return frames * format.channels * (format.bits / 8u); }
};

// The rate of an L3Snd rate code: codes 1-6 have fixed rates (true);
// any other code takes the f64 `stored` (false).
bool msnd_rate_from_code(int code, double stored, double* out);

// VEA_OK; VEA_E_TYPE_UNKNOWN for an encoding other than 8 or 16-bit PCM
// of 1 or 2 channels; VEA_E_DAMAGED for a layout that does not hold
// together (too short, frames past the end, no rate).
VeaResult msnd_read_l3snd(const uint8_t* p, uint32_t n, SoundData* out);
// A truncated data chunk gives the whole frames that are there; chunks
// of odd size are followed by a pad byte; other chunks are skipped.
VeaResult msnd_read_wave(const uint8_t* p, uint32_t n, SoundData* out);
