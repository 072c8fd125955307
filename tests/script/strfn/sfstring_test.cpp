// String functions by table, in the single-byte and the Shift-JIS code page,
// with the reference matcher standing in for the text-matching module.
#include <cstring>
#include <string>
#include <vector>

#include "script/evname.h"
#include "sffix.h"
#include "testkit/wildcard.h"

namespace {

struct Case {
    const char* fn;
    std::vector<SfArg> args;
    std::string want;
};

// Hiragana A, I, U and the kanji whose trail byte is a backslash.
const std::string kA = "\x82\xA0", kI = "\x82\xA2", kU = "\x82\xA4", kHyo = "\x95\x5C";

class SfString : public SfFixture {
protected:
    void run(unsigned cp, const std::vector<Case>& cases) {
        sf_use_code_page(cp);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fn) + " in " + std::to_string(cp));
            EXPECT_EQ(call(c.fn, c.args), c.want);
        }
    }
    void SetUp() override {
        SfFixture::SetUp();
        tk_install_matcher();
    }
};

using S = std::string;

TEST_F(SfString, CutAndCount) {
    std::vector<Case> common = {
        {"SubStr", {S("hello"), 2, 4}, "ell"},
        {"SubStr", {S("hello"), 4, 2}, ""},
        {"SubStr", {S("hello"), 0, 2}, "he"},
        {"SubStr", {S("hello"), 2, 99}, "ello"},
        {"SubStr", {S("hello"), 6, 9}, ""},
        {"ReplaceString", {S("hello"), 2, 3, S("EY")}, "hEYo"},
        {"ReplaceString", {S("hello"), 99, 1, S("!")}, "hello!"},
        {"ReplaceString", {S("hello"), 4, 99, S("p")}, "help"},
        {"Strip", {S("aeiou"), S("education")}, "dctn"},
        {"Reduce", {S(" "), S("a   b")}, "a b"},
        {"Reduce", {S("ab"), S("aabbaab")}, "abab"},
        {"Reduce", {S("x"), S("aabb")}, "aabb"},
        {"RepeatString", {S("ab"), 0}, ""},
        {"RepeatString", {S("ab"), 3}, "ababab"},
    };
    run(1252, common);
    run(932, common);
    run(932, {
                 {"SubStr", {"a" + kA + "b" + kI, 2, 3}, kA + "b"},
                 {"SubStr", {"a" + kA + "b" + kI, 4, 4}, kI},
                 {"ReplaceString", {kA + kI + kU, 2, 1, S("x")}, kA + "x" + kU},
                 {"Strip", {S("\\"), kHyo + "\\a"}, kHyo + "a"},
                 {"Reduce", {kA, kA + kA + kA + "b"}, kA + "b"},
                 {"CharCount", {"a" + kA + "b"}, "3"},
                 {"CharCount", {S("")}, "0"},
             });
    run(1252, {{"CharCount", {"a" + kA + "b"}, "4"}});
}

TEST_F(SfString, Patterns) {
    std::vector<Case> common = {
        {"Find", {S("l"), S("hello")}, "3"},
        {"RFind", {S("l"), S("hello")}, "4"},
        {"Find", {S("h*o"), S("hello")}, "1"},
        {"Find", {S("x"), S("hello")}, "0"},
        {"RFind", {S("x"), S("hello")}, "0"},
        {"Find", {S("\\*"), S("a*b")}, "2"},
        {"Find", {S("?b"), S("ab")}, "1"},
        {"Replace", {S("a"), S("aa"), S("banana")}, "baanaanaa"},
        {"Replace", {S(""), S("x"), S("abc")}, "abc"},
        {"Replace", {S("a?"), S("-"), S("banana")}, "b--a"},
        {"Replace", {S("n*a"), S("N"), S("banana")}, "baNN"},
        {"ReplaceWord", {S("c*"), S("X"), S("cat dog cow")}, "X dog X"},
        {"ReplaceWord", {S("ca"), S("X"), S("cat")}, "cat"},
        {"WordCount", {S("  two words ")}, "2"},
        {"GetWord", {2, S("one two three")}, "two"},
        {"GetWord", {4, S("one two three")}, ""},
        {"GetWord", {0, S("one two three")}, ""},
        {"Capitalize", {S("hello big world")}, "Hello Big World"},
        {"Capitalize", {S("hello big"), 1}, "Hello big"},
    };
    run(1252, common);
    run(932, common);
    run(932, {
                 {"Find", {S("\\\\"), kHyo + "x\\"}, "3"},   // a trail byte is no backslash
                 {"Find", {S("?x"), kHyo + "x"}, "1"},
                 {"RFind", {kA, kA + "b" + kA}, "3"},
                 {"Replace", {kA, S("x"), kA + kA}, "xx"},
                 {"Capitalize", {S("\x82\x81") + "bc"}, S("\x82\x60") + "bc"},   // full-width a
             });
}

// Without a matcher nothing matches and a text has no words.
TEST_F(SfString, WithoutMatcher) {
    evsf_set_services(nullptr);
    run(1252, {
                  {"Find", {S("l"), S("hello")}, "0"},
                  {"RFind", {S("l"), S("hello")}, "0"},
                  {"Replace", {S("a"), S("b"), S("banana")}, "banana"},
                  {"ReplaceWord", {S("*"), S("b"), S("a b")}, "a b"},
                  {"WordCount", {S("a b")}, "0"},
                  {"GetWord", {1, S("a b")}, ""},
                  {"Capitalize", {S("a b")}, "a b"},
              });
}

TEST_F(SfString, LetterCase) {
    run(1252, {
                  {"UpperCase", {S("abc\xE0\xFF\xDF\xF7\xB5\x9A\x9C\x9Ez")}, "ABC\xC0\x9F\xDF\xF7\xB5\x8A\x8C\x8EZ"},
                  {"LowerCase", {S("ABC\xC0\x9F\xDF\xD7\x8A\x8C\x8EZ")}, "abc\xE0\xFF\xDF\xD7\x9A\x9C\x9Ez"},
              });
    // Full-width letters change; katakana whose trail byte is a letter and
    // half-width katakana stay.
    run(932, {
                 {"UpperCase", {S("a\x82\x81\x82\x9A\x83\x61\xB1")}, "A\x82\x60\x82\x79\x83\x61\xB1"},
                 {"LowerCase", {S("A\x82\x60\x82\x79\x83\x41\xB1\xC0")}, "a\x82\x81\x82\x9A\x83\x41\xB1\xC0"},
             });
}

TEST_F(SfString, Lines) {
    std::vector<Case> common = {
        {"LineCount", {S("a\rb\r")}, "2"},
        {"LineCount", {S("a\rb")}, "2"},
        {"LineCount", {S("")}, "0"},
        {"LineCount", {S("a,b,c"), S(",")}, "3"},
        {"GetLine", {S("a\rb\rc"), 5}, ""},
        {"GetLine", {S("a\rb\rc"), 2}, "b"},
        {"GetLine", {S("a\rb\rc"), 3, 2}, "b\rc"},
        {"GetLine", {S("a\rb\rc"), 0}, ""},
        {"GetLine", {S("a\rb\rc"), 0, 2}, "a\rb"},
        {"GetLine", {S("a,b,c"), 2, 2, S(",")}, "b"},
        {"DeleteLine", {S("a\rb\rc"), 2}, "a\rc"},
        {"DeleteLine", {S("a\rb\rc"), 3}, "a\rb\r"},
        {"DeleteLine", {S("a\rb\rc"), 5}, "a\rb\rc"},
        {"DeleteLine", {S("a\rb\rc"), 0, 0}, ""},
        {"ReplaceLine", {S("a\rb\rc"), 2, S("x")}, "a\rx\rc"},
        {"ReplaceLine", {S("a\rb"), 5, S("x")}, "a\rb\r\r\rx\r"},
        {"ReplaceLine", {S("a;b"), 3, S("x"), S(";")}, "a;b;x;"},
        {"InsertLine", {S("a\rb"), 0, S("x")}, "x\ra\rb"},
        {"InsertLine", {S("a\rb"), 1, S("x")}, "a\rx\rb"},
        {"InsertLine", {S("a\rb"), 3, S("x")}, "a\rb\r\rx\r"},
    };
    run(1252, common);
    run(932, common);
    run(932, {
                 {"LineCount", {"a" + kA + "b", kA}, "2"},
                 {"LineCount", {kHyo + "a\\b", S("\\")}, "2"},
                 {"GetLine", {kHyo + "a\\b", 1, 1, S("\\")}, kHyo + "a"},
             });
}

// A text of many lines of different lengths, so that lines are found across
// the scan's 64-byte blocks as well as inside them.
TEST_F(SfString, LinesOfALongText) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 120; ++i) lines.push_back(std::string(static_cast<size_t>(i % 11), 'x') + std::to_string(i));
    auto join = [&](size_t from, size_t to) {   // lines from..to, 1-based, with the delimiters between
        std::string t;
        for (size_t i = from; i <= to; ++i) t += lines[i - 1] + (i < to ? "\r" : "");
        return t;
    };
    const std::string text = join(1, lines.size());
    std::vector<Case> cases = {
        {"GetLine", {text, 1}, lines[0]},
        {"GetLine", {text, 9}, lines[8]},
        {"GetLine", {text, 64}, lines[63]},
        {"GetLine", {text, 120}, lines[119]},
        {"GetLine", {text, 121}, ""},
        {"GetLine", {text, 3, 70}, join(3, 70)},
        {"GetLine", {text, 1, 119}, join(1, 119)},
        {"GetLine", {text, 100, 200}, join(100, 120)},
        {"DeleteLine", {text, 2, 119}, lines[0] + "\r" + lines[119]},
        {"LineCount", {text}, "120"},
    };
    run(1252, cases);
    run(932, cases);
}

// GetLine goes on from the line it read last: a loop over the lines reads
// each one, and a text that changes before, at or after where it stopped,
// another delimiter or a step backwards reads as from the start.
TEST_F(SfString, LinesReadOneAfterAnother) {
    std::string text, changed_early, changed_late;
    std::vector<Case> loop;
    for (int i = 1; i <= 40; ++i) text += "line" + std::to_string(i) + ",";
    for (int i = 1; i <= 40; ++i) loop.push_back({"GetLine", {text, i, i, S(",")}, "line" + std::to_string(i)});
    changed_early = text;
    changed_early.replace(0, 5, "L,i,n");   // two more delimiters before every remembered place
    changed_late = text.substr(0, text.size() - 7) + "a,b,c,d,";   // line40 gives way
    std::vector<Case> after = {
        {"GetLine", {changed_early, 41, 41, S(",")}, "line39"},
        {"GetLine", {changed_early, 40, 40, S(",")}, "line38"},
        {"GetLine", {text, 41, 41, S(",")}, ""},
        {"GetLine", {text, 39, 39, S(",")}, "line39"},
        {"GetLine", {changed_late, 40, 40, S(",")}, "a"},
        {"GetLine", {changed_late, 42, 42, S(",")}, "c"},
        {"GetLine", {text, 3, 3, S("e")}, "2,lin"},
        {"GetLine", {text, 4, 4, S("e")}, "3,lin"},
        {"GetLine", {text, 2, 2, S(",")}, "line2"},
        {"GetLine", {S("li"), 3, 3, S(",")}, ""},
        {"GetLine", {text, 5, 6, S(",")}, "line5,line6"},
        {"GetLine", {text, 7, 7, S(",")}, "line7"},
        {"GetLine", {text.substr(0, 20), 8, 8, S(",")}, ""},
    };
    loop.insert(loop.end(), after.begin(), after.end());
    run(1252, loop);
    run(932, loop);
    run(1252, loop);
}

// A variable's text is lent to GetLine as a pointer to its block, as the
// interpreter lends it.  Rewritten in place between two calls (the same
// address and length), the text must be read afresh, not from where the
// last call stopped.
TEST_F(SfString, ALentTextWrittenInPlaceIsReadAfresh) {
    std::string text;
    for (int i = 1; i <= 9; ++i) text += "line" + std::to_string(i) + ",";
    MemHandle block = mem_alloc_copy(text.c_str(), static_cast<int32_t>(text.size() + 1));
    auto get_line = [&](int n) {
        int32_t length = 0;
        const char* data = mem_peek_text(block, &length);
        std::vector<ScriptValue> argv(4);
        ev_value_set_pointer_length(&argv[0], data, static_cast<size_t>(length));
        ev_value_set_int(n, &argv[1]);
        ev_value_set_int(n, &argv[2]);
        ev_value_set_text(&argv[3], ",");
        const std::string line = sf_call_values(evsf_find("GetLine"), argv).text;
        for (ScriptValue& v : argv) ev_value_free(&v);
        return line;
    };
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(get_line(i), "line" + std::to_string(i));
    std::memcpy(mem_lock(block), "L,i,n,", 6);   // two more delimiters before line 6
    mem_unlock(block);
    EXPECT_EQ(get_line(6), "line4");
    EXPECT_EQ(get_line(7), "line5");
    static_cast<char*>(mem_peek(block))[text.size() - 2] = 'X';   // after where the last call stopped
    EXPECT_EQ(get_line(11), "lineX");
    EXPECT_EQ(get_line(10), "line8");
    mem_free(block);
}

TEST_F(SfString, Numbers) {
    std::vector<Case> common = {
        {"NumCount", {S("x=3, y=-4.5")}, "2"},
        {"GetNumber", {2, S("x=3, y=-4.5")}, "-4.5"},
        {"GetNumber", {1, S("x=3, y=-4.5")}, "3"},
        {"GetNumber", {3, S("x=3, y=-4.5")}, "0"},
        {"GetNumber", {1, S("a-.5")}, "-.5"},
        {"GetNumber", {1, S("v .5")}, ".5"},
        {"NumCount", {S("- . + a")}, "0"},
        {"NumCount", {S("1.2.3")}, "2"},
        {"GetNumber", {2, S("1.2.3")}, ".3"},
    };
    run(1252, common);
    run(932, common);
    run(932, {{"GetNumber", {1, S("x\x82\x51\x82\x54")}, "25"}, {"NumCount", {S("\x82\x51 \x82\x54")}, "2"}});
    // The type: an integer and a real.
    EXPECT_EQ(sf_run(evsf_find("GetNumber"), {1, S("x=3, y=-4.5")}).type, EV_INT);
    EXPECT_EQ(sf_run(evsf_find("GetNumber"), {2, S("x=3, y=-4.5")}).type, EV_REAL);
}

TEST_F(SfString, CharAndCode) {
    std::vector<Case> common = {
        {"Char", {S("65")}, "A"},
        {"Char", {S("321")}, "A"},
        {"Char", {S("99999999999999999999")}, "\xFF"},   // 10^20 - 1, low 8 bits
        {"Char", {S("\x01")}, "\x01"},
        {"Char", {S("x")}, "x"},
        {"Char", {S("F1")}, ""},
        {"Char", {S("")}, ""},
        {"Code", {S("A")}, "65"},
        {"Code", {S("")}, "0"},
    };
    run(1252, common);
    run(932, common);
    run(1252, {{"Code", {S("\xE9")}, "233"}});
    run(932, {{"Code", {kA}, "0"}, {"Char", {kA}, ""}});
}

TEST_F(SfString, Url) {
    run(1252, {
                  {"URLEncode", {S("a b&c/d:e\xE9")}, "a%20b%26c/d:e%E9"},
                  {"URLDecode", {S("%41%42")}, "AB"},
                  {"URLDecode", {S("x%4")}, "x@"},
                  {"URLDecode", {S("x%")}, "x"},
              });
}

// Results that grow stop at 30000 bytes, or at the text argument's length
// when that is longer, and never inside a two-byte character.
TEST_F(SfString, GrowthIsBounded) {
    auto len = [&](const char* fn, const std::vector<SfArg>& args) { return call(fn, args).size(); };
    EXPECT_EQ(len("RepeatString", {S("ab"), 32767}), 30000u);
    EXPECT_EQ(len("RepeatString", {S(40000, 'x'), 2}), 40000u);
    EXPECT_EQ(len("ReplaceLine", {S("a"), 2000000000, S("x")}), 30000u);
    EXPECT_EQ(len("InsertLine", {S("a"), 2000000000, S("x")}), 30000u);
    EXPECT_EQ(len("Replace", {S("a"), S("aaaa"), S(10000, 'a')}), 30000u);
    EXPECT_EQ(len("ReplaceString", {S(20000, 'a'), 1, 0, S(20000, 'b')}), 30000u);
    EXPECT_EQ(len("ReplaceWord", {S("a"), S(20000, 'b'), S("a a")}), 30000u);
    sf_use_code_page(932);
    std::string unit = "a";
    for (int i = 0; i < 8; ++i) unit += kA;   // 17 bytes: the cut at 30000 falls inside a character
    std::string r = call("RepeatString", {unit, 32767});
    EXPECT_EQ(r.size(), 29999u);
    EXPECT_EQ(r.substr(r.size() - 2), kA);
}

// MapChars translates a copy through the character map's hook: only
// between two valid, different sets (0 and 1 are set 1; the to set
// defaults to 1), and not at all without a map.
void swap_e_acute(char* text, int from, int to) {
    for (char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) == (from == 2 ? 0x8E : 0xE9)) *p = static_cast<char>(to == 1 ? 0xE9 : 0x8E);
}

TEST_F(SfString, MapCharsThroughTheCharacterMap) {
    const std::string mac = "caf\x8E", win = "caf\xE9";
    EXPECT_EQ(call("MapChars", {S(mac), 2, 1}), mac) << "no map: the copy is unchanged";
    EvCharMap map{};
    map.translate = swap_e_acute;
    ev_set_char_map(&map);
    EXPECT_EQ(call("MapChars", {S(mac), 2, 1}), win);
    EXPECT_EQ(call("MapChars", {S(mac), 2}), win) << "the to set defaults to 1";
    EXPECT_EQ(call("MapChars", {S(win), 0, 2}), mac) << "set 0 is set 1";
    EXPECT_EQ(call("MapChars", {S(mac), 2, 2}), mac);
    EXPECT_EQ(call("MapChars", {S(mac), 3, 1}), mac) << "an invalid set";
    ev_set_char_map(nullptr);
}

const int kStringIds[] = {31012, 31019, 31020, 31021, 31022, 31023, 31024, 31025, 31026, 31027, 31028,
                          31029, 31030, 31031, 31032, 31062, 31072, 31073, 31076, 31077, 31078, 31093,
                          31118, 31171, 31196, 31358, 31359};
const int kMathIds[] = {31000, 31001, 31002, 31003, 31004, 31005, 31006, 31007, 31008,
                        31009, 31010, 31011, 31013, 31014, 31042, 31094, 31095};

bool has_handler(int id) {
    const SfHandler& h = evsf_entry(id)->handler;
    return h.text || h.integer || h.real || h.symbol || h.value;
}

// The start-up step puts a handler on every entry built here; the constant
// table keeps them unbuilt.
TEST_F(SfString, StartUpInstallsEveryHandler) {
    for (int id : kStringIds) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(has_handler(id));
        const SfHandler& h = sf_table_data[id - SF_FIRST_ID].handler;
        EXPECT_FALSE(h.text || h.integer || h.value);
    }
    for (int id : kMathIds) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(has_handler(id));
    }
    EXPECT_EQ(evsf_set_handler(30999, {}), 0);
    EXPECT_EQ(evsf_set_handler(31365, {}), 0);
}

}  // namespace
