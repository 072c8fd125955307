// Sound files for tests, benchmarks, fuzz seeds and the demo, written at
// run time by libsndfile's own encoders (WAVE of each encoding, AIFF, AU,
// VOX, MP3 ...), and standard MIDI files written by hand.
#pragma once
#include <cstdint>
#include <vector>

namespace tk {

// A file of the libsndfile format word (major type | encoding, e.g.
// SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) holding `frames` frames of a sine
// tone at `rate`, `channels` channels (each channel its own pitch).  Empty
// when the library refuses the format.
std::vector<uint8_t> tk_sndfile_tone(int format, uint32_t rate, uint16_t channels, uint32_t frames);
// The frames libsndfile reads back from a file as 16-bit samples
// (interleaved); empty when it cannot read it.
std::vector<int16_t> tk_sndfile_read(const std::vector<uint8_t>& file, int raw_format = 0, uint32_t raw_rate = 0,
                                     uint16_t raw_channels = 0);

// A format-0 MIDI file of `division` ticks a quarter note: a tempo of
// `usec` microseconds a quarter note, then `notes` notes of `ticks` ticks
// each, one after another, on channel 0.
std::vector<uint8_t> tk_midi_file(uint32_t notes, uint32_t ticks, uint32_t usec = 500000, uint16_t division = 96);

}  // namespace tk
