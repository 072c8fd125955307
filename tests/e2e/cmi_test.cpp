// Tracking end to end: the built player runs calculations that read a
// tracking variable and call tracking functions with no tracking plug-in
// installed.  The alert has no one to answer it, so it is closed as
// "Don't Show Further Errors"; the calls give "" and 0 and the flow runs
// to its end.
#include "tests/e2e/e2efix.h"

#include "tests/e2e/session.h"

namespace e2e {
namespace {

struct Expect {
    const char* name;
    const char* calc;
    const char* text;
};

const Expect kCalls[] = {
    {"u", "u := CMIUserName ^ \"|\"", "|"},
    {"s", "s := CMIGetScore() + 5", "5"},
    {"t", "t := \"<\" ^ CMIGetStatus() ^ \">\"", "<>"},
    {"p", "CMIPassed := 1\rp := CMIPassed + 2", "2"},
    {"z", "z := \"end\"", "end"},
};

std::vector<std::string> saved_texts(int count) {
    std::vector<std::string> texts;
    for (int id = 1; id <= count; ++id) {
        ScriptValue v;
        exvar_get_value(1u << 16, id, 0, &v);
        ev_value_convert(&v, EV_STRING);
        texts.push_back(exvar_lock_text(&v));
        exvar_unlock_text(&v);
        ev_value_free(&v);
    }
    return texts;
}

class CmiEndToEnd : public EndToEndTest {};

TEST_F(CmiEndToEnd, TrackingWithoutAPluginRunsToTheEnd) {
    tk::PieceFlow flow;
    for (const Expect& e : kCalls) {
        flow.variables.push_back({e.name, 0});
        flow.calcs.push_back(e.calc);
    }
    tk::PieceOptions o;
    o.title = "Tracked";
    std::vector<uint8_t> bytes = tk::tk_flow_piece_file(o, flow);
    std::string piece = served + "/tracked.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/TRACKED.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run =
        run_hosted_until(piece, "Tracked", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);

    const int count = static_cast<int>(std::size(kCalls));
    tk::tk_world_up();
    FileSpec* p = spec_of("C:\\TRACKED.L6R");
    FileSpec* r = spec_of("C:\\SAVES\\tracked.rec");
    ASSERT_TRUE(p && r);
    ASSERT_EQ(tk::tk_open_running(p), 0);
    ASSERT_EQ(ex_open_state(r, 1), 0);
    std::vector<std::string> texts = saved_texts(count);
    fsp_release(p);
    fsp_release(r);
    tk::tk_world_down();
    for (int i = 0; i < count; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], kCalls[i].text) << kCalls[i].calc;
}

}  // namespace
}  // namespace e2e
