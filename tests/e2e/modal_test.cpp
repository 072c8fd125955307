// Alerts in a run of the built player under its host, on the virtual clock
// with scripted input: once an alert is answered the keys work again (a
// key ends the next Wait and Ctrl+Q quits and saves), and while an alert
// is up the screen behind it already shows what the flow did before it
// (an Erase icon's work among it).
#include <string>

#include "e2efix.h"
#include "session.h"
#include "shapes.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/waitpiece.h"

namespace e2e {
namespace modal_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint16_t kPanel = 510;
const std::vector<tk::PieceVariable> kVars = {{"n", 0}, {"s", 0}};

class AlertRun : public SnapshotRun {
public:
    AlertRun() { fake_clock = "100000"; }

    // Writes the piece to the served folder and to drive C (as NAME in
    // capitals) and plays it until it ends by itself (or 30 s have gone
    // and the host ends it), or until the trace shows `end_mark`; the run,
    // and the trace in *trace.
    HostedRun play(const std::string& name, const std::vector<uint8_t>& bytes, std::string* trace,
                   const char* end_mark = nullptr) {
        const std::string piece = served + "/" + name + ".l6r";
        write_bytes(piece, bytes);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        write_bytes(root + "/data/drive_c/" + upper + ".L6R", bytes);
        const std::string path = root + "/steps.trace";
        ::setenv("L6_STEP_TRACE", path.c_str(), 1);
        // Only a run that ends its flow (end_mark in the trace) is ended by
        // the host early: else the player is to end by itself.
        HostedRun run = run_hosted_watching(piece, "Alerts", [&](const HostServer&) {
            return end_mark && read_text(path).find(end_mark) != std::string::npos;
        });
        ::unsetenv("L6_STEP_TRACE");
        *trace = read_text(path);
        return run;
    }
};

// Wait 20, the alert 21 (tracking without its plug-in: alert 274), Wait
// 22, n := 2 (icon 23), Wait 24, n := 3 (icon 25); only a key ends a Wait.
std::vector<uint8_t> keys_piece() {
    tk::PieceOptions o;
    o.title = "Alerts";
    o.background = kBackground;
    o.menu_bar = true;
    tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
    tk::WaitSettings key;
    key.key = true;
    tk::tk_add_wait(t, 20, 1, key, "First");
    tk::tk_add_calc(t, 21, 1, "Alert", tk::tk_compile("s := CMIGetScore()", kVars));
    tk::tk_add_wait(t, 22, 1, key, "Second");
    tk::tk_add_calc(t, 23, 1, "Keyed", tk::tk_compile("n := 2", kVars));
    tk::tk_add_wait(t, 24, 1, key, "Third");
    tk::tk_add_calc(t, 25, 1, "Never", tk::tk_compile("n := 3", kVars));
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

TEST_F(AlertRun, AfterTheAlertIsAnsweredAKeyEndsTheWaitAndCtrlQQuitsAndSaves) {
    use_input_script("wait 500\nkey g\nwait 500\nkey Return\nwait 500\nkey g\nwait 500\nkey Ctrl+Q\n");
    std::string trace;
    HostedRun run = play("answered", keys_piece(), &trace);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_LT(trace_at(trace, "alert 274"), trace_at(trace, "icon 00010017")) << "a key after the alert ended the wait";
    EXPECT_EQ(trace.find("icon 00010019"), std::string::npos) << "Ctrl+Q ended the run in the last wait\n" << trace;
    EXPECT_FALSE(run.host_ended) << "the player did not quit on Ctrl+Q; its host ended it\n" << trace;
    Resumed later = resume_in_process("C:\\ANSWERED.L6R", "C:\\SAVES\\answered.rec", 2);
    ASSERT_EQ(later.rc, 0) << "the quit saved the run";
    EXPECT_EQ(later.values, (std::vector<int32_t>{2, 0}));
    EXPECT_FALSE(later.ended);
}

class StaleRun : public AlertRun {
public:
    StaleRun() { snapshot_times = "1000"; }
};

// A panel shown, everything erased, then an alert: at 1000 ms, while the
// alert is still up (the script answers it at 2000 ms), the screen behind
// it is the bare background.
TEST_F(StaleRun, BehindAnAlertTheScreenShowsWhatTheFlowDid) {
    tk::PieceOptions o;
    o.title = "Alerts";
    o.background = kBackground;
    tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
    tk::StoreObject obj;
    obj.number = kPanel;
    obj.data = panel({20, 20, 140, 120}, 0xF0A040);
    t.extra.push_back(obj);
    tk::tk_add_display(t, 20, 1, kPanel, "Panel");
    tk::tk_add_erase_all(t, 21, 1, "Clear");
    tk::tk_add_calc(t, 22, 1, "Alert", tk::tk_compile("s := CMIGetScore()", kVars));
    tk::tk_add_calc(t, 23, 1, "After", tk::tk_compile("n := 1", kVars));
    use_input_script("wait 2000\nkey Return\n");
    std::string trace;
    HostedRun run = play("stale", tk::tk_store_build(tk::tk_tree_image(t, false)), &trace, "  end 7");
    EXPECT_EQ(run.exit_code, 0);
    const size_t alert = trace_at(trace, "alert 274"), snap = trace_at(trace, "snap t1000");
    EXPECT_LT(alert, snap);
    EXPECT_LT(snap, trace_at(trace, "icon 00010017")) << "the alert was still up at 1000 ms";
    Surface s = load("t1000");
    ASSERT_GE(s.width, 200);
    ASSERT_GE(s.height, 200);
    const uint32_t back = pixel_from_colorref(kBackground);
    for (auto [x, y] : {std::pair{25, 25}, {80, 70}, {135, 115}})
        EXPECT_EQ(s.at(x, y), back) << "the erased panel still shows at " << x << "," << y;
    // The alert itself, centred over it: its caption and its face.
    EXPECT_EQ(s.at(300, 168), rgb(0x000080));
    EXPECT_EQ(s.at(320, 250), rgb(0xC0C0C0));
}

}  // namespace modal_t
}  // namespace e2e
