// Hosted runs of Sound icons on the virtual clock: a Sound icon that waits
// holds the flow for its sound's length before the Calculation after it
// runs (the sound log and the step trace match their golden files), and a
// perpetual sound starts once its start-when condition turns true.
#include <fstream>

#include "e2efix.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/sound.h"

namespace e2e {
namespace sound_t {

constexpr uint32_t kRate = 11025, kFrames = 5513;   // half a second

class SoundIconRun : public SnapshotRun {
public:
    // A snapshot in the middle of the sound marks in the trace where the
    // flow waited.
    SoundIconRun() {
        fake_clock = "100000";
        snapshot_times = "300";
    }

protected:
    std::string log;

    void SetUp() override {
        SnapshotRun::SetUp();
        log = root + "/sound.log";
        ::setenv("L6_SOUND_LOG", log.c_str(), 1);
    }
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
    const size_t after = trace.find("icon 00010009");
    ASSERT_NE(sound_entered, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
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
    tk::TreeIcon& s = tk::tk_add_sound(tree, 8, 1, {.concurrency = 2}, tk::tk_l3snd_tone(kFrames, kRate), 600, "Later");
    s.attrs.push_back(tk::tk_attr_bytes(1021, tk::tk_compile("Go = 1", flow.variables, 0)));
    // Its start-when is watched on assignments to Go (variable 1).
    const std::vector<uint8_t> watch = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    s.attrs.push_back(tk::tk_attr_bytes(3021, watch));
    tk::tk_add_calc(tree, 9, 1, "Quiet", tk::tk_compile("Go := 0", flow.variables));
    tk::tk_add_calc(tree, 10, 1, "Go", tk::tk_compile("Go := 1", flow.variables));
    const std::string trace = run_piece_to_end("later.l6r", "Later", file_of(tree));
    const std::string sound = text_of(log);
    const size_t open = sound.find("voice 1 open");
    ASSERT_NE(open, std::string::npos) << sound << trace;
    EXPECT_EQ(sound.find("voice 2 open"), std::string::npos) << "started once" << sound;
    EXPECT_NE(trace.find("icon 0001000A"), std::string::npos) << trace;
}

TEST_F(SoundIconRun, AWaveRecordOfTheIconPlaysThroughTheProvider) {
    tk::PieceOptions o;
    o.title = "Wave";
    tk::PieceFlow flow;
    flow.variables = {{"After", 0}};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    tk::TreeIcon& s = tk::tk_add_sound(tree, 7, 1, {}, {}, 0, "Wave");
    const std::vector<uint8_t> record =
        tk::tk_embedded_sound_record("kVeaCfFormat_WAVE", tk::tk_wave_tone(11025, 22050, 2, 16));
    s.attrs.push_back(tk::tk_attr_bytes(54, record));
    tk::tk_add_calc(tree, 8, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace = run_piece_to_end("wave.l6r", "Wave", file_of(tree));
    const std::string sound = text_of(log);
    EXPECT_NE(sound.find("voice 1 open 22050 Hz 16-bit 2 ch 11025 frames"), std::string::npos) << sound;
    EXPECT_NE(sound.find("voice 1 end at 11025"), std::string::npos) << sound;
    const size_t mid = trace.find("snap t300"), after = trace.find("icon 00010008");
    ASSERT_NE(mid, std::string::npos) << trace;
    EXPECT_LT(mid, after) << "the flow waited for the half second";
}

}  // namespace sound_t
}  // namespace e2e
