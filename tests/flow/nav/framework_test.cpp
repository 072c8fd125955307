// The Framework and Navigate executors on the flow kernel: panes, pages,
// links between pages, calls and jumps, and the navigation history.
#include <vector>

#include "flow/excontxt.h"
#include "flow/exhylk.h"
#include "navfix.h"
#include "script/svid.h"

namespace navtest {
namespace {

using V = std::vector<uint16_t>;

// Root 1: Framework 7 (entry pane Calculation 30, pages 8, 10 and 12,
// exit pane Calculation 31), then Calculation 20.  Page 8 holds
// Calculation 9.  With links, Navigate icons lead on: 40 on page 8 and 41
// on page 10 to the next page, 42 on page 12 out of the Framework;
// without them every page stops the flow.
class Frameworks : public FlowRun {
protected:
    tk::IconTree tree;
    void SetUp() override {
        FlowRun::SetUp();
        tree.add(1, ICON_MAP);
        tk::tk_add_framework(tree, 7, 1, "Book", 2, 5);
    }
    void panes() {
        calc(tree, 30, 7, 3);
        calc(tree, 31, 7, 4);
    }
    void pages(bool links) {
        tree.add(8, ICON_MAP, 7, 2, "One");
        calc(tree, 9, 8);
        if (links) tk::tk_add_navigate(tree, 40, 8, {.kind = LINK_NEXT_PAGE});
        tree.add(10, ICON_MAP, 7, 2, "Two");
        if (links) tk::tk_add_navigate(tree, 41, 10, {.kind = LINK_NEXT_PAGE});
        tree.add(12, ICON_MAP, 7, 2, "Three");
        if (links) tk::tk_add_navigate(tree, 42, 12, {.kind = LINK_EXIT_FRAMEWORK});
    }
    void begin() {
        calc(tree, 20, 1);
        start(tree);
        for (uint16_t n : {9, 20, 31})
            if (tree.find(n)) expr(icon(n), 1001, "seen := seen * 10 + " + std::to_string(n % 10), 1);
        if (tree.find(30)) expr(icon(30), 1001, "n := n + 1", 1);
    }
    // Icons entered, the entry pane's first icon kept only the first time:
    // whether a page change inside a running Framework runs its entry pane
    // again is the jump's business, not the Framework's.
    V entered_once(uint16_t pane) const {
        V out;
        bool seen_pane = false;
        for (uint16_t n : entered) {
            if (n == pane && seen_pane) continue;
            seen_pane |= n == pane;
            out.push_back(n);
        }
        return out;
    }
    // The learner follows a link of the given kind from an icon.
    int follow(int kind, uint16_t from, bool call = false) {
        LinkRecord l;
        l.kind = static_cast<uint16_t>(kind);
        l.source = static_cast<int32_t>(icon(from));
        l.call = call;
        int rc = exhylk_follow(&l);
        run();
        return rc;
    }
    NodeId page() const { return exbr_get_current_child(icon(7)); }
};

TEST_F(Frameworks, AnEmptyFrameworkIsEnteredAndLeftLikeASimpleIcon) {
    begin();
    run();
    EXPECT_EQ(entered, (V{1, 7, 20}));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
}

TEST_F(Frameworks, PanesAndPagesLinkedByNavigateIcons) {
    panes();
    pages(true);
    begin();
    run();
    EXPECT_EQ(entered_once(30), (V{1, 7, 30, 8, 9, 40, 10, 41, 12, 42, 31, 20}));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(var("seen"), 910);   // page 8's 9, the exit pane's 1, the final 0
    EXPECT_GE(var("n"), 1);
    // The pages in the history, most recent first.
    EXPECT_EQ(exhist_get_page(1), icon(12));
    EXPECT_EQ(exhist_get_page(2), icon(10));
    EXPECT_EQ(exhist_get_page(3), icon(8));
    EXPECT_EQ(exhist_get_page(4), 0u);
    EXPECT_EQ(exbr_get_counter(icon(7)), 3);
    // The Framework's page transition waits for the screen update.
    EXPECT_EQ(excontxt_pending_transition(), 5);
}

TEST_F(Frameworks, AFinishedPageStopsTheFlowThere) {
    panes();
    pages(false);
    begin();
    run();
    EXPECT_EQ(entered, (V{1, 7, 30, 8, 9}));
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(read(SVID_CurrentPageID, icon(7)), int32_t(icon(8)));
    EXPECT_EQ(read(SVID_CurrentPageNum, icon(7)), 1);
    EXPECT_EQ(read(SVID_PageCount, icon(7)), 3);
    EXPECT_EQ(read(SVID_PageCount, 0), 0);
    EXPECT_EQ(exhist_get_page(1), icon(8));
    // Through the variable store, from the Framework last entered.
    ScriptValue v;
    exvar_get_value(icon(9), SVID_CurrentPageNum, 0, &v);
    EXPECT_EQ(ev_get_int(&v), 1);
    exvar_get_value(icon(9), SVID_CurrentPageID, 0, &v);
    EXPECT_EQ(NodeId(ev_get_int(&v)), icon(8));
    exvar_get_value(icon(9), SVID_PageCount, icon(8), &v);   // a page is no Framework
    EXPECT_EQ(ev_get_int(&v), 0);
}

TEST_F(Frameworks, AnEmptyEntryPaneEntersTheFirstPageDirectly) {
    pages(false);
    begin();
    run();
    EXPECT_EQ(entered, (V{1, 7, 8, 9}));
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(exhist_get_page(1), icon(8));
}

TEST_F(Frameworks, AJumpIntoAPageOfAFrameworkNotRunningRunsTheEntryPaneFirst) {
    tk::tk_add_navigate(tree, 50, 1, {.kind = LINK_ICON, .target = 12}, "", 2);
    // Put the Navigate icon before the Framework on the flowline.
    tree.find(1)->first_child = 50;
    tree.find(50)->next = 7;
    tree.find(7)->next = 0;
    panes();
    pages(true);
    begin();
    run();
    ASSERT_GE(entered.size(), 5u);
    EXPECT_EQ((V{entered.begin(), entered.begin() + 5}), (V{1, 50, 30, 12, 42}));
    EXPECT_EQ(read(SVID_TimesSelected, icon(8)), 0);
    EXPECT_EQ(exhist_get_page(1), icon(12));
}

TEST_F(Frameworks, NextAndPreviousWrapAndReturningCountsAnotherVisit) {
    pages(false);
    begin();
    run();
    ASSERT_EQ(page(), icon(8));
    EXPECT_EQ(follow(LINK_PREVIOUS_PAGE, 9), 1);
    EXPECT_EQ(page(), icon(12));
    EXPECT_EQ(follow(LINK_NEXT_PAGE, 12), 1);
    EXPECT_EQ(page(), icon(8));
    EXPECT_EQ(follow(LINK_NEXT_PAGE, 9), 1);
    EXPECT_EQ(page(), icon(10));
    EXPECT_EQ(follow(LINK_PREVIOUS_PAGE, 10), 1);
    EXPECT_EQ(page(), icon(8));
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    // Visits since the Framework was entered.
    EXPECT_EQ(read(SVID_TimesSelected, icon(8)), 3);
    EXPECT_EQ(read(SVID_TimesSelected, icon(10)), 1);
    EXPECT_EQ(read(SVID_TimesSelected, icon(12)), 1);
    EXPECT_EQ(exbr_get_counter(icon(7)), 5);
    EXPECT_EQ(follow(LINK_LAST_PAGE, 9), 1);
    EXPECT_EQ(page(), icon(12));
    EXPECT_EQ(follow(LINK_FIRST_PAGE, 12), 1);
    EXPECT_EQ(page(), icon(8));
}

TEST_F(Frameworks, PageArithmetic) {
    pages(false);
    begin();
    LinkRecord l;
    l.source = static_cast<int32_t>(icon(9));
    const struct {
        uint16_t current;
        uint16_t kind;
        uint16_t destination;
    } cases[] = {
        {8, LINK_NEXT_PAGE, 10},      {12, LINK_NEXT_PAGE, 8},       {0, LINK_NEXT_PAGE, 8},
        {10, LINK_PREVIOUS_PAGE, 8},  {8, LINK_PREVIOUS_PAGE, 12},   {0, LINK_PREVIOUS_PAGE, 0},
        {10, LINK_FIRST_PAGE, 8},     {0, LINK_FIRST_PAGE, 8},       {10, LINK_LAST_PAGE, 12},
        {0, LINK_LAST_PAGE, 12},      {10, LINK_EXIT_FRAMEWORK, 0},  {10, LINK_RECENT_PAGES, 0},
        {10, 10, 0},                  {10, 15, 0},
    };
    for (const auto& c : cases) {
        exbr_set_current_child(icon(7), c.current ? icon(c.current) : 0);
        l.kind = c.kind;
        NodeId d = exhylk_destination(&l);
        EXPECT_EQ(d ? nd_number_of(d) : 0, c.destination) << c.current << " kind " << c.kind;
    }
    // Outside a Framework no page kind names anything.
    l.source = static_cast<int32_t>(icon(20));
    for (uint16_t kind : {1, 2, 3, 4}) {
        l.kind = kind;
        EXPECT_EQ(exhylk_destination(&l), 0u) << kind;
    }
}

TEST_F(Frameworks, PreviousWithoutACurrentPageAndExitOutsideAFrameworkDoNothing) {
    pages(false);
    begin();
    run();
    exbr_set_current_child(icon(7), 0);
    EXPECT_EQ(follow(LINK_PREVIOUS_PAGE, 9), 0);
    EXPECT_EQ(exk_get_current_icon(), icon(8));   // the finished page
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(follow(LINK_EXIT_FRAMEWORK, 20), 0);
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
}

TEST_F(Frameworks, ADestinationThatIsNoPageGoesNowhere) {
    pages(false);
    begin();
    run();
    ASSERT_EQ(exk_get_state(), EXK_ST_STOPPED);
    LinkRecord l;
    l.source = static_cast<int32_t>(icon(9));
    for (uint16_t target : {9, 7, 20, 1, 900}) {
        l.kind = LINK_ICON;
        l.target = static_cast<int32_t>(icon(target));
        EXPECT_EQ(exhylk_follow(&l), 0) << target;
    }
    // A calculated destination counts only when it is a page.
    l.kind = LINK_CALCULATED;
    l.expression_icon = static_cast<int32_t>(icon(20));
    l.expression_property = LINK_EXPR_TARGET;
    expr(icon(20), LINK_EXPR_TARGET, std::to_string(icon(9)));
    EXPECT_EQ(exhylk_follow(&l), 0);
    expr(icon(20), LINK_EXPR_TARGET, "10");   // a node number is no icon id
    EXPECT_EQ(exhylk_follow(&l), 0);
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(exk_get_current_icon(), icon(8));   // the finished page
    expr(icon(20), LINK_EXPR_TARGET, std::to_string(icon(10)));
    EXPECT_EQ(exhylk_follow(&l), 1);
    run();
    EXPECT_EQ(page(), icon(10));
    // Without the page-search module the Recent Pages and Find dialogs
    // do not open.
    l.kind = LINK_RECENT_PAGES;
    EXPECT_EQ(exhylk_follow(&l), 0);
    l.kind = LINK_FIND;
    EXPECT_EQ(exhylk_follow(&l), 0);
}

TEST_F(Frameworks, GoingBackAddsNoPage) {
    pages(false);
    begin();
    run();
    EXPECT_EQ(follow(LINK_NEXT_PAGE, 9), 1);   // history: 8, 10
    EXPECT_EQ(follow(LINK_BACK, 10), 1);
    EXPECT_EQ(page(), icon(8));
    EXPECT_EQ(exhist_get_page(1), icon(10));
    EXPECT_EQ(exhist_get_page(2), icon(8));
    EXPECT_EQ(exhist_get_page(3), 0u);
}

// Root 1: Framework 60 (page 61 holding Navigate 62, a call to page 71),
// then Framework 70 whose page 71 holds Navigate 73 (a call to page 81)
// before Framework 80 (pages 81 and 82).
class Calls : public FlowRun {
protected:
    void build(bool first_link_calls) {
        tk::IconTree t;
        t.add(1, ICON_MAP);
        tk::tk_add_framework(t, 60, 1);
        t.add(61, ICON_MAP, 60, 2);
        tk::tk_add_navigate(t, 62, 61, {.kind = LINK_ICON, .target = 71, .call = first_link_calls});
        tk::tk_add_framework(t, 70, 1);
        t.add(71, ICON_MAP, 70, 2);
        tk::tk_add_navigate(t, 73, 71, {.kind = LINK_ICON, .target = 81, .call = true});
        tk::tk_add_framework(t, 80, 71);
        t.add(81, ICON_MAP, 80, 2);
        t.add(82, ICON_MAP, 80, 2);
        start(t);
    }
};

TEST_F(Calls, ACallLinkToAFrameworkAlreadyCalledBecomesAJump) {
    build(true);
    run();
    // 62 called page 71; inside it 73 asks to call 81, whose Framework
    // lies in the called page: it jumps instead.
    EXPECT_EQ(exk_get_call_depth(), 1);
    EXPECT_EQ(exbr_get_current_child(icon(80)), icon(81));
    NodeId called = 0;
    exk_get_frame(0, &called);
    EXPECT_EQ(called, icon(71));
}

TEST_F(Calls, ACallLinkCallsWhenNothingStandsAbove) {
    build(false);
    run();
    // 62 jumped to 71; 73's call to 81 is a call.
    EXPECT_EQ(exk_get_call_depth(), 1);
    NodeId called = 0;
    exk_get_frame(0, &called);
    EXPECT_EQ(called, icon(81));
}

TEST_F(Calls, ACallLinkWithinItsOwnFrameworkJumps) {
    tk::IconTree t;
    t.add(1, ICON_MAP);
    tk::tk_add_framework(t, 60, 1);
    t.add(61, ICON_MAP, 60, 2);
    tk::tk_add_navigate(t, 62, 61, {.kind = LINK_NEXT_PAGE, .call = true});
    t.add(63, ICON_MAP, 60, 2);
    start(t);
    run();
    EXPECT_EQ(exk_get_call_depth(), 0);
    EXPECT_EQ(exbr_get_current_child(icon(60)), icon(63));
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// A page of the Framework's list whose parent link names another icon is a
// damaged link: a Navigate icon that would go on to it reports the icon
// error instead of leaving the learner on a page whose way on has gone.
TEST_F(Frameworks, ANextPageWhoseParentLinkIsDamagedIsReported) {
    ASSERT_TRUE(alerts_up());
    panes();
    pages(true);
    tree.find(10)->parent = 1;
    begin();
    run();
    EXPECT_EQ(entered_once(30), (V{1, 7, 30, 8, 9, 40}));
    EXPECT_EQ(pf::ui_shown().size(), 1u) << "the damaged page is reported";
    EXPECT_EQ(exk_get_current_icon(), icon(8)) << "the learner stays on the page";
    alerts_down();
}

}  // namespace
}  // namespace navtest
