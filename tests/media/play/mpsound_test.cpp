// The provider's sounds: readers make sound assets of L3Snd contents and
// WAVE files, the assets answer their properties and take a play rate and
// count, their actors play a voice from when they are made until they are
// released, and the viewer's sound player drives that voice.
#include "playback/mpclass.h"
#include "playback/mview.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "tests/media/play/mediafix.h"
#include "testkit/sndenc.h"

#include <sndfile.h>

namespace mpsound_test_t {

using namespace mediatest;

// An L3Snd content of `frames` frames of 16-bit mono at 22,050 Hz (code 4).
std::vector<uint8_t> l3snd(uint32_t frames) {
    // The sound starts as 0x11 throughout and the first 48 bytes are then zeroed as the header, so
    // header fields not set below read as zero. With two bytes a frame, l3snd(100) is 48 + 200 =
    // 248 bytes.
    std::vector<uint8_t> b(48 + frames * 2, 0x11);
    std::fill(b.begin(), b.begin() + 48, 0);
    put32(b, 6, frames);
    // One channel at byte 24, 16 bits a sample at byte 26 and the rate code at byte 27. The 12-bit
    // case below changes byte 26 only.
    b[24] = 1;
    b[26] = 16;
    b[27] = 4;
    return b;
}

// A WAVE file of 8-bit stereo at 11,025 Hz.
std::vector<uint8_t> wave(uint32_t frames, uint16_t tag = 1) {
    // The vector holds just the first 20 bytes here, so the writes from offset 20 on count on
    // put32 and put_text to grow it.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    // Two 16-bit fields go in one little-endian write: the format tag in the low half at offset 20
    // and the two channels in the high half at 22. Offset 32 is filled the same way, with 2 bytes
    // a frame and 8 bits a sample.
    put32(b, 20, tag | (2u << 16));
    put32(b, 24, 11025);
    put32(b, 28, 11025 * 2);
    put32(b, 32, 2u | (8u << 16));
    put_text(b, 36, "data", 4);
    put32(b, 40, frames * 2);
    // 0x80 is the midpoint of unsigned 8-bit samples, so the sound is silence.
    b.resize(44 + frames * 2, 0x80);
    // Written last because it needs the final length: the RIFF size leaves out its own 8-byte
    // chunk header. wave(50) is 44 + 100 = 144 bytes and stores 136.
    put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

// Runs the sounds on a fake clock and a headless backend, which keeps a timed note of what each
// voice does. Tests move the clock by hand and compare those notes exactly.
class SoundProvider : public MediaWorld {
protected:
    pf::HeadlessBackend* hb = nullptr;
    void SetUp() override {
        MediaWorld::SetUp();
        // The clock starts at 10000, which is why the expected log lines begin there. It stands
        // still until a test advances it.
        pf::clock_use_fake(10000);
        hb = pf::backend_headless();
        ASSERT_NE(hb, nullptr);
        hb->clear_voices();
    }
    void TearDown() override {
        pf::wave_reset();
        // One test takes the wave device away, so it is put back here for whichever test runs
        // next. The real clock returns only after the voices are reset.
        hb->set_wave_device(true);
        hb->clear_voices();
        pf::clock_use_real();
        MediaWorld::TearDown();
    }
    // The asset read from an embedded media object of the bytes.
    static IVeaAsset* read(const std::vector<uint8_t>& bytes, const std::string& format, int* result, char* name) {
        // The reader's result goes to the caller instead of being checked here, so the same helper
        // serves good and refused sounds. The name buffer must hold 32 bytes.
        MediaObject* m = made(MOBJ_EMBEDDED);
        const std::vector<uint8_t> form = embedded_part(format, bytes);
        EXPECT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
        IVeaAsset* asset = nullptr;
        *result = m->ops->make_reader(m, &asset, name, 32);
        // The media object is freed before the asset is used, so the tests also show that an asset
        // does not need its source to stay alive. The caller releases the asset.
        mobj_free(m);
        return asset;
    }
    // Reads an integer property. A value of another type comes back as -1, which none of the
    // expected values is, so it shows as a mismatch.
    static int32_t prop(AssetWrapper* w, const char* name) {
        ScriptValue v;
        EXPECT_EQ(xasset_get_prop(w, symd_string_to_symbol(name, 0), &v), VEA_OK) << name;
        const int32_t n = ev_type(&v) == EV_INT ? ev_get_int(&v) : -1;
        ev_value_free(&v);
        return n;
    }
    static void set(AssetWrapper* w, const char* name, int32_t n) {
        ScriptValue v;
        ev_value_set_int(n, &v);
        EXPECT_EQ(xasset_set_prop(w, symd_string_to_symbol(name, 0), &v), VEA_OK) << name;
    }
    // Turns the backend's notes into text lines, so that a failed comparison prints the readable
    // history of the voices.
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const pf::WaveNote& n : hb->voices()) out.push_back(pf::wave_note_line(n));
        return out;
    }
};

TEST_F(SoundProvider, AssetsAnswerTheirFormat) {
    struct Case {
        const char* format;
        std::vector<uint8_t> bytes;
        const char* text;
        int32_t size, channels, bits, rate, data_rate;
    };
    // The data rate is sample rate times channels times bytes a sample: 22,050 x 1 x 2 = 44,100
    // for the L3Snd and 11,025 x 2 x 1 = 22,050 for the WAVE. The size counts the header, giving
    // 248 and 144.
    const Case cases[] = {
        {"kVeaCfFormat_L3Snd", l3snd(100), "L3Snd", 248, 1, 16, 22050, 44100},
        {"kVeaCfFormat_WAVE", wave(50), "WAVE", 144, 2, 8, 11025, 22050},
    };
    for (const Case& c : cases) {
        int result = -1;
        char name[32] = {};
        IVeaAsset* asset = read(c.bytes, c.format, &result, name);
        ASSERT_EQ(result, 0) << c.format;
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(name, c.format);
        AssetWrapper w;
        xasset_init(&w);
        ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
        EXPECT_EQ(prop(&w, "size"), c.size) << c.format;
        EXPECT_EQ(prop(&w, "channelCount"), c.channels) << c.format;
        EXPECT_EQ(prop(&w, "sampleSize"), c.bits) << c.format;
        EXPECT_EQ(prop(&w, "sampleRate"), c.rate) << c.format;
        EXPECT_EQ(prop(&w, "dataRate"), c.data_rate) << c.format;
        ScriptValue v;
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("format", 0), &v), VEA_OK);
        ASSERT_EQ(ev_type(&v), EV_STRING);
        EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes + 8), c.text);
        ev_value_free(&v);
        // A property the asset does not have is refused with its own error, not answered with an
        // empty value.
        EXPECT_EQ(xasset_get_prop(&w, symd_string_to_symbol("colour", 0), &v), VEA_E_NO_PROPERTY);
        w.ops->destroy(&w);
        asset->vt->Release(asset);
    }
}

TEST_F(SoundProvider, ReadersRefuseOtherEncodingsAndDamage) {
    std::vector<uint8_t> cut = l3snd(100);
    // The header still announces 100 frames, but after its 48 bytes only 52 remain, enough for 26.
    cut.resize(100);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* format;
        int result;
    };
    // Tag 2 marks ADPCM, yet wave() writes the plain 16-byte format chunk, which has no room for
    // the extra fields ADPCM needs. The BKA case differs from the rest: no reader is found for the
    // name, so the bytes are not judged at all.
    const Case cases[] = {
        // Each is the data's fault, error 8012, whose text says so.
        {"ADPCM WAVE without its ADPCM header", wave(10, 2), "kVeaCfFormat_WAVE", 8012},
        {"a WAVE read as MIDI", wave(10), "kVeaCfFormat_MIDI", 8012},
        {"a format no reader has", wave(10), "kVeaCfFormat_BKA", MOBJ_ERR_FAILED},
        {"12-bit L3Snd", [] { auto b = l3snd(10); b[26] = 12; return b; }(), "kVeaCfFormat_L3Snd", 8012},
        {"frames past the end", cut, "kVeaCfFormat_L3Snd", 8012},
        {"a picture read as a sound", halves(8, 4), "kVeaCfFormat_WAVE", 8012},
    };
    for (const Case& c : cases) {
        int result = -1;
        char name[32] = {};
        IVeaAsset* asset = read(c.bytes, c.format, &result, name);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(asset, nullptr) << c.what;
    }
}

// Follows one voice through start, pause, seek, resume, a change of rate and its natural end. The
// steps depend on one another, because each expected position and time builds on the clock as the
// earlier ones left it.
TEST_F(SoundProvider, AnActorPlaysItsVoiceAndThePlayerDrivesIt) {
    int result = -1;
    char name[32] = {};
    IVeaAsset* asset = read(l3snd(22050), "kVeaCfFormat_L3Snd", &result, name);   // one second
    ASSERT_NE(asset, nullptr);
    AssetWrapper w;
    xasset_init(&w);
    ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
    set(&w, "playRate", 0x20000);
    set(&w, "playCount", 2);
    // Rates are 16.16 fixed point: 0x10000 is normal speed and 0x20000 double.
    EXPECT_EQ(prop(&w, "playRate"), 0x20000);
    auto* viewer = reinterpret_cast<MviewIface*>(viewer_get());
    SoundPlayer* player = nullptr;
    ASSERT_EQ(viewer->vt->SoundServices(viewer, &player), VEA_OK);
    EXPECT_EQ(player->vt->Service(player), 0);   // nothing plays yet
    EXPECT_EQ(player->vt->Status(player, 0), 0);
    IVeaActor* actor = nullptr;
    ASSERT_EQ(xasset_new_actor(&w, &actor), VEA_OK);
    // Service reports a newly started sound once and then returns to 0, whereas Status keeps
    // answering 1 for as long as the voice is playing.
    EXPECT_EQ(player->vt->Service(player), 1);   // audible once
    EXPECT_EQ(player->vt->Service(player), 0);
    EXPECT_EQ(player->vt->Status(player, 0), 1);
    // 250 ms at 22,050 Hz and double speed is 22,050 x 2 / 4 = 11,025 frames.
    pf::clock_advance(250);
    int32_t at = -1;
    ASSERT_NE(player->vt->GetPosition(player, 0, &at), 0);
    EXPECT_EQ(at, 11025);   // half a second of sound at double speed
    // The player's own calls answer nonzero for success, unlike the asset calls around them, which
    // are compared with VEA_OK.
    EXPECT_NE(player->vt->Pause(player, 0), 0);
    // A paused voice must not move, however far the clock goes. The seek that follows leaves it
    // paused, and it resumes from 20,000.
    pf::clock_advance(1000);
    EXPECT_EQ(player->vt->Status(player, 0), 1);   // paused still counts as playing
    EXPECT_NE(player->vt->Seek(player, 0, 20000), 0);
    EXPECT_NE(player->vt->Resume(player, 0), 0);
    set(&w, "playRate", 0x10000);   // the live voice follows
    pf::clock_advance(100);         // 2,205 frames: into the second pass
    ASSERT_NE(player->vt->GetPosition(player, 0, &at), 0);
    // 20,000 + 2,205 = 22,205, which is 155 past the end of the 22,050 frames, so the position has
    // wrapped into the second pass.
    EXPECT_EQ(at, 155);
    pf::clock_advance(1000);
    EXPECT_EQ(player->vt->Status(player, 0), 0);   // both passes played
    EXPECT_EQ(player->vt->Seek(player, 0, 100), 0);   // and a finished sound stays finished
    EXPECT_EQ(player->vt->Status(player, 0), 0);
    // Rate and loop count are set on the voice before it starts, because the asset had them before
    // the actor was made. The end falls 24,100 frames after the resume at 11250: 1,092.97 ms,
    // rounded up to 1,093, gives 12343. That is the moment the sound ran out, not 12350, when
    // Status was asked. The refused seek leaves no line.
    const std::vector<std::string> want = {
        "10000 voice 1 open 22050 Hz 16-bit 1 ch 22050 frames",
        "10000 voice 1 rate 0x20000",
        "10000 voice 1 loops 2",
        "10000 voice 1 start at 0 rate 0x20000 loops 2",
        "10250 voice 1 pause at 11025",
        "11250 voice 1 seek to 20000",
        "11250 voice 1 resume at 20000",
        "11250 voice 1 rate 0x10000",
        "12343 voice 1 end at 22050",   // 2,050 + 22,050 frames after the seek
    };
    EXPECT_EQ(log(), want);
    // Released, the actor takes its voice with it; the player then has none.
    ASSERT_EQ(xasset_release_actor(&w, actor), VEA_OK);
    // The player outlives the actor here. With no voice left to drive, its calls must answer 0
    // instead of reaching for the one that is gone.
    EXPECT_EQ(player->vt->GetPosition(player, 0, &at), 0);
    EXPECT_EQ(player->vt->Seek(player, 0, 0), 0);
    player->vt->Release(player);
    w.ops->destroy(&w);
    asset->vt->Release(asset);
}

TEST_F(SoundProvider, ReleasingAPlayingActorStopsItsSound) {
    int result = -1;
    char name[32] = {};
    // 11,025 frames at 11,025 Hz last exactly one second, which keeps the positions and times
    // below whole.
    IVeaAsset* asset = read(wave(11025), "kVeaCfFormat_WAVE", &result, name);
    ASSERT_NE(asset, nullptr);
    AssetWrapper w;
    xasset_init(&w);
    ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
    set(&w, "playCount", 0);   // until stopped
    IVeaActor* actor = nullptr;
    ASSERT_EQ(xasset_new_actor(&w, &actor), VEA_OK);
    pf::clock_advance(5000);
    ASSERT_EQ(xasset_release_actor(&w, actor), VEA_OK);
    ASSERT_FALSE(hb->voices().empty());
    // Five seconds make exactly five passes, so the endless sound stands at frame 0 again when it
    // is stopped.
    EXPECT_EQ(pf::wave_note_line(hb->voices().back()), "15000 voice 1 stop at 0");
    // Without a wave device the sound still plays, silently, on the
    // clock: it takes its time and ends.
    hb->set_wave_device(false);
    // Clearing removes the notes but does not restart the numbering, so the next voice is number
    // 2.
    hb->clear_voices();
    set(&w, "playCount", 1);
    actor = nullptr;
    ASSERT_EQ(xasset_new_actor(&w, &actor), VEA_OK);
    ASSERT_NE(actor, nullptr);
    // One millisecond short of a second the start is still the latest note; the next millisecond
    // completes the 11,025 frames. The pair fixes the end to the exact tick, even with no device
    // to consume the sound.
    pf::clock_advance(999);
    EXPECT_EQ(log().back(), "15000 voice 2 start at 0 rate 0x10000 loops 1");
    pf::clock_advance(1);
    auto* viewer = reinterpret_cast<MviewIface*>(viewer_get());
    SoundPlayer* player = nullptr;
    ASSERT_EQ(viewer->vt->SoundServices(viewer, &player), VEA_OK);
    // Status is asked before the log is read for the end line, which carries the time 16000.
    EXPECT_EQ(player->vt->Status(player, 0), 0) << "ended after its second";
    EXPECT_EQ(log().back(), "16000 voice 2 end at 11025");
    player->vt->Release(player);
    ASSERT_EQ(xasset_release_actor(&w, actor), VEA_OK);
    w.ops->destroy(&w);
    asset->vt->Release(asset);
}

// A sound of each kind the provider decodes plays on a voice of its
// decoded layout for its whole length, fed as it plays.
TEST_F(SoundProvider, DecodedSoundsPlayForTheirLength) {
    // Here text is the script's name for the format, while channels, rate and frames describe the
    // decoded sound, which is what the voice is opened with.
    struct Case {
        const char* format;
        std::vector<uint8_t> bytes;
        const char* text;
        int32_t channels, rate;
        uint32_t frames;
    };
    // The formats range from block-coded and floating-point WAVE to raw VOX, and the MIDI file is
    // rendered at 44,100 Hz in stereo for one second. Sounds of different lengths make the polling
    // below end at different points between two polls.
    const Case cases[] = {
        // IMA ADPCM at 22,050 Hz comes in blocks of 1,017 frames: 11 of them.
        {"kVeaCfFormat_WAVE", tk::tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 11187), "WAVE", 1,
         22050, 11187},
        {"kVeaCfFormat_WAVE", tk::tk_sndfile_tone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 22050, 2, 11025), "WAVE", 2, 22050,
         11025},
        {"kVeaCfFormat_WAVE", tk::tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 11025), "WAVE", 2, 44100,
         11025},
        {"kVeaCfFormat_AIFF", tk::tk_sndfile_tone(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 2, 5000), "AIFF", 2, 11025,
         5000},
        {"kVeaCfFormat_AU", tk::tk_sndfile_tone(SF_FORMAT_AU | SF_FORMAT_ULAW, 8000, 1, 4000), "AU", 1, 8000, 4000},
        {"kVeaCfFormat_MP3", tk::tk_sndfile_tone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 22050), "MP3", 1,
         22050, 22050},
        {"kVeaCfFormat_VOX", tk::tk_sndfile_tone(SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1, 8000), "VOX", 1, 8000,
         8000},
        {"kVeaCfFormat_MIDI", tk::tk_midi_file(2, 96), "MIDI", 2, 44100, 44100},
    };
    // Counts along with the backend, whose voice numbers go on rising from case to case although
    // the notes are cleared for each one.
    uint32_t voice = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        hb->clear_voices();
        int result = -1;
        char name[32] = {};
        IVeaAsset* asset = read(c.bytes, c.format, &result, name);
        ASSERT_EQ(result, 0);
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(name, c.format);
        AssetWrapper w;
        xasset_init(&w);
        ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
        // The size is that of the encoded file, while the sample size is 16 for every case,
        // whatever the encoding stored.
        EXPECT_EQ(prop(&w, "size"), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(prop(&w, "channelCount"), c.channels);
        EXPECT_EQ(prop(&w, "sampleSize"), 16);
        EXPECT_EQ(prop(&w, "sampleRate"), c.rate);
        ScriptValue v;
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("format", 0), &v), VEA_OK);
        EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes + 8), c.text);
        ev_value_free(&v);
        auto* viewer = reinterpret_cast<MviewIface*>(viewer_get());
        SoundPlayer* player = nullptr;
        ASSERT_EQ(viewer->vt->SoundServices(viewer, &player), VEA_OK);
        IVeaActor* actor = nullptr;
        ASSERT_EQ(xasset_new_actor(&w, &actor), VEA_OK);
        ++voice;
        // Taken right after the actor is made, before the clock moves, so it is the time at which
        // the voice was opened.
        const uint32_t start = pf::GetTickCount();
        // The length in milliseconds, rounded up, since a voice ends on the first tick by which
        // all its frames have played. The IMA case has 11,187 frames at 22,050 Hz, 507.35 ms, and
        // so ends at 508. The product is formed in 64 bits so that longer sounds would not
        // overflow it.
        const uint64_t ms = (uint64_t{c.frames} * 1000 + static_cast<uint32_t>(c.rate) - 1) / static_cast<uint32_t>(c.rate);
        // Polled as the Sound icon polls it, every 100 ms until it ends.
        for (uint64_t t = 0; t < ms + 200; t += 100) {
            pf::clock_advance(100);
            player->vt->Service(player);
            player->vt->Status(player, 0);
        }
        EXPECT_EQ(player->vt->Status(player, 0), 0);
        char open[128], end[128];
        std::snprintf(open, sizeof open, "%u voice %u open %d Hz 16-bit %d ch %u frames", start, voice, c.rate,
                      c.channels, c.frames);
        // The end must carry the exact computed time although the polls come 100 ms apart, and the
        // full frame count, which shows that no frames were lost in the feeding.
        std::snprintf(end, sizeof end, "%u voice %u end at %u", static_cast<uint32_t>(start + ms), voice, c.frames);
        const std::vector<std::string> lines = log();
        // Checked before the first and last lines are taken, as an empty list has neither. The
        // lines in between are left open, since this test is about the layout and the length.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), open);
        EXPECT_EQ(lines.back(), end);
        ASSERT_EQ(xasset_release_actor(&w, actor), VEA_OK);
        player->vt->Release(player);
        w.ops->destroy(&w);
        asset->vt->Release(asset);
    }
}

}  // namespace mpsound_test_t
