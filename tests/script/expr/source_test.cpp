// The source text around the compiled form: where each token of a stored
// stream lies in its source, and the full-width forms of Japanese text.
#include <string>
#include <vector>

#include "exprtest.h"
#include "script/evscan.h"
#include "script/evtok.h"
#include "shell/intl.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

using exprtest::compile;

// The token stream of a compiled block.
std::vector<uint8_t> stream_of(const std::vector<uint8_t>& block) {
    uint16_t at = mem_get_u16(block.data() + 4);
    return std::vector<uint8_t>(block.begin() + at, block.end());
}

// Every record's place in the source, as the pieces of source text joined
// with "|".
std::string pieces(const std::string& text, const std::vector<uint8_t>& stream) {
    EvTokenReader r;
    ev_reader_init(&r, stream.data(), static_cast<uint32_t>(stream.size()));
    int code;
    const uint8_t* payload;
    uint32_t n;
    std::string out;
    for (uint32_t offset = 0; ev_next_token(&r, &code, &payload, &n); offset = r.pos) {
        int pos = static_cast<int>(offset), len = 0;
        EXPECT_EQ(ev_error_position(0x10001, text.c_str(), stream.data(), static_cast<uint32_t>(stream.size()), &pos,
                                    &len),
                  0);
        if (!out.empty()) out += "|";
        out += text.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
    }
    return out;
}

using SourceTest = exprtest::ExprTest;

TEST_F(SourceTest, EveryTokenMapsBackToItsSourceText) {
    struct Case {
        const char* text;
        int mode;
        char decimal, list_sep;
        const char* expected;
    };
    const Case cases[] = {
        {"x = 5", 1, '.', ',', "x| |=| |5"},
        {"Total Score := 1.5 ^ x", 1, '.', ',', "Total Score| |:=| |1.5| |^| |x"},
        {"s := \"a\\\"b\\\\\" ^ \"tab\there\"", 1, '.', ',',
         "s| |:=| |\"a\\\"b\\\\\"| |^| |\"tab\there\""},
        {"x := [1,5; 2]", 1, ',', ';', "x| |:=| |[|1,5|;| |2|]"},
        {"x := 1  \r\n  y := #sym -- note\r", 1, '.', ',',
         "x| |:=| |1|  \r\n|  |y| |:=| |#sym| |-- note|\r"},
        {"x := 1 + \xAC  \r\n 2", 1, '.', ',', "x| |:=| |1| |+| |\xAC  \r\n| |2"},
        {"[1, [x:2]] <> [:]", 0, '.', ',', "[|1|,| |[|x|:|2|]|]| |<>| |[|:|]"},
    };
    for (const Case& c : cases) {
        exprtest::Compiled b = compile(c.text, c.mode, c.decimal, c.list_sep);
        ASSERT_EQ(b.error, 0) << c.text;
        EXPECT_EQ(pieces(c.text, stream_of(b.bytes)), c.expected) << c.text;
    }
}

TEST_F(SourceTest, TheEndAndDamagedStreamsGiveTheWholeText) {
    std::string text = "x := 1";
    std::vector<uint8_t> s = stream_of(compile(text, 1).bytes);
    int pos = static_cast<int>(s.size()) - 1, len = 0;   // the closing token 0
    EXPECT_EQ(ev_error_position(0x10001, text.c_str(), s.data(), static_cast<uint32_t>(s.size()), &pos, &len), 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 6);
    pos = 3;   // no record starts there
    EXPECT_EQ(ev_error_position(0x10001, text.c_str(), s.data(), static_cast<uint32_t>(s.size()), &pos, &len), 0);
    EXPECT_EQ(len, 6);
    const uint8_t cut[] = {TK_INT, '1'};   // a text record without its closing code
    pos = 5;
    EXPECT_EQ(ev_error_position(0x10001, text.c_str(), cut, sizeof cut, &pos, &len), -1);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 6);
    pos = 0;
    EXPECT_EQ(ev_error_position(0x10001, nullptr, nullptr, 0, &pos, &len), 0);
    EXPECT_EQ(len, 0);
}

// Shift-JIS, Japanese mode.
class Japanese : public exprtest::ExprTest {
protected:
    void SetUp() override {
        str_set_code_page(932);
        str_init(0, 7);
        intl_init();
        ExprTest::SetUp();
    }
    void TearDown() override {
        ExprTest::TearDown();
        str_set_code_page(1252);
        str_init(0, 7);
        intl_init();
    }
};

// Full-width forms: x, colon, equals sign, 5, A, B, the closing double quote.
#define FW_X "\x82\x98"
#define FW_COLON "\x81\x46"
#define FW_EQUALS "\x81\x81"
#define FW_5 "\x82\x54"
#define FW_A "\x82\x60"
#define FW_B "\x82\x61"
#define FW_QUOTE "\x81\x68"

TEST_F(Japanese, FullWidthCodeReadsAsSingleByteCode) {
    ASSERT_EQ(str_is_japanese_mode(), 1);
    EXPECT_EQ(evscan_fold_width(FW_X " " FW_COLON FW_EQUALS " " FW_5), "x := 5");
    // Texts of strings and comments keep their forms; an escaped quote
    // does not end a string.
    EXPECT_EQ(evscan_fold_width("s := \"" FW_A "\\\"" FW_B "\" -- " FW_A "\r" FW_X),
              "s := \"" FW_A "\\\"" FW_B "\" -- " FW_A "\rx");
    // A full-width quote opens a string like the single-byte one.
    EXPECT_EQ(evscan_fold_width(FW_QUOTE FW_A "\"" FW_A), "\"" FW_A "\"A");

    exprtest::Compiled wide = compile(FW_X " " FW_COLON FW_EQUALS " " FW_5 " + " FW_X, 1);
    exprtest::Compiled narrow = compile("x := 5 + x", 1);
    ASSERT_EQ(wide.error, 0);
    EXPECT_EQ(exprtest::listing(wide.bytes), exprtest::listing(narrow.bytes));
    EXPECT_EQ(exprtest::listing(compile("s := \"" FW_A FW_B "\"", 1).bytes), "9 s|2 '" FW_A FW_B "'|32|20|0 0");
}

TEST_F(Japanese, ErrorPlacesCountCharacters) {
    // The fourth character is a lone "#"; the one before it was two bytes.
    exprtest::Compiled c = compile(FW_X FW_COLON FW_EQUALS "#", 1);
    EXPECT_EQ(c.error, 43);
    EXPECT_EQ(c.pos, 3);
    EXPECT_EQ(c.len, 1);
    c = compile(FW_X " + (1", 0);   // at the end: the whole text
    EXPECT_EQ(c.error, 8);
    EXPECT_EQ(c.pos, 0);
    EXPECT_EQ(c.len, 6);
    c = compile(FW_X " + " FW_A FW_B, 0);   // an unknown name of two characters
    EXPECT_EQ(c.error, 22);
    EXPECT_EQ(c.pos, 4);
    EXPECT_EQ(c.len, 2);
}

TEST_F(Japanese, ABackslashQuotesAFullWidthQuote) {
    exprtest::Compiled c = compile("s := \"a\\" FW_QUOTE "b\"", 1);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(exprtest::listing(c.bytes), "9 s|2 'a" FW_QUOTE "b'|32|20|0 0");
    EXPECT_EQ(exprtest::text_of(c.bytes), "s := \"a\\" FW_QUOTE "b\"");
}

}  // namespace
