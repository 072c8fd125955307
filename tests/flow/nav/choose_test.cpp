// Decision paths: the not-yet-taken bits, the visit counts and the choice
// of the next path by branching kind, on a scripted generator.
#include <vector>

#include "flow/exdecis.h"
#include "flow/exdvar.h"
#include "flow/hyperlk.h"
#include "script/svid.h"
#include "navfix.h"

namespace navtest {
namespace {

// Root 1 holds Decisions 7 (three paths 10-12), 8 (no paths) and 9 (two
// paths 13-14).
class Paths : public FlowPiece {
protected:
    void build(int branch) {
        tk::IconTree t;
        t.add(1, ICON_MAP);
        tk::tk_add_decision(t, 7, 1, {.repeat = 2, .branch = branch});
        tk::tk_add_decision(t, 8, 1, {.branch = branch});
        tk::tk_add_decision(t, 9, 1, {.branch = branch});
        for (uint16_t n = 10; n <= 12; ++n) t.add(n, ICON_CALC, 7);
        t.add(13, ICON_CALC, 9);
        t.add(14, ICON_CALC, 9);
        open(t);
    }
    // Takes a path the way the executor does: clears its bit, counts it.
    static NodeId take(NodeId decision) {
        NodeId p = exdecis_choose_path(decision);
        if (p) {
            exdata_set_flags(p, static_cast<uint16_t>(exdata_get_flags(p) & ~EXDECIS_UNTAKEN));
            exdecis_count_visit(p);
        }
        return p;
    }
    static std::vector<uint16_t> take_n(NodeId decision, int n) {
        std::vector<uint16_t> out;
        for (int i = 0; i < n; ++i) out.push_back(nd_number_of(take(decision)));
        return out;
    }
};

TEST_F(Paths, SequentialTakesEachPathOnceInOrderThenStartsAgain) {
    build(EXDECIS_SEQUENTIAL);
    // A fresh flag block marks every icon untaken.
    EXPECT_EQ(exdecis_count_untaken(icon(7)), 3);
    EXPECT_EQ(exdecis_all_taken(icon(7)), 0);
    EXPECT_EQ(take_n(icon(7), 3), (std::vector<uint16_t>{10, 11, 12}));
    EXPECT_EQ(exdecis_all_taken(icon(7)), 1);
    EXPECT_EQ(exdecis_count_untaken(icon(7)), 0);
    EXPECT_EQ(take_n(icon(7), 2), (std::vector<uint16_t>{10, 11}));
    EXPECT_EQ(exdecis_visit_count(icon(10)), 2);
    EXPECT_EQ(exdecis_visit_count(icon(12)), 1);
}

TEST_F(Paths, RandomWithoutRepetitionRepeatsNothingUntilAllAreTaken) {
    build(EXDECIS_RANDOM_UNTAKEN);
    // n = 1 + r mod untaken: 3 untaken, r = 1 -> the 2nd; 2 left, r = 7 ->
    // the 2nd of {10, 12}; 1 left -> 10 whatever r is; then all again.
    scripted() = {1, 7, 5, 32767};
    EXPECT_EQ(take_n(icon(7), 4), (std::vector<uint16_t>{11, 12, 10, 11}));
    EXPECT_EQ(exdecis_count_untaken(icon(7)), 2);
}

TEST_F(Paths, RandomWithRepetitionMayRepeat) {
    build(EXDECIS_RANDOM_ANY);
    scripted() = {2, 5, 3, 0};
    EXPECT_EQ(take_n(icon(7), 4), (std::vector<uint16_t>{12, 12, 10, 10}));
}

TEST_F(Paths, ACalculatedPathOfZeroOrBeyondTheLastTakesNone) {
    build(EXDECIS_CALCULATED);
    EXPECT_EQ(exdecis_choose_path(icon(7)), 0u);   // no expression: 0
    const struct {
        const char* text;
        uint16_t path;
    } cases[] = {{"2", 11}, {"3", 12}, {"0", 0}, {"4", 0}, {"-1", 0}, {"1.9", 10}, {"\"1\"", 10}};
    for (const auto& c : cases) {
        expr(icon(7), EXDECIS_EXPR_PATH, c.text);
        NodeId p = exdecis_choose_path(icon(7));
        EXPECT_EQ(p ? nd_number_of(p) : 0, c.path) << c.text;
    }
}

TEST_F(Paths, ADecisionWithoutPathsChoosesNothing) {
    build(EXDECIS_SEQUENTIAL);
    for (uint32_t branch : {0u, 1u, 2u, 3u}) {
        nd_set_prop(icon(8), EXDECIS_PROP_BRANCH, branch);
        ASSERT_EQ(nd_get_prop(icon(8), EXDECIS_PROP_BRANCH), branch);
        scripted() = {4, 4};
        EXPECT_EQ(exdecis_choose_path(icon(8)), 0u) << branch;
        EXPECT_EQ(exdecis_all_taken(icon(8)), 1);
    }
}

TEST_F(Paths, MarkingAndClearingTouchOnlyTheirBits) {
    build(EXDECIS_SEQUENTIAL);
    exdata_set_flags(icon(13), 0x0201);
    exdata_set_word2(icon(13), 0x12FF);
    exdecis_mark_all_untaken(icon(9));
    EXPECT_EQ(exdata_get_flags(icon(13)), 0x1201);
    exdecis_count_visit(icon(13));   // 255 wraps to 0
    EXPECT_EQ(exdata_get_word2(icon(13)), 0x1200);
    exdecis_count_visit(icon(13));
    exdecis_clear_visit_counts(icon(9));
    EXPECT_EQ(exdata_get_word2(icon(13)), 0x1200);
    EXPECT_EQ(exdata_get_flags(icon(10)), exdata_get_flags(icon(11)));   // other Decisions untouched
}

TEST(DecisionRandom, RangesAndTheSeededGenerator) {
    exrand_set_source(nullptr);
    exrand_seed(1);
    // The C run-time's first numbers after seed 1.
    EXPECT_EQ(exrand_next(), 41);
    EXPECT_EQ(exrand_next(), 18467);
    EXPECT_EQ(exrand_next(), 6334);
    exrand_seed(7);
    std::vector<int> a;
    for (int i = 0; i < 5; ++i) a.push_back(exdecis_random(1, 6));
    exrand_seed(7);
    for (int i = 0; i < 5; ++i) {
        int v = exdecis_random(1, 6);
        EXPECT_EQ(v, a[static_cast<size_t>(i)]);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 6);
    }
    // An empty range answers its low end and draws nothing.
    exrand_seed(1);
    EXPECT_EQ(exdecis_random(1, 0), 1);
    EXPECT_EQ(exrand_next(), 41);
    EXPECT_EQ(exdecis_random(5, 5), 5);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// Display 7 shows object 50 (stored, 3 bytes), Display 8 object 51 (not
// stored), Display 9 nothing.
class Content : public FlowPiece {
protected:
    void SetUp() override {
        FlowPiece::SetUp();
        tk::IconTree t;
        t.add(1, ICON_MAP);
        t.add(7, ICON_DISPLAY, 1).type_part = {0, 0, 0, 0, 50, 0, 0, 0};
        t.add(8, ICON_DISPLAY, 1).type_part = {0, 0, 0, 0, 51, 0, 0, 0};
        t.add(9, ICON_DISPLAY, 1).type_part = {0, 0, 0, 0, 0, 0, 0, 0};
        t.extra.push_back({50, 0xFFFF, {1, 2, 3}});
        open(t);
    }
};

TEST_F(Content, AnIconHasContentWhenItsObjectIsStored) {
    EXPECT_EQ(exdecis_has_content(icon(7)), 1);
    EXPECT_EQ(exdecis_has_content(icon(8)), 0);
    EXPECT_EQ(exdecis_has_content(icon(9)), 0);
    EXPECT_EQ(exdecis_has_content(icon(900)), 0);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// A damaged piece: Decision 7's paths 10 and 11 link back to each other,
// and icons 20 and 21 are each other's parent.
class Damaged : public FlowPiece {
protected:
    void SetUp() override {
        FlowPiece::SetUp();
        tk::IconTree t;
        t.add(1, ICON_MAP);
        tk::tk_add_decision(t, 7, 1, {.repeat = 2, .branch = 0});
        t.add(10, ICON_CALC, 7);
        t.add(11, ICON_CALC, 7);
        t.find(11)->next = 10;
        t.add(20, ICON_MAP, 21);
        t.add(21, ICON_FRAMEWORK, 20);
        open(t);
    }
};

TEST_F(Damaged, LoopingChainsEndTheWalks) {
    EXPECT_EQ(exdecis_count_untaken(icon(7)), 2);
    EXPECT_EQ(exdecis_nth_untaken(3, icon(7)), 0u);
    exdecis_mark_all_untaken(icon(7));
    exdecis_clear_visit_counts(icon(7));
    EXPECT_EQ(exdecis_all_taken(icon(7)), 0);
    EXPECT_EQ(exdecis_choose_path(icon(7)), icon(10));
    ScriptValue v;
    ASSERT_EQ(exdvar_read(SVID_AllSelected, icon(7), &v), 1);
    EXPECT_EQ(ev_get_int(&v), 0);
    EXPECT_EQ(hyperlk_enclosing_framework(icon(20)), icon(21));
    EXPECT_EQ(hyperlk_enclosing_framework(icon(21)), 0u);
    EXPECT_EQ(hyperlk_page_of(icon(20)), 0u);   // not in the Framework's page list
}

}  // namespace
}  // namespace navtest
