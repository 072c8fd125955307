// Boolean expressions: compiling, evaluating left to right with
// short-circuits, the errors, and the terms collected outside NOTs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "searchfix.h"

namespace kerntest {
namespace {

// The words present in the "icon", and the terms tested so far.
struct Fake {
    std::set<std::string> present;
    // Terms are logged in the order the evaluator tests them, so one that a short-circuit skipped
    // is missing here.
    std::vector<std::string> asked;
};
Fake g_fake;

// Start and length index the expression's own text, so a term arrives as typed: quotes lie outside
// the range, a backslash stays in it. It serves as both callbacks, so either kind of term lands in
// one log.
int fake_term(const char* text, int start, int length, SearchContext*, int) {
    const std::string term(text + start, static_cast<size_t>(length));
    g_fake.asked.push_back(term);
    return g_fake.present.count(term) ? 1 : 0;
}

// Replacing g_fake first empties the log, so asked covers the latest call alone. A parse error
// gives -1 with no term tested, distinct from the 0 of an expression that does not hold.
int eval(const std::string& text, std::set<std::string> present, int* error = nullptr) {
    g_fake = Fake{std::move(present), {}};
    std::vector<int16_t> code;
    const int e = fnd_parse_expression(text.c_str(), &code);
    if (error) *error = e;
    return e ? -1 : fnd_eval_expression(text.c_str(), code, fake_term, fake_term, nullptr);
}

// A missing operand sets no condition: "cat & " is decided by cat alone, and "()", "! " and "!()"
// hold with nothing present.
TEST_F(SearchEngine, ExpressionsHoldAsThePartsSay) {
    const struct {
        const char* text;
        std::set<std::string> present;
        int result;
    } cases[] = {
        {"cat dog", {"cat", "dog"}, 1}, {"cat dog", {"cat"}, 0},        {"cat | dog", {"dog"}, 1},
        {"cat | dog", {}, 0},           {"!cat", {}, 1},                {"!cat", {"cat"}, 0},
        {"cat & ", {"cat"}, 1},         {"cat & ", {}, 0},              {"cat \"dog", {"cat"}, 1},
        {"cat !dog", {"cat"}, 1},       {"cat !dog", {"cat", "dog"}, 0}, {"(cat | dog) & bird", {"dog", "bird"}, 1},
        {"cat | dog & bird", {"cat"}, 0}, // left to right: (cat | dog) & bird
        {"()", {}, 1},                  {"! ", {}, 1},                  {"!()", {}, 1},
        {"\"big cat\"", {"big cat"}, 1}, {"a\\&b", {"a\\&b"}, 1},       {"(a)!b", {"a"}, 1},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_EQ(eval(c.text, c.present, &error), c.result) << c.text;
        EXPECT_EQ(error, 0) << c.text;
    }
}

TEST_F(SearchEngine, ExpressionErrors) {
    const struct {
        const char* text;
        int error;
    } cases[] = {{"(cat", FND_ERR_NO_RIGHT}, {"cat)", FND_ERR_NO_LEFT}, {"a ( b", FND_ERR_END},
                 {"((a) | b", FND_ERR_NO_RIGHT}, {")", FND_ERR_NO_LEFT}, {"a (", 0}};
    for (const auto& c : cases) {
        std::vector<int16_t> code;
        EXPECT_EQ(fnd_parse_expression(c.text, &code), c.error) << c.text;
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(code.back(), FND_OP_END);
    }
}

TEST_F(SearchEngine, OperatorsShortCircuit) {
    EXPECT_EQ(eval("cat & dog & bird", {"dog", "bird"}), 0);
    EXPECT_EQ(g_fake.asked, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(eval("cat | (dog & bird) | fish", {"cat"}), 1);
    EXPECT_EQ(g_fake.asked, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(eval("cat | dog", {"dog"}), 1);
    EXPECT_EQ(g_fake.asked, (std::vector<std::string>{"cat", "dog"}));
}

// A term is four words: 6, start, length, and 1 if quoted. In "a & !b" the and stands at index 4
// and its skip at index 5; 5 + 7 = 12 is the end word, past the whole NOT. In the quoted case
// start 1 and length 3 leave the quotes out.
TEST_F(SearchEngine, CompiledCodeWords) {
    std::vector<int16_t> code;
    ASSERT_EQ(fnd_parse_expression("a & !b", &code), 0);
    // term a; and, skip 7; not-open, term b, not; end.
    EXPECT_EQ(code, (std::vector<int16_t>{6, 0, 1, 0, 3, 7, 7, 6, 5, 1, 0, 5, 0}));
    ASSERT_EQ(fnd_parse_expression("\"x y\"", &code), 0);
    EXPECT_EQ(code, (std::vector<int16_t>{6, 1, 3, 1, 0}));
}

TEST_F(SearchEngine, TermsCollectedOutsideNots) {
    g_fake = Fake{{"cat", "dog", "bird"}, {}};
    const std::string text = "cat & !fish & (dog | bird)";
    std::vector<int16_t> code;
    ASSERT_EQ(fnd_parse_expression(text.c_str(), &code), 0);
    std::vector<FndTerm> terms;
    // Fish stands in a NOT, and dog settles the bracketed group before bird is reached, so two
    // terms remain.
    EXPECT_EQ(fnd_collect_terms(text.c_str(), code, fake_term, fake_term, nullptr, &terms), 1);
    std::vector<std::string> got;
    for (const FndTerm& t : terms) got.push_back(text.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.length)));
    EXPECT_EQ(got, (std::vector<std::string>{"cat", "dog"}));
    // A NOT whose term holds collects nothing from inside it.
    g_fake = Fake{{"cat"}, {}};
    const std::string t2 = "!(!cat)";
    ASSERT_EQ(fnd_parse_expression(t2.c_str(), &code), 0);
    // terms still holds two entries from the first call, so a size of 1 also shows that the call
    // replaces them.
    EXPECT_EQ(fnd_collect_terms(t2.c_str(), code, fake_term, fake_term, nullptr, &terms), 1);
    ASSERT_EQ(terms.size(), 1u);   // the inner NOT turns collecting back on
}

}  // namespace
}  // namespace kerntest
