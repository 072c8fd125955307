// String and math functions end to end: the built player runs a flowline
// of calculations that call them, and the user record file holds the
// texts they gave; the pattern calls run on the player's own matcher.
#include "tests/e2e/calcrun.h"

namespace e2e {
namespace strfn_t {

const std::vector<CalcRow> kCalls = {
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
    {"q", "q := Find(\"l\", \"hello\")", "3"},
    {"r", "r := WordCount(\"red, green  blue\") + Find(\"g*n\", \"red green\")", "8"},
};

TEST_F(EndToEndTest, CalculationsCallStringAndMathFunctions) { check_calculations(*this, "texts", "Texts", kCalls); }

}  // namespace strfn_t
}  // namespace e2e
