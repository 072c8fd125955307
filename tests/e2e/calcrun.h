// Calculations run by the built player: a piece whose flowline is one
// Calculation a row, each assigning the row's variable, played under the
// stand-in host until its flow ends; then the texts its variables held
// when the run state was saved, read back in this process.
#pragma once
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {

struct CalcRow {
    const char* name;   // the variable the calculation assigns
    const char* calc;
    const char* text;   // its value as text when the run ends
};

// The text values of user variables 1..count of the running piece.
inline std::vector<std::string> saved_texts(int count) {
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

// Runs the rows as the piece `name` (served as name.l6r, copied to drive C
// in upper case) with the window title `title`, and checks each variable.
// The run's step trace goes to *trace_out when asked; `adjust` may add to
// the piece before it is written.
inline void run_calculations(EndToEndTest& t, const std::string& name, const std::string& title,
                             const std::vector<CalcRow>& rows, std::string* trace_out = nullptr,
                             const std::function<void(tk::IconTree&)>& adjust = {}) {
    tk::PieceFlow flow;
    for (const CalcRow& r : rows) {
        flow.variables.push_back({r.name, 0});
        flow.calcs.push_back(r.calc);
    }
    tk::PieceOptions o;
    o.title = title;
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    if (adjust) adjust(tree);
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string piece = t.served + "/" + name + ".l6r";
    EndToEndTest::write_bytes(piece, bytes);
    EndToEndTest::write_bytes(t.root + "/data/drive_c/" + upper + ".L6R", bytes);
    std::string trace = t.root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run =
        t.run_hosted_until(piece, title, [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);
    if (trace_out) *trace_out = read_text(trace);

    tk::tk_world_up();
    FileSpec* p = spec_of(("C:\\" + upper + ".L6R").c_str());
    FileSpec* r = spec_of(("C:\\SAVES\\" + name + ".rec").c_str());
    ASSERT_TRUE(p && r);
    ASSERT_EQ(tk::tk_open_running(p), 0);
    ASSERT_EQ(ex_open_state(r, 1), 0);
    std::vector<std::string> texts = saved_texts(static_cast<int>(rows.size()));
    fsp_release(p);
    fsp_release(r);
    tk::tk_world_down();
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(texts[i], rows[i].text) << rows[i].calc;
}

}  // namespace e2e
