// Writes seed inputs for fuzz_sound_data into the folder given: a rate
// byte, then L3Snd contents (rate field, rate codes, a stored rate) and
// WAVE files (mono and stereo, 8 and 16 bits, an extra chunk, a cut data
// chunk), some played more than once or through the mixer.
//
//   fuzz_sound_data_seeds seeds/
#include <cstring>
#include <string>
#include <vector>

#include "seedfile.h"

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

std::vector<uint8_t> l3snd(uint8_t rate_byte, uint32_t frames, uint8_t channels, uint8_t bits, uint8_t code,
                           double stored, uint32_t rate) {
    std::vector<uint8_t> b(1 + 48 + frames * channels * (bits / 8), 0x40);
    std::fill(b.begin(), b.begin() + 49, 0);
    b[0] = rate_byte;
    put32(b, 1 + 6, frames);
    b[1 + 24] = channels;
    b[1 + 26] = bits;
    b[1 + 27] = code;
    uint64_t d;
    std::memcpy(&d, &stored, sizeof d);
    put32(b, 1 + 28, static_cast<uint32_t>(d));
    put32(b, 1 + 32, static_cast<uint32_t>(d >> 32));
    put32(b, 1 + 38, rate);
    return b;
}

std::vector<uint8_t> wave(uint8_t rate_byte, uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames,
                          bool extra, uint32_t cut) {
    std::vector<uint8_t> b = {rate_byte, 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (extra) {
        for (const char c : std::string("LIST\3\0\0\0abc\0", 12)) b.push_back(static_cast<uint8_t>(c));
    }
    const size_t f = b.size();
    b.resize(f + 24);
    std::memcpy(&b[f], "fmt ", 4);
    put32(b, f + 4, 16);
    put16(b, f + 8, 1);
    put16(b, f + 10, channels);
    put32(b, f + 12, rate);
    put32(b, f + 16, rate * channels * bits / 8);
    put16(b, f + 20, channels * bits / 8);
    put16(b, f + 22, bits);
    const size_t d = b.size();
    const uint32_t bytes = frames * channels * bits / 8;
    b.resize(d + 8 + bytes, 0x33);
    std::memcpy(&b[d], "data", 4);
    put32(b, d + 4, bytes);
    b.resize(b.size() - cut);
    put32(b, 5, static_cast<uint32_t>(b.size() - 9));
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    int n = 0;
    seed_write(dir, n++, l3snd(7, 2205, 1, 16, 4, 0, 22050));
    seed_write(dir, n++, l3snd(3, 1000, 1, 8, 1, 0, 0));
    seed_write(dir, n++, l3snd(15, 500, 2, 16, 6, 0, 0));
    seed_write(dir, n++, l3snd(1, 300, 2, 8, 0, 8000.5, 0));
    seed_write(dir, n++, wave(7, 1, 16, 22050, 2205, false, 0));
    seed_write(dir, n++, wave(11, 2, 8, 11025, 4000, true, 0));
    seed_write(dir, n++, wave(0, 2, 16, 44100, 1000, false, 101));
    seed_write(dir, n++, wave(5, 1, 8, 8000, 30000, true, 0));
    // The first byte's bits 4-5 play twice or until stopped, bit 6 through
    // the mixer.
    seed_write(dir, n++, l3snd(0x47, 2205, 1, 16, 4, 0, 22050));
    seed_write(dir, n++, l3snd(0x17, 1000, 2, 8, 3, 0, 0));
    seed_write(dir, n++, l3snd(0x63, 1000, 1, 8, 1, 0, 0));
    seed_write(dir, n++, wave(0x5B, 2, 8, 11025, 4000, true, 0));
    seed_write(dir, n++, wave(0x27, 1, 16, 22050, 2205, false, 0));
    seed_write(dir, n++, wave(0x40, 2, 16, 44100, 1000, false, 101));
    return 0;
}
