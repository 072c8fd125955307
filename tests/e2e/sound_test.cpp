// Hosted runs of Sound icons on the virtual clock: a Sound icon that waits
// holds the flow for its sound's length before the Calculation after it
// runs (the sound log and the step trace match their golden files), and a
// perpetual sound starts once its start-when condition turns true.
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "e2efix.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/sndenc.h"
#include "testkit/sound.h"

namespace e2e {
namespace sound_t {

// Half of 11025 is 5512.5, rounded up to 5513 frames. The expected log lines spell both numbers
// out as text, so a change here must be made there too.
constexpr uint32_t kRate = 11025, kFrames = 5513;   // half a second

class SoundIconRun : public SnapshotRun {
public:
    // A snapshot in the middle of the sound marks in the trace where the
    // flow waited.
    SoundIconRun() {
        // Both are set in the constructor because gtest runs it before SetUp. The snapshot at 300
        // ms falls well inside the sounds of about 500 ms that the waiting tests play.
        fake_clock = "100000";
        snapshot_times = "300";
    }

protected:
    std::string log;

    void SetUp() override {
        SnapshotRun::SetUp();
        // The base SetUp has to run first, as the path is built from its root.
        log = root + "/sound.log";
        ::setenv("L6_SOUND_LOG", log.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // from inheriting this log path.
    void TearDown() override {
        ::unsetenv("L6_SOUND_LOG");
        SnapshotRun::TearDown();
    }

    static std::vector<uint8_t> file_of(tk::IconTree& tree) { return tk::tk_store_build(tk::tk_tree_image(tree, false)); }

};

TEST_F(SoundIconRun, TheCalculationRunsAfterTheSoundsLength) {
    tk::PieceOptions o;
    o.title = "Tone";
    tk::PieceFlow flow;
    flow.variables = {{"Before", 0}, {"After", 0}};
    // This one calculation takes icon number 7, which is why the sound is added as 8. The tests
    // that give no calcs start their own icons at 7.
    flow.calcs = {"Before := 1"};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    tk::tk_add_sound(tree, 8, 1, {}, tk::tk_l3snd_tone(kFrames, kRate), 600, "Tone");
    tk::tk_add_calc(tree, 9, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace = run_piece_to_end("tone.l6r", "Tone", file_of(tree));
    const std::string sound = text_of(log);
    ASSERT_NE(sound.find("voice 1 open 11025 Hz 8-bit 1 ch 5513 frames"), std::string::npos) << sound;
    ASSERT_NE(sound.find("end at 5513"), std::string::npos) << sound;
    // The Calculation after the sound is entered once the voice has ended.
    const size_t sound_entered = trace.find("msg 0 icon 00010008");
    // The trace writes an icon as 0x00010000 plus its number in hex, so the calculation added as 9
    // appears as 00010009.
    const size_t after = trace.find("icon 00010009");
    ASSERT_NE(sound_entered, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
    // The snapshot is the yardstick for the wait: had the flow gone straight on, icon 9 would
    // stand in the trace before the 300 ms mark instead of after it.
    const size_t mid = trace.find("snap t300");
    ASSERT_NE(mid, std::string::npos) << trace;
    EXPECT_LT(sound_entered, mid);
    EXPECT_LT(mid, after) << "the flow waited for the sound";
    expect_golden(sound, "sound_wait.log");
    expect_golden(trace, "sound_wait.trace");
}

TEST_F(SoundIconRun, APerpetualSoundStartsOnceItsConditionTurnsTrue) {
    tk::PieceOptions o;
    o.title = "Later";
    tk::PieceFlow flow;
    flow.variables = {{"Go", 0}};
    flow.calcs = {"Go := 0"};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    // A concurrency of 2 makes the sound perpetual, so the flow passes on to the calculations
    // below while the icon goes on watching its condition.
    tk::TreeIcon& s = tk::tk_add_sound(tree, 8, 1, {.concurrency = 2}, tk::tk_l3snd_tone(kFrames, kRate), 600, "Later");
    // Attribute 1021 holds the compiled start-when condition, and attribute 3021 below names the
    // variable whose assignments cause it to be looked at.
    s.attrs.push_back(tk::tk_attr_bytes(1021, tk::tk_compile("Go = 1", flow.variables, 0)));
    // Its start-when is watched on assignments to Go (variable 1).
    const std::vector<uint8_t> watch = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    s.attrs.push_back(tk::tk_attr_bytes(3021, watch));
    // This assigns the watched variable but leaves the condition false; the assignment in icon 10
    // is the one that turns it true.
    tk::tk_add_calc(tree, 9, 1, "Quiet", tk::tk_compile("Go := 0", flow.variables));
    tk::tk_add_calc(tree, 10, 1, "Go", tk::tk_compile("Go := 1", flow.variables));
    const std::string trace = run_piece_to_end("later.l6r", "Later", file_of(tree));
    const std::string sound = text_of(log);
    const size_t open = sound.find("voice 1 open");
    ASSERT_NE(open, std::string::npos) << sound << trace;
    // A second start would open another voice under the next number, so the absence of voice 2
    // shows that the sound began once.
    EXPECT_EQ(sound.find("voice 2 open"), std::string::npos) << "started once" << sound;
    EXPECT_NE(trace.find("icon 0001000A"), std::string::npos) << trace;
}

TEST_F(SoundIconRun, AWaveRecordOfTheIconPlaysThroughTheProvider) {
    tk::PieceOptions o;
    o.title = "Wave";
    tk::PieceFlow flow;
    flow.variables = {{"After", 0}};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    // The icon gets no sound data of its own here; the wave record in attribute 54 is its sole
    // source of sound.
    tk::TreeIcon& s = tk::tk_add_sound(tree, 7, 1, {}, {}, 0, "Wave");
    const std::vector<uint8_t> record =
        tk::tk_embedded_sound_record("kVeaCfFormat_WAVE", tk::tk_wave_tone(11025, 22050, 2, 16));
    s.attrs.push_back(tk::tk_attr_bytes(54, record));
    tk::tk_add_calc(tree, 8, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace = run_piece_to_end("wave.l6r", "Wave", file_of(tree));
    const std::string sound = text_of(log);
    // The tone has 11025 frames at 22050 Hz, which is 500 ms, and its stereo 16-bit form must
    // arrive in the voice unchanged.
    EXPECT_NE(sound.find("voice 1 open 22050 Hz 16-bit 2 ch 11025 frames"), std::string::npos) << sound;
    EXPECT_NE(sound.find("voice 1 end at 11025"), std::string::npos) << sound;
    const size_t mid = trace.find("snap t300"), after = trace.find("icon 00010008");
    ASSERT_NE(mid, std::string::npos) << trace;
    EXPECT_LT(mid, after) << "the flow waited for the half second";
}

// A sound of each encoding, one Sound icon after another, each waited
// for: every one opens a voice of its decoded length and ends that long
// after it started, on the virtual clock.
TEST_F(SoundIconRun, ASoundOfEachEncodingPlaysForItsLength) {
    // The rate and channels are those the opened voice must report after decoding, and they also
    // turn sample counts into frames and milliseconds.
    struct Case {
        const char* format;
        std::vector<uint8_t> bytes;
        uint32_t rate;
        uint16_t channels;
    };
    // A quarter of a second is asked for, for example 2000 frames at 8000 Hz. Block-based encoders
    // may pad that, so the expected length is taken from decoding the file and not from this
    // figure.
    auto tone = [](int f, uint32_t rate, uint16_t ch) { return tk::tk_sndfile_tone(f, rate, ch, rate / 4); };
    // The order matters: the icons play in turn, so case i is matched with voice i + 1 in the log.
    const Case cases[] = {
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1), 22050, 1},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 2), 22050, 2},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1), 8000, 1},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1), 8000, 1},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1), 8000, 1},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1), 22050, 1},
        {"kVeaCfFormat_WAVE", tone(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 22050, 2), 22050, 2},
        {"kVeaCfFormat_AIFF", tone(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 1), 11025, 1},
        {"kVeaCfFormat_AIFF", tone(SF_FORMAT_AIFF | SF_FORMAT_ULAW, 11025, 1), 11025, 1},
        {"kVeaCfFormat_AU", tone(SF_FORMAT_AU | SF_FORMAT_PCM_16, 11025, 2), 11025, 2},
        {"kVeaCfFormat_VOX", tone(SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1), 8000, 1},
        {"kVeaCfFormat_MP3", tone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1), 22050, 1},
        {"kVeaCfFormat_MIDI", tk::tk_midi_file(2, 48), 44100, 2},
    };
    tk::PieceOptions o;
    o.title = "Encodings";
    tk::PieceFlow flow;
    flow.variables = {{"After", 0}};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    std::vector<uint32_t> frames;
    // The thirteen cases take numbers 7 to 19, which leaves number at 20 for the calculation after
    // the loop.
    uint16_t number = 7;
    for (const Case& c : cases) {
        // An encoder that produced nothing stops the test here, before a piece with an empty sound
        // is built.
        ASSERT_FALSE(c.bytes.empty()) << c.format;
        tk::TreeIcon& s = tk::tk_add_sound(tree, number++, 1, {}, {}, 0, "Sound");
        s.attrs.push_back(tk::tk_attr_bytes(54, tk::tk_embedded_sound_record(c.format, c.bytes)));
        // The length the file gives: what libsndfile reads of it (MIDI: its
        // two eighth notes at 120 a minute, half a second).
        const std::vector<int16_t> pcm =
            std::string(c.format) == "kVeaCfFormat_VOX"
                ? tk::tk_sndfile_read(c.bytes, SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 8000, 1)
                : tk::tk_sndfile_read(c.bytes);
        // The decoded samples are interleaved, so a stereo file's count is halved to get frames.
        // VOX has no header, which is why its format, rate and channel count were passed to the
        // reader. The MIDI figure is half a second at 44100 Hz.
        frames.push_back(std::string(c.format) == "kVeaCfFormat_MIDI" ? 22050u
                                                                       : static_cast<uint32_t>(pcm.size() / c.channels));
    }
    tk::tk_add_calc(tree, number, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace = run_piece_to_end("encodings.l6r", "Encodings", file_of(tree));
    const std::string sound = text_of(log);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;
    std::istringstream lines(sound);
    std::string line;
    // Entries are indexed by voice number less one. A voice whose end is not logged keeps 0 there,
    // and the length check further down then fails.
    std::vector<uint32_t> starts(std::size(cases), 0), ends(std::size(cases), 0);
    while (std::getline(lines, line)) {
        unsigned tick = 0, voice = 0, frame = 0;
        // The scan yields 3 only on a "start at" line; on an "end at" line it stops after two
        // numbers. The range test comes before the indexing because voice 0 would wrap round when
        // 1 is subtracted.
        if (std::sscanf(line.c_str(), "%u voice %u start at %u", &tick, &voice, &frame) == 3 && voice >= 1 &&
            voice <= std::size(cases))
            starts[voice - 1] = tick;
        if (std::sscanf(line.c_str(), "%u voice %u end at %u", &tick, &voice, &frame) == 3 && voice >= 1 &&
            voice <= std::size(cases)) {
            ends[voice - 1] = tick;
            EXPECT_EQ(frame, frames[voice - 1]) << line;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        char open[96];
        // The expected depth is 16-bit whatever the file's encoding, since the voice is opened
        // with decoded samples.
        std::snprintf(open, sizeof open, "voice %zu open %u Hz 16-bit %u ch %u frames", i + 1, cases[i].rate,
                      unsigned{cases[i].channels}, frames[i]);
        EXPECT_NE(sound.find(open), std::string::npos) << open << "\n" << sound;
        // Frames are turned into milliseconds rounded up: 2756 frames at 11025 Hz last 249.98 ms
        // and count as 250. The product is taken in 64 bits so that a long sound cannot overflow
        // it.
        const uint32_t ms = static_cast<uint32_t>((uint64_t{frames[i]} * 1000 + cases[i].rate - 1) / cases[i].rate);
        // An exact match is possible because the ticks come from the virtual clock and not from
        // real time.
        EXPECT_EQ(ends[i] - starts[i], ms) << sound;
        if (i > 0) {
            // Equal ticks are allowed, as the next sound may start in the same millisecond in
            // which the last one ends.
            EXPECT_LE(ends[i - 1], starts[i]) << "one after another";
        }
    }
    char after[32];
    // With number at 20 this looks for "icon 00010014", the calculation behind the last sound.
    std::snprintf(after, sizeof after, "icon %08X", 0x10000u + number);
    EXPECT_NE(trace.find(after), std::string::npos)
        << "the flow went on after the last sound" << trace;
}

}  // namespace sound_t
}  // namespace e2e
