// ArrayGet and ArraySet through the call path: the index range, the
// assignment lock, and ownership of stored text.
#include <gtest/gtest.h>

#include <string>

#include "script/evlock.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvar.h"

namespace {

// Calls the two array functions by id through evsf_call, as compiled script would, then checks the
// returned value and what the array keeps. The helpers set and get build the arguments and hand
// back a result the caller must free; take_text turns it into a std::string and does so. The
// array, the error code and the assignment lock are shared state, so TearDown resets them and then
// compares the live memory blocks with the count from SetUp.
constexpr int kArrayGet = 31058;
constexpr int kArraySet = 31059;

class Array : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(evsf_init_table(), 1);
        ev_set_error(0);
        // Counted after the table is built, so its blocks belong to the baseline; TearDown has to
        // compare before evsf_free_table.
        live_ = mem_live_blocks();
    }
    void TearDown() override {
        // Must come before the block count, or texts still held in the array would look like
        // leaks.
        exarray_free();
        while (ev_assign_locked()) ev_assign_unlock();
        ev_set_error(0);
        EXPECT_EQ(mem_live_blocks(), live_);
        evsf_free_table();
    }
    // ArraySet(index, text) with the index given as text, as code compiled
    // with a string there would pass it.
    ScriptValue set(const std::string& index, const char* text) {
        ScriptValue args[2], result;
        ev_value_set_text(&args[0], index.c_str());
        ev_value_set_text(&args[1], text);
        ev_value_clear(&result);
        evsf_call(0x10001, kArraySet, 2, args, &result);
        ev_value_free(&args[0]);
        ev_value_free(&args[1]);
        return result;
    }
    ScriptValue get(int32_t index) {
        ScriptValue arg, result;
        ev_value_set_int(index, &arg);
        ev_value_clear(&result);
        evsf_call(0x10001, kArrayGet, 1, &arg, &result);
        return result;
    }
    // Frees the value behind the copy, so the caller must not use its own ScriptValue afterwards.
    // The marker text keeps a number from passing for an empty string.
    static std::string take_text(ScriptValue v) {
        std::string s = ev_type(&v) == EV_STRING ? exvar_lock_text(&v) : "<not a string>";
        if (ev_type(&v) == EV_STRING) exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
    int32_t live_ = 0;
};

struct SlotCase {
    int32_t index;
    bool accepted;
};

TEST_F(Array, IndexRange) {
    // 2500 is the last index accepted and 2501 the first refused. A refused index gives an empty
    // result and leaves the error code at 0.
    const SlotCase cases[] = {{0, true}, {1, true}, {2500, true}, {2501, false}, {-1, false}, {70000, false}};
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.index);
        ScriptValue r = set(std::to_string(c.index), "a value of 16 bytes");
        EXPECT_EQ(ev_value_is_empty(&r), c.accepted ? 0 : 1);
        EXPECT_EQ(take_text(r), c.accepted ? "a value of 16 bytes" : "");
        EXPECT_EQ(take_text(get(c.index)), c.accepted ? "a value of 16 bytes" : "");
        EXPECT_EQ(ev_get_error(), 0);
    }
    EXPECT_EQ(take_text(get(2)), "");   // never set
}

// The release itself is proved by TearDown's block count; the body only shows that the last text
// wins.
TEST_F(Array, OverwriteReleasesTheOldValue) {
    take_text(set("7", "123456789"));
    take_text(set("7", "abcdefghijklmnop"));
    take_text(set("7", "short"));
    EXPECT_EQ(take_text(get(7)), "short");
    ScriptValue n;
    ScriptValue args[2];
    ev_value_set_int(8, &args[0]);
    ev_value_set_real(2.5, &args[1]);
    evsf_call(0, kArraySet, 2, args, &n);
    ScriptValue back = get(8);
    EXPECT_EQ(ev_type(&back), EV_REAL);
    EXPECT_DOUBLE_EQ(ev_get_real(&back), 2.5);
}

TEST_F(Array, SetWhileLockedIsImproper) {
    take_text(set("3", "kept"));
    ev_assign_lock();
    ScriptValue r = set("3", "changed");
    EXPECT_EQ(ev_get_error(), EV_ERR_IMPROPER_ASSIGNMENT);
    EXPECT_EQ(ev_value_is_empty(&r), 1);
    ev_set_error(0);
    EXPECT_EQ(take_text(get(3)), "kept");   // reading is allowed
    ev_assign_unlock();
    take_text(set("3", "changed"));
    EXPECT_EQ(take_text(get(3)), "changed");
    EXPECT_EQ(ev_get_error(), 0);
}

TEST_F(Array, OutOfMemoryReportsError11) {
    // The text has to be too long for inline storage, so that it needs a block and meets the
    // failing hook.
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    ScriptValue r = set("4", "a text longer than inline");
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(ev_get_error(), EV_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(ev_value_is_empty(&r), 1);
    ev_set_error(0);
    EXPECT_EQ(take_text(get(4)), "");
}

}  // namespace
