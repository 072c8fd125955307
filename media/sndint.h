// Inside the sound decoders: the MIDI half (sndmidi.cpp) beside the
// libsndfile half (snddec.cpp).
#pragma once
#include <cstdint>

#include "media/snddec.h"

struct SndMidi;

// Times a standard MIDI file: SNDDEC_OK with its length at the render
// rate, stereo, or an error.
int sndmidi_probe(const uint8_t* bytes, uint32_t size, SnddecInfo* out);
// A renderer at frame 0; null with *error set on failure.
SndMidi* sndmidi_open(const uint8_t* bytes, uint32_t size, int* error);
uint32_t sndmidi_read(SndMidi* m, uint32_t frame, int16_t* out, uint32_t frames);
const SnddecInfo& sndmidi_info(const SndMidi* m);
void sndmidi_close(SndMidi* m);
