// Writes seed inputs for fuzz_sound_files into the folder given: a byte
// naming the format (bit 6: through the mixer), then a short sound of each
// encoding libsndfile writes, a VOX file and MIDI files.
//
//   fuzz_sound_files_seeds seeds/
#include <sndfile.h>

#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/sndenc.h"

namespace {

std::vector<uint8_t> with(uint8_t first, std::vector<uint8_t> file) {
    file.insert(file.begin(), first);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    struct File {
        uint8_t first;
        int format;
        uint32_t rate;
        uint16_t channels;
    };
    const File files[] = {
        {0, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},        {0x40, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 8000, 2},
        {0, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 8000, 1},     {0x46, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 8000, 2},
        {0, SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},          {6, SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1},
        {0, SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},        {0x40, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2},
        {1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1},       {1, SF_FORMAT_AIFF | SF_FORMAT_ULAW, 8000, 1},
        {2, SF_FORMAT_AU | SF_FORMAT_PCM_16, 8000, 1},         {0x42, SF_FORMAT_AU | SF_FORMAT_ALAW, 8000, 1},
        {3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, 1}, {4, SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1},
        {0, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, 4},
    };
    int n = 0;
    for (const File& f : files) {
        const std::vector<uint8_t> bytes = tk::tk_sndfile_tone(f.format, f.rate, f.channels, 2000);
        if (!bytes.empty()) seed_write(dir, n++, with(f.first, bytes));
    }
    seed_write(dir, n++, with(5, tk::tk_midi_file(3, 48)));
    seed_write(dir, n++, with(0x45, tk::tk_midi_file(2, 96, 300000, 120)));
    return 0;
}
