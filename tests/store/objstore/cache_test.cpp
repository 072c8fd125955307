// Loaded objects: users, the LRU list and its limit, the memory budget,
// discarded blocks, copies, and hash chains of the loaded-object table.
#include "store_fixture.h"

namespace l6test {
namespace {

using tk::StoreImage;
using tk::StoreObject;

// Checks how loaded objects are shared, kept, evicted and freed, by counting users, cached entries
// and bytes after each step. make_store writes a read-only store into slot 4 and keeps the
// original bytes in objects for comparison. A load adds a user and an unlock takes one away. At
// zero users the object moves to the LRU list, from which the limit, the memory budget or a purge
// can remove it. rm_get_users tells the states apart: 0 is cached, -1 is gone from the table.
class CacheTest : public StoreTest {
protected:
    // A read-only store in slot 4 with objects 1..n of `size` bytes each
    // (and any extra numbers given).
    void make_store(int n, size_t size, std::vector<uint32_t> extra = {}) {
        // The filler depends on the object number, so a load that returns a neighbour's bytes
        // fails the comparison.
        StoreImage im;
        for (int i = 1; i <= n; ++i)
            im.objects.push_back(StoreObject{static_cast<uint32_t>(i), 0xFFFF, tk::tk_filler(size, i, false), false, true});
        for (uint32_t x : extra) im.objects.push_back(StoreObject{x, 0xFFFF, tk::tk_filler(size, x, false), false, true});
        objects = im.objects;
        write_file("C.L6R", tk::tk_store_build(im));
        ASSERT_EQ(open("C.L6R", 4, 0), 0);
    }
    static uint32_t id(uint32_t n) { return rm_make_id(4, n); }
    std::vector<StoreObject> objects;
};

TEST_F(CacheTest, SharedLoadsNeedOneUnlockEach) {
    make_store(3, 100);
    MemHandle a = rm_load_object(id(1));
    MemHandle b = rm_load_object(id(1));
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(rm_get_users(id(1)), 2);
    // Two users share one block, so its 100 bytes are counted once.
    EXPECT_EQ(rm_get_memory_used(), 100);
    rm_unlock_object(id(1), 0);
    EXPECT_EQ(rmlru_get_count(), 0);
    EXPECT_EQ(mem_discard(a), 0) << "still in use, so not discardable";
    rm_unlock_object(id(1), 0);
    EXPECT_EQ(rm_get_users(id(1)), 0);
    EXPECT_EQ(rmlru_get_count(), 1);
    EXPECT_EQ(rmlru_get_cached_size(), 100);
    EXPECT_EQ(rm_load_object(id(1)), a) << "a cached object comes back without reading";
    EXPECT_EQ(rmlru_get_count(), 0);
    rm_unlock_object(id(1), 1);
    EXPECT_EQ(rm_get_loaded_block(id(1)), 0u) << "no users: not handed out";
}

// Objects stored in a read-only store stay in memory past the file's end;
// the objects on disk still read whole, each before and after them.
TEST_F(CacheTest, NewObjectsInAReadOnlyStoreLeaveTheOthersReadable) {
    for (int added : {1, 2}) {
        // Starts each round with empty tables, so that objects added in the round before do not
        // take part.
        rm_close_all();
        rm_startup();
        make_store(3, 64);
        for (int k = 0; k < added; ++k) {
            ObjectRef ref;
            rm_ref_init(&ref);
            ASSERT_EQ(rm_ref_set_new(&ref, 4, 5), RM_OK);
            const std::vector<uint8_t> data(20, static_cast<uint8_t>(k + 1));
            ASSERT_EQ(rm_store_object(ref.id, 5, block_of(data), 20), 0);
            // Storing leaves the caller as a user of the object, and that use has to be given
            // back.
            rm_unlock_object(ref.id, 0);
        }
        // Empties the cache, so the loads below must read the file again.
        rmlru_purge_all();
        for (uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(load(id(n)), objects[n - 1].data) << added << " added, object " << n;
    }
}

TEST_F(CacheTest, LimitKeepsAtMostOneMoreThanItself) {
    struct Case {
        int limit;
        int unlocked;
        int cached;
    } cases[] = {{500, 502, 501}, {0, 1, 1}, {0, 2, 1}, {3, 10, 4}};
    // Room is made before the newly freed object is added, hence the one extra. With limit 3, ten
    // unlocks leave objects 7 to 10; with limit 0 the second unlock evicts the first object.
    for (const Case& c : cases) {
        rm_close_all();
        rm_startup();
        make_store(c.unlocked, 8);
        rmlru_set_limit(c.limit);
        for (int i = 1; i <= c.unlocked; ++i) {
            ASSERT_NE(rm_load_object(id(static_cast<uint32_t>(i))), 0u);
            rm_unlock_object(id(static_cast<uint32_t>(i)), 0);
        }
        EXPECT_EQ(rmlru_get_count(), c.cached) << "limit " << c.limit;
        EXPECT_EQ(rm_get_users(id(static_cast<uint32_t>(c.unlocked))), 0) << "the newest stays";
        // When nothing was evicted, object 1 is also the newest and must still be there.
        if (c.cached < c.unlocked) {
            EXPECT_EQ(rm_get_users(id(1)), -1) << "the oldest went first";
        }
        rm_close_store(4);
    }
    rmlru_set_limit(500);
}

TEST_F(CacheTest, SettingTheLimitClampsAndTrims) {
    make_store(20, 8);
    // Loading and unlocking one at a time puts the objects on the list in number order, with 1 the
    // oldest.
    for (uint32_t i = 1; i <= 20; ++i) rm_load_object(id(i)), rm_unlock_object(id(i), 0);
    EXPECT_EQ(rmlru_get_count(), 20);
    rmlru_set_limit(2000);
    EXPECT_EQ(rmlru_get_limit(), 1000);
    rmlru_set_limit(5);
    // Setting the limit trims to exactly 5, without the one extra that unlocking allows, so 16 to
    // 20 stay.
    EXPECT_EQ(rmlru_get_count(), 5);
    EXPECT_EQ(rm_get_users(id(15)), -1);
    EXPECT_EQ(rm_get_users(id(16)), 0);
    rmlru_set_limit(-5);
    EXPECT_EQ(rmlru_get_limit(), 0);
    EXPECT_EQ(rmlru_get_count(), 0);
    EXPECT_EQ(rm_get_memory_used(), 0);
    EXPECT_EQ(rm_get_table_count(), 0);
}

TEST_F(CacheTest, DiscardedBlocksAreReadAgain) {
    make_store(2, 300);
    MemHandle a = rm_load_object(id(2));
    rm_unlock_object(id(2), 0);
    ASSERT_EQ(mem_discard(a), 1);
    EXPECT_EQ(rm_get_memory_used(), 300) << "counted until the store notices";
    EXPECT_EQ(load(id(2)), objects[1].data);
    // Still 300 and not 600: the lost block was taken off the count before the new one was added.
    EXPECT_EQ(rm_get_memory_used(), 300);
    EXPECT_EQ(rmlru_get_count(), 1);
    MemHandle b = rm_load_object(id(1));
    rm_unlock_object(id(1), 0);
    mem_discard(b);
    // Only object 1 lost its block, so object 2 stays on the list.
    EXPECT_EQ(rmlru_purge_discarded(), 1);
    EXPECT_EQ(rmlru_get_count(), 1);
}

TEST_F(CacheTest, BudgetFreesOldestUntilHalfTheExcessIsGone) {
    make_store(10, 1000);
    // Four objects of 1000 bytes fit. The fifth would make 5000, an excess of 500; half of that is
    // 250, and freeing one object already covers it.
    mem_budget = 4500;
    for (uint32_t i = 1; i <= 10; ++i) {
        ASSERT_NE(rm_load_object(id(i)), 0u);
        rm_unlock_object(id(i), 0);
        EXPECT_LE(rm_get_memory_used(), 4500) << i;
    }
    // Each load past the fourth frees exactly the one oldest object.
    EXPECT_EQ(rmlru_get_count(), 4);
    for (uint32_t i = 1; i <= 6; ++i) EXPECT_EQ(rm_get_users(id(i)), -1) << i;
    for (uint32_t i = 7; i <= 10; ++i) EXPECT_EQ(rm_get_users(id(i)), 0) << i;
}

int32_t g_outer_bytes = 0;
int32_t g_outer_released = 0;

TEST_F(CacheTest, BudgetAsksTheOuterCacheForTheRest) {
    make_store(3, 1000);
    mem_budget = 2500;
    g_outer_bytes = 3000;
    g_outer_released = 0;
    RmOuterCache media;
    media.bytes = [] { return g_outer_bytes; };
    media.oldest_use = [] { return 5u; };
    media.release = [](int32_t n) { g_outer_released += n; };
    rm_set_outer_cache(RM_CACHE_MEDIA, &media);
    ASSERT_NE(rm_load_object(id(1)), 0u);
    // Outer bytes, own bytes and the new object minus the budget: 1500 bytes too many, all asked
    // of the outer cache because the store has nothing of its own to free.
    EXPECT_EQ(g_outer_released, 3000 + 0 + 1000 - 2500);
    rm_set_outer_cache(RM_CACHE_MEDIA, nullptr);
}

TEST_F(CacheTest, CopiesAreTheCallersOwn) {
    make_store(2, 64);
    // Nobody else uses object 1, so its block leaves the table and now belongs to the caller, who
    // must free it.
    MemHandle only = rm_copy_object(id(1));
    ASSERT_NE(only, 0u);
    EXPECT_EQ(rm_get_users(id(1)), -1) << "a sole user takes the block itself";
    EXPECT_EQ(rm_get_memory_used(), 0);
    mem_free(only);
    MemHandle shared = rm_load_object(id(2));
    MemHandle dup = rm_copy_object(id(2));
    ASSERT_NE(dup, 0u);
    EXPECT_NE(dup, shared);
    EXPECT_EQ(mem_compare(dup, shared), 0);
    EXPECT_EQ(rm_get_users(id(2)), 1);
    mem_free(dup);
    // Replacing works only while there is a single user, since a second one would still hold the
    // old block.
    EXPECT_EQ(rm_replace_loaded_block(id(2), shared), 1);
    rm_load_object(id(2));
    EXPECT_EQ(rm_replace_loaded_block(id(2), shared), 0) << "two users";
}

TEST_F(CacheTest, ChainedEntriesSurviveRemovalOfTheirHome) {
    // 1, 1025 and 2049 share a home entry.
    make_store(1, 16, {1025, 2049, 3073});
    for (uint32_t n : {1u, 1025u, 2049u, 3073u}) ASSERT_NE(rm_load_object(id(n)), 0u) << n;
    // The order of unlocking sets the LRU order: 1025, 1, 3073, 2049. The purges below rely on it,
    // and it differs from the load order so that the two cannot be confused.
    for (uint32_t n : {1025u, 1u, 3073u, 2049u}) rm_unlock_object(id(n), 0);
    EXPECT_EQ(rm_get_table_count(), 4);
    EXPECT_EQ(rmlru_purge_object(id(1)), 1) << "the home entry; a successor moves in";
    EXPECT_EQ(rmlru_purge(1, 0, 0, 0), 1) << "the oldest: 1025";
    EXPECT_EQ(rm_get_users(id(1025)), -1);
    EXPECT_EQ(rm_get_users(id(3073)), 0);
    EXPECT_EQ(rm_get_users(id(2049)), 0);
    EXPECT_EQ(load(id(2049)), objects[2].data);
    EXPECT_EQ(rmlru_purge(1, 0, 0, 0), 1) << "the LRU order held across the move: 3073 is oldest";
    EXPECT_EQ(rm_get_users(id(3073)), -1);
    EXPECT_EQ(rmlru_purge_all(), 1);
    EXPECT_EQ(rm_get_table_count(), 0);
    EXPECT_EQ(rm_get_memory_used(), 0);
}

TEST_F(CacheTest, ClosingFreesEveryObjectOfTheSlot) {
    make_store(5, 32);
    for (uint32_t i = 1; i <= 5; ++i) rm_load_object(id(i));
    // One object is cached and four are still in use, so closing has to free both sorts.
    rm_unlock_object(id(1), 0);
    int blocks = mem_live_blocks();
    EXPECT_EQ(rm_close_store(4), 0);
    EXPECT_EQ(rm_get_table_count(), 0);
    EXPECT_EQ(rmlru_get_count(), 0);
    EXPECT_EQ(rm_get_memory_used(), 0);
    // At least the five object blocks must go; closing may free blocks of the slot itself as well.
    EXPECT_LE(mem_live_blocks(), blocks - 5);
}

}  // namespace
}  // namespace l6test
