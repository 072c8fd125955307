// The sound decoders: a file of each encoding libsndfile writes decodes to
// the very samples libsndfile reads back, whole or from a frame in its
// middle; channels past two fold into two; MIDI is timed from its events
// and rendered; damaged and unknown bytes give their errors, never a crash.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "media/snddec.h"
#include "testkit/sndenc.h"

namespace snddec_test_t {

// Encodes tones and MIDI files in memory, decodes them with snddec and compares the samples with
// what libsndfile reads back from the same bytes. The usual path is a probe for the rate, channels
// and length, then an open, reads through decode() from a chosen frame, and a close. Streams are
// read more than once from different frames, so state left by an earlier read would show as a
// difference. The last test feeds broken input and expects probe and open to agree on the error.
struct Encoding {
    const char* what;
    int format;   // libsndfile's
    uint32_t rate;
    uint16_t channels;
};

// Several of these encodings are lossy, so the expected samples come from libsndfile's reading of
// the file and not from the tone that went in.
const Encoding kEncodings[] = {
    {"WAVE 16-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2},
    {"WAVE 8-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1},
    {"WAVE 24-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1},
    {"WAVE extensible 16-bit PCM", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 22050, 2},
    {"WAVE IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1},
    {"WAVE MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 2},
    {"WAVE mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
    {"WAVE A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1},
    {"WAVE GSM 6.10", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
    {"WAVE IEEE float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2},
    {"AIFF 16-bit PCM", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 2},
    {"AIFC mu-law", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 8000, 1},
    {"AU 16-bit PCM", SF_FORMAT_AU | SF_FORMAT_PCM_16, 11025, 1},
    {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1},
};

// Everything from `frame` on, read in blocks of an odd size.
std::vector<int16_t> decode(SnddecStream* s, uint32_t frame) {
    const SnddecInfo& info = snddec_info(s);
    std::vector<int16_t> out;
    // Sized in samples while snddec_read counts frames: 1001 stereo frames need 2002 entries.
    // Reads start at frames 0, 1001, 2002 and so on.
    std::vector<int16_t> block(size_t{1001} * info.channels);
    for (;;) {
        const uint32_t n = snddec_read(s, frame, block.data(), 1001);
        // Zero frames is the only way out of the loop, so the decoder must return it at the end of
        // the sound.
        if (n == 0) break;
        // Only the part just filled is copied, since a short read leaves older samples behind it.
        // A sound of 12345 frames ends with a read of 333.
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size_t{n} * info.channels));
        frame += n;
    }
    return out;
}

TEST(SoundDecoder, EachEncodingDecodesToWhatTheLibraryReads) {
    for (const Encoding& e : kEncodings) {
        SCOPED_TRACE(e.what);
        const std::vector<uint8_t> file = tk::tk_sndfile_tone(e.format, e.rate, e.channels, 12345);
        ASSERT_FALSE(file.empty());
        const std::vector<int16_t> want = tk::tk_sndfile_read(file);
        ASSERT_FALSE(want.empty());
        SnddecInfo info;
        ASSERT_EQ(snddec_probe(SnddecKind::File, file.data(), static_cast<uint32_t>(file.size()), &info), SNDDEC_OK);
        EXPECT_EQ(info.rate, e.rate);
        EXPECT_EQ(info.channels, e.channels);
        // The length is checked against the library's reading and not against 12345, because block
        // encodings may pad the last block.
        EXPECT_EQ(size_t{info.frames} * e.channels, want.size());
        int err = -1;
        SnddecStream* s = snddec_open(SnddecKind::File, file.data(), static_cast<uint32_t>(file.size()), &err);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(decode(s, 0), want);
        // From the middle, after the end, and back to the start again.
        const uint32_t mid = info.frames / 2;
        // Frames become samples by the channel count: for 12345 stereo frames the middle is frame
        // 6172 and the tail starts at sample 12344.
        const std::vector<int16_t> tail(want.begin() + static_cast<std::ptrdiff_t>(size_t{mid} * e.channels), want.end());
        EXPECT_EQ(decode(s, mid), tail);
        int16_t past[4];
        // The frame just past the last one gives 0. The next read goes back to frame 0, so having
        // reached the end must not stick.
        EXPECT_EQ(snddec_read(s, info.frames, past, 1), 0u);
        EXPECT_EQ(decode(s, 0), want);
        snddec_close(s);
    }
}

TEST(SoundDecoder, RawVoxIsEightKilohertzMono) {
    const std::vector<uint8_t> file = tk::tk_sndfile_tone(SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1, 8000);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.size(), 4000u);   // two samples a byte
    // Raw data has no header, so the format, rate and channel count must be told to the library
    // here, as the Vox kind tells the decoder.
    const std::vector<int16_t> want = tk::tk_sndfile_read(file, SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1);
    SnddecInfo info;
    ASSERT_EQ(snddec_probe(SnddecKind::Vox, file.data(), 4000, &info), SNDDEC_OK);
    EXPECT_EQ(info.rate, 8000u);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 8000u);
    int err = -1;
    SnddecStream* s = snddec_open(SnddecKind::Vox, file.data(), 4000, &err);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decode(s, 0), want);
    EXPECT_EQ(decode(s, 0), want) << "played again from its start";
    const std::vector<int16_t> tail(want.begin() + 6000, want.end());
    // Each ADPCM sample depends on those before it, so a start at frame 6000 must still give the
    // values of a run from the beginning. With one channel, frames and samples count alike.
    EXPECT_EQ(decode(s, 6000), tail);
    snddec_close(s);
}

TEST(SoundDecoder, ChannelsPastTwoFoldIntoTwo) {
    const std::vector<uint8_t> file = tk::tk_sndfile_tone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 22050, 4, 500);
    const std::vector<int16_t> four = tk::tk_sndfile_read(file);
    ASSERT_EQ(four.size(), 2000u);
    int err = -1;
    SnddecStream* s = snddec_open(SnddecKind::File, file.data(), static_cast<uint32_t>(file.size()), &err);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(snddec_info(s).channels, 2);
    const std::vector<int16_t> two = decode(s, 0);
    ASSERT_EQ(two.size(), 1000u);
    for (size_t f : {size_t{0}, size_t{17}, size_t{499}}) {
        // Channels 0 and 2 go left, 1 and 3 go right. The sum is taken as int, so it can't
        // overflow 16 bits, and the halving cuts toward zero: -3 and 0 give -1.
        EXPECT_EQ(two[2 * f], (four[4 * f] + four[4 * f + 2]) / 2) << f;
        EXPECT_EQ(two[2 * f + 1], (four[4 * f + 1] + four[4 * f + 3]) / 2) << f;
    }
    snddec_close(s);
}

TEST(SoundDecoder, MidiIsTimedFromItsEventsAndRendered) {
    struct Case {
        uint32_t notes, ticks, usec;
        uint16_t division;
        uint32_t frames;
    };
    // Frames are notes x ticks / division x microseconds a quarter x 44100 a second: 3 x 480 / 480
    // x 0.25 s gives 33075.
    const Case cases[] = {
        {4, 96, 500000, 96, 88200},    // four quarter notes at 120 a minute: 2 s
        {3, 480, 250000, 480, 33075},  // three at 240 a minute: 0.75 s
        {1, 0, 500000, 96, 0},         // nothing but a note with no length
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = tk::tk_midi_file(c.notes, c.ticks, c.usec, c.division);
        SnddecInfo info;
        ASSERT_EQ(snddec_probe(SnddecKind::Midi, file.data(), static_cast<uint32_t>(file.size()), &info), SNDDEC_OK);
        EXPECT_EQ(info.rate, SNDDEC_MIDI_RATE);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, c.frames) << c.notes << " notes";
    }
    char font[1024];
    // The timing above is checked before a font is looked for; the rendering below needs one, so
    // the test stops here without it.
    ASSERT_GT(snddec_font_path(font, sizeof font), 0u) << "a General MIDI sound font is installed";
    const std::vector<uint8_t> file = tk::tk_midi_file(4, 96);
    int err = -1;
    SnddecStream* s = snddec_open(SnddecKind::Midi, file.data(), static_cast<uint32_t>(file.size()), &err);
    ASSERT_NE(s, nullptr) << err;
    const std::vector<int16_t> all = decode(s, 0);
    ASSERT_EQ(all.size(), 2u * 88200);
    // Takes a range of interleaved samples, not frames: 22050 of them are 11025 stereo frames, a
    // quarter of a second and so half of one note. The widening to int keeps the absolute value of
    // -32768 in range.
    auto loud = [](const std::vector<int16_t>& v, size_t from, size_t to) {
        int peak = 0;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(v[i])));
        return peak;
    };
    EXPECT_GT(loud(all, 0, 22050), 500) << "the first note sounds";
    // A move to the third note renders from there.
    const std::vector<int16_t> third = decode(s, 44100);
    // Two notes of half a second lie before frame 44100, so half of the 88200 frames are left.
    ASSERT_EQ(third.size(), 2u * 44100);
    EXPECT_GT(loud(third, 0, 22050), 500);
    snddec_close(s);
}

TEST(SoundDecoder, DamagedAndUnknownBytesGiveTheirErrors) {
    std::vector<uint8_t> wave = tk::tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 4000);
    std::vector<uint8_t> midi = tk::tk_midi_file(4, 96);
    std::vector<uint8_t> smpte = midi;
    // Bytes 12 and 13 are the division in the MIDI header. The top bit set marks time code, and
    // 0xE7 as a signed byte is -25.
    smpte[12] = 0xE7;   // 25 frames a second
    smpte[13] = 40;
    std::vector<uint8_t> cut_midi(midi.begin(), midi.end() - 6);
    std::vector<uint8_t> no_running = midi;
    // Byte 23 follows the 14-byte file header, the 8-byte track header and a one-byte delta time.
    // With its top bit clear it reads as data.
    no_running[23] = 0x00;   // the tempo's status byte with nothing to run on
    std::vector<uint8_t> many = wave;
    many[22] = 99;   // the channel count
    struct Case {
        const char* what;
        SnddecKind kind;
        std::vector<uint8_t> bytes;
        int error;
    };
    // The error depends on the kind asked for: no bytes at all are unknown as a file but damaged
    // as MIDI.
    const Case cases[] = {
        {"nothing", SnddecKind::File, {}, SNDDEC_ERR_UNKNOWN},
        {"text", SnddecKind::File, std::vector<uint8_t>(200, 'x'), SNDDEC_ERR_UNKNOWN},
        {"a WAVE cut in its header", SnddecKind::File, std::vector<uint8_t>(wave.begin(), wave.begin() + 30),
         SNDDEC_ERR_DAMAGED},
        {"a WAVE of 99 channels", SnddecKind::File, many, SNDDEC_ERR_DAMAGED},
        {"a MIDI file cut in its track", SnddecKind::Midi, cut_midi, SNDDEC_ERR_DAMAGED},
        {"a MIDI event without status", SnddecKind::Midi, no_running, SNDDEC_ERR_DAMAGED},
        {"MIDI timed by time code", SnddecKind::Midi, smpte, SNDDEC_ERR_UNKNOWN},
        {"a WAVE read as MIDI", SnddecKind::Midi, wave, SNDDEC_ERR_DAMAGED},
        {"nothing as MIDI", SnddecKind::Midi, {}, SNDDEC_ERR_DAMAGED},
    };
    for (const Case& c : cases) {
        SnddecInfo info;
        EXPECT_EQ(snddec_probe(c.kind, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &info), c.error)
            << c.what;
        // Starts at a value no case expects, so open is seen to store the error itself.
        int err = -1;
        SnddecStream* s = snddec_open(c.kind, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &err);
        EXPECT_EQ(s, nullptr) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
        // The expected stream is null, so snddec_close has to accept null.
        snddec_close(s);
    }
    // A file whose data gives out early decodes what is there.
    std::vector<uint8_t> short_data(wave.begin(), wave.end() - 1000);
    int err = -1;
    SnddecStream* s = snddec_open(SnddecKind::File, short_data.data(), static_cast<uint32_t>(short_data.size()), &err);
    // Either outcome passes: open may refuse the shortened file. If it does open, no more may come
    // out than its info promises; the file is mono, so samples and frames compare directly.
    if (s) {
        EXPECT_LE(decode(s, 0).size(), size_t{snddec_info(s).frames});
        snddec_close(s);
    }
}

}  // namespace snddec_test_t
