// The sound layouts the provider reads: WAVE chunks and the L3Snd header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "playback/msndfmt.h"

namespace msndfmt_test_t {

// Builds small WAVE files and L3Snd contents byte by byte in memory and checks what the two header
// readers make of them. The byte writers sit under the builders for chunks, format bodies, whole
// files and L3Snd headers, so a case can bend one field and leave the rest correct. Each table row
// pairs such a buffer with the expected result. The loops compare the fields of the filled
// SoundData only when that result is VEA_OK. The last test calls the rate code lookup directly,
// without a buffer.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Little-endian, low half first. Both halves go through put16, which grows the vector when needed,
// so fields may be written past the current end.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// One chunk: id, size, body, and the pad byte after an odd body.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body, int32_t size = -1) {
    // Exactly four characters are taken, so a shorter id must carry its trailing space, as "fmt "
    // does.
    std::vector<uint8_t> c(id, id + 4);
    // A negative size means the true body length. Another value is written as given, which lets a
    // case claim 1000 bytes over a body of ten.
    put32(c, 4, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
    c.insert(c.end(), body.begin(), body.end());
    // The pad byte is not counted in the size field: a body of three bytes gives a chunk of twelve
    // bytes whose size says 3.
    if (body.size() & 1) c.push_back(0);
    return c;
}

std::vector<uint8_t> fmt_body(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t extra = 0) {
    std::vector<uint8_t> b;
    // Bytes in a frame: two channels of 16 bits give 4, and at 22050 the byte rate becomes 88200.
    // The division drops fractions, so 4-bit mono gives 0.
    const uint32_t align = channels * bits / 8;
    put16(b, 0, tag);
    put16(b, 2, channels);
    put32(b, 4, rate);
    put32(b, 8, rate * align);
    put16(b, 12, align);
    put16(b, 14, bits);
    b.resize(16 + extra, 0);
    return b;
}

std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    // Written last, when the length is known; it leaves out the id and the size field themselves.
    // A 16-byte format and ten data bytes make a 54-byte file that says 46.
    put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

struct WaveCase {
    const char* what;
    std::vector<uint8_t> file;
    VeaResult result;
    // Rows that expect an error leave these at zero, since the loop skips them.
    uint32_t rate = 0, channels = 0, bits = 0, offset = 0, frames = 0;
};

TEST(SoundFormats, WaveChunks) {
    const std::vector<uint8_t> pcm(10, 0x40);
    std::vector<uint8_t> truncated = riff({chunk("fmt ", fmt_body(1, 1, 22050, 16)), chunk("data", pcm, 1000)});
    std::vector<uint8_t> runaway = riff({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", pcm)});
    // This chunk is appended after riff() has run, so it lies outside the RIFF size as well as
    // claiming far more bytes than follow it.
    const std::vector<uint8_t> tail = chunk("junk", {1, 2, 3}, 0x7FFFFFF0);
    runaway.insert(runaway.end(), tail.begin(), tail.end());
    std::vector<uint8_t> bad_align = riff({chunk("fmt ", fmt_body(1, 2, 22050, 16)), chunk("data", pcm)});
    // The low byte of the block align: 12 bytes of RIFF header, 8 of chunk header, then offset 12
    // in the format body. The correct value for 16-bit stereo is 4.
    bad_align[12 + 8 + 12] = 3;
    // Offsets count from the start of the file: 12 + 24 + 8 = 44 for the plain case, and 56 when a
    // padded three-byte LIST chunk comes first. Frames are whole ones only: ten bytes of 16-bit
    // stereo hold 2 frames, and the last two bytes are left out.
    const WaveCase cases[] = {
        {"plain", riff({chunk("fmt ", fmt_body(1, 1, 22050, 16)), chunk("data", pcm)}), VEA_OK, 22050, 1, 16, 44, 5},
        {"8-bit stereo", riff({chunk("fmt ", fmt_body(1, 2, 11025, 8)), chunk("data", pcm)}), VEA_OK, 11025, 2, 8, 44,
         5},
        {"odd extra chunk before the format",
         riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", pcm)}), VEA_OK, 8000, 1,
         8, 12 + 12 + 24 + 8, 10},
        {"odd data chunk then another",
         riff({chunk("fmt ", fmt_body(1, 1, 8000, 8, 2)), chunk("data", {1, 2, 3, 4, 5}), chunk("cue ", {9, 9})}),
         VEA_OK, 8000, 1, 8, 12 + 26 + 8, 5},
        {"data before the format", riff({chunk("data", pcm), chunk("fmt ", fmt_body(1, 2, 44100, 16))}), VEA_OK, 44100, 2,
         16, 20, 2},
        {"a truncated data chunk keeps its whole frames", truncated, VEA_OK, 22050, 1, 16, 44, 5},
        {"a chunk running past the end", runaway, VEA_OK, 8000, 1, 8, 44, 10},
        {"no frames", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16)), chunk("data", {})}), VEA_OK, 8000, 1, 16, 44, 0},
        {"float", riff({chunk("fmt ", fmt_body(3, 1, 22050, 32)), chunk("data", pcm)}), VEA_E_TYPE_UNKNOWN},
        {"ADPCM", riff({chunk("fmt ", fmt_body(2, 1, 22050, 4)), chunk("data", pcm)}), VEA_E_TYPE_UNKNOWN},
        {"extensible", riff({chunk("fmt ", fmt_body(0xFFFE, 2, 22050, 16, 24)), chunk("data", pcm)}),
         VEA_E_TYPE_UNKNOWN},
        {"24-bit PCM", riff({chunk("fmt ", fmt_body(1, 1, 22050, 24)), chunk("data", pcm)}), VEA_E_TYPE_UNKNOWN},
        {"three channels", riff({chunk("fmt ", fmt_body(1, 3, 22050, 16)), chunk("data", pcm)}), VEA_E_TYPE_UNKNOWN},
        {"block align of another layout", bad_align, VEA_E_DAMAGED},
        {"rate 0", riff({chunk("fmt ", fmt_body(1, 1, 0, 16)), chunk("data", pcm)}), VEA_E_DAMAGED},
        {"no data", riff({chunk("fmt ", fmt_body(1, 1, 22050, 16))}), VEA_E_DAMAGED},
        {"no format", riff({chunk("data", pcm)}), VEA_E_DAMAGED},
        {"format cut short", riff({chunk("fmt ", {1, 0, 1, 0, 0x22, 0x56}), chunk("data", pcm)}), VEA_E_DAMAGED},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, VEA_E_DAMAGED},
        {"not WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, VEA_E_DAMAGED},
        {"too short", {'R', 'I', 'F', 'F'}, VEA_E_DAMAGED},
    };
    for (const WaveCase& c : cases) {
        SoundData d;
        EXPECT_EQ(msnd_read_wave(c.file.data(), static_cast<uint32_t>(c.file.size()), &d), c.result) << c.what;
        if (c.result != VEA_OK) continue;
        EXPECT_EQ(d.format.rate, c.rate) << c.what;
        EXPECT_EQ(d.format.channels, c.channels) << c.what;
        EXPECT_EQ(d.format.bits, c.bits) << c.what;
        EXPECT_EQ(d.offset, c.offset) << c.what;
        EXPECT_EQ(d.frames, c.frames) << c.what;
        // Whatever size the chunk claimed, the frames must end inside the buffer. The truncated
        // case claims 1000 bytes but ends at 44 + 10 = 54, the file's own length.
        EXPECT_LE(d.offset + d.bytes(), c.file.size()) << c.what;
    }
}

// An L3Snd content: the 48-byte header and `data` bytes of frames.
std::vector<uint8_t> l3snd(uint32_t frames, uint8_t channels, uint8_t bits, uint8_t code, double stored,
                           uint32_t rate, size_t data) {
    std::vector<uint8_t> b(MSND_L3SND_HEADER + data, 0x80);
    // Header fields that are not set below read as zero, while the sound bytes keep 0x80.
    std::fill(b.begin(), b.begin() + MSND_L3SND_HEADER, 0);
    put32(b, 6, frames);
    b[24] = channels;
    b[26] = bits;
    b[27] = code;
    uint64_t bitsof;
    // Copies the bits of the double unchanged, so a NaN or a negative rate reaches the header as
    // it is. The low word goes at 28 and the high word at 32.
    std::memcpy(&bitsof, &stored, sizeof bitsof);
    put32(b, 28, static_cast<uint32_t>(bitsof));
    put32(b, 32, static_cast<uint32_t>(bitsof >> 32));
    put32(b, 38, rate);
    return b;
}

TEST(SoundFormats, L3SndHeader) {
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        VeaResult result;
        uint32_t rate = 0, frames = 0;
    };
    const double nan = std::nan("");
    // The rows fix the order in which a rate is looked for. A nonzero rate field wins (8000
    // although code 4 means 22050), then the code, then the stored double, with fractions cut off:
    // 16000.75 gives 16000. A rate field that is too high is damage and does not fall back to the
    // code.
    const Case cases[] = {
        {"rate field", l3snd(100, 1, 16, 4, 0, 8000, 200), VEA_OK, 8000, 100},
        {"code 1", l3snd(10, 1, 8, 1, 0, 0, 10), VEA_OK, 5563, 10},
        {"code 2", l3snd(10, 1, 8, 2, 0, 0, 10), VEA_OK, 7418, 10},
        {"code 3", l3snd(10, 1, 8, 3, 0, 0, 10), VEA_OK, 11025, 10},
        {"code 4", l3snd(10, 1, 8, 4, 0, 0, 10), VEA_OK, 22050, 10},
        {"code 5", l3snd(10, 2, 8, 5, 0, 0, 20), VEA_OK, 11025, 10},
        {"code 6", l3snd(10, 2, 16, 6, 0, 0, 40), VEA_OK, 22050, 10},
        {"stored rate", l3snd(10, 1, 8, 0, 16000.75, 0, 10), VEA_OK, 16000, 10},
        {"no frames", l3snd(0, 1, 8, 3, 0, 0, 0), VEA_OK, 11025, 0},
        {"room to spare", l3snd(4, 1, 8, 3, 0, 0, 100), VEA_OK, 11025, 4},
        {"frames past the end", l3snd(11, 1, 8, 3, 0, 0, 10), VEA_E_DAMAGED},
        {"huge frame count", l3snd(0xFFFFFFFF, 2, 16, 3, 0, 0, 10), VEA_E_DAMAGED},
        {"header cut short", std::vector<uint8_t>(47, 0), VEA_E_DAMAGED},
        {"no rate", l3snd(10, 1, 8, 0, 0, 0, 10), VEA_E_DAMAGED},
        {"rate not a number", l3snd(10, 1, 8, 9, nan, 0, 10), VEA_E_DAMAGED},
        {"negative rate", l3snd(10, 1, 8, 9, -22050, 0, 10), VEA_E_DAMAGED},
        {"rate field too high", l3snd(10, 1, 8, 3, 0, 0x7FFFFFFF, 10), VEA_E_DAMAGED},
        {"12-bit", l3snd(10, 1, 12, 3, 0, 0, 20), VEA_E_TYPE_UNKNOWN},
        {"no channels", l3snd(10, 0, 8, 3, 0, 0, 20), VEA_E_TYPE_UNKNOWN},
        {"four channels", l3snd(10, 4, 8, 3, 0, 0, 40), VEA_E_TYPE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SoundData d;
        EXPECT_EQ(msnd_read_l3snd(c.content.data(), static_cast<uint32_t>(c.content.size()), &d), c.result) << c.what;
        if (c.result != VEA_OK) continue;
        EXPECT_EQ(d.format.rate, c.rate) << c.what;
        EXPECT_EQ(d.frames, c.frames) << c.what;
        EXPECT_EQ(d.offset, MSND_L3SND_HEADER) << c.what;
    }
}

TEST(SoundFormats, RateCodes) {
    struct Case {
        int code;
        bool fixed;
        double rate;
    };
    // Codes 1 to 6 ignore the fallback and return true. Others return false but still fill in the
    // fallback, here 1234.5.
    const Case cases[] = {{1, true, 5563.6363525390625}, {2, true, 7418.18180847168}, {3, true, 11025},
                          {4, true, 22050},             {5, true, 11025},            {6, true, 22050},
                          {0, false, 1234.5},           {7, false, 1234.5},          {255, false, 1234.5}};
    for (const Case& c : cases) {
        double r = 0;
        EXPECT_EQ(msnd_rate_from_code(c.code, 1234.5, &r), c.fixed) << c.code;
        // An exact comparison, so the constants must match to the last bit.
        EXPECT_EQ(r, c.rate) << c.code;
    }
}

}  // namespace msndfmt_test_t
