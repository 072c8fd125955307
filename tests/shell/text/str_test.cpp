// Text layer, in single-byte (1252) and double-byte (932, Shift-JIS) mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys/charcase.h"
#include "shell/hash.h"
#include "shell/intl.h"
#include "shell/str.h"

namespace {

// "a" + the Shift-JIS character 0x95 0x5C (its trail byte is a backslash) +
// "b": the classic text that byte-wise code cuts or searches wrongly.
const char kMixed[] = "a\x95\x5c" "b";

class CodePage : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        str_set_code_page(GetParam());
        str_init(0, 7);
        intl_init();
    }
    void TearDown() override {
        str_set_code_page(1252);
        str_init(0, 7);
        intl_init();
    }
    bool dbcs() const { return GetParam() == 932; }
};

INSTANTIATE_TEST_SUITE_P(Modes, CodePage, ::testing::Values(1252u, 932u),
                         [](const auto& info) { return "cp" + std::to_string(info.param); });

TEST_P(CodePage, InitSetsFlags) {
    EXPECT_EQ(str_dbcs, dbcs() ? 1 : 0);
    EXPECT_EQ(str_language, 'E');
    EXPECT_EQ(str_japanese_font, dbcs() ? 1 : 0);
    EXPECT_EQ(str_is_japanese_mode(), dbcs() ? 1 : 0);
}

TEST_P(CodePage, CopyNeverSplitsACharacter) {
    struct Case {
        const char* src;
        int size;
        const char* sb;   // expected in 1252
        const char* db;   // expected in 932
    } cases[] = {
        {"abcde", 3, "ab", "ab"},
        {kMixed, 3, "a\x95", "a"},
        {kMixed, 4, "a\x95\x5c", "a\x95\x5c"},
        {kMixed, 10, kMixed, kMixed},
        {"abc", 1, "", ""},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'X', sizeof buf);
        const char* want = dbcs() ? c.db : c.sb;
        EXPECT_EQ(str_copy(buf, c.src, c.size), static_cast<int>(std::strlen(want))) << c.src;
        EXPECT_STREQ(buf, want);
    }
    char untouched[4] = "XYZ";
    EXPECT_EQ(str_copy(untouched, "abc", 0), 0);
    EXPECT_STREQ(untouched, "XYZ");
}

TEST_P(CodePage, MeasuringByCharacter) {
    EXPECT_EQ(str_char_count(kMixed), dbcs() ? 3 : 4);
    // letter, double-byte character, letter
    EXPECT_EQ(str_bytes_to_chars(kMixed, 0, 3), dbcs() ? 2 : 3);
    EXPECT_EQ(str_bytes_to_chars(kMixed, 0, 2), dbcs() ? 1 : 2);
    EXPECT_EQ(str_bytes_to_chars(kMixed, 0, 9), 9);   // beyond the length: n itself
    EXPECT_EQ(str_chars_to_bytes(kMixed, 0, 2), dbcs() ? 3 : 2);
    EXPECT_EQ(str_chars_to_bytes(kMixed, 0, 0), 0);
    EXPECT_EQ(str_chars_to_bytes(kMixed, 0, -1), -1);
    EXPECT_EQ(str_fit_length(kMixed, 2), dbcs() ? 1 : 2);
    EXPECT_EQ(str_fit_length(kMixed, 20), 4);
    EXPECT_EQ(str_is_single_byte(kMixed + 1), dbcs() ? 0 : 1);
    EXPECT_EQ(str_is_single_byte(kMixed + 4), 1);
    EXPECT_EQ(str_count_by_width(kMixed, 4, 1), dbcs() ? 2 : 4);
    EXPECT_EQ(str_count_by_width(kMixed, 4, 0), dbcs() ? 1 : 0);
    EXPECT_EQ(str_count_cr("a\rb\r\n"), 2);
}

TEST_P(CodePage, PrevCharStepsOverDoubleByte) {
    const char* end = kMixed + 3;   // the 'b'
    EXPECT_EQ(str_prev_char(kMixed, end, 16), dbcs() ? kMixed + 1 : kMixed + 2);
    EXPECT_EQ(str_prev_char(kMixed, kMixed, 16), kMixed);
    EXPECT_EQ(str_prev_char(nullptr, end, 16), end);
    EXPECT_EQ(str_prev_char(kMixed, nullptr, 16), nullptr);
}

TEST_P(CodePage, AppendCutsAtCharacterBoundary) {
    char buf[5] = "x";
    str_append(buf, kMixed, sizeof buf);   // room for 3 bytes
    EXPECT_STREQ(buf, dbcs() ? "xa\x95\x5c" : "xa\x95\x5c");
    char small[4] = "x";
    str_append(small, kMixed, sizeof small);   // room for 2 bytes
    EXPECT_STREQ(small, dbcs() ? "xa" : "xa\x95");
}

TEST_P(CodePage, SearchesSkipTrailBytes) {
    const char* hit = str_find_char(kMixed, '\\');
    if (dbcs())
        EXPECT_EQ(hit, nullptr);
    else
        EXPECT_EQ(hit, kMixed + 2);
    const char text[] = "a\\b\\";
    EXPECT_EQ(str_find_last_char(text, '\\'), text + 3);
    EXPECT_EQ(str_find_char(text, 0), text + 4);   // the NUL itself
    EXPECT_EQ(str_find_any(kMixed, "\\b"), dbcs() ? kMixed + 3 : kMixed + 2);
    EXPECT_EQ(str_find_string(kMixed, "\\b"), dbcs() ? nullptr : kMixed + 2);
    EXPECT_EQ(str_find_string(kMixed, "b"), kMixed + 3);
    if (dbcs()) {
        EXPECT_EQ(str_find_char(kMixed, 0x5C95), kMixed + 1);
    }
}

TEST_P(CodePage, TokenizeKeepsDoubleByteTogether) {
    char text[] = "one\x95\x5c" "two\\three";
    std::string tokens;
    for (char* t = str_tokenize(text, "\\"); t; t = str_tokenize(nullptr, "\\")) tokens += std::string(t) + "|";
    EXPECT_EQ(tokens, dbcs() ? "one\x95\x5ctwo|three|" : "one\x95|two|three|");
}

TEST_P(CodePage, QuoteAndEscape) {
    char q[32] = "say \"hi\" \\";
    EXPECT_EQ(str_quote(q, sizeof q), kStrOk);
    EXPECT_STREQ(q, "\"say \\\"hi\\\" \\\\\"");

    char mixed[16];
    std::strcpy(mixed, kMixed);
    EXPECT_EQ(str_quote(mixed, sizeof mixed), kStrOk);
    // A trail byte that looks like a backslash is not escaped.
    EXPECT_STREQ(mixed, dbcs() ? "\"a\x95\x5c" "b\"" : "\"a\x95\\\\b\"");

    char tight[6] = "abcd";   // quoted needs 7 bytes
    EXPECT_EQ(str_quote(tight, sizeof tight), kStrOverflow);
    EXPECT_STREQ(tight, "abcd");

    const char* from = "\r\t\"\\";
    const char* to = "rt\"\\";
    char e[32] = "a\rb\tc\"d\\";
    int count = 0;
    EXPECT_EQ(str_escape(e, 100, sizeof e, from, to, &count), kStrOk);
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(e, "a\rb\tc\"d\\");   // counting changes nothing
    EXPECT_EQ(str_escape(e, 100, sizeof e, from, to, nullptr), kStrOk);
    EXPECT_STREQ(e, "a\\rb\\tc\\\"d\\\\");

    char full[10] = "a\rb\tc";   // 5 bytes grow to 7, and the NUL
    EXPECT_EQ(str_escape(full, 100, 7, from, to, nullptr), kStrOverflow);
    EXPECT_STREQ(full, "a\rb\tc");
    EXPECT_EQ(str_escape(full, 100, 8, from, to, nullptr), kStrOk);
    EXPECT_STREQ(full, "a\\rb\\tc");
}

TEST_P(CodePage, ToIntTable) {
    struct Case {
        const char* text;
        int32_t sb, db;
    } cases[] = {
        {"  -42abc", -42, -42},
        {"+7", 7, 7},
        {"abc", 0, 0},
        {"\t\r\n12", 12, 12},
        {"\x81\x40" "5", 0, 5},           // full-width blank
        {"\x82\x51\x82\x53", 0, 24},      // full-width 2 and 4
        {"4294967297", 1, 1},             // wraps modulo 2^32
        {"-2147483648", INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(str_to_int(c.text), dbcs() ? c.db : c.sb) << c.text;
}

TEST_P(CodePage, NumberCharsKeepsDigitsSignsAndPoint) {
    char out[16];
    str_number_chars(out, sizeof out, "x-1,234.5y");
    EXPECT_STREQ(out, "-1234.5");
    str_number_chars(out, 4, "12345");
    EXPECT_STREQ(out, "123");
    str_number_chars(out, sizeof out, "\x82\x50\x82\x51\x81\x44\x82\x53");   // full-width 1 2 . 4
    EXPECT_STREQ(out, dbcs() ? "12.4" : "");
}

TEST_P(CodePage, CharEquality) {
    EXPECT_EQ(str_char_equal("a", "a"), 1);
    EXPECT_EQ(str_char_equal("a", "b"), 0);
    EXPECT_EQ(str_char_equal("", "a"), 0);
    EXPECT_EQ(str_char_equal("\x95\x5c", "\x95\x41"), dbcs() ? 0 : 1);
    EXPECT_EQ(str_char_in_set("\\", kMixed), dbcs() ? 0 : 1);
    EXPECT_EQ(str_char_in_set("b", kMixed), 1);
}

TEST_P(CodePage, CharClassTable) {
    struct Case {
        const char* at;
        int sb, db;
    } cases[] = {
        {"a", 1, 1},      {"5", 0x41, 0x41}, {" ", 7, 7},   {"+", 3, 3},   {"", 0, 0},
        {"\xe9", 8, 8},                             // 932: a lead byte without its trail
        {"\xb1", 8, 4},                             // half-width katakana
        {"\x81\x40", 8, 0x87},                      // full-width blank
        {"\x82\x60", 8, 0x81},                      // full-width A
        {"\x82\x50", 8, 0xC1},                      // full-width 1
        {"\x82\xa0", 8, 0x85},                      // hiragana
        {"\x83\x41", 8, 0x84},                      // katakana
        {"\x88\x9f", 8, 0x86},                      // kanji
    };
    for (const Case& c : cases) EXPECT_EQ(str_char_class(c.at), dbcs() ? c.db : c.sb) << c.at;
    EXPECT_EQ(str_char_class(nullptr), 0);
}

TEST_P(CodePage, WidthConversions) {
    unsigned same_a = 'a';
    EXPECT_EQ(str_char_to_fullwidth("a", kWidthLetters), dbcs() ? 0x6082u : same_a);
    EXPECT_EQ(str_char_to_halfwidth("\x82\x81", kWidthLetters), dbcs() ? 'a' : 0x82u);
    char out[16];
    str_to_fullwidth("A1!", out, sizeof out, 15);
    EXPECT_STREQ(out, dbcs() ? "\x82\x60\x82\x50\x81\x49" : "A1!");
    str_to_halfwidth("\x82\x60\x82\x50\x81\x49", out, sizeof out, 15);
    EXPECT_STREQ(out, dbcs() ? "A1!" : "\x82\x60\x82\x50\x81\x49");
    str_to_fullwidth("abcdef", out, 4, 15);   // 1252: size - 2 bytes; 932: whole characters
    EXPECT_STREQ(out, dbcs() ? "\x82\x60" : "ab");
}

TEST(Str, LoadFromStringTable) {
    char buf[10];
    EXPECT_EQ(str_load(buf, 10, 0, 7), 1);
    EXPECT_STREQ(buf, "E");
    EXPECT_EQ(str_load(buf, 10, 1408, 26), 4);
    EXPECT_STREQ(buf, "Ctrl");
    EXPECT_EQ(str_load(buf, 3, 1184, 0), 2);   // "January" cut
    EXPECT_STREQ(buf, "Ja");
    EXPECT_EQ(str_load(buf, 10, 60000, 0), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(str_load(buf, 0, 0, 7), 0);
}

TEST(Str, JapaneseConversionTables) {
    str_set_code_page(932);
    str_init(0, 7);
    struct Full {
        const char* in;
        int flags;
        unsigned want;
    } full[] = {
        {"a", kWidthLetters, 0x6082},   // small letters give the full-width capitals
        {"Z", kWidthLetters, 0x7982},
        {"a", kWidthDigits, 'a'},       // flag not given
        {"9", kWidthDigits, 0x5882},
        {" ", kWidthPunct, 0x4081},
        {"\"", kWidthPunct, 0x6781},    // first of the two entries
        {"\xa6", kWidthKana, 0x9283},
        {"\xb0", kWidthKana, 0xb0},     // no full-width form
        {"\x88\x9f", 15, 0x9f88},       // double-byte: as it is
    };
    for (const Full& f : full) EXPECT_EQ(str_char_to_fullwidth(f.in, f.flags), f.want) << f.in;
    struct Half {
        const char* in;
        int flags;
        unsigned want;
    } half[] = {
        {"\x82\x81", kWidthLetters, 'a'},
        {"\x82\x60", kWidthLetters, 'A'},
        {"\x82\x60", kWidthDigits, 0x82},   // letter without its flag: the lead byte
        {"\x82\x4f", kWidthDigits, '0'},
        {"\x81\x68", kWidthPunct, '"'},
        {"\x81\x67", kWidthPunct, '"'},
        {"\x81\x67", kWidthLetters, 0x6781},
        {"\x83\x92", kWidthKana, 0xa6},
        {"\x83\x93", kWidthKana, 0xdd},
        {"\x81\x20", 15, 0x81},             // trail below 0x40: the lead byte
        {"\xb1", 15, 0xb1},
    };
    for (const Half& h : half) EXPECT_EQ(str_char_to_halfwidth(h.in, h.flags), h.want) << h.in;
    str_set_code_page(1252);
    str_init(0, 7);
}

TEST(Str, CompareTable) {
    struct Case {
        const char* a;
        const char* b;
        int sign, nocase_sign;
    } cases[] = {
        {"abc", "abd", -1, -1},
        {"abd", "abc", 1, 1},
        {"Hello", "HELLO", 1, 0},
        {"abc", "abc", 0, 0},
        {"ab", "abc", -1, -1},
        {"caf\xe9", "cafe", 1, 1},    // accent sorts after the plain letter
        {"\xe9t\xe9", "ete", 1, 1},
        {"\xe9", "f", -1, -1},        // an accented e still sorts before f
        {"x\xe9", "x\xc9", -1, 0},    // lower case first, equal without case
    };
    auto sgn = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sgn(str_compare(c.a, c.b)), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(sgn(str_compare_nocase(c.a, c.b)), c.nocase_sign) << c.a << " " << c.b;
    }
    EXPECT_EQ(str_compare_bytes("a", "b"), -1);
    EXPECT_EQ(str_compare_bytes_nocase("ABC", "abc"), 0);
    EXPECT_EQ(str_compare_n("abcX", "abcY", 3), 0);
    EXPECT_LT(str_compare_n("abcX", "abcY", 4), 0);
    EXPECT_EQ(str_compare_n("ab", "ab", 10), 0);   // stops at the NUL
}

// Ignoring case folds exactly the pairs that the case functions convert:
// every byte of 1252 equals its upper and lower case form without case,
// folds to the same bytes and hashes alike; and the letters beyond the
// accented block (S, O, Z with their marks, Y with diaeresis) sort with
// their base letters, lower case first.
TEST(Str, IgnoringCaseFoldsEveryPairOf1252) {
    str_set_code_page(1252);
    str_init(0, 7);
    for (int c = 1; c < 256; ++c) {
        const char one[2] = {static_cast<char>(c), 0};
        char upper[2] = {static_cast<char>(c), 0}, lower[2] = {static_cast<char>(c), 0};
        pf::CharUpperA(upper, 1252);
        pf::CharLowerA(lower, 1252);
        SCOPED_TRACE(c);
        EXPECT_EQ(str_compare_nocase(one, upper), 0);
        EXPECT_EQ(str_compare_nocase(lower, one), 0);
        EXPECT_EQ(str_locale_compare(upper, lower, 1), 0);
        char fu[2], fl[2];
        ASSERT_EQ(str_fold_char(upper, fu), 1);
        ASSERT_EQ(str_fold_char(lower, fl), 1);
        EXPECT_EQ(fu[0], fl[0]);
        EXPECT_EQ(fl[0], lower[0]) << "the lower-case form";
        EXPECT_EQ(hash_string_nocase(upper), hash_string_nocase(lower));
    }
    struct Case {
        const char* a;
        const char* b;
        int sign, nocase_sign;
    } cases[] = {
        {"\x8A", "\x9A", 1, 0},          // S caron: lower case first
        {"\x8C", "\x9C", 1, 0},          // OE
        {"\x8E", "\x9E", 1, 0},          // Z caron
        {"\x9F", "\xFF", 1, 0},          // Y diaeresis
        {"\x8A" "ab", "\x9A" "AB", 1, 0},
        {"\x8A", "S", 1, 1},             // the mark sorts after the plain letter
        {"\x9A", "t", -1, -1},           // and before the next letter
        {"\x8C", "P", -1, -1},
        {"\x9E", "z", 1, 1},
        {"\x9F", "Y", 1, 1},
        {"\x9F", "\xDD", 1, 1},          // Y diaeresis is not Y acute
        {"\x8A", "\x8E", -1, -1},
        {"\xDF", "s", 1, 1},             // sharp s has no other case
        {"\xD7", "\xF7", -1, -1},        // the signs are no pair
        {"\xB5", "M", 1, 1},
    };
    auto sgn = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(sgn(str_compare(c.a, c.b)), c.sign);
        EXPECT_EQ(sgn(str_compare_nocase(c.a, c.b)), c.nocase_sign);
        EXPECT_EQ(sgn(str_locale_compare(c.a, c.b, 1)), c.nocase_sign);
        EXPECT_EQ(sgn(str_compare(c.b, c.a)), -c.sign) << "the other way round";
    }
}

// In Shift-JIS the full-width Latin letters are pairs; the trail byte of
// any other character is never taken for an ASCII letter.
TEST(Str, IgnoringCaseInShiftJis) {
    str_set_code_page(932);
    str_init(0, 7);
    const char wide_a[] = "\x82\x60", wide_small_a[] = "\x82\x81";
    const char kanji_a[] = "\x89\x41", kanji_b[] = "\x89\x61";   // trail bytes "A" and "a"
    EXPECT_EQ(str_compare_nocase(wide_a, wide_small_a), 0);
    EXPECT_GT(str_compare(wide_a, wide_small_a), 0) << "lower case first";
    EXPECT_NE(str_compare_nocase(kanji_a, kanji_b), 0);
    EXPECT_NE(str_locale_compare(kanji_a, kanji_b, 1), 0);
    EXPECT_EQ(hash_string_nocase(wide_a), hash_string_nocase(wide_small_a));
    char folded[2];
    EXPECT_EQ(str_fold_char(kanji_b, folded), 2);
    EXPECT_EQ(folded[1], 'a');
    EXPECT_EQ(str_compare_nocase("x\x82\x60y", "X\x82\x81Y"), 0);
    EXPECT_LT(str_compare_nocase("\x82\x60", "\xB1"), 0) << "bytes decide between the kinds";
    str_set_code_page(1252);
    str_init(0, 7);
}

TEST(Str, LineEndsAndReplace) {
    char t[16] = "\r\na\n";
    EXPECT_STREQ(str_crlf_to_cr(t, 1), "\ra\r");
    char u[16] = "\r\na\n";
    EXPECT_STREQ(str_crlf_to_cr(u, 0), "\ra\n");
    EXPECT_EQ(str_crlf_to_cr(nullptr, 1), nullptr);

    char v[8] = "a\rb\r\n";
    EXPECT_STREQ(str_cr_to_crlf(v, sizeof v), "a\r\nb\r\n");
    char w[7] = "a\rb\rc";   // room for one more LF only
    EXPECT_STREQ(str_cr_to_crlf(w, sizeof w), "a\r\nb\rc");

    char r[] = "a.b.c";
    EXPECT_STREQ(str_replace_char(r, '.', '-'), "a-b-c");
    char s[] = "a.b.c";
    EXPECT_STREQ(str_replace_char(s, '.', '\0'), "a");
    EXPECT_STREQ(s + 2, "b.c");   // only the first one was cut
}

TEST(Str, InitLanguage) {
    str_set_code_page(1252);
    EXPECT_EQ(str_init(0, 7), 0);
    EXPECT_EQ(str_dbcs, 0);
    EXPECT_EQ(str_init(0, 0), 0);   // no language string: default 'E'
    EXPECT_EQ(str_language, 'E');
}

}  // namespace
