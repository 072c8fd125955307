// The SDL backend's sound: one audio device at 44,100 Hz stereo 16-bit
// whose callback mixes the wave output's voices, and the beeps and tones,
// which are voices of that output.
#pragma once
#include <cstdint>

namespace pf {

// Opens the audio device on first use; false when SDL's audio cannot start
// (no device, no driver), which is not tried again until closed.  The
// first failure says on stderr that there is no sound output.
bool sdl_audio_open();
// Plays a tone of about 120 ms for a message-box beep type; nothing when
// there is no audio.
void sdl_beep_play(uint32_t type);
// Plays a square tone of the frequency (clamped to 37..32767 Hz) for at
// most a second of `ms`; nothing when there is no audio.
void sdl_tone_play(uint32_t frequency, uint32_t ms);
// Closes the audio device, when one is open.
void sdl_beep_close();

}  // namespace pf
