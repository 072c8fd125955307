// The interaction record and the final report, over a piece whose
// Interaction icon has responses with their status and match counts.
#include <stdlib.h>
#include <math.h>
#include <time.h>

#include "cmifix.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "shell/clk.h"
#include "store/experm.h"

namespace cmitest {
namespace {

constexpr uint16_t kQuiz = 8;
constexpr uint32_t kTrackingType = 0x20904F0, kStatus = 0x100020C;
constexpr uint32_t kReportScore = 0x20A0001, kReportTime = 0x20B0780, kReportLoggedOut = 0x20B0520;

// The order is that of the arguments of CMIAddInteraction, so each name indexes the texts that
// record() returns.
enum Field { kDate, kTime, kId, kObjective, kType, kCorrect, kStudent, kResult, kWeighting, kLatency };

// The tests here build a piece with quiz(), set tracking properties and response states on its
// icons, then send a record or final report and inspect the arguments the plug-in received. SetUp
// and TearDown swap the time zone around each test.
class CmiRecord : public CmiTest {
protected:
    void SetUp() override {
        CmiTest::SetUp();
        // The text is copied because setenv may invalidate the pointer getenv gave. The flag
        // beside it tells an unset TZ from an empty one, which the text alone cannot.
        saved_tz_ = getenv("TZ") ? getenv("TZ") : "";
        had_tz_ = getenv("TZ") != nullptr;
        // A fixed zone keeps the date and time texts the same on every machine; tzset makes the C
        // library take up the change.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        CmiTest::TearDown();
    }

    // Root Map 1 with report settings room; Interaction 8 with responses
    // 20.. titled "R<n>", and expression attributes given as source.
    tk::IconTree quiz(int responses, const std::vector<std::pair<uint16_t, std::string>>& attrs,
                      const std::string& title_stem = "R") {
        tk::IconTree t;
        tk::tk_add_map(t, 1, 0).type_part = std::vector<uint8_t>(16, 0);
        tk::tk_add_variables(t, vars);
        tk::TreeIcon& q = t.add(kQuiz, kInteraction, 1, 2, "Quiz 8");
        q.type_part = std::vector<uint8_t>(16, 0);
        for (const auto& [tag, code] : attrs) {
            std::vector<uint8_t> block = tk::tk_compile(code, vars, 0);
            // ASSERT_ macros need a function returning void, so a failed compile is only noted
            // here and the tree is still built.
            EXPECT_FALSE(block.empty()) << code;
            q.attrs.push_back(tk::tk_attr_bytes(tag, block));
        }
        for (int i = 0; i < responses; ++i) {
            std::string title = title_stem + std::to_string(i + 1);
            // Responses take icon numbers from 20 on and titles from 1 on: the third is icon 22,
            // titled "R3". response() relies on this when it adds 19 to a position.
            t.add(static_cast<uint16_t>(20 + i), kCalc, kQuiz, 2, title).response = 1;
        }
        return t;
    }
    static void response(int position, int status, int matched) {
        NodeId r = id(static_cast<uint16_t>(19 + position));
        nd_set_prop(r, kStatus, static_cast<uint32_t>(status));
        // The low byte holds the match count and the high byte is preserved. The count is not
        // masked, so it must stay within 0 to 255.
        exdata_set_word2(r, static_cast<uint16_t>((exdata_get_word2(r) & 0xFF00) | matched));
    }
    // 5 March 2004, 14:07:09.
    static DateTime march_5() { return intl_make_date(5, 3, 2004) + 14 * 3600 + 7 * 60 + 9; }

    // The ten texts of the record sent now.
    std::vector<std::string> record() {
        // Clearing first leaves just this record's call to be counted and read.
        bridge().calls.clear();
        cmi_send_record(id(kQuiz), march_5());
        EXPECT_EQ(bridge().calls.size(), 1u);
        // After a failed size check the function still goes on, so this guards the index below;
        // callers then stop on their own check for ten fields.
        if (bridge().calls.empty()) return {};
        const BridgeCall& c = bridge().calls[0];
        EXPECT_EQ(c.method, "CMIAddInteraction");
        // There is one digit per argument, and ten zeros mean that all ten fields travel as text,
        // the weighting and latency included.
        EXPECT_EQ(c.types, "0000000000");
        return c.texts;
    }

private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

TEST_F(CmiRecord, TheTenFields) {
    tk::IconTree t = quiz(4, {{1052, "\"Q-\" ^ 7"}, {1053, "\"OBJ1\""}, {1054, "3"}});
    start(t);
    nd_set_prop(id(kQuiz), kTrackingType, 0);
    // Status 1 marks a correct response and 2 a wrong one. Responses 2 and 4 are correct but
    // unmatched, so they fill the "2,4" field, while the matched response 3 decides the result.
    response(2, 1, 0);
    response(4, 1, 0);
    response(3, 2, 1);
    // Icon 22 is response 3, the one set as matched above.
    exvar_append_response(id(kQuiz), id(22));
    exbr_control_entry_clock(id(kQuiz), kClkStart);
    // The clock counts milliseconds: 3725000 is 3600 + 120 + 5 seconds, sent as 01:02:05.
    pf::clock_advance(3725000);

    std::vector<std::string> f = record();
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[kDate], "05/03/04");
    EXPECT_EQ(f[kTime], "14:07:09");
    EXPECT_EQ(f[kId], "Q-7");
    EXPECT_EQ(f[kObjective], "OBJ1");
    EXPECT_EQ(f[kType], "C");
    EXPECT_EQ(f[kCorrect], "2,4");
    const char* given = exvar_lock_response_list(id(kQuiz));
    EXPECT_EQ(f[kStudent], given);
    // Two empty texts would also pass the comparison above, so the response list must be shown to
    // hold something.
    EXPECT_NE(f[kStudent], "");
    exvar_unlock_response_list(id(kQuiz), given);
    EXPECT_EQ(f[kResult], "W");   // the one matched response is wrong
    EXPECT_EQ(f[kWeighting], "3");
    EXPECT_EQ(f[kLatency], "01:02:05");
}

TEST_F(CmiRecord, WithoutAttributesTheTitleAndDefaults) {
    tk::IconTree t = quiz(3, {});
    start(t);
    nd_set_prop(id(kQuiz), kTrackingType, 1);
    response(1, 1, 0);
    // A match on a correct response gives the result "C". Response 1 is unmatched but still
    // belongs to the list of correct answers.
    response(3, 1, 2);
    std::vector<std::string> f = record();
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[kId], "Quiz 8");
    EXPECT_EQ(f[kObjective], "");
    EXPECT_EQ(f[kType], "F");
    EXPECT_EQ(f[kCorrect], "R1,R3");
    EXPECT_EQ(f[kResult], "C");
    EXPECT_EQ(f[kWeighting], "0");
    EXPECT_EQ(f[kLatency], "00:00:00");
}

struct TypeCase {
    uint32_t type;
    const char* field;
    const char* correct;
};

TEST_F(CmiRecord, TrackingTypes) {
    tk::IconTree t = quiz(2, {{1055, "\"likert\""}, {1054, "0.5"}});
    start(t);
    response(2, 1, 0);
    // Type 0 lists correct responses by number and type 1 by title. Type 2 takes its type text
    // from attribute 1055, and type 3 leaves both fields empty.
    const TypeCase cases[] = {{0, "C", "2"}, {1, "F", "R2"}, {2, "likert", "2"}, {3, "", ""}};
    for (const TypeCase& c : cases) {
        nd_set_prop(id(kQuiz), kTrackingType, c.type);
        std::vector<std::string> f = record();
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(f[kType], c.field) << c.type;
        EXPECT_EQ(f[kCorrect], c.correct) << c.type;
        EXPECT_EQ(f[kResult], "N") << c.type;   // nothing matched
        EXPECT_EQ(f[kWeighting], "0.5");
    }
}

// Titles that would pass 999 bytes stop there: ten whole titles, a comma
// and as much of the eleventh as fits.
TEST_F(CmiRecord, CorrectResponsesStopAt999Bytes) {
    // Titles 1 to 9 are 94 bytes long and 10 to 12 are 95. Ten titles and nine commas make 846 +
    // 95 + 9 = 950 bytes; one more comma leaves 48 bytes for the eleventh title.
    std::string stem(93, 't');
    tk::IconTree t = quiz(12, {}, stem);
    start(t);
    nd_set_prop(id(kQuiz), kTrackingType, 1);
    for (int i = 1; i <= 12; ++i) response(i, 1, 0);
    std::vector<std::string> f = record();
    ASSERT_EQ(f.size(), 10u);
    std::string expected;
    for (int i = 1; i <= 10; ++i) expected += stem + std::to_string(i) + (i < 10 ? "," : "");
    expected += "," + (stem + "11").substr(0, 999 - expected.size() - 1);
    EXPECT_EQ(f[kCorrect].size(), 999u);
    EXPECT_EQ(f[kCorrect], expected);
}

struct ReportCase {
    bool score, time, logged_out;
    std::vector<std::string> calls;
    std::vector<std::string> args;   // the first argument of each call ("" none)
};

TEST_F(CmiRecord, FinalReportAsTheRootAsks) {
    const ReportCase cases[] = {
        {false, false, false, {}, {}},
        {true, false, false, {"CMISetScore"}, {"87"}},
        {false, true, false, {"CMISetTime"}, {"12"}},
        {false, false, true, {"CMISetLoggedOut"}, {""}},
        {true, true, true, {"CMISetScore", "CMISetTime", "CMISetLoggedOut"}, {"87", "12", ""}},
    };
    tk::IconTree t = quiz(0, {});
    start(t);
    ScriptValue score;
    // The fraction is dropped, not rounded: 87.9 is sent as "87". Likewise the 12500 milliseconds
    // below are sent as 12 seconds.
    ev_value_set_real(87.9, &score);
    exvar_store_value(0, SVID_TotalScore, &score);
    pf::clock_advance(12500);
    for (const ReportCase& c : cases) {
        nd_set_prop(id(1), kReportScore, c.score);
        nd_set_prop(id(1), kReportTime, c.time);
        nd_set_prop(id(1), kReportLoggedOut, c.logged_out);
        bridge().calls.clear();
        // The report is reached through the service table here, so the test also covers that the
        // table's entry leads to it.
        exk_services()->final_tracking_report();
        std::vector<std::string> first;
        // The arguments are gathered before called(), which empties the record as it returns the
        // names.
        for (const BridgeCall& call : bridge().calls) first.push_back(call.texts.empty() ? "" : call.texts[0]);
        EXPECT_EQ(called(), c.calls);
        EXPECT_EQ(first, c.args);
    }
}

// The session's start tick before the clock wrapped still gives the time.
TEST_F(CmiRecord, FinalReportTimeAcrossAWrappedTick) {
    // The clock must be set before start(), so that the session begins 4096 ticks short of the
    // wrap. Advancing by 10000 ends at a small tick value, yet the elapsed time is still 10
    // seconds.
    pf::clock_set(0xFFFFF000u);
    tk::IconTree t = quiz(0, {});
    start(t);
    nd_set_prop(id(1), kReportTime, 1);
    pf::clock_advance(10000);
    ASSERT_LT(clk_get_ticks(), 0x10000u);
    cmi_final_report();
    ASSERT_EQ(bridge().calls.size(), 1u);
    EXPECT_EQ(bridge().calls[0].texts, std::vector<std::string>{"10"});
}

struct ScoreCase {
    double value;
    const char* sent;
};

TEST_F(CmiRecord, ScoresThatAreNoNumbersReportZero) {
    tk::IconTree t = quiz(0, {});
    start(t);
    nd_set_prop(id(1), kReportScore, 1);
    // A finite score is cut toward zero, so -3.7 gives -3 and not -4. NaN and both infinities have
    // no integer value and are sent as 0.
    const ScoreCase cases[] = {{-3.7, "-3"}, {NAN, "0"}, {INFINITY, "0"}, {-INFINITY, "0"}};
    for (const ScoreCase& c : cases) {
        ScriptValue v;
        ev_value_set_real(c.value, &v);
        exvar_store_value(0, SVID_TotalScore, &v);
        bridge().calls.clear();
        cmi_final_report();
        ASSERT_EQ(bridge().calls.size(), 1u);
        EXPECT_EQ(bridge().calls[0].texts, std::vector<std::string>{c.sent}) << c.value;
    }
}

}  // namespace
}  // namespace cmitest
