// Assigning and resetting system variables: values kept in the store read
// back through the getters, setters of their own, the variables that keep
// their value on a reset.
#include "vars_fixture.h"

namespace l6test {
namespace {

using SysVarSet = VarsTest;

struct AssignCase {
    int id;
    const char* assigned;
    const char* expected;   // read back, converted to the variable's type
};

TEST_F(SysVarSet, StoredVariablesReadBackInTheirType) {
    const AssignCase cases[] = {
        {SVID_LastX, "17", "i:17"},
        {SVID_Precision, "3.9", "i:3"},
        {SVID_JudgeString, "answer", "s:answer"},
        {SVID_GlobalTempo, "22", "r:22"},
        {SVID_EvalMessage, "a message longer than a few bytes", "s:a message longer than a few bytes"},
        {SVID_FirstName, "Bo", "s:Bo"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(exvar_set_text(0, c.id, 0, c.assigned)) << c.id;
        EXPECT_EQ(read(c.id), c.expected) << c.id;
    }
}

// Each assignment reads the old value first; a text read is a copy, and
// one kept would be a block lost on every later assignment.
TEST_F(SysVarSet, AssigningOverATextKeepsNoCopyOfTheOldOne) {
    const int ids[] = {SVID_EvalMessage, SVID_JudgeString, SVID_FirstName};
    for (int id : ids) {
        ASSERT_TRUE(exvar_set_text(0, id, 0, "the first text of some length")) << id;
        const int32_t live = mem_live_blocks();
        ASSERT_TRUE(exvar_set_text(0, id, 0, "a second text, as long as it")) << id;
        EXPECT_EQ(mem_live_blocks(), live) << id;
        EXPECT_EQ(read(id), "s:a second text, as long as it") << id;
    }
}

TEST_F(SysVarSet, UserNameSetsTheFirstName) {
    const std::pair<const char*, const char*> cases[] = {
        {"smith, john", "s:John"}, {"mary jones", "s:Mary"}, {"Lee,ann marie", "s:Ann"}, {"", "<empty>"},
    };
    for (const auto& [name, first] : cases) {
        exvar_set_text(0, SVID_UserName, 0, name);
        EXPECT_EQ(read(SVID_FirstName), first) << name;
    }
}

TEST_F(SysVarSet, EntryTextAndPrerollGoToTheirIcons) {
    exvar_set_text(0, SVID_EntryText, nd_make_id(1, 8), "typed");
    const char* text = exvar_lock_entry_text(nd_make_id(1, 8));
    EXPECT_STREQ(text, "typed");
    exvar_unlock_entry_text(nd_make_id(1, 8), text);
    exvar_set_int(0, SVID_Preroll, nd_make_id(1, 10), 40);
    ScriptValue v;
    exvar_get_preroll(nd_make_id(1, 10), &v);
    EXPECT_EQ(describe(v), "i:40");
    EXPECT_EQ(exvar_value_count(), 0) << "neither is kept in the values table";
}

TEST_F(SysVarSet, ResetForgetsStoredValuesExceptTheKeptOnes) {
    exvar_set_int(0, SVID_LastX, 0, 5);
    exvar_set_text(0, SVID_UserName, 0, "Ann");
    ScriptValue tempo;
    ev_value_set_real(40.0, &tempo);
    exvar_set_value(0, SVID_GlobalTempo, 0, &tempo);
    for (int id : {SVID_LastX, SVID_UserName, SVID_GlobalTempo}) sysvar_reset(id);
    EXPECT_EQ(read(SVID_LastX), "i:0");
    EXPECT_EQ(read(SVID_UserName), "s:Ann");
    EXPECT_EQ(read(SVID_GlobalTempo), "r:15");
    sysvar_reset(9000);   // no such variable: ignored
}

TEST_F(SysVarSet, StartValuesAreZeroButResume) {
    ScriptValue v;
    sysvar_start_value(SVID_Resume, &v);
    EXPECT_EQ(describe(v), "i:1") << "the piece resumes";
    sysvar_start_value(SVID_LastX, &v);
    EXPECT_EQ(describe(v), "i:0");
    ScriptValue initial;
    EXPECT_EQ(var_initial_value(&initial, 0, SVID_Resume), 1);
    EXPECT_EQ(describe(initial), "i:1");
}

}  // namespace
}  // namespace l6test
