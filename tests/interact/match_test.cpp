// Matching typed answers: the pattern table, the wildcard matcher against
// a plain search, words and character tests in the Shift-JIS code page,
// and the title's comment cutting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "interact/match.h"
#include "present/edlayout.h"
#include "present/edsel.h"
#include "shell/keyset.h"
#include "shell/str.h"

namespace {

MatchOptions opts(const std::string& flags, int needed = 0) {
    MatchOptions o;
    o.ignore_case = flags.find('c') != std::string::npos;
    o.ignore_punct = flags.find('p') != std::string::npos;
    o.additional_words = flags.find('a') != std::string::npos;
    o.any_order = flags.find('o') != std::string::npos;
    o.ignore_spaces = flags.find('s') != std::string::npos;
    o.incremental = flags.find('i') != std::string::npos;
    o.needed = needed;
    return o;
}

// n alternatives "x1|x2|...", with alternative k replaced.
std::string alternatives(int n, int k, const std::string& at_k) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "|" : "") + (i == k ? at_k : "x" + std::to_string(i));
    return s;
}

struct Case {
    std::string pattern;
    std::string flags;   // c case, p punctuation, a additional words, o any order, s spaces
    std::string entry;
    int tries;
    int want;
};

TEST(MatchTest, PatternsAgainstEntries) {
    const std::vector<Case> cases = {
        {"yes|y*", "c", "Yes", 1, 1},
        {"yes|y*", "c", "yeah", 1, 1},
        {"yes|y*", "", "Yes", 1, 0},
        {"yes|y*", "c", "no", 1, 0},
        {"no|#2 yes", "", "yes", 1, 0},
        {"no|#2 yes", "", "yes", 2, 1},
        {"no|#27 yes", "", "yes", 2, 1},        // the first digit only
        {"# yes", "", "yes", 3, 1},             // a lone number sign is dropped
        {"~blue", "a", "the sky is red", 1, 1},
        {"~blue", "a", "a blue sky", 1, 0},
        {"~blue", "", "red", 1, 0},             // the word fails before the negation
        {"red green", "o", "green red", 1, 1},
        {"red green", "", "green red", 1, 0},
        {"red green", "a", "green red", 1, 0},  // one word counts, two are needed
        {"red green", "a", "red and green", 1, 1},
        {"red green", "", "red green", 1, 1},
        {"red green", "a", "green red", 1, 0},
        {"red green", "", "red", 1, 0},
        {"new york", "s", "new york", 1, 0},    // the entry becomes one word
        {"newyork", "s", "new york", 1, 1},
        {"new york", "", "new york", 1, 1},
        {"red green blue", "a", "red blue", 1, 0},
        {"yes", "p", "yes!", 1, 1},
        {"yes", "", "yes!", 1, 0},
        {"yes", "p", "yes , !", 1, 1},         // words of punctuation only are passed over
        {"a\\|b", "", "a|b", 1, 1},             // an escaped bar is no separator
        {"a\\|b", "", "a", 1, 0},
        {"", "", "", 1, 1},
        {"", "", "word", 1, 0},
        {alternatives(64, 64, "red"), "", "red", 1, 1},
        {alternatives(65, 65, "red"), "", "red", 1, 1},
        {alternatives(70, 70, "red green"), "", "red green", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40) + " / " + c.flags + " / " + c.entry + " / try " + std::to_string(c.tries));
        EXPECT_EQ(match_pattern(opts(c.flags), c.pattern.c_str(), c.entry.c_str(), c.tries, 0), c.want);
    }
    // The needed count replaces "all words".
    EXPECT_EQ(match_pattern(opts("a", 1), "red green", "red", 1, 0), 1);
    EXPECT_EQ(match_pattern(opts("a", 3), "red green", "red green", 1, 0), 0);
}

// Ignoring capitalisation folds every upper and lower case pair of the
// code page, those beyond the accented block too, and nothing else.
TEST(MatchTest, IgnoringCaseFoldsEveryLetterPairOf1252) {
    const std::vector<Case> cases = {
        {"\x9A" "koda", "c", "\x8A" "KODA", 1, 1},
        {"\x8A" "koda", "c", "\x9A" "koda", 1, 1},
        {"\x9C" "uvre", "c", "\x8C" "UVRE", 1, 1},
        {"\x9E" "elva", "c", "\x8E" "ELVA", 1, 1},
        {"\xFF", "c", "\x9F", 1, 1},
        {"\x9F" "*", "c", "\xFF" "es", 1, 1},
        {"*\x9A", "c", "PA\x8A", 1, 1},
        {"\xE9t\xE9", "c", "\xC9T\xC9", 1, 1},
        {"\x9A" "koda", "", "\x8A" "koda", 1, 0},   // case counts unless ignored
        {"\xFF", "", "\x9F", 1, 0},
        {"skoda", "c", "\x8A" "koda", 1, 0},        // the mark is no case
        {"\xFF", "c", "y", 1, 0},
        {"\xFF", "c", "\xDD", 1, 0},
        {"\xF7", "c", "\xD7", 1, 0},
        {"\xDF", "c", "S", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.flags + " / " + c.entry);
        EXPECT_EQ(match_pattern(opts(c.flags), c.pattern.c_str(), c.entry.c_str(), c.tries, 0), c.want);
    }
}

TEST(MatchTest, IncrementalMatchingKeepsWordsOverTries) {
    KeySet kept = set_create();
    EXPECT_EQ(match_pattern(opts("i"), "red green", "red", 1, kept), 0);
    EXPECT_EQ(set_get_count(kept), 1);
    EXPECT_EQ(set_contains(kept, match_key(1, 1)), 1);
    EXPECT_EQ(match_pattern(opts("i"), "red green", "green", 2, kept), 1);
    EXPECT_EQ(set_contains(kept, match_key(2, 1)), 1);
    set_free(kept);
    // Without incremental matching the set is left alone.
    kept = set_create();
    EXPECT_EQ(match_pattern(opts(""), "red green", "red", 1, kept), 0);
    EXPECT_EQ(set_get_count(kept), 0);
    set_free(kept);
}

// The 64th alternative's keys carry no alternative bits and clash with no
// other; a 65th would take the first one's keys, so it matches in a set of
// its own and the kept set never hears of it.
TEST(MatchTest, AlternativesPastTheSixtyFourthMatchInASetOfTheirOwn) {
    KeySet kept = set_create();
    const std::string p64 = alternatives(64, 64, "red green");
    EXPECT_EQ(match_pattern(opts("i"), p64.c_str(), "red", 1, kept), 0);
    EXPECT_EQ(set_contains(kept, 1), 1) << "word 1 of alternative 64";
    EXPECT_EQ(match_pattern(opts("i"), p64.c_str(), "green", 2, kept), 1);
    set_free(kept);

    kept = set_create();
    const std::string p65 = "red blue|" + alternatives(64, 0, "").substr(3) + "|red green";
    EXPECT_EQ(match_pattern(opts("i"), p65.c_str(), "red", 1, kept), 0);
    ASSERT_EQ(set_get_count(kept), 1) << "alternative 1's red only";
    EXPECT_EQ(match_pattern(opts("i"), p65.c_str(), "green", 2, kept), 0)
        << "alternative 65 never matched red in a set of its own";
    EXPECT_EQ(set_get_count(kept), 1);
    EXPECT_EQ(match_pattern(opts("i"), p65.c_str(), "red green", 3, kept), 1);
    EXPECT_EQ(set_get_count(kept), 1) << "alternative 65 adds nothing";
    set_free(kept);
}

// ---- wildcards ---------------------------------------------------------------------------------

int wild(const std::string& text, const std::string& pattern, int ic, int ip, int longest) {
    const char* r = match_wildcard(text.c_str(), text.c_str() + text.size(), pattern.c_str(), ic, ip, longest);
    return r ? static_cast<int>(r - text.c_str()) : -1;
}

TEST(MatchTest, WildcardRules) {
    struct W {
        std::string text, pattern;
        int ic, ip, longest, want;
    };
    const std::vector<W> cases = {
        {"abcabc", "a*c", 0, 0, 0, 3},
        {"abcabc", "a*c", 0, 0, 1, 6},
        {"abcabcx", "a*c", 0, 0, 1, 6},
        {"a*b", "a\\*b", 0, 0, 0, 3},
        {"axb", "a\\*b", 0, 0, 0, -1},
        {"a?b", "a\\?b", 0, 0, 0, 3},
        {"ab", "ab\\", 0, 0, 0, -1},       // a backslash that ends the pattern
        {"ab\\", "ab\\", 0, 0, 0, -1},
        {"a.b", "ab", 0, 1, 0, 3},         // punctuation skipped when ignored
        {"a.b", "ab", 0, 0, 0, -1},
        {"hello", "he*", 0, 0, 0, 5},      // a closing star takes the rest
        {"he", "he*", 0, 0, 0, 2},
        {"he", "he**", 0, 0, 0, 2},
        {"he", "he?", 0, 0, 0, -1},
        {"Hello", "hello", 1, 0, 0, 5},
        {"Hello", "hello", 0, 0, 0, -1},
        {"H\xC9LLO", "h\xE9llo", 1, 0, 0, 5},
        {"abc", "a?c", 0, 0, 0, 3},
        {"abcd", "ab", 0, 0, 0, 2},        // the match may stop before the text ends
        {"", "*", 0, 0, 0, 0},
        {"", "", 0, 0, 0, 0},
        {"xAy", "*a*", 1, 0, 0, 3},
    };
    for (const W& c : cases) {
        SCOPED_TRACE(c.text + " ~ " + c.pattern);
        EXPECT_EQ(wild(c.text, c.pattern, c.ic, c.ip, c.longest), c.want);
    }
}

// The plain search, word for word as the rules give it, without memory.
const char* plain(const char* t, const char* end, const char* p, bool ip, bool longest) {
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return end;
            const char* best = nullptr;
            for (const char* s = t; s < end; ++s) {
                if (*p != '?' && *p != '\\' && *s != *p) continue;
                const char* r = plain(s, end, p, ip, longest);
                if (!r) continue;
                if (!longest) return r;
                if (!best || r > best) best = r;
                if (r == end) break;
            }
            return best;
        }
        if (!*p) return t;
        if (t >= end) return nullptr;
        if (*p == '?') {
            ++t, ++p;
            continue;
        }
        const char* lit = *p == '\\' ? p + 1 : p;
        if (!*lit) return nullptr;
        if (*t == *lit) {
            ++t, p = lit + 1;
        } else if (ip && std::ispunct(static_cast<unsigned char>(*t))) {
            ++t;
        } else {
            return nullptr;
        }
    }
}

TEST(MatchTest, WildcardAnswersEqualThePlainSearch) {
    const std::string alphabet = "ab*?.";
    std::vector<std::string> words = {""};
    for (int len = 1; len <= 4; ++len)
        for (size_t i = 0, n = words.size(); i < n; ++i)
            if (words[i].size() == static_cast<size_t>(len - 1))
                for (char c : alphabet) words.push_back(words[i] + c);
    int compared = 0;
    for (const std::string& p : words)
        for (const std::string& t : words) {
            if (t.find_first_of("*?") != std::string::npos) continue;
            const std::string text = t + "ab.";
            for (int ip = 0; ip < 2; ++ip)
                for (int longest = 0; longest < 2; ++longest) {
                    const char* want = plain(text.c_str(), text.c_str() + text.size(), p.c_str(), ip, longest);
                    const int w = want ? static_cast<int>(want - text.c_str()) : -1;
                    ASSERT_EQ(wild(text, p, 0, ip, longest), w) << p << " ~ " << text << " ip " << ip << " longest " << longest;
                    ++compared;
                }
        }
    EXPECT_GT(compared, 10000);
}

TEST(MatchTest, ManyStarsStayWithinPatternTimesText) {
    std::string pattern;
    while (pattern.size() + 2 < MATCH_PATTERN_LIMIT) pattern += "*a";
    pattern += "*b";
    const std::string text(2000, 'a');
    for (int longest = 0; longest < 2; ++longest) {
        EXPECT_EQ(wild(text, pattern, 0, 0, longest), -1);
        const int64_t bound = static_cast<int64_t>(pattern.size() + 1) * static_cast<int64_t>(text.size() + 1);
        EXPECT_LE(match_last_steps(), bound);
        EXPECT_GT(match_last_steps(), 0);
    }
    // Skipped punctuation is remembered as well.
    const std::string dots(3000, '.');
    EXPECT_EQ(wild(dots, "*.b", 0, 1, 1), -1);
    EXPECT_LE(match_last_steps(), 4 * static_cast<int64_t>(dots.size() + 1));
}

// ---- words and characters -----------------------------------------------------------------------

TEST(MatchTest, WordsAndCommentsInTheSingleByteCodePage) {
    EXPECT_EQ(match_count_words("  red, green\tblue\r\nend "), 4);
    EXPECT_EQ(match_count_words(""), 0);
    int len = 0;
    const std::string s = "  red, green";
    const char* w = match_next_word(s.c_str(), s.c_str() + s.size(), &len);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(w, static_cast<size_t>(len)), "red,");
    EXPECT_EQ(match_is_whole_word(s.c_str(), s.c_str() + 2, s.c_str() + 5), 1);
    EXPECT_EQ(match_is_whole_word(s.c_str(), s.c_str() + 2, s.c_str() + 4), 0);
    EXPECT_EQ(match_is_all_punct(",.!", 3), 1);
    EXPECT_EQ(match_is_all_punct(",a", 2), 0);

    struct C {
        std::string in, out;
    };
    const std::vector<C> titles = {
        {"yes|y* -- the answer", "yes|y* "},
        {"a \\-\\- b -- c", "a -- b "},        // escaped markers stay, without their backslashes
        {"y\\* or n", "y* or n"},
        {"plain", "plain"},
        {"end\\", "end"},                     // a backslash at the very end escapes nothing
        {"a\\\\", "a\\"},                   // an escaped backslash stays
        {"\\", ""},
    };
    for (const C& c : titles) {
        std::string buf = c.in;
        match_strip_comment(buf.data());
        EXPECT_STREQ(buf.c_str(), c.out.c_str()) << c.in;
    }
    // A title that ends in one backslash accepts the word before it.
    std::string title = "end\\";
    match_strip_comment(title.data());
    EXPECT_EQ(match_pattern(opts(""), title.c_str(), "end", 1, 0), 1);
    EXPECT_EQ(match_pattern(opts("c"), title.c_str(), "END", 1, 0), 1);
    EXPECT_EQ(match_pattern(opts(""), title.c_str(), "en", 1, 0), 0);
    std::string longer(600, 'x');
    match_strip_comment(longer.data());
    EXPECT_EQ(std::strlen(longer.c_str()), 410u);

    std::string spaced = "a b  c";
    match_remove_char(spaced.data(), ' ');
    EXPECT_STREQ(spaced.c_str(), "abc");
    const char* bar = "a\\|b|c";
    EXPECT_EQ(match_find_unescaped(bar, '|'), bar + 4);
}

class MatchDbcs : public ::testing::Test {
protected:
    void SetUp() override {
        str_set_code_page(932);
        str_init(7, 0);
    }
    void TearDown() override {
        str_set_code_page(1252);
        str_init(7, 0);
    }
};

// Shift-JIS: full-width A and B, digit 1, hiragana a, the full-width space,
// katakana po (its trail byte is "|") and the kanji whose trail byte is "\".
const std::string kWA = "\x82\x60", kWB = "\x82\x61", kW1 = "\x82\x50", kHa = "\x82\xA0", kWSpace = "\x81\x40";
const std::string kPo = "\x83\x7C", kHyo = "\x95\x5C";

TEST_F(MatchDbcs, AFullWidthSpaceSeparatesWords) {
    EXPECT_EQ(match_count_words((kWA + kWB + kWSpace + kWA).c_str()), 2);
    EXPECT_EQ(match_is_space(kWSpace.c_str()), 1);
    EXPECT_EQ(match_pattern(opts(""), (kWA + " " + kWB).c_str(), (kWA + kWSpace + kWB).c_str(), 1, 0), 1);
}

TEST_F(MatchDbcs, WideLettersAndDigitsByClass) {
    EXPECT_EQ(match_is_wide_alnum("a"), 1);
    EXPECT_EQ(match_is_wide_alnum(kWA.c_str()), 1);
    EXPECT_EQ(match_is_wide_alnum(kW1.c_str()), 1);
    EXPECT_EQ(match_is_wide_alnum(kHa.c_str()), 0);
    EXPECT_EQ(match_is_wide_alnum("\xB1"), 0);   // a half-width katakana
    // The editor's breaks: two wide letters hold, kana and mixed pairs break.
    const char* none[6] = {};
    ed_set_break_rules(none);
    EXPECT_EQ(ed_break_allowed(kWA.c_str(), kWB.c_str(), 0), 0);
    EXPECT_EQ(ed_break_allowed(kWA.c_str(), kW1.c_str(), 0), 0);
    EXPECT_EQ(ed_break_allowed(kHa.c_str(), kHa.c_str(), 0), 1);
    EXPECT_EQ(ed_break_allowed("a", kWA.c_str(), 0), 1);
    EXPECT_EQ(ed_break_allowed("a", "b", 0), 0);
    ed_reset_break_rules();
    str_set_code_page(1252);
    str_init(7, 0);
    EXPECT_EQ(match_is_wide_alnum("\xE9"), 1) << "single-byte code page";
}

TEST_F(MatchDbcs, ALeadByteIsNeverSplit) {
    // The trail bytes of these characters are a bar and a backslash.
    const std::string pat = kPo + "|" + kHyo;
    EXPECT_EQ(match_find_unescaped(pat.c_str(), '|'), pat.c_str() + 2);
    EXPECT_EQ(match_pattern(opts(""), pat.c_str(), kHyo.c_str(), 1, 0), 1);
    EXPECT_EQ(match_pattern(opts(""), pat.c_str(), kPo.c_str(), 1, 0), 1);
    EXPECT_EQ(wild(kHyo + "x", kHyo + "?", 0, 0, 0), 3);
    EXPECT_EQ(wild(kHyo, "?", 0, 0, 0), 2) << "one character is two bytes";
    // A lead byte at the end of the span stands alone.
    const std::string cut = "a\x82";
    EXPECT_EQ(match_wildcard(cut.c_str(), cut.c_str() + 2, "a?", 0, 0, 0), cut.c_str() + 2);
    int len = 0;
    const std::string words = kHa + kHa + " " + kWA;
    const char* w = match_next_word(words.c_str(), words.c_str() + words.size(), &len);
    EXPECT_EQ(w, words.c_str());
    EXPECT_EQ(len % 2, 0);
    std::string title = kHyo + "-- x";
    match_strip_comment(title.data());
    EXPECT_EQ(title.c_str(), kHyo);
}

}  // namespace
