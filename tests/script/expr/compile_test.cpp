// The compiler: the code each construct compiles to, the block layout,
// parser errors with their places, and source -> block -> text round trips.
#include <string>

#include "exprtest.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include "shell/mem.h"

namespace {

using exprtest::compile;
using exprtest::ExprTest;
using exprtest::listing;
using exprtest::text_of;

// One case: `text` compiled in `mode` must list exactly as `code`. Mode 0 takes a lone expression,
// mode 1 takes statements and drops a statement's result with op 20, so "ABS(x)" gains a "20"
// before its final "0 0" in mode 1.
struct Golden {
    const char* text;
    int mode;
    const char* code;
};

// Operands of the jumps 18 and 19 are instruction indexes counted from the start of the code, not
// distances. In "Test(x, 1)", index 1 holds "18 4", which goes to the "3 0" at index 4 when x is
// false, and "19 5" at index 3 skips that default. A change that adds an instruction to a shape
// therefore shifts the later targets too.
TEST_F(ExprTest, ConstructsCompileToTheirShapes) {
    // The rows also pin operator precedence. Negation binds tighter than power, so "-2 ** 2"
    // negates 2 before op 37, while "x ^ 1 + 2" adds first and joins last. A minus sign is never
    // part of the literal: "-32768" loads 32768, which no longer fits the signed 16-bit operand of
    // op 3 and needs a constant, and then negates it.
    const Golden cases[] = {
        {"", 0, "0 0"},
        {"5", 0, "3 5|0 0"},
        {"-5", 0, "3 5|11 6|0 0"},
        {"32767", 0, "3 32767|0 0"},
        {"-32768", 0, "7 32768|11 6|0 0"},
        {"40000", 0, "7 40000|0 0"},
        {"1.5", 0, "1 1.5|0 0"},
        {"\"ab\"", 0, "2 'ab'|0 0"},
        {"#abc", 0, "24 'abc'|0 0"},
        {"TRUE + ON - FALSE - OFF", 0, "3 1|3 1|12 5|3 0|12 6|3 0|12 6|0 0"},
        {"x + 2 * y", 0, "8 x|3 2|8 y|12 3|12 5|0 0"},
        {"x / y ** 2", 0, "8 x|8 y|3 2|12 37|12 4|0 0"},
        {"x ^ 1 + 2", 0, "8 x|3 1|3 2|12 5|12 35|0 0"},
        {"-2 ** 2", 0, "3 2|11 6|3 2|12 37|0 0"},
        {"~x", 0, "8 x|11 15|0 0"},
        {"+x", 0, "8 x|11 5|0 0"},
        {"x < y", 0, "8 x|8 y|13 9|15|0 0"},
        {"x > 1 & < 10", 0, "8 x|3 1|13 8|16 6|3 10|13 9|15|0 0"},
        {"x >= 1 | <= 0 & <> 5", 0, "8 x|3 1|13 11|17 6|3 0|13 10|16 9|3 5|13 12|15|0 0"},
        {"x = 1 | y = 2", 0, "8 x|3 1|13 7|15|17 9|8 y|3 2|13 7|15|0 0"},
        {"x & y", 0, "8 x|16 3|8 y|0 0"},
        {"(x + 1) * 2", 0, "8 x|3 1|12 5|3 2|12 3|0 0"},
        {"x := y := 3", 0, "9 x|9 y|3 3|32|32|0 0"},
        {"ABS(x)", 0, "8 x|14 1:31000|0 0"},
        {"Test(x, 1)", 0, "8 x|18 4|3 1|19 5|3 0|0 0"},
        {"Test(x, 1, y)", 0, "8 x|18 4|3 1|19 5|8 y|0 0"},
        {"[]", 0, "25|0 0"},
        {"[:]", 0, "26|0 0"},
        {"[1, x]", 0, "25|3 1|27|8 x|27|0 0"},
        {"[#a: 1, \"b\": 2]", 0, "26|24 'a'|3 1|28|2 'b'|3 2|28|0 0"},
        {"a[1, 2]", 0, "8 a|3 1|29|3 2|29|0 0"},
        {"a[1][2]", 0, "8 a|3 1|29|3 2|29|0 0"},
        {"x@\"\"", 0, "8 x|0 0"},
        {"x := 5", 1, "9 x|3 5|32|20|0 0"},
        {"x = 5\r\r\ry = 6", 1, "9 x|3 5|32|20|9 y|3 6|32|20|0 0"},
        {"a[1] := 5", 1, "9 a|3 1|3 5|30|20|0 0"},
        {"a[1, 2] := 5", 1, "9 a|3 1|29|3 2|3 5|30|20|0 0"},
        {"ABS(x)", 1, "8 x|14 1:31000|20|0 0"},
        {"Test(x, y := 1)", 1, "8 x|18 6|9 y|3 1|32|19 7|3 0|20|0 0"},
        {"if x then y := 1", 1, "8 x|18 6|9 y|3 1|32|20|0 0"},
        {"if x then y := 1 else y := 2", 1, "8 x|18 7|9 y|3 1|32|20|19 11|9 y|3 2|32|20|0 0"},
        {"if x then y := 1\relse y := 2", 1, "8 x|18 7|9 y|3 1|32|20|19 11|9 y|3 2|32|20|0 0"},
        {"if x then\r y := 1\relse\r y := 2\rend if", 1, "8 x|18 7|9 y|3 1|32|20|19 11|9 y|3 2|32|20|0 0"},
        {"if x then\r y := 1\rEND IF", 1, "8 x|18 6|9 y|3 1|32|20|0 0"},
        {"if x then\r y := 1\relse if y then\r y := 2\rend if", 1,
         "8 x|18 7|9 y|3 1|32|20|19 13|8 y|18 13|9 y|3 2|32|20|0 0"},
        {"repeat while x\r x := x - 1\rend repeat", 1, "8 x|18 9|9 x|8 x|3 1|12 6|32|20|19 0|0 0"},
        {"repeat with i := 1 to 3\r y := i\rend repeat", 1,
         "9 i|35 1|3 1|19 8|35 1|35 -1|3 1|12 5|32|3 3|13 10|15|18 18|9 y|8 i|32|20|19 4|20|0 0"},
        {"repeat with i := 3 down to 1\rend repeat", 1,
         "9 i|35 1|3 3|19 8|35 1|35 -1|3 1|12 6|32|3 1|13 11|15|18 14|19 4|20|0 0"},
        {"repeat with a[1] := 1 to 2\rend repeat", 1,
         "9 a|3 1|35 2|3 1|19 10|35 2|35 -2|29|3 1|12 5|30|3 2|13 10|15|18 16|19 5|20|20|0 0"},
        {"repeat with i in a\r y := i\rend repeat", 1,
         "9 i|3 0|3 1|12 5|35 2|8 a|33|18 13|9 y|8 i|32|20|19 2|20|20|0 0"},
        {"repeat with a[1] in b\rend repeat", 1,
         "9 a|3 1|3 0|3 1|12 5|35 3|8 b|34|18 10|19 3|20|20|20|0 0"},
        {"repeat while x\r exit repeat\r next repeat\r exit repeat\rend repeat", 1,
         "8 x|18 6|19 6|19 0|19 6|19 0|0 0"},
        {"repeat while x\r repeat while y\r exit repeat\r end repeat\r exit repeat\rend repeat", 1,
         "8 x|18 8|8 y|18 6|19 6|19 2|19 8|19 0|0 0"},
        {"exit", 1, "0 0|0 0"},
        {"x := 1 -- note", 1, "9 x|3 1|32|20|0 0"},
    };
    for (const Golden& g : cases) {
        exprtest::Compiled c = compile(g.text, g.mode);
        // A failed compile leaves no bytes to list, so the test stops here and prints the error's
        // place. A wrong listing only records a failure, and the later rows still run.
        ASSERT_EQ(c.error, 0) << g.text << " at " << c.pos;
        EXPECT_EQ(listing(c.bytes), g.code) << g.text;
    }
}

// Compares every byte, including the token stream, which `listing` does not show.
TEST_F(ExprTest, BlockLayoutIsExact) {
    exprtest::Compiled c = compile("x := 5", 1);
    ASSERT_EQ(c.error, 0);
    // The offsets add up: a 6-byte header and a 6-byte variable reference put the code at 12,
    // stored as 3. Five instructions of 4 bytes end at 32, where the tokens start, and 19 token
    // bytes make the size 51. The operand 6 of the first instruction is the byte offset of the
    // variable reference.
    const std::vector<uint8_t> expected = {
        51, 0, 3, 0, 32, 0,                                    // size, code start / 4, tokens
        1, 0, 0, 0, 0, 0,                                      // the variable reference
        9, 0, 6, 0, 3, 0, 5, 0, 32, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0,
        24, 1, 0, 0, 0, 0, 0, 24, 25, ' ', 25, 16, 25, ' ', 25, 17, '5', 17, 0,
    };
    EXPECT_EQ(c.bytes, expected);

    // Constants are padded to a multiple of 4 before the code.
    c = compile("40000", 0);
    ASSERT_EQ(c.error, 0);
    // Guards the fixed offsets read below, the last of which covers bytes 10 and 11.
    ASSERT_GE(c.bytes.size(), 12u);
    EXPECT_EQ(mem_get_u16(c.bytes.data() + 2), 3);   // 6 + 4 bytes of constant -> 12
    EXPECT_EQ(mem_get_u32(c.bytes.data() + 6), 40000u);
    EXPECT_EQ(mem_get_u16(c.bytes.data() + 10), 0);
}

// The separators come in as arguments, so "1,25" is one number here. A whole number too big for 32
// bits becomes a real, shown with six digits by the listing. Out-of-range reals are not errors:
// 400 nines exceed a double and give inf, and a 1 after 400 zeros underflows to 0.
TEST_F(ExprTest, LiteralsAreReadWithoutTheLocale) {
    exprtest::Compiled c = compile("1,25", 0, ',', ';');
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(listing(c.bytes), "1 1.25|0 0");
    c = compile("12345678901", 0);
    EXPECT_EQ(listing(c.bytes), "1 1.23457e+10|0 0");
    c = compile(std::string(400, '9'), 0);
    EXPECT_EQ(listing(c.bytes), "1 inf|0 0");
    c = compile("0." + std::string(400, '0') + "1", 0);
    EXPECT_EQ(listing(c.bytes), "1 0|0 0");
}

// `pos` counts from 0 in `text`, and `len` is the length of the part blamed, so "1 2" with 2, 1
// points at the second number.
struct ErrorCase {
    std::string text;
    int mode;
    int code, pos, len;
};

// The place depends on the kind of error. A missing operand blames the operator before it, as in
// "1 +" at 2. An unclosed construct is blamed from its opening to the end of the text: "if x
// then\rx := 1" gives 0, 16. A wrong closing word is blamed alone, so "end repeat" closing an if
// points at "repeat", 21, 6.
TEST_F(ExprTest, ParserErrorsAndTheirPlaces) {
    const ErrorCase cases[] = {
        {"1 +", 0, 14, 2, 1},
        {"1 + * 2", 0, 14, 2, 1},
        {"-", 0, 14, 0, 1},
        {"(1 + 2", 0, 8, 0, 6},
        {"ABS(1", 0, 8, 0, 5},
        {"ABS(1, 2)", 0, 15, 5, 1},
        {"ABS()", 0, 29, 4, 1},
        {"Test(1)", 0, 7, 6, 1},
        {"Test(1, 2, 3, 4)", 0, 7, 12, 1},
        {"Test 1", 0, 9, 5, 1},
        {"[1, 2:3]", 0, 45, 5, 1},
        {"[x:1, 2]", 0, 44, 7, 1},
        {"a[]", 0, 46, 2, 1},
        {"a[1", 0, 46, 0, 3},
        {"1\r", 0, 5, 1, 1},
        {"1 2", 0, 5, 2, 1},
        {")", 0, 9, 0, 1},
        {"next repeat", 1, 41, 0, 4},
        {"exit repeat", 1, 41, 0, 4},
        {"if x then\rx := 1", 1, 36, 0, 16},
        {"if x then\rx := 1\rend repeat", 1, 34, 21, 6},
        {"if x\rx := 1", 1, 35, 4, 1},
        {"if x then 5", 1, 17, 10, 1},
        {"if x then else", 1, 33, 10, 4},
        {"repeat x", 1, 38, 7, 1},
        {"repeat while (x) y := 1\rend repeat", 1, 37, 17, 1},
        {"repeat while x\ry := 1\rend if", 1, 39, 26, 2},
        {"repeat while x\ry := 1", 1, 36, 0, 21},
        {"repeat with i := 1\rend repeat", 1, 40, 18, 1},
        {"repeat with i := to 2\rend repeat", 1, 40, 17, 2},
        {"repeat with 5\rend repeat", 1, 17, 12, 1},
        {"x := ", 1, 14, 2, 2},
    };
    for (const ErrorCase& c : cases) {
        exprtest::Compiled r = compile(c.text, c.mode);
        EXPECT_EQ(r.error, c.code) << c.text;
        EXPECT_TRUE(r.bytes.empty());
        // With the wrong code the place belongs to another error, so comparing it would only add
        // noise.
        if (r.error == c.code) {
            EXPECT_EQ(r.pos, c.pos) << c.text;
            EXPECT_EQ(r.len, c.len) << c.text;
        }
    }
}

TEST_F(ExprTest, CalculationOnlyNamesNeedTheCalculationContext) {
    // A function of usage 1 taking no argument: refused outside Calculation icons.
    int id = 0;
    // Searches the table for a suitable function instead of naming one, and stops at the first
    // hit. It must need no arguments, since the source built below is just the name and "()", and
    // its name must resolve.
    for (int i = SF_FIRST_ID; i < SF_FIRST_ID + SF_COUNT && !id; ++i) {
        char name[64];
        int found = 0;
        if (evsf_usage(i) != SF_USAGE_CALC || evsf_min_args(i) != 0) continue;
        if (evsf_get_name(name, i) == 0 && name[0] && evsf_resolve_name(name, &found) == 0) id = i;
    }
    ASSERT_NE(id, 0) << "no function of usage 1 in the table";
    char name[64];
    evsf_get_name(name, id);
    std::string text = std::string(name) + "()";
    EXPECT_EQ(compile(text, 0).error, 30) << text;
    // This setting outlives the compile call; the fixture's TearDown puts it back to 0 for the
    // next test.
    evp_set_calc_context(1);
    EXPECT_EQ(compile(text, 0).error, 0) << text;
}

TEST_F(ExprTest, CalculationOnlyVariablesNeedTheCalculationContext) {
    exprtest::Compiled c = compile("x := CMIAttemptCount", 1);
    EXPECT_EQ(c.error, 56);
    EXPECT_EQ(c.pos, 5);
    EXPECT_EQ(c.len, 15);
    evp_set_calc_context(1);
    c = compile("x := CMIAttemptCount", 1);
    EXPECT_EQ(c.error, 0);
    // The variable store has no name for this id, so the listing falls back to the number 8412.
    EXPECT_EQ(listing(c.bytes), "9 x|8 8412|32|20|0 0");
}

// The block header keeps sizes in 16 bits, so statements that compile on their own can be too much
// together. Two texts of 12000 characters still fit, while three fail with code 1 and must leave
// no partial block.
TEST_F(ExprTest, TooLargeBlocksFail) {
    std::string text = "x := \"" + std::string(12000, 'a') + "\"\r";
    std::string three = text + text + text;
    exprtest::Compiled c = compile(three, 1);
    EXPECT_EQ(c.error, 1);
    EXPECT_TRUE(c.bytes.empty());
    EXPECT_EQ(compile(text + text, 1).error, 0);
}

// The text made from a block need not equal the source, since "x = 5" comes back as "x := 5". What
// must hold is that compiling that text gives the same code, and that showing it again changes
// nothing.
TEST_F(ExprTest, SourceBlockTextRoundTrips) {
    const std::pair<const char*, int> cases[] = {
        {"x = 5", 1},
        {"Total Score := \"a\\\"b\\\\c\\td\" ^ #sym", 1},
        {"if x > 1 & < 10 then y := [1, 2]\r-- a note\rrepeat with i in a\r  y := i ** 2\rend repeat", 1},
        {"ABS(-x) + Test(x, 1, 2.5)", 0},
        {"x := 1 +\xAC\r 2", 1},
        {"[#a: 1, \"b\": [:]]", 0},
        {"@\"\" - x", 0},
    };
    for (const auto& [text, mode] : cases) {
        exprtest::Compiled a = compile(text, mode);
        ASSERT_EQ(a.error, 0) << text;
        std::string shown = text_of(a.bytes);
        exprtest::Compiled b = compile(shown, mode);
        ASSERT_EQ(b.error, 0) << shown;
        // The listing covers only the instructions; the text comparison after it covers what the
        // token stream shows.
        EXPECT_EQ(listing(a.bytes), listing(b.bytes)) << shown;
        EXPECT_EQ(text_of(b.bytes), shown);
    }
    exprtest::Compiled c = compile("x = 5\rABS(y)", 1);
    EXPECT_EQ(text_of(c.bytes), "x := 5\r\nABS(y)");
}

}  // namespace
