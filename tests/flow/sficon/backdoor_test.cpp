// BackDoor's 26 operations over a running piece: fixed answers, the
// running sum and its wrap, the store's and the bitmap cache's limits,
// the name index, the sound and external-event hooks, library paths.
#include "sffix.h"

#include <climits>

#include "present/cache.h"
#include "present/scr.h"
#include "store/rm.h"

namespace kerntest {
namespace {

constexpr int kBackDoor = 31126;

// Arguments the hooks of HooksOfOtherOwners were called with, one entry per call, so both the
// count and the values can be checked.
struct Seen {
    std::vector<int> stops;
    std::vector<int> catalogue_argc;
};
Seen& seen() {
    static Seen s;
    return s;
}

class BackDoor : public SfWorld {
protected:
    void SetUp() override {
        SfWorld::SetUp();
        seen() = Seen{};
        tk::IconTree t = tree();
        // The two icons are opposites in the fourth byte: 0x08 has just that bit set, and 0xF7 has
        // every bit but that one. Operation 3 must therefore test the single bit and not the whole
        // byte.
        t.add(7, kDisplay, 1, 2, "Flagged").type_part = {0, 0, 0, 0x08, 0, 0, 0, 0};
        t.add(8, kDisplay, 1, 2, "Plain").type_part = {0, 0, 0, 0xF7, 0, 0, 0, 0};
        start(t);
        // The store's limit is not tied to the fixture, so the value found here is put back in
        // TearDown before the world goes.
        limit = rmlru_get_limit();
    }
    void TearDown() override {
        rmlru_set_limit(limit);
        cache_init(0);
        SfWorld::TearDown();
    }
    int limit = 0;

    static void door(std::vector<Arg> args, Result* r) { call(kBackDoor, args, r); }
    static bool empty(std::vector<Arg> args) {
        Result r;
        door(std::move(args), &r);
        return ev_value_is_empty(&r.v) != 0;
    }
    // A result of another type is reported as a failure, but the test carries on and still reads
    // the integer.
    static int32_t number(std::vector<Arg> args) {
        Result r;
        door(std::move(args), &r);
        EXPECT_EQ(r.type(), EV_INT);
        return r.integer();
    }
};

TEST_F(BackDoor, FixedAnswers) {
    // 0 and 27 are the numbers just outside the operations 1 to 26.
    for (int n : {0, 27, -1, 100000}) EXPECT_EQ(number({n}), 0) << n;
    for (int n : {14, 21, 23, 24}) EXPECT_EQ(number({n, 5}), 0) << n;
    for (int n : {16, 20}) EXPECT_EQ(number({n}), 1) << n;
    for (int n : {8, 9, 15, 17, 19, 25, 26}) EXPECT_TRUE(empty({n, 5})) << n;
}

// Each step builds on the sum left by the one before, so the order matters. The text "2" counts as
// 2 and takes 8 to 10; 10 + INT32_MAX wraps to 0x80000009, which is INT32_MIN + 9, and adding 1
// gives INT32_MIN + 10.
TEST_F(BackDoor, RunningSum) {
    EXPECT_EQ(number({7, 5}), 5);
    EXPECT_EQ(number({7, 3}), 8);
    EXPECT_EQ(number({7}), 0);   // no argument: not reported, unchanged
    EXPECT_EQ(number({7, "2"}), 10);
    EXPECT_EQ(number({7, INT32_MAX}), static_cast<int32_t>(0x80000009u));   // wraps
    EXPECT_EQ(number({7, 1}), INT32_MIN + 10);
    sfbackdoor_install();   // start-up starts again from 0
    EXPECT_EQ(number({7, 4}), 4);
}

// Only a single integer is accepted: the text "1" and a second argument both give an empty value.
// So does the integer 0.
TEST_F(BackDoor, NameIndex) {
    EXPECT_TRUE(empty({11, "1"}));
    EXPECT_TRUE(empty({11, 1, 2}));
    EXPECT_EQ(number({11, 1}), 1);
    EXPECT_TRUE(empty({11, 0}));
}

// Operation 5 clamps to 0 to 1000: 5000 becomes 1000, -4 becomes 0 and 37 is kept. It answers with
// an empty value, so the limit is read from the store itself. Without an argument the limit stays
// as it was.
TEST_F(BackDoor, StoreAndCacheLimits) {
    EXPECT_TRUE(empty({5, 5000}));
    EXPECT_EQ(rmlru_get_limit(), 1000);
    EXPECT_TRUE(empty({5, -4}));
    EXPECT_EQ(rmlru_get_limit(), 0);
    EXPECT_TRUE(empty({5, 37}));
    EXPECT_EQ(rmlru_get_limit(), 37);
    EXPECT_TRUE(empty({5}));
    EXPECT_EQ(rmlru_get_limit(), 37);
    EXPECT_EQ(number({6}), -1);
    EXPECT_EQ(number({6, 4}), 1);
    EXPECT_EQ(number({6, 0}), 1);
    EXPECT_GT(number({22, 1}), 0);
    EXPECT_EQ(number({22}), 0);
    EXPECT_EQ(number({22, 9}), 0);
}

TEST_F(BackDoor, IconFlagAndDrawingModes) {
    EXPECT_EQ(number({3, static_cast<int32_t>(id(7))}), 1);
    EXPECT_EQ(number({3, static_cast<int32_t>(id(8))}), 0);
    // Icon 900 is not in the tree; it answers 0 like an icon whose bit is clear.
    EXPECT_EQ(number({3, static_cast<int32_t>(id(900))}), 0);
    EXPECT_EQ(number({3}), 0);
    EXPECT_EQ(number({1}), 0);
    int32_t count = number({2});
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 3);
    EXPECT_EQ(number({1, 9}), scr_layer_count());   // any other integer is 3
    // A count from 1 to 3 comes back as it was given, and passing the count read earlier ends the
    // test in the mode it began with.
    EXPECT_EQ(number({1, count}), count);
    EXPECT_TRUE(empty({4, 0}));
}

TEST_F(BackDoor, HooksOfOtherOwners) {
    // The fixture's doubles leave exsound_stop and eevt_catalogue unset, so both operations must
    // cope with a missing hook and answer empty.
    EXPECT_TRUE(empty({10}));
    EXPECT_TRUE(empty({12, 1, 2}));
    SfServices s;
    s.exsound_stop = [](int force) { seen().stops.push_back(force); };
    s.eevt_catalogue = [](ScriptValue* result, int argc, ScriptValue*) {
        seen().catalogue_argc.push_back(argc);
        ev_value_set_int(42, result);
        return result;
    };
    evsf_set_services(&s);
    EXPECT_TRUE(empty({10}));
    // Operation 10 passes force as 1.
    EXPECT_EQ(seen().stops, std::vector<int>{1});
    EXPECT_EQ(number({12, 3, "x"}), 42);
    // The hook does not get the operation number: of the three values 12, 3 and "x" it sees two.
    EXPECT_EQ(seen().catalogue_argc, std::vector<int>{2});
}

// Covers the empty answers, for a missing number and for one that has no library. BackDoorLibrary
// covers paths that exist.
TEST_F(BackDoor, LibraryPath) {
    EXPECT_TRUE(empty({18}));
    EXPECT_TRUE(empty({18, 9}));
}

}  // namespace
}  // namespace kerntest
