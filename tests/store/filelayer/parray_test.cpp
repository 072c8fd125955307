// Pointer arrays: growth by steps, positions, and removal destroying objects.
#include <gtest/gtest.h>

#include "store/fspec.h"
#include "store/parray.h"

namespace {

// Its destructor bumps a counter the test owns, so the counter must outlive the array and its
// items.
struct Counted : PointerArrayItem {
    int* destroyed;
    explicit Counted(int* d) : destroyed(d) {}
    ~Counted() override { ++*destroyed; }
};

TEST(PointerArray, GrowsByStepsUntilThePositionFits) {
    PointerArray a;
    // The arguments give a first capacity of 10, growth by 10 and, with the final 1, positions
    // that start at 0.
    list_array_init(&a, 10, 10, 1);
    ASSERT_EQ(list_array_alloc(&a), 0);
    int destroyed = 0;
    // Capacity grows by whole steps until the position fits: 25 takes 10 to 20 to 30, and 30 needs
    // a 31st entry, so 40. The used count is the highest stored position plus one, holes included.
    struct Case {
        uint32_t position, capacity, used;
    } cases[] = {{3, 10, 4}, {9, 10, 10}, {25, 30, 26}, {30, 40, 31}};
    for (const Case& c : cases) {
        auto* item = new Counted(&destroyed);
        list_array_set(&a, c.position, item);
        EXPECT_EQ(a.capacity, c.capacity) << c.position;
        EXPECT_EQ(a.used, c.used) << c.position;
        EXPECT_EQ(list_array_get(&a, c.position), item);
    }
    // Position 31 equals the used count, so it reads as null although the capacity is 40.
    EXPECT_EQ(list_array_get(&a, 31), nullptr);
    EXPECT_EQ(list_array_get(&a, 4), nullptr);   // never stored: zero-filled
    list_array_free(&a);
    EXPECT_EQ(destroyed, 4);
}

TEST(PointerArray, GetAtOrPastUsedIsNull) {
    PointerArray a;
    list_array_init(&a, 10, 10, 1);
    list_array_alloc(&a);
    int destroyed = 0;
    for (uint32_t p = 0; p < 3; ++p) list_array_set(&a, p, new Counted(&destroyed));
    EXPECT_EQ(a.used, 3u);
    EXPECT_EQ(list_array_get(&a, 3), nullptr);
    EXPECT_NE(list_array_get(&a, 2), nullptr);
    list_array_free(&a);
}

TEST(PointerArray, RemoveDestroysAndLowersUsedOnlyAtTheEnd) {
    PointerArray a;
    list_array_init(&a, 2, 2, 1);
    list_array_alloc(&a);
    int destroyed = 0;
    for (uint32_t p = 0; p < 3; ++p) list_array_set(&a, p, new Counted(&destroyed));
    EXPECT_EQ(list_array_remove(&a, 1), 0);
    EXPECT_EQ(destroyed, 1);
    // A hole in the middle leaves the used count alone, so later items keep their positions.
    EXPECT_EQ(a.used, 3u);
    EXPECT_EQ(list_array_remove(&a, 1), FSP_ERR_NULL);   // empty entry
    EXPECT_EQ(list_array_remove(&a, 2), 0);
    // Only the removed last entry is dropped: the hole at 1 stays counted.
    EXPECT_EQ(a.used, 2u);
    EXPECT_EQ(list_array_remove(&a, 7), FSP_ERR_NULL);
    list_array_free(&a);
    // Freeing skips the two emptied entries and destroys the one item left.
    EXPECT_EQ(destroyed, 3);
}

TEST(PointerArray, OneBasedPositionsRefusePositionZero) {
    PointerArray a;
    list_array_init(&a, 4, 4, 0);
    list_array_alloc(&a);
    int destroyed = 0;
    auto* item = new Counted(&destroyed);
    list_array_set(&a, 0, item);
    EXPECT_EQ(a.used, 0u);
    // The refused item was not taken over by the array, so the test still owns it and must delete
    // it.
    delete item;
    list_array_set(&a, 1, new Counted(&destroyed));
    EXPECT_NE(list_array_get(&a, 1), nullptr);
    EXPECT_EQ(list_array_get(&a, 0), nullptr);
    list_array_free(&a);
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
