// Eval, the script calls and the list functions end to end: the built
// player runs a flowline of calculations that evaluate text, call a
// script-function icon and a script text, sort two lists in step and work
// with rects; the user record file holds what they left.
#include "tests/e2e/e2efix.h"

#include "tests/e2e/calcrun.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace evalfn_t {

struct Expect {
    const char* name;
    const char* calc;   // null: the variable is set by another step
    const char* text;
};

// The script-function icon follows the steps; its number is 7 + steps.
constexpr int kSteps = 12;
constexpr uint16_t kScriptIcon = 7 + kSteps;
#define SCRIPT_ID "65555"   // file 1, icon 19

const Expect kCalls[] = {
    {"c", "c := CallScriptIcon(" SCRIPT_ID ", 5)", "50"},
    {"ev", "ev := Eval(\"6 * 7\")", "42"},
    {"w", "w := EvalStatus ^ \"|\" ^ EvalMessage ^ \"|\" ^ Eval(\"6 * 7\") ^ \"|\" ^ UpperCase(\"a\")", "0||42|A"},
    {"t", "t := \"Result := Args * 3\"", "Result := Args * 3"},
    {"s", "s := CallScriptString(t, 4)", "12"},
    {"a", "a := [3, 1, 2]", "[1, 2, 3]"},
    {"b", "b := [\"c\", \"a\", \"b\"]", "[\"a\", \"b\", \"c\"]"},
    {"k", "k := SortByValue(a, b)", "0"},
    {"r", "r := Rect(Point(10, 20), Point(0, 5))", "rect(-1, 4, 11, 21)"},
    {"q", "q := InflateRect(r, 1, 1)", "0"},
    {"p", "p := PointInRect(r, Point(11, 21)) ^ PointInRect(r, Point(12, 21))", "10"},
    {"v", "v := EvalStatus", "0"},
    {"Args", nullptr, "4"},
    {"Result", nullptr, "12"},
};

TEST_F(EndToEndTest, CalculationsEvaluateCallScriptsAndSortLists) {
    tk::PieceFlow flow;
    for (const Expect& e : kCalls) {
        flow.variables.push_back({e.name, 0});
        if (e.calc) flow.calcs.push_back(e.calc);
    }
    ASSERT_EQ(flow.calcs.size(), static_cast<size_t>(kSteps));
    tk::PieceOptions o;
    o.title = "Scripts";
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    tk::TreeIcon& script = tk::tk_add_calc(tree, kScriptIcon, 1, "Times ten",
                                           tk::tk_compile("Result := Args * 10", flow.variables));
    script.type_part = {0, 0, 0x80, 0, 0, 0, 0, 0};   // a script function: not run in the flow
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    std::string piece = served + "/scripts.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/SCRIPTS.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run =
        run_hosted_until(piece, "Scripts", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);

    const int count = static_cast<int>(std::size(kCalls));
    tk::tk_world_up();
    FileSpec* p = spec_of("C:\\SCRIPTS.L6R");
    FileSpec* r = spec_of("C:\\SAVES\\scripts.rec");
    ASSERT_TRUE(p && r);
    ASSERT_EQ(tk::tk_open_running(p), 0);
    ASSERT_EQ(ex_open_state(r, 1), 0);
    std::vector<std::string> texts = saved_texts(count);
    fsp_release(p);
    fsp_release(r);
    tk::tk_world_down();
    for (int i = 0; i < count; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], kCalls[i].text) << kCalls[i].name;
}

}  // namespace evalfn_t
}  // namespace e2e
