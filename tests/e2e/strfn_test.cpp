// String and math functions end to end: the built player runs a flowline
// of calculations that call them, and the user record file holds the
// texts they gave.  The player has no text-matching module yet, so the
// one pattern call (Find) answers 0.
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
    {"a", "a := SubStr(\"hello\", 2, 4)", "ell"},
    {"b", "b := UpperCase(\"abc\")", "ABC"},
    {"c", "c := Strip(\"aeiou\", \"education\")", "dctn"},
    {"d", "d := GetLine(\"x,y,z\", 2, 2, \",\")", "y"},
    {"lc", "lc := LineCount(\"x,y,z\", \",\")", "3"},
    {"f", "f := GetNumber(2, \"x=3, y=-4.5\")", "-4.5"},
    {"g", "g := Char(\"65\") ^ Code(\"A\")", "A65"},
    {"h", "h := RepeatString(\"ab\", 3)", "ababab"},
    {"k", "k := ABS(-3) + MOD(-7, 3)", "2"},
    {"m", "m := Round(123.456, -1)", "120"},
    {"n", "n := SQRT(-9)", "3"},
    {"o", "o := URLEncode(\"a b&c\")", "a%20b%26c"},
    {"p", "p := InsertLine(\"x,y\", 1, \"q\", \",\")", "x,q,y"},
    {"q", "q := Find(\"l\", \"hello\")", "0"},
};

// The text values of user variables 1..count of the running piece.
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

TEST_F(EndToEndTest, CalculationsCallStringAndMathFunctions) {
    tk::PieceFlow flow;
    for (const Expect& e : kCalls) {
        flow.variables.push_back({e.name, 0});
        flow.calcs.push_back(e.calc);
    }
    tk::PieceOptions o;
    o.title = "Texts";
    std::vector<uint8_t> bytes = tk::tk_flow_piece_file(o, flow);
    std::string piece = served + "/texts.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/TEXTS.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run = run_hosted_until(piece, "Texts", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);

    const int count = static_cast<int>(std::size(kCalls));
    tk::tk_world_up();
    FileSpec* p = spec_of("C:\\TEXTS.L6R");
    FileSpec* r = spec_of("C:\\SAVES\\texts.rec");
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
