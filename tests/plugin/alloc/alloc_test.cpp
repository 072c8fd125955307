// The pool allocator: where requests are served, how chunks are split,
// taken whole and merged, and what a released allocator answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "plugin/veakalloc.h"

namespace {

struct AllocGuard {
    VeaAllocator* a;
    explicit AllocGuard(VeaAllocator* al) : a(al) {}
    ~AllocGuard() {
        if (a) a->vt->Release(a);
        veak_alloc_refuse_system(SIZE_MAX, SIZE_MAX);
    }
};

uint8_t* first_chunk(VeaAllocator* a) { return static_cast<uint8_t*>(a->blocks) + 16; }

int block_count(VeaAllocator* a) {
    int n = 0;
    for (void* b = a->blocks; b; b = *static_cast<void**>(b)) ++n;
    return n;
}

TEST(VeaAlloc, BoundaryBetweenPoolAndSystem) {
    AllocGuard g(veak_alloc_new(0, 0, nullptr, 0));
    VeaAllocator* a = g.a;
    struct Case { uint32_t size; bool pooled; };
    const Case cases[] = {{1, true}, {4080, true}, {4081, false}, {4088, false}, {5000, false}};
    for (const Case& c : cases) {
        void* p = veak_alloc(a, c.size);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(veak_alloc_owns(a, p), c.pooled) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.size;
        veak_free(a, p);
    }
}

TEST(VeaAlloc, ZeroSizedRequestsAreDistinctAndMemoryIsZeroed) {
    AllocGuard g(veak_alloc_new(0, 0, nullptr, 0));
    auto* p1 = static_cast<uint8_t*>(veak_alloc(g.a, 0));
    auto* p2 = static_cast<uint8_t*>(veak_alloc(g.a, 0));
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1 - p2, 8);   // carved from the tail, one 8-byte header each
    auto* p3 = static_cast<uint8_t*>(veak_alloc(g.a, 24));
    std::memset(p3, 0xAB, 24);
    veak_free(g.a, p3);
    // Taken whole again (the chunk is too small to split) and zeroed.
    auto* p4 = static_cast<uint8_t*>(veak_alloc(g.a, 24));
    for (int i = 0; i < 24; ++i) ASSERT_EQ(p4[i], 0) << i;
}

// A 272-byte block holds one free chunk of 256 bytes.
TEST(VeaAlloc, SplitAgainstWhole) {
    struct Case { uint32_t size; int offset; bool rover; };
    const Case cases[] = {
        {232, 16, true},    // need 240: 256 = need + 16, split; allocation is the tail
        {233, 0, false},    // need 248: 256 < need + 16, taken whole
        {240, 0, false},    // need 248
    };
    for (const Case& c : cases) {
        AllocGuard g(veak_alloc_new(272, 0, nullptr, 0));
        void* p = veak_alloc(g.a, c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(p), first_chunk(g.a) + c.offset + 8) << c.size;
        EXPECT_EQ(g.a->rover != nullptr, c.rover) << c.size;
        EXPECT_EQ(block_count(g.a), 1) << c.size;
    }
}

TEST(VeaAlloc, NeighbouringFreeChunksMergeWhenAWalkReachesThem) {
    AllocGuard g(veak_alloc_new(272, 0, nullptr, 0));
    void* a = veak_alloc(g.a, 56);   // offset 192
    void* b = veak_alloc(g.a, 56);   // offset 128
    void* c = veak_alloc(g.a, 56);   // offset 64; 64 bytes stay free at 0
    ASSERT_EQ(static_cast<uint8_t*>(b), first_chunk(g.a) + 128 + 8);
    veak_free(g.a, b);
    veak_free(g.a, a);
    void* joint = veak_alloc(g.a, 120);   // need 128 = both chunks
    EXPECT_EQ(joint, b);
    EXPECT_EQ(block_count(g.a), 1);
    veak_free(g.a, c);
}

TEST(VeaAlloc, RoverMergedIntoAnEarlierChunkIsForgotten) {
    AllocGuard g(veak_alloc_new(272, 0, nullptr, 0));
    void* x = veak_alloc(g.a, 120);   // [128,256)
    uint8_t* base = first_chunk(g.a);
    void* y = veak_alloc(g.a, 88);    // [32,128)
    void* z = veak_alloc(g.a, 8);     // [16,32); 16 bytes stay free at 0
    veak_free(g.a, x);
    void* w = veak_alloc(g.a, 56);    // [192,256); the rover is [128,192)
    ASSERT_EQ(static_cast<uint8_t*>(w), base + 192 + 8);
    ASSERT_EQ(g.a->rover, base + 128);
    veak_free(g.a, z);
    veak_free(g.a, y);
    // The walk merges [0,192), the rover's chunk included, finds it too
    // small, and the request fails: the rover must not be left inside.
    veak_alloc_refuse_system(200, SIZE_MAX);
    EXPECT_EQ(veak_alloc(g.a, 232), nullptr);
    EXPECT_TRUE(g.a->rover == nullptr || g.a->rover == base);
    auto* p = static_cast<uint8_t*>(veak_alloc(g.a, 40));
    auto* q = static_cast<uint8_t*>(veak_alloc(g.a, 136));
    ASSERT_TRUE(p && q);
    EXPECT_TRUE(p + 40 <= q - 8 || q + 136 <= p - 8) << "overlapping chunks";
    veak_free(g.a, p);
    veak_free(g.a, q);
    veak_free(g.a, w);
}

TEST(VeaAlloc, SystemRefusalsFallBackOrEndWithNull) {
    AllocGuard g(veak_alloc_new(0, 0, nullptr, 0));
    // A large request the system refuses is carved from a pool block.
    veak_alloc_refuse_system(5000, 65536);
    void* p = veak_alloc(g.a, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(veak_alloc_owns(g.a, p));
    EXPECT_EQ(block_count(g.a), 1);
    // One that fits no fresh block ends with null after one new block.
    veak_alloc_refuse_system(70000, SIZE_MAX);
    EXPECT_EQ(veak_alloc(g.a, 70000), nullptr);
    EXPECT_EQ(block_count(g.a), 2);
    // When the system refuses the block too, the request is refused.
    veak_alloc_refuse_system(0, SIZE_MAX);
    AllocGuard fresh(veak_alloc_new(0, 0, nullptr, 0));
    EXPECT_EQ(veak_alloc(fresh.a, 8), nullptr);
    veak_alloc_refuse_system(SIZE_MAX, SIZE_MAX);
    EXPECT_NE(veak_alloc(fresh.a, 8), nullptr);
    veak_free(g.a, p);
}

TEST(VeaAlloc, FreeOfNullAndOfSystemMemory) {
    AllocGuard g(veak_alloc_new(0, 0, nullptr, 0));
    EXPECT_EQ(g.a->vt->Free(g.a, nullptr), VEA_OK);
    void* big = veak_alloc(g.a, 100000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(static_cast<uint8_t*>(big) - 8), 0);
    EXPECT_EQ(block_count(g.a), 0);
    veak_free(g.a, big);   // given back at once (the leak checker would see it)
}

TEST(VeaAlloc, OwnsCoversTheBlockStartButNotItsEnd) {
    AllocGuard g(veak_alloc_new(272, 0, nullptr, 0));
    void* p = veak_alloc(g.a, 8);
    ASSERT_NE(p, nullptr);
    auto* start = static_cast<uint8_t*>(g.a->blocks);
    EXPECT_TRUE(veak_alloc_owns(g.a, start));
    EXPECT_TRUE(veak_alloc_owns(g.a, start + 271));
    EXPECT_FALSE(veak_alloc_owns(g.a, start + 272));
}

TEST(VeaAlloc, OuterAllocatorServesEveryRequest) {
    AllocGuard outer(veak_alloc_new(0, 0, nullptr, 0));
    VeaAllocator* inner = veak_alloc_new(0, 0, outer.a, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer.a->refs, 2u);
    void* p = veak_alloc(inner, 16);
    EXPECT_TRUE(veak_alloc_owns(outer.a, p));
    EXPECT_EQ(inner->blocks, nullptr);
    veak_free(inner, p);
    void* q = reinterpret_cast<void*>(1);
    EXPECT_EQ(inner->vt->QueryInterface(inner, nullptr, &q), VEA_E_NO_INTERFACE);
    EXPECT_EQ(q, nullptr);
    inner->vt->Release(inner);
    EXPECT_EQ(outer.a->refs, 1u);
}

TEST(VeaAlloc, ReleasedAllocatorAnswersDead) {
    VeaAllocator* a = veak_alloc_new(0, 0, nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->vt->AddRef(a), 2u);
    EXPECT_EQ(a->vt->Release(a), 1u);
    EXPECT_EQ(a->vt->Release(a), 0u);
    EXPECT_EQ(a->vt->AddRef(a), static_cast<uint32_t>(VEA_E_DEAD));
    EXPECT_EQ(a->vt->Release(a), static_cast<uint32_t>(VEA_E_DEAD));
    EXPECT_EQ(a->vt->Free(a, nullptr), VEA_E_DEAD);
    EXPECT_EQ(a->vt->Alloc(a, 8), nullptr);
}

TEST(VeaAlloc, StrdupAndGuidEquality) {
    AllocGuard g(veak_alloc_new(0, 0, nullptr, 0));
    char* s = veak_strdup(g.a, "DirSpec");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "DirSpec");
    EXPECT_TRUE(veak_alloc_owns(g.a, s));
    EXPECT_EQ(veak_strdup(g.a, nullptr), nullptr);
    VeaGuid x = VEA_IID_UNKNOWN, y = VEA_IID_CLASS_FACTORY, z = VEA_IID_UNKNOWN;
    EXPECT_TRUE(veak_guid_equal(&x, &z));
    EXPECT_FALSE(veak_guid_equal(&x, &y));
    z.data4[7] ^= 1;
    EXPECT_FALSE(veak_guid_equal(&x, &z));
}

}  // namespace
