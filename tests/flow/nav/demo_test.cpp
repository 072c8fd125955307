// The flowline of the demo piece and the end-to-end runs, played on the
// flow kernel in this process.
#include <vector>

#include "navfix.h"

namespace navtest {
namespace {

class Demo : public FlowRun {
protected:
    void build(bool stop_on_page) {
        // An empty list makes open() leave the tree's declarations alone; otherwise it would
        // replace the header words with those for n, seen and limit.
        variables.clear();
        tk::IconTree t;
        tk::tk_add_map(t, 1, 0);
        tk::tk_add_variables(t, tk::tk_flow_demo_variables());
        tk::tk_add_flow_demo(t, 1, 100, stop_on_page);
        start(t);
    }
    // Variable numbers start at 1. They select the integer overload of var(), since the lookup by
    // name has nothing to search once the list is cleared.
    enum { kPasses = 1, kPages, kEntered, kLeft, kTotal };
};

TEST_F(Demo, WalksItsDecisionAndFramework) {
    build(false);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_EQ(var(kPasses), 111);
    EXPECT_EQ(var(kPages), 3);
    EXPECT_EQ(var(kEntered), 1);
    EXPECT_EQ(var(kLeft), 1);
    EXPECT_EQ(var(kTotal), 114);
    // Ends the test on a short run, because begin() + 6 below would pass the end.
    ASSERT_GE(entered.size(), 6u);
    EXPECT_EQ((std::vector<uint16_t>{entered.begin(), entered.begin() + 6}),
              (std::vector<uint16_t>{1, 100, 101, 102, 103, 104}));
    EXPECT_EQ(entered.back(), 130);
}

TEST_F(Demo, StopsOnAPageWithoutANavigateIcon) {
    build(true);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(exk_get_current_icon(), icon(115));
    EXPECT_EQ(var(kPages), 2);
    EXPECT_EQ(var(kTotal), 0);
    EXPECT_EQ(exhist_get_page(1), icon(115));
    EXPECT_EQ(exhist_get_page(2), icon(112));
}

}  // namespace
}  // namespace navtest
