// The Decision executor on the flow kernel: every repeat kind with every
// branching kind, passes and their calculations, and its variables.
#include <string>
#include <vector>

#include "flow/exdecis.h"
#include "navfix.h"
#include "script/svid.h"

namespace navtest {
namespace {

// Root 1: Decision 7 with paths 10, 11, 12 (each counts n up), then
// Calculation 20.
class Decisions : public FlowRun {
protected:
    void build(int repeat, int branch) {
        tk::IconTree t;
        t.add(1, ICON_MAP);
        tk::TreeIcon& d = tk::tk_add_decision(t, 7, 1, {.repeat = repeat, .branch = branch});
        d.flag20 = true;   // its attached calculation counts the passes
        for (uint16_t n = 10; n <= 12; ++n) calc(t, n, 7);
        calc(t, 20, 1);
        start(t);
        expr(icon(7), 1001, "limit := limit + 1", 1);
        for (uint16_t n = 10; n <= 12; ++n) expr(icon(n), 1001, "n := n + 1", 1);
        expr(icon(7), EXDECIS_EXPR_PASSES, "2");
        expr(icon(7), EXDECIS_EXPR_UNTIL, "n >= 2");
        expr(icon(7), EXDECIS_EXPR_PATH, "n + 1");
    }
};

struct MatrixCase {
    int repeat, branch;
    std::vector<int> script;
    std::vector<uint16_t> paths;
};

const std::vector<int> kOnes(10, 1), kTwos{2, 2, 1, 0};
const MatrixCase kMatrix[] = {
    {0, 0, {}, {10}},
    {0, 1, kOnes, {11}},
    {0, 2, kTwos, {12}},
    {0, 3, {}, {10}},
    {2, 0, {}, {10, 11, 12}},
    {2, 1, kOnes, {11, 12, 10}},
    {2, 2, kTwos, {12, 12, 11, 10}},
    {2, 3, {}, {10, 11, 12}},
    {3, 0, {}, {10, 11}},
    {3, 1, kOnes, {11, 12}},
    {3, 2, kTwos, {12, 12}},
    {3, 3, {}, {10, 11}},
    {5, 0, {}, {10, 11}},
    {5, 1, kOnes, {11, 12}},
    {5, 2, kTwos, {12, 12}},
    {5, 3, {}, {10, 11}},
    {1, 0, {}, {}},
    {1, 2, kTwos, {}},
    {6, 0, {}, {}},
    {7, 1, kOnes, {}},
};

class Matrix : public Decisions, public testing::WithParamInterface<MatrixCase> {};

TEST_P(Matrix, PassesAndPaths) {
    const MatrixCase& c = GetParam();
    build(c.repeat, c.branch);
    scripted() = c.script;
    run();
    std::vector<uint16_t> expected{1, 7};
    expected.insert(expected.end(), c.paths.begin(), c.paths.end());
    expected.push_back(20);
    EXPECT_EQ(entered, expected);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(var("n"), static_cast<int32_t>(c.paths.size()));
    // The attached calculation ran before each pass.
    EXPECT_EQ(var("limit"), static_cast<int32_t>(c.paths.size()));
    EXPECT_EQ(exbr_get_counter(icon(7)), static_cast<int16_t>(c.paths.size()));
    // Each path's visits, and its selected-ever bit once the kernel left it.
    for (uint16_t p = 10; p <= 12; ++p) {
        int visits = 0;
        for (uint16_t q : c.paths) visits += q == p;
        EXPECT_EQ(read(SVID_TimesSelected, icon(p)), visits) << p;
        EXPECT_EQ(read(SVID_SelectedEver, icon(p)), visits ? 1 : 0) << p;
    }
    EXPECT_EQ(read(SVID_AllSelected, icon(7)), c.paths.size() >= 3 && c.repeat == 2 ? 1 : 0);
    if (!c.paths.empty()) {
        EXPECT_EQ(exbr_get_current_child(icon(7)), icon(c.paths.back()));
    }
}

INSTANTIATE_TEST_SUITE_P(RepeatByBranch, Matrix, testing::ValuesIn(kMatrix),
                         [](const testing::TestParamInfo<MatrixCase>& i) {
                             return "repeat" + std::to_string(i.param.repeat) + "_branch" +
                                    std::to_string(i.param.branch);
                         });

TEST_F(Decisions, ADecisionWithoutPathsIsEnteredAndLeft) {
    tk::IconTree t;
    t.add(1, ICON_MAP);
    tk::tk_add_decision(t, 7, 1, {.repeat = 2, .branch = 0});
    calc(t, 20, 1);
    start(t);
    run();
    EXPECT_EQ(entered, (std::vector<uint16_t>{1, 7, 20}));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
}

TEST_F(Decisions, PathSelectedIsThePathsPlace) {
    build(0, 0);
    run();
    EXPECT_EQ(read(SVID_PathSelected, icon(11)), 2);
    EXPECT_EQ(read(SVID_PathSelected, icon(12)), 3);
}

TEST_F(Decisions, AnExpiredTimeLimitLeavesTheDecision) {
    build(3, 0);
    expr(icon(7), EXDECIS_EXPR_PASSES, "100");
    // Stop inside the second path and let the limit expire there.
    for (int i = 0; i < 200 && !(exk_get_current_icon() == icon(11) && exk_get_state() == EXK_ST_ENTERED); ++i)
        exk_step();
    ASSERT_EQ(exk_get_current_icon(), icon(11));
    exdecis_time_expired(icon(7));
    EXPECT_EQ(exbr_get_time_expired(icon(7)), 1);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(exdecis_leaving_on_time(), 0u);
    EXPECT_EQ(exbr_get_counter(icon(7)), 2);   // the pass in progress stays counted
    EXPECT_EQ(entered.back(), 20);
}

TEST_F(Decisions, TheTimeLimitIsReadInMilliseconds) {
    build(0, 0);
    EXPECT_EQ(exdecis_start_time_limit(icon(7)), 0);
    expr(icon(7), EXDECIS_EXPR_TIME, "2.5");
    EXPECT_EQ(exdecis_start_time_limit(icon(7)), 2500);
    expr(icon(7), EXDECIS_EXPR_TIME, "3000000");
    EXPECT_EQ(exdecis_start_time_limit(icon(7)), 2147483647) << "too long: clamped";
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// The variables read the way scripts read them: through the variable
// store, with an at-sign icon or resolved from the current Decision.
TEST_F(Decisions, PathVariablesThroughTheVariableStore) {
    build(2, 0);
    run();
    auto get = [](int id, NodeId at) {
        ScriptValue v;
        exvar_get_value(icon(1), id, at, &v);
        int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    };
    EXPECT_EQ(get(SVID_TimesSelected, icon(11)), 1);
    EXPECT_EQ(get(SVID_SelectedEver, icon(11)), 1);
    EXPECT_EQ(get(SVID_PathSelected, icon(11)), 2);
    EXPECT_EQ(get(SVID_AllSelected, icon(7)), 1);
    // Without an icon: the current path (12) of the last Decision entered.
    EXPECT_EQ(get(SVID_PathSelected, 0), 3);
    EXPECT_EQ(get(SVID_TimesSelected, 0), 1);
    EXPECT_EQ(get(SVID_AllSelected, 0), 1);
    // An at-sign icon of the wrong kind names nothing.
    EXPECT_EQ(get(SVID_AllSelected, icon(11)), 0);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

bool g_input_queued = false;
int input_queue_empty() { return g_input_queued ? 0 : 1; }

// Between passes a Decision lets queued input through: it waits one step
// (state 2) and chooses when the kernel asks again.
class Yields : public Decisions {
protected:
    void SetUp() override {
        Decisions::SetUp();
        ExkServices s;
        s.input_queue_empty = input_queue_empty;
        exk_set_services(&s);
        g_input_queued = true;
    }
    void TearDown() override {
        g_input_queued = false;
        Decisions::TearDown();
    }
    // Steps until the Decision has been entered and waits for its work.
    void to_decision() {
        for (int i = 0; i < 50 && !(exk_get_current_icon() == icon(7) && exk_get_state() == EXK_ST_ENTERED); ++i)
            exk_step();
        ASSERT_EQ(exk_get_current_icon(), icon(7));
    }
};

TEST_F(Yields, ARepeatingDecisionWaitsOneStepWhileInputIsQueued) {
    build(2, 0);
    to_decision();
    exk_step();
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(exk_get_current_icon(), icon(7));
    EXPECT_EQ(exk_wants_step(), 1);
    exk_step();
    EXPECT_EQ(exk_get_current_icon(), icon(10));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);
    run();
    EXPECT_EQ(var("n"), 3);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
}

TEST_F(Yields, OnePassChoosesAtOnce) {
    build(0, 0);
    to_decision();
    exk_step();
    EXPECT_EQ(exk_get_current_icon(), icon(10));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

TEST_F(Decisions, UntilAClickOrKeyRepeatsUntilTheUserInterrupts) {
    build(4, 0);
    EXPECT_EQ(run(60), 60);   // still passing
    EXPECT_GT(var("n"), 3);
    EXPECT_EQ(exk_note_user_interrupt(), 1);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(entered.back(), 20);
    EXPECT_EQ(exk_decision_interrupted(), 0);   // disarmed when left
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// A path of a Decision (it carries a response part) whose parent link
// names another icon: leaving it reports the icon error and ends the flow,
// instead of going on to the next path as if it were a plain icon.
TEST_F(Decisions, APathWhoseParentLinkIsDamagedIsReported) {
    ASSERT_TRUE(alerts_up());
    tk::IconTree t;
    t.add(1, ICON_MAP);
    tk::tk_add_decision(t, 7, 1, {.repeat = 0, .branch = 0});
    for (uint16_t n = 10; n <= 12; ++n) {
        calc(t, n, 7);
        t.find(n)->response = 9;
    }
    calc(t, 20, 1);
    t.find(10)->parent = 1;
    start(t);
    for (uint16_t n = 10; n <= 12; ++n) expr(icon(n), 1001, "n := n + 1", 1);
    run();
    EXPECT_EQ(var("n"), 1) << "the first path ran, and nothing after it";
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(pf::ui_shown().size(), 1u);
    alerts_down();
}

}  // namespace
}  // namespace navtest
