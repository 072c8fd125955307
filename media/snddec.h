// Decoding of sound files held in memory, block by block: WAVE of every
// encoding, AIFF and AIFC, AU, MP3 and the rest that libsndfile reads from
// their headers; raw VOX ADPCM (8,000 Hz mono, as Dialogic files are);
// and standard MIDI files, rendered by FluidSynth with a General MIDI
// sound font.  Every stream gives 16-bit signed frames, interleaved, of
// one or two channels (more channels are folded into two).
//
// The bytes are untrusted: the header's rate, channels and frame count are
// checked before anything is allocated for them.  A stream reads from the
// caller's bytes, which must stay in place while it is open.
#pragma once
#include <cstddef>
#include <cstdint>

// What the bytes are said to be.
enum class SnddecKind : uint8_t {
    File,   // a file whose header names its layout (WAVE, AIFF, AU, MP3 ...)
    Vox,    // headerless Dialogic ADPCM
    Midi,   // a standard MIDI file
};

constexpr int SNDDEC_OK = 0;
constexpr int SNDDEC_ERR_UNKNOWN = 1;   // no decoder here reads the encoding
constexpr int SNDDEC_ERR_DAMAGED = 2;   // the layout does not hold together
constexpr int SNDDEC_ERR_NO_MEMORY = 3;
constexpr int SNDDEC_ERR_NO_FONT = 4;   // MIDI without a sound font to play it

constexpr uint32_t SNDDEC_MAX_RATE = 1000000;   // frames per second
constexpr uint32_t SNDDEC_MAX_CHANNELS = 8;     // channels of a file it folds
constexpr uint32_t SNDDEC_MIDI_RATE = 44100;    // MIDI is rendered at this rate

struct SnddecInfo {
    uint32_t rate = 0;       // frames per second
    uint16_t channels = 0;   // as decoded: 1 or 2
    uint32_t frames = 0;     // the sound's length
};

// Reads the header (for MIDI the whole file, to time it): SNDDEC_OK and
// the decoded layout, or an error.
int snddec_probe(SnddecKind kind, const uint8_t* bytes, uint32_t size, SnddecInfo* out);

struct SnddecStream;
// A decoder over the bytes, at frame 0; null with *error set on failure.
SnddecStream* snddec_open(SnddecKind kind, const uint8_t* bytes, uint32_t size, int* error);
// Up to `frames` frames from `frame` on into out (frames x channels
// samples), moving there first when the stream is elsewhere.  The frames
// decoded: fewer at the end of the sound or where the data gives out.
uint32_t snddec_read(SnddecStream* s, uint32_t frame, int16_t* out, uint32_t frames);
const SnddecInfo& snddec_info(const SnddecStream* s);
void snddec_close(SnddecStream* s);

// The sound font MIDI is rendered with: the setting "SoundFont" of the
// settings file's "Options" section, else the General MIDI font Debian's
// packages install.  Empty when none is there.
std::size_t snddec_font_path(char* out, std::size_t size);
