// Assignments and reads of the store as the interpreter makes them, over
// and over: entries that later inserts move, the list a variable holds
// through reassignments, and calls of ArrayGet and ArraySet in a loop
// whose variable values the run keeps between instructions.
#include "vars_fixture.h"
#include "script/evdec.h"
#include "script/evp.h"
#include "script/evrun.h"

namespace l6test {
namespace {

class VarLookup : public VarsTest {
protected:
    static std::string describe_array(int32_t index) {
        ScriptValue arg, result;
        ev_value_set_int(index, &arg);
        sf_array_get(&result, 1, &arg);
        std::string s = describe(result);
        ev_value_free(&result);
        return s;
    }
};

TEST_F(VarLookup, EntriesMovedByLaterInsertsAreStillFound) {
    // Text (11) and Greeting (3) share the low bits of their ids; Other (12)
    // is also declared by icon 7.  Each first use inserts an entry before
    // the ones already found and moves them.
    ASSERT_TRUE(exvar_set_int(0, kText, 0, 111));
    EXPECT_EQ(read(kText), "i:111");
    ASSERT_TRUE(exvar_set_int(nd_make_id(1, 7), kOther, nd_make_id(1, 7), 77));
    EXPECT_EQ(read(kGreeting), "s:hi");
    EXPECT_EQ(read(kText), "i:111");
    EXPECT_EQ(read(kScore), "i:42");
    ASSERT_TRUE(exvar_set_int(0, kOther, 0, 12));
    EXPECT_EQ(read(kOther), "i:12");
    EXPECT_EQ(read(kOther, 0, nd_make_id(1, 7)), "i:77");
    EXPECT_EQ(read(kText), "i:111");
    ASSERT_TRUE(exvar_set_int(0, kGreeting, 0, 3));
    EXPECT_EQ(read(kGreeting), "i:3");
    EXPECT_EQ(read(kText), "i:111");
    EXPECT_EQ(read(kOther, 0, nd_make_id(1, 7)), "i:77");
}

TEST_F(VarLookup, AVariableHearsOfItsListOnlyWhileItHoldsIt) {
    uint32_t saved = extrig_get_mask();
    extrig_set_mask(1u << EXTRIG_EVENT_VARIABLE);
    ScriptValue list;
    ASSERT_NE(list_value_new(EV_LIST, 0, &list), nullptr);
    ScriptValue one;
    ev_value_set_int(1, &one);
    ASSERT_TRUE(exvar_set_value(0, kText, 0, &list));
    ASSERT_TRUE(exvar_set_value(0, kText, 0, &list)) << "the same list again";
    exvar_clear_changed();
    ASSERT_EQ(list_value_append(&list, &one), 0);
    EXPECT_TRUE(exvar_is_marked_changed(kText));
    EXPECT_EQ(list_value_add_ref(&list), 3u) << "ours, the variable's and this one";
    list_value_release(&list);

    ASSERT_TRUE(exvar_set_int(0, kText, 0, 5));
    exvar_clear_changed();
    ASSERT_EQ(list_value_append(&list, &one), 0);
    EXPECT_FALSE(exvar_is_marked_changed(kText));
    EXPECT_EQ(list_value_add_ref(&list), 2u) << "the variable let go";
    list_value_release(&list);
    ev_value_free(&list);
    extrig_set_mask(saved);
}

TEST_F(VarLookup, ArrayCallsInALoopSeeEveryAssignment) {
    const char* code =
        "Text := 1\r"
        "repeat with Other := 1 to 4\r"
        " ArraySet(Other, Text)\r"
        " Text := Text + ArrayGet(Other) + Other\r"
        "end repeat";
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    ASSERT_EQ(evp_compile(nd_make_id(1, 1), code, &block, &size, 1, '.', ',', &pos, &len), 0) << pos;
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    for (int fused : {1, 0}) {
        evd_set_fusing(fused);
        ScriptValue r;
        ev_run_block(nd_make_id(1, 1), bytes, static_cast<uint32_t>(size), &r, 1);
        ev_value_free(&r);
        // 1 -> 3 -> 8 -> 19 -> 42
        EXPECT_EQ(read(kText), "i:42") << "fused " << fused;
        EXPECT_EQ(describe_array(4), "i:19") << "fused " << fused;
    }
    evd_set_fusing(1);
    mem_unlock(block);
    mem_free(block);
}

}  // namespace
}  // namespace l6test
