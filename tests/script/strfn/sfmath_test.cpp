// Math functions: result type and printed text (reals print without a
// leading zero, as every real converted to text does), by table; Random on a
// scripted generator.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "script/exrand.h"
#include "sffix.h"

namespace {

// One row of a table run: type is what the function itself returned, because sf_call_values reads
// it before converting the result to a string, and text is that converted form.
struct MathCase {
    const char* fn;
    std::vector<SfArg> args;
    uint8_t type;
    std::string text;
};

class SfMath : public SfFixture {
protected:
    // The random source outlives a single call, so scripted() is taken out here, even for tests
    // that never put it in.
    void TearDown() override {
        exrand_set_source(nullptr);
        SfFixture::TearDown();
    }
    void check(const std::vector<MathCase>& cases) {
        for (const MathCase& c : cases) {
            SCOPED_TRACE(std::string(c.fn) + " -> " + c.text);
            SfResult r = sf_run(evsf_find(c.fn), c.args);
            EXPECT_EQ(r.type, c.type);
            EXPECT_EQ(r.text, c.text);
        }
    }
};

// The magnitude of this value, 2147483648, does not fit in an int32_t, so ABS of it has to come
// back as a real.
constexpr int32_t kMin = INT32_MIN;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The double nearest 1.005 lies just
// below it, yet 1.01 is expected. MOD takes the sign of the dividend: kMin is 3 * -715827882 - 2,
// hence -2.
TEST_F(SfMath, Table) {
    check({
        {"ABS", {-3}, EV_INT, "3"},
        {"ABS", {-2.5}, EV_REAL, "2.5"},
        {"ABS", {kMin}, EV_REAL, "2147483648"},
        {"ABS", {std::string("-7")}, EV_INT, "7"},
        {"INT", {-2.7}, EV_INT, "-2"},
        {"INT", {5}, EV_INT, "5"},
        {"INT", {4294967297.0}, EV_INT, "1"},   // only the low 32 bits remain
        {"Sign", {-0.5}, EV_INT, "-1"},
        {"Sign", {0}, EV_INT, "0"},
        {"Sign", {7}, EV_INT, "1"},
        {"SQRT", {-9}, EV_REAL, "3"},
        {"Round", {123.456, -1}, EV_REAL, "120"},
        {"Round", {0.125, 2}, EV_REAL, ".13"},
        {"Round", {1.005, 2}, EV_REAL, "1.01"},
        {"Round", {2.5}, EV_REAL, "3"},
        {"Round", {-2.5}, EV_REAL, "-3"},
        {"Round", {1.5, 400}, EV_REAL, "1.5"},    // the factor is infinite: x unchanged
        {"Round", {1.5, -400}, EV_REAL, "0"},     // the factor is 0
        {"Round", {1e300, 100}, EV_REAL, "#"},    // too large to print, but unchanged
        {"MOD", {-7, 3}, EV_INT, "-1"},
        {"MOD", {7, 0}, EV_INT, "0"},
        {"MOD", {7.5, 2}, EV_REAL, "1.5"},
        {"MOD", {kMin, -1}, EV_INT, "0"},
        {"MOD", {kMin, 3}, EV_INT, "-2"},
        {"MOD", {kMin, kMin}, EV_INT, "0"},
        {"MOD", {5, kMin}, EV_INT, "5"},
        {"LN", {0}, EV_REAL, "#"},
        {"LN", {-1}, EV_REAL, "#"},
        {"ASIN", {2}, EV_REAL, "#"},
        {"EXP10", {2}, EV_REAL, "100"},
        {"LOG10", {1000}, EV_REAL, "3"},
        {"EXP", {0}, EV_REAL, "1"},
        {"ATAN", {0}, EV_REAL, "0"},
        {"COS", {0}, EV_REAL, "1"},
    });
}

// The handler of 1e300 rounded to 100 places returns 1e300 itself.
TEST_F(SfMath, RoundKeepsValuesItCannotScale) {
    ScriptValue argv[2];
    ev_value_set_real(1e300, &argv[0]);
    ev_value_set_int(100, &argv[1]);
    ScriptValue r;
    evsf_call(0, evsf_find("Round"), 2, argv, &r);
    // Scaling by 1e100 would give 1e400, beyond the range of a double. The value is read directly
    // because its text is only "#".
    EXPECT_EQ(ev_get_real(&r), 1e300);
    ev_value_set_real(NAN, &argv[0]);
    evsf_call(0, evsf_find("Round"), 2, argv, &r);
    // NaN compares unequal even to itself, so equality could not check this.
    EXPECT_TRUE(std::isnan(ev_get_real(&r)));
}

std::vector<int> g_script;
size_t g_next = 0;
// Starts over when the script runs out; g_script must not be empty when this is called.
int scripted() { return g_script[g_next++ % g_script.size()]; }

// Makes one Random call per scripted number, rewinding the script first, so two runs with the same
// rs can be compared index by index.
std::vector<SfResult> draws(const std::vector<SfArg>& args, const std::vector<int>& rs) {
    g_script = rs;
    g_next = 0;
    exrand_set_source(scripted);
    std::vector<SfResult> out;
    for (size_t i = 0; i < rs.size(); ++i) out.push_back(sf_run(evsf_find("Random"), args));
    return out;
}

TEST_F(SfMath, RandomDie) {
    std::vector<int> rs;
    for (int r = 0; r <= 32767; r += 97) rs.push_back(r);
    // Steps of 97 end at 32689, so the top number is added by hand.
    rs.push_back(32767);
    std::set<std::string> seen;
    for (const SfResult& r : draws({1.0, 6.0, 1.0}, rs)) {
        EXPECT_EQ(r.type, EV_INT);
        seen.insert(r.text);
    }
    // Equal sets show both that every face turns up and that nothing outside 1 to 6 does.
    EXPECT_EQ(seen, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Swapped ends act as the ordered ones.
    auto a = draws({10.0, 1.0, 1.0}, rs), b = draws({1.0, 10.0, 1.0}, rs);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
}

TEST_F(SfMath, RandomQuarters) {
    // Five results share the 32768 numbers, so a share is 6553.6 wide; 6554, 13108, 19661 and
    // 26215 are the first numbers of the later shares, and 32767 is still in the last.
    auto r = draws({0.0, 1.0, 0.25}, {0, 6554, 13108, 19661, 26215, 32767});
    std::vector<std::string> want = {"0", ".25", ".5", ".75", "1", "1"};
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].text, want[i]);
        // A one-character text is a whole number, which comes back as an integer even with a
        // fractional step.
        EXPECT_EQ(r[i].type, want[i].size() == 1 ? EV_INT : EV_REAL);
    }
}

// With step 0 the result stays real even when it is whole, and 32767 lands on the upper end
// itself.
TEST_F(SfMath, RandomStepZeroReachesBothEnds) {
    auto r = draws({2.0, 4.0, 0.0}, {0, 32767, 16384});
    EXPECT_EQ(r[0].type, EV_REAL);
    EXPECT_EQ(r[0].text, "2");
    EXPECT_EQ(r[1].text, "4");
    EXPECT_EQ(r[1].type, EV_REAL);
}

}  // namespace
