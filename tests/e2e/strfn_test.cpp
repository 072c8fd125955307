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

TEST_F(EndToEndTest, CalculationsCallStringAndMathFunctions) {
    tk::PieceFlow flow;
    for (const Expect& e : kCalls) {
        flow.variables.push_back({e.name, 0});
        flow.calcs.push_back(e.calc);
    }
    run_calculations("texts.l6r", "Texts", flow);
    const int count = static_cast<int>(std::size(kCalls));
    std::vector<std::string> texts = resume_texts("C:\\TEXTS.L6R", "C:\\SAVES\\texts.rec", count);
    ASSERT_EQ(texts.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], kCalls[i].text) << kCalls[i].calc;
}

}  // namespace
}  // namespace e2e
