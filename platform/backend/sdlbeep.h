// The SDL backend's beep: a short tone queued to SDL's audio device.
#pragma once
#include <cstdint>

namespace pf {

// Queues a tone of about 120 ms for a message-box beep type; nothing when
// SDL's audio cannot start (no device, no driver).
void sdl_beep_play(uint32_t type);
// Queues a square tone of the frequency (clamped to 37..32767 Hz) for at
// most a second of `ms`; nothing when audio cannot start.
void sdl_tone_play(uint32_t frequency, uint32_t ms);
// Closes the audio device opened for beeps, when one is.
void sdl_beep_close();

}  // namespace pf
