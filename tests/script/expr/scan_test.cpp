// The scanner: token codes, stored records, statement rules and errors.
#include <string>

#include "exprtest.h"
#include "script/evscan.h"
#include "script/evtok.h"
#include "shell/mem.h"

namespace scan_t {

using exprtest::ExprTest;

// Non-blank tokens as "code" or "code:text" (variables by id, functions by id).
std::string tokens(const std::string& text, int mode, char decimal = '.', char list_sep = ',', int* error = nullptr) {
    EvScanResult r;
    // The icon id is the same one that the runs and the other scanner tests pass.
    int e = evscan_tokenize(0x10001, text.c_str(), mode, decimal, list_sep, &r);
    if (error) *error = e;
    // After an error the stream is not read; the code alone is the answer.
    if (e) return "error " + std::to_string(e);
    EvTokenReader rd;
    ev_reader_init(&rd, r.stream.data(), static_cast<uint32_t>(r.stream.size()));
    int code;
    const uint8_t* p;
    uint32_t n;
    std::string out;
    while (ev_next_token(&rd, &code, &p, &n)) {
        // Plain blanks are dropped, but comments (first byte ';') and line continuations (0xAC)
        // are stored under the same code and have to stay visible.
        if (code == TK_BLANK && p[0] != ';' && p[0] != 0xAC) continue;
        if (!out.empty()) out += " ";
        out += std::to_string(code);
        // Variable and function records hold binary ids, so these are decoded. Other payloads are
        // text of n bytes and are copied by length; a code without a payload has a null p.
        if (code == TK_VAR) out += ":" + std::to_string(ev_varref_read(p).id);
        else if (code == TK_FUNC) out += ":" + std::to_string(mem_get_u16(p));
        else if (p) out += ":" + std::string(reinterpret_cast<const char*>(p), n);
    }
    // The loop ends on a damaged record as well as at the end of the stream, so the flag is
    // checked separately.
    EXPECT_EQ(rd.bad, 0);
    return out;
}

// The list separator is not part of a case and stays a comma. "1,5" with a decimal comma thus
// shows that the decimal reading wins.
struct TokenCase {
    const char* text;
    int mode;
    char decimal;
    const char* expected;
};

TEST_F(ExprTest, TokensOfSourceTexts) {
    // The same "x = 5" gives 16, an assignment, in mode 1 and 7, a comparison, in mode 0; in x :=
    // y = 1 the later "=" stays 7. Names may contain blanks, so "Total Score" is one variable, but
    // in "Total to 10" the word "to" is a token of its own. Nine digits make an integer (17), ten
    // a real (19). A decimal comma is stored as a point.
    const TokenCase cases[] = {
        {"Total Score := 5", 1, '.', "24:3 16 17:5"},
        {"Total to 10", 0, '.', "24:6 51 17:10"},
        {"x = 5", 1, '.', "24:1 16 17:5"},
        {"x = 5", 0, '.', "24:1 7 17:5"},
        {"1.5 15 .5", 0, '.', "19:1.5 17:15 19:.5"},
        {"123456789 1234567890", 0, '.', "17:123456789 19:1234567890"},
        {"1,5", 0, ',', "19:1.5"},
        {"\"a\\qb\"", 0, '.', "18:a\\qb"},
        {"\"\\\"\\\\\\r\\n\\t\"", 0, '.', "18:\"\\\r\n\t"},
        {"#abc", 0, '.', "34:abc"},
        {"x ** y * x / y", 0, '.', "24:1 37 24:2 3 24:1 4 24:2"},
        {"x<=y>=x<>y<x>y", 0, '.', "24:1 10 24:2 11 24:1 12 24:2 9 24:1 8 24:2"},
        {"~x & y | x ^ y", 0, '.', "15 24:1 13 24:2 14 24:1 35 24:2"},
        {"[x: 1, y]", 0, '.', "53 24:1 39 17:1 38 24:2 54"},
        {"ABS(x)", 0, '.', "33:31000 1 24:1 2"},
        {"abs (x)", 0, '.', "33:31000 1 24:1 2"},
        {"TRUE false On OFF", 0, '.', "21 20 40 41"},
        {"if x then y := 1 else y := 2 end if", 1, '.', "42 24:1 43 24:2 16 17:1 44 24:2 16 17:2 45 42"},
        {"repeat with i := 1 down to 3", 1, '.', "46 50 24:5 16 17:1 52 51 17:3"},
        {"repeat with i in a", 1, '.', "46 50 24:5 55 24:4"},
        {"x := 1 -- note\ry := 2", 1, '.', "24:1 16 17:1 25:; note 23 24:2 16 17:2"},
        {"x := 1 +\xAC  \r\n 2", 1, '.', "24:1 16 17:1 5 25:\xAC 17:2"},
        {"x := 1  \r\n", 1, '.', "24:1 16 17:1 23"},
        {"Test(x, y = 1, y = 2)", 1, '.', "36 1 24:1 38 24:2 16 17:1 38 24:2 16 17:2 2"},
        {"Test(x = 1, y, 2)", 0, '.', "36 1 24:1 7 17:1 38 24:2 38 17:2 2"},
        {"a[i] = 5", 1, '.', "24:4 53 24:5 54 16 17:5"},
        {"x := y = 1", 1, '.', "24:1 16 24:2 7 17:1"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens(c.text, c.mode, c.decimal), c.expected) << c.text;
    }
}

TEST_F(ExprTest, StoredRecordsAreExact) {
    EvScanResult r;
    ASSERT_EQ(evscan_tokenize(0x10001, "x = 15 ^ \"a\"", 1, '.', ',', &r), 0);
    // A record with a payload has its code on both sides: 17, '1', '5', 17. A variable carries six
    // bytes between its codes, a plain operator is one byte, and a single 0 closes the stream.
    const std::vector<uint8_t> expected = {
        24, 1, 0, 0, 0, 0, 0, 24,  25, ' ', 25,  16,  25, ' ', 25,  17, '1', '5', 17,  25, ' ', 25,
        35, 25, ' ', 25,  18, 'a', 18,  0,
    };
    EXPECT_EQ(r.stream, expected);
    // The length counts the closing 0 too.
    EXPECT_EQ(ev_stream_length(r.stream.data(), static_cast<uint32_t>(r.stream.size())),
              static_cast<int32_t>(expected.size()));
    // Both arrays have one entry per record, so index 2 is the third record, after x and the
    // blank.
    ASSERT_EQ(r.sources.size(), r.offsets.size());
    EXPECT_EQ(r.sources[2], 2u);   // the "=" that became ":="
}

// Place and length are compared only for a code other than 0; a case with code 0 is text that must
// be accepted.
struct ErrorCase {
    std::string text;
    int mode;
    int code, pos, len;
};

TEST_F(ExprTest, ScannerErrorsAndTheirPlaces) {
    // Fifteen open brackets are accepted and the sixteenth fails at position 15; round and square
    // ones count together, as 8 + 8 shows. For a missing assignment the place is where ":=" should
    // have stood, with length 0 at the end of the text. A bad name after @ is marked without its
    // quotes, so Nowhere starts at 3 and has 7 characters.
    const ErrorCase cases[] = {
        {"\"abc", 0, 3, 0, 1},
        {"x := \"ab\rc\"", 1, 3, 5, 1},
        {"x := 1 $", 1, 4, 7, 1},
        {"#", 0, 43, 0, 1},
        {"x + #", 0, 43, 4, 1},
        {")))", 0, 9, 0, 1},
        {"x + (1))", 0, 9, 7, 1},
        {std::string(15, '(') + "1" + std::string(15, ')'), 0, 0, 0, 0},
        {std::string(16, '(') + "1", 0, 10, 15, 1},
        {std::string(8, '[') + std::string(8, '(') + "1", 0, 10, 15, 1},
        {"5", 1, 17, 0, 1},
        {"x := 1\r\"s\"", 1, 17, 7, 3},
        {"x", 1, 13, 1, 0},
        {"x\ry := 1", 1, 13, 1, 1},
        {"x, y := 1", 1, 13, 1, 1},
        {"x + 1", 1, 13, 2, 1},
        {"nosuch := 1", 1, 22, 0, 6},
        {"NoFunc(1)", 0, 21, 0, 6},
        {"x@\"Nowhere\"", 0, 23, 3, 7},
        {"x@\"Untitled\"", 0, 28, 3, 8},
        {"x@\"open", 0, 3, 2, 1},
        {std::string(41, 'v'), 0, 27, 0, 41},
        {std::string(410, 'v'), 0, 2, 0, 410},
        {"\"" + std::string(30001, 'q'), 0, 1, 0, 30002},
        {"x := 1\r" + std::string(30000, 'q'), 1, 1, 7, 30000},
    };
    for (const ErrorCase& c : cases) {
        EvScanResult r;
        int e = evscan_tokenize(0x10001, c.text.c_str(), c.mode, '.', ',', &r);
        EXPECT_EQ(e, c.code) << c.text.substr(0, 40);
        if (e) {
            EXPECT_EQ(r.error_pos, c.pos) << c.text.substr(0, 40);
            EXPECT_EQ(r.error_len, c.len) << c.text.substr(0, 40);
        }
    }
}

TEST_F(ExprTest, AssignmentToSomethingNotAssignableFails) {
    // A system variable the author may not assign, at the first variable.
    EvScanResult r;
    // "x := 1" and its line end take 7 characters, so the place is that of FullDate, 8 characters
    // long.
    EXPECT_EQ(evscan_tokenize(0x10001, "x := 1\rFullDate := 2", 1, '.', ',', &r), 12);
    EXPECT_EQ(r.error_pos, 7);
    EXPECT_EQ(r.error_len, 8);
}

TEST_F(ExprTest, RunTimeVariablesRefuseAnAtPart) {
    // Only the form with @ is refused with 25; the bare name still scans.
    exprtest::store().runtime = {"y"};
    EvScanResult r;
    EXPECT_EQ(evscan_tokenize(0x10001, "y@\"T\"", 0, '.', ',', &r), 25);
    EXPECT_EQ(evscan_tokenize(0x10001, "y", 0, '.', ',', &r), 0);
}

TEST_F(ExprTest, TextHoldingItsOwnCodeByteIsRefused) {
    // The byte 18 would end a stored string record early.
    EvScanResult r;
    // The error covers the whole literal from its opening quote: two quotes, a, the byte and z
    // make 5.
    EXPECT_EQ(evscan_tokenize(0x10001, "\"a\x12z\"", 0, '.', ',', &r), 4);
    EXPECT_EQ(r.error_pos, 0);
    EXPECT_EQ(r.error_len, 5);
}

TEST_F(ExprTest, CommentTest) {
    // The answer is the length of the comment mark, not just yes or no; a blank between the dashes
    // makes it no mark.
    EXPECT_EQ(evscan_is_comment("-- x"), 2);
    EXPECT_EQ(evscan_is_comment("- -"), 0);
    EXPECT_EQ(evscan_is_comment(""), 0);
}

}  // namespace scan_t
