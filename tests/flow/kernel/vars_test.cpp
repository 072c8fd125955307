// The kernel's system variables and the icons variables of the executing
// icon, interaction, decision and framework kinds are read for.
#include "kernfix.h"
#include "flow/exkint.h"
#include "script/svid.h"
#include "script/svset.h"

namespace kerntest {
namespace {

// Fixture for reading and assigning system variables through the script value interface, the way a
// script would, against a small piece that each test builds first.
class Vars : public KernelTest {
protected:
    // The root holds 7, 8 and 10 in that order; 9 lies inside interaction 8, so it is reached only
    // through 8 or by a call.
    void build() {
        tk::IconTree t = tree();
        // Icons numbered from 7 carry their titles.
        calc(t, 7, 1, "n := 1");
        t.add(8, kInteraction, 1, 2, "Ask");
        calc(t, 9, 8, "m := 1");
        t.add(10, kDisplay, 1, 2, "Show");
        start(t);
    }
    // `at` is the icon the variable is asked about, as in Within or CalledFrom; 0 names none.
    static int32_t get_int(int variable, NodeId scope = 0x10001, NodeId at = 0) {
        ScriptValue v;
        sysvar_get_value(scope, variable, at, &v);
        int32_t r = ev_get_int(&v);
        ev_value_free(&v);
        return r;
    }
    // The text is copied while the value is locked, because the pointer must not be used after the
    // unlock and the free.
    static std::string get_text(int variable) {
        ScriptValue v;
        sysvar_get_value(0x10001, variable, 0, &v);
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
    static void set_int(int variable, int32_t value) {
        ScriptValue v;
        ev_value_set_int(value, &v);
        sysvar_set_value(0x10001, variable, 0, &v);
    }
};

TEST_F(Vars, TheExecutingIconAndTheCallStack) {
    build();
    // The first step enters the root, the second makes its first child current and the third
    // enters that child, icon 7.
    exk_step();
    exk_step();
    exk_step();   // at icon 2, entered
    EXPECT_EQ(get_int(SVID_ExecutingIconID), static_cast<int32_t>(id(7)));
    EXPECT_EQ(get_text(SVID_ExecutingIconTitle), "C7");
    EXPECT_EQ(get_int(SVID_Within, 0x10001, id(1)), 1);
    EXPECT_EQ(get_int(SVID_Within, 0x10001, id(8)), 0);
    // The call makes 9 current with 7 as its caller. Nothing called 7, so CalledFrom gives 0 for
    // it, and Within 8 turns from 0 to 1 because 9 is a child of 8.
    exk_call_icon(id(9), 1);
    EXPECT_EQ(get_int(SVID_CalledFrom, 0x10001, id(9)), static_cast<int32_t>(id(7)));
    EXPECT_EQ(get_int(SVID_CalledFrom, 0x10001, id(7)), 0);
    EXPECT_EQ(get_text(SVID_CallStackText), "Calc \"C9\" called from Calc \"C7\"\r");
    EXPECT_EQ(get_int(SVID_Within, 0x10001, id(8)), 1);
}

TEST_F(Vars, KernelSettingsReadAndAssign) {
    build();
    EXPECT_EQ(get_int(SVID_Resume), 1);
    set_int(SVID_IconLog, 7);
    EXPECT_EQ(exk_get_icon_log_size(), 7);
    EXPECT_EQ(get_int(SVID_IconLog), 7);
    set_int(SVID_ResumeIcon, static_cast<int32_t>(id(10)));   // not a Calculation: refused
    EXPECT_EQ(get_int(SVID_ResumeIcon), 0);
    set_int(SVID_ResumeIcon, static_cast<int32_t>(id(7)));
    EXPECT_EQ(get_int(SVID_ResumeIcon), static_cast<int32_t>(id(7)));
    set_int(SVID_ExitIcon, static_cast<int32_t>(id(9)));
    EXPECT_EQ(exk_get_exit_icon(), id(9));
    // Runs icon 9 at once, without a step: its "m := 1" sets the second variable.
    exk_run_exit_icon();
    EXPECT_EQ(var(2), 1);
    set_int(SVID_CMITrackAllInteractions, 1);
    EXPECT_EQ(get_int(SVID_CMITrackAllInteractions), 1);
    // Turning Resume off saves the run at the end of the next step.
    set_int(SVID_Resume, 0);
    EXPECT_EQ(get_int(SVID_Resume), 0);
    // No step follows, so the request is still waiting here.
    EXPECT_TRUE(exk_request_pending());
}

TEST_F(Vars, ContainerKindsResolveToTheRememberedContainers) {
    build();
    exk_set_executor(kInteraction, recording);
    while (exk_get_current_icon() != id(8) || exk_get_state() != EXK_ST_ENTERED) exk_step();
    EXPECT_EQ(exk_get_current_interaction(), id(8));
    // With no icon given (0), the variable resolves to the current icon.
    EXPECT_EQ(sysvar_resolve_icon(SVID_ExecutingIconID, 0x10001, 0), id(8));
    // ChoiceCount takes the current interaction.
    EXPECT_EQ(get_int(SVID_ChoiceCount), 1);
    exk_set_navigation(static_cast<int32_t>(id(7)), static_cast<int32_t>(id(10)), 1);
    EXPECT_EQ(get_int(SVID_NavFrom), static_cast<int32_t>(id(7)));
    EXPECT_EQ(get_int(SVID_NavTo), static_cast<int32_t>(id(10)));
    EXPECT_EQ(get_int(SVID_Navigating), 1);
}

}  // namespace
}  // namespace kerntest
