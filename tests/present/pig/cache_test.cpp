// The prepared-bitmap cache: sorted entries, eviction of the least
// recently used, replacement, release, discarded bitmaps, and the
// memory-release callback's order (discarded entries, store objects, then
// the whole cache).
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "flow/exidle.h"
#include "platform/sys/clock.h"
#include "present/cache.h"
#include "store/rm.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;

struct BitmapCache : gdit::GdiTest {
    void SetUp() override {
        gdit::GdiTest::SetUp();
        clock_use_fake(1000);
    }
    void TearDown() override {
        cache_free();
        clock_use_real();
        gdit::GdiTest::TearDown();
    }
    // A 4 x 4 colour bitmap (64 bytes), with a 16 x 2 mask (4 bytes) when asked.
    static CacheEntry entry(int16_t variant, bool mask = false) {
        CacheEntry e;
        e.variant = variant;
        e.image = CreateBitmap(4, 4, 1, 32, nullptr);
        if (mask) e.mask = CreateBitmap(16, 2, 1, 1, nullptr);
        return e;
    }
    // 1 when cache_get has (key, variant), its bitmap selected and put back.
    static int found(int32_t key, int16_t variant) {
        gdit::MemDc a(1, 1), m(1, 1);
        CacheDcPair dcs{a.dc, m.dc};
        CacheEntry got;
        if (!cache_get(key, variant, &dcs, &got)) return 0;
        cache_deselect(got, &dcs);
        return 1;
    }
    static std::vector<std::pair<int32_t, int16_t>> keys() {
        std::vector<std::pair<int32_t, int16_t>> out;
        CacheEntry e;
        for (int i = 0; cache_entry_at(i, &e); ++i) out.emplace_back(e.key, e.variant);
        return out;
    }
};

TEST_F(BitmapCache, SortedByKeyThenSignedVariantWithByteCost) {
    ASSERT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
    EXPECT_EQ(1, cache_put(3, entry(2)));
    EXPECT_EQ(1, cache_put(3, entry(-1, true)));
    EXPECT_EQ(1, cache_put(1, entry(0)));
    EXPECT_EQ(1, cache_put(3, entry(0)));
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{1, 0}, {3, -1}, {3, 0}, {3, 2}}));
    EXPECT_EQ(cache_bytes_in_use(), 4 * 64 + 4);
    CacheEntry none;
    EXPECT_EQ(0, cache_put(9, none)) << "no image, no entry";
    // Dropping a key removes (key, 0) and the renderings after it.
    cache_drop_key(3);
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{1, 0}, {3, -1}}));
    EXPECT_EQ(cache_bytes_in_use(), 64 + 64 + 4);
    for (auto [key, variant, want] : {std::tuple{1, 0, 1}, {3, -1, 1}, {3, 0, 0}, {3, 2, 0}})
        EXPECT_EQ(found(key, static_cast<int16_t>(variant)), want) << key << "," << variant;
    // Entries after a dropped one move down and are still found.
    cache_put(5, entry(0));
    EXPECT_EQ(found(5, 0), 1);
    cache_drop_key(1);
    EXPECT_EQ(found(3, -1), 1);
    EXPECT_EQ(found(5, 0), 1);
    EXPECT_EQ(found(1, 0), 0);
    cache_drop_key(3);
    EXPECT_EQ(cache_count(), 2) << "no (3, 0): nothing goes";
}

// Lookups come in the display list's order, and out of it: every one must
// find its own entry, or none, whatever the lookup before it found, also
// after entries came and went.
TEST_F(BitmapCache, LookupsInAnyOrderFindTheirOwnEntry) {
    ASSERT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
    std::vector<std::pair<std::pair<int32_t, int16_t>, HBITMAP>> put;
    for (auto [key, variant] : std::vector<std::pair<int32_t, int16_t>>{{2, 1}, {3, 1}, {4, 0}, {4, 2}, {6, -1}, {9, 1}}) {
        const CacheEntry e = entry(variant);
        ASSERT_EQ(1, cache_put(key, e));
        put.push_back({{key, variant}, e.image});
    }
    auto image_of = [&](int32_t key, int16_t variant) -> HBITMAP {
        for (const auto& [kv, image] : put)
            if (kv == std::make_pair(key, variant)) return image;
        return 0;
    };
    gdit::MemDc a(1, 1), m(1, 1);
    auto check = [&](const std::vector<std::pair<int32_t, int16_t>>& order) {
        for (auto [key, variant] : order) {
            SCOPED_TRACE(testing::Message() << "key " << key << " variant " << variant);
            CacheDcPair dcs{a.dc, m.dc};
            CacheEntry got;
            const HBITMAP want = image_of(key, variant);
            ASSERT_EQ(want ? 1 : 0, cache_get(key, variant, &dcs, &got));
            if (!want) continue;
            EXPECT_EQ(got.image, want);
            EXPECT_EQ(GetCurrentObject(a.dc, OBJ_BITMAP), want);
            cache_deselect(got, &dcs);
        }
    };
    // A repaint's order: each key's plain rendering (often missing), then its variants.
    check({{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {4, 2}, {6, 0}, {6, -1}, {9, 0}, {9, 1}});
    // Backwards, skipping, asking twice, and past both ends.
    check({{9, 1}, {9, 1}, {6, -1}, {2, 1}, {4, 2}, {1, 0}, {10, 0}, {5, 0}, {4, 0}, {3, 2}, {2, 1}});
    // Forward over graphics that are not cached, near and far.
    check({{1, 0}, {3, 1}, {5, 0}, {6, -1}, {1, 1}, {4, 2}, {9, 1}, {0, 0}, {9, 2}, {2, 1}, {7, 0}, {10, 1}});
    cache_drop_key(4);
    put.erase(put.begin() + 2, put.begin() + 4);
    const CacheEntry e = entry(0);
    ASSERT_EQ(1, cache_put(5, e));
    put.push_back({{5, 0}, e.image});
    check({{3, 1}, {4, 0}, {4, 2}, {5, 0}, {6, -1}, {2, 1}, {5, 0}, {9, 1}});
}

// A key's renderings are looked up from one place: many of one key beside
// single renderings of its neighbours must each be found, and only they.
TEST_F(BitmapCache, ManyRenderingsOfOneKeyAreEachFound) {
    ASSERT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
    std::vector<std::tuple<int32_t, int16_t, HBITMAP>> put;
    auto add = [&](int32_t key, int16_t variant) {
        const CacheEntry e = entry(variant);
        ASSERT_EQ(1, cache_put(key, e));
        put.emplace_back(key, variant, e.image);
    };
    for (int16_t v = -2; v <= 9; ++v) add(7, v);
    add(6, 1);
    add(8, 0);
    add(7 + 64, 0);   // the same place in a table of 64 or more slots
    gdit::MemDc a(1, 1), m(1, 1);
    for (int32_t key : {6, 7, 8, 7 + 64, 7 + 128})
        for (int16_t variant = -3; variant <= 10; ++variant) {
            SCOPED_TRACE(testing::Message() << "key " << key << " variant " << variant);
            HBITMAP want = 0;
            for (const auto& [k, v, image] : put)
                if (k == key && v == variant) want = image;
            CacheDcPair dcs{a.dc, m.dc};
            CacheEntry got;
            ASSERT_EQ(want ? 1 : 0, cache_get(key, variant, &dcs, &got));
            if (!want) continue;
            EXPECT_EQ(got.image, want);
            cache_deselect(got, &dcs);
        }
}

// Walks forward in strides of every length over a cache of every other
// key: each lookup lands near or far after the last one.
TEST_F(BitmapCache, ForwardWalksInAnyStrideFindTheirOwnEntry) {
    ASSERT_EQ(1, cache_init(64));
    std::vector<HBITMAP> image(64, 0);
    for (int32_t key = 2; key <= 60; key += 2) {
        const CacheEntry e = entry(1);
        ASSERT_EQ(1, cache_put(key, e));
        image[static_cast<size_t>(key)] = e.image;
    }
    gdit::MemDc a(1, 1), m(1, 1);
    for (int stride = 1; stride <= 24; ++stride)
        for (int32_t key = 0; key < 64; key += stride)
            for (int16_t variant : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "stride " << stride << " key " << key << " variant " << variant);
                CacheDcPair dcs{a.dc, m.dc};
                CacheEntry got;
                const HBITMAP want = variant == 1 ? image[static_cast<size_t>(key)] : 0;
                ASSERT_EQ(want ? 1 : 0, cache_get(key, variant, &dcs, &got));
                if (!want) continue;
                EXPECT_EQ(got.image, want);
                cache_deselect(got, &dcs);
            }
}

TEST_F(BitmapCache, FullCacheEvictsTheLeastRecentlyUsed) {
    ASSERT_EQ(1, cache_init(40));
    for (int k = 1; k <= 40; ++k) {
        ASSERT_EQ(1, cache_put(k, entry(0)));
        clock_advance(10);
    }
    // Key 1 is used again, so key 2 is now the oldest.
    gdit::MemDc a(1, 1), m(1, 1);
    CacheDcPair dcs{a.dc, m.dc};
    CacheEntry got;
    ASSERT_EQ(1, cache_get(1, 0, &dcs, &got));
    cache_deselect(got, &dcs);
    EXPECT_EQ(cache_oldest_tick(), 1010u);
    ASSERT_EQ(1, cache_put(41, entry(0)));
    EXPECT_EQ(cache_count(), 40);
    auto k = keys();
    EXPECT_EQ(k.front().first, 1);
    EXPECT_EQ(k[1].first, 3) << "key 2 went";
    EXPECT_EQ(k.back().first, 41);
    EXPECT_EQ(cache_bytes_in_use(), 40 * 64);
    // Look-ups after the entries moved find what is there, and only that.
    for (auto [key, want] : {std::pair{1, 1}, {2, 0}, {3, 1}, {40, 1}, {41, 1}}) {
        CacheDcPair again{a.dc, m.dc};
        ASSERT_EQ(want, cache_get(key, 0, &again, &got)) << "key " << key;
        if (want) cache_deselect(got, &again);
    }
}

TEST_F(BitmapCache, SameKeyTwiceKeepsOneWithTheNewBitmaps) {
    ASSERT_EQ(1, cache_init(4));
    CacheEntry first = entry(0);
    cache_put(5, first);
    CacheEntry second = entry(0, true);
    cache_put(5, second);
    EXPECT_EQ(cache_count(), 1);
    EXPECT_EQ(GetObjectType(first.image), 0u) << "the old bitmap was deleted";
    CacheEntry e;
    ASSERT_EQ(1, cache_entry_at(0, &e));
    EXPECT_EQ(e.image, second.image);
    EXPECT_EQ(cache_bytes_in_use(), 64 + 4);
}

TEST_F(BitmapCache, OffAndEmpty) {
    EXPECT_EQ(1, cache_init(0));
    EXPECT_EQ(0, cache_is_on());
    CacheEntry e = entry(0);
    EXPECT_EQ(0, cache_put(1, e));
    DeleteObject(e.image);
    gdit::MemDc a(1, 1);
    CacheDcPair dcs{a.dc, a.dc};
    CacheEntry got;
    EXPECT_EQ(0, cache_get(1, 0, &dcs, &got));
    ASSERT_EQ(1, cache_init(3));
    EXPECT_EQ(0, cache_free_bytes(1));
    EXPECT_EQ(0xFFFFFFFFu, cache_oldest_tick());
    EXPECT_EQ(0, cache_flush());
}

TEST_F(BitmapCache, ReleaseTurnsTheNextRenderingIntoVariantZero) {
    ASSERT_EQ(1, cache_init(8));
    cache_put(7, entry(0));
    cache_put(7, entry(3));
    cache_put(8, entry(0));
    cache_release(7);
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{7, 0}, {8, 0}}));
    // The renamed rendering is found as the plain one, and only as that.
    gdit::MemDc a(1, 1), m(1, 1);
    for (auto [variant, want] : {std::pair<int16_t, int>{0, 1}, {3, 0}}) {
        CacheDcPair dcs{a.dc, m.dc};
        CacheEntry got;
        ASSERT_EQ(want, cache_get(7, variant, &dcs, &got)) << "variant " << variant;
        if (want) cache_deselect(got, &dcs);
    }
    cache_release(7);
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{8, 0}}));
    // With no plain rendering the first one is renamed.
    cache_put(9, entry(2));
    EXPECT_EQ(found(9, 2), 1);
    cache_release(9);
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{8, 0}, {9, 0}}));
    EXPECT_EQ(found(9, 0), 1);
    EXPECT_EQ(found(9, 2), 0);
}

TEST_F(BitmapCache, DiscardedBitmapsAreDropped) {
    ASSERT_EQ(1, cache_init(8));
    CacheEntry gone = entry(0);
    cache_put(1, entry(0));
    cache_put(2, gone);
    gdi_set_bitmap_discardable(gone.image, TRUE);
    EXPECT_EQ(1, gdi_discard_bitmaps());
    EXPECT_EQ(64, cache_drop_discarded());
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{1, 0}}));
    // Freeing bytes takes least recently used entries beyond the discarded.
    EXPECT_EQ(64, cache_free_bytes(1));
    EXPECT_EQ(cache_count(), 0);
}

TEST_F(BitmapCache, MemoryCallbackDropsDiscardedBeforeItPurgesTheStore) {
    tk::tk_world_up();
    tk::StoreImage img;
    tk::StoreObject o;
    o.number = 4;
    o.data.assign(100, 1);
    img.objects.push_back(o);
    ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(img), 2));
    const uint32_t id = rm_make_id(2, 4);
    ASSERT_TRUE(rm_load_object(id));
    rm_unlock_object(id, 0);
    ASSERT_EQ(rmlru_get_count(), 1);

    ASSERT_EQ(1, cache_init(8));
    CacheEntry gone = entry(0);
    cache_put(1, gone);
    cache_put(2, entry(0));
    gdi_set_bitmap_discardable(gone.image, TRUE);
    gdi_discard_bitmaps();
    EXPECT_EQ(1, ex_free_memory_callback());
    EXPECT_EQ(keys(), (std::vector<std::pair<int32_t, int16_t>>{{2, 0}})) << "the discarded one went, the live one stays";
    EXPECT_EQ(rmlru_get_count(), 0) << "the unused store object was purged";
    EXPECT_EQ(1, ex_free_memory_callback()) << "nothing left in the store: the cache is flushed";
    EXPECT_EQ(cache_count(), 0);
    EXPECT_EQ(0, ex_free_memory_callback());
    rm_close_store(2);
    tk::tk_world_down();
}

}  // namespace
