// OldStyleScrollBars: scroll bars made after it take the old look, and
// the run's restart brings the modern look back.
#include "present/ssb.h"
#include "script/exstate.h"
#include "sffix.h"

namespace kerntest {
namespace {

constexpr int kOldStyleScrollBars = 31194;

class ScrollBarStyle : public SfWorld {
protected:
    void TearDown() override {
        ssb_set_old_style(0);
        SfWorld::TearDown();
    }
};

TEST_F(ScrollBarStyle, OldStyleScrollBarsLastsUntilTheRunRestarts) {
    tk::IconTree t = tree();
    calc(t, 17, 1, "n := 1");
    start(t);
    ASSERT_EQ(ssb_get_old_style(), 0);
    EXPECT_EQ(call_int(kOldStyleScrollBars, {}), 1);
    EXPECT_EQ(ssb_get_old_style(), 1);
    ex_restart_state();
    EXPECT_EQ(ssb_get_old_style(), 0) << "a restart gives the modern look again";
}

}  // namespace
}  // namespace kerntest
