// The handle table of the host callback: numbering, the free chain, growth
// by 32, the cap, detaching, and the blocks freed with the table.
#include <cstring>

#include "hostfix.h"
#include "plugin/veahandle.h"

namespace hosttest {
namespace {

// The host callback instance used by these tests is held for the whole test. Blocks are counted
// with it alive, so a block that outlives the release of cb makes the base's check fail.
class VeaHandles : public HostEnv {
protected:
    IVeaCallback* cb = nullptr;
    void SetUp() override {
        HostEnv::SetUp();
        cb = host<IVeaCallback>(VEA_IID_HOST_CALLBACK);
        ASSERT_NE(cb, nullptr);
        // Both counts are taken again here, because cb was made after the base counted.
        blocks_ = mem_live_blocks();
        ifaces_ = vea_iface_live_count();
    }
    void TearDown() override {
        // The table and the blocks still in it go with the instance.
        release(cb);
        // The count in ifaces_ included cb, which is gone now. blocks_ stays as it was, so it
        // still checks the release.
        ifaces_ = vea_iface_live_count();
        HostEnv::TearDown();
    }
    // The table belongs to the instance behind the interface object, so the veahnd_ calls need the
    // owner and not cb.
    VeaClassInstance* table() { return vea_iface_owner(cb); }
};

TEST_F(VeaHandles, FreedNumbersGoToTheEndOfTheChain) {
    EXPECT_EQ(cb->vt->NewHandle(cb, 10), 1u);
    cb->vt->FreeHandle(cb, 1);
    // Number 1 went behind the 31 numbers still free, so 2 comes next and the old 1 is not handed
    // out at once.
    EXPECT_EQ(cb->vt->NewHandle(cb, 10), 2u);
    cb->vt->FreeHandle(cb, 1);   // already free: nothing
    // Only handle 2 is in use: the second free of 1 did not lower the count again.
    EXPECT_EQ(veahnd_used(table()), 1);
    EXPECT_EQ(cb->vt->GetSize(cb, 1), 0u);
    EXPECT_EQ(cb->vt->GetSize(cb, 2), 10u);
    // Resize answers 1 for success and 0 for failure, the reverse of how a VeaResult of 0 reads.
    EXPECT_EQ(cb->vt->Resize(cb, 1, 20), 0);
    EXPECT_EQ(cb->vt->Lock(cb, 1), nullptr);
    EXPECT_EQ(cb->vt->Lock(cb, 0), nullptr);
    EXPECT_EQ(cb->vt->Lock(cb, 999), nullptr);
    EXPECT_EQ(cb->vt->Resize(cb, 2, 4000), 1);
    EXPECT_EQ(cb->vt->GetSize(cb, 2), 4000u);
    auto* p = static_cast<uint8_t*>(cb->vt->Lock(cb, 2));
    ASSERT_NE(p, nullptr);
    // Filling all 4000 bytes shows that the block itself grew, not just the size on record.
    std::memset(p, 1, 4000);
    cb->vt->Unlock(cb, 2);
    uint32_t cleared = cb->vt->NewClearedHandle(cb, 16);
    p = static_cast<uint8_t*>(cb->vt->Lock(cb, cleared));
    // The two bytes are or-ed, so the result is 0 only when both ends of the 16 bytes are 0.
    EXPECT_EQ(p[0] | p[15], 0);
    cb->vt->Unlock(cb, cleared);
    // What the memory budget still allows.
    ASSERT_GT(mem_budget, 0);
    EXPECT_EQ(cb->vt->AvailableMemory(cb), static_cast<uint32_t>(mem_budget));
}

TEST_F(VeaHandles, TheTableGrowsBy32UpToItsCap) {
    for (int i = 1; i <= 32; ++i) ASSERT_EQ(cb->vt->NewHandle(cb, 1), static_cast<uint32_t>(i));
    EXPECT_EQ(veahnd_slots(table()), 32);
    // All 32 slots are taken, so this request adds 32 more and gets the first new number.
    EXPECT_EQ(cb->vt->NewHandle(cb, 1), 33u);
    EXPECT_EQ(veahnd_slots(table()), 64);
    for (int i = 34; i <= VEAHND_MAX; ++i) ASSERT_EQ(cb->vt->NewHandle(cb, 0), static_cast<uint32_t>(i));
    EXPECT_EQ(veahnd_slots(table()), VEAHND_MAX);
    EXPECT_EQ(cb->vt->NewHandle(cb, 1), 0u);   // full
    cb->vt->FreeHandle(cb, 100);
    // At the cap the chain was empty, so 100 is its only member and comes back at once.
    EXPECT_EQ(cb->vt->NewHandle(cb, 1), 100u);
}

TEST_F(VeaHandles, DetachHandsTheBlockOver) {
    void* p = nullptr;
    const VeaGuid iid = VEA_IID_HANDLE_DETACH;
    ASSERT_EQ(cb->vt->QueryInterface(cb, &iid, &p), VEA_OK);
    auto* detach = static_cast<IVeaHandleDetach*>(p);
    uint32_t h = cb->vt->NewHandle(cb, 8);
    // The block now belongs to the caller and the slot is free. Without the mem_free below, the
    // count in TearDown would not match.
    MemHandle block = detach->vt->Detach(detach, h);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(cb->vt->GetSize(cb, h), 0u);
    EXPECT_EQ(detach->vt->Detach(detach, h), 0u);   // free now
    EXPECT_EQ(detach->vt->Detach(detach, 5000), 0u);
    mem_free(block);
    release(detach);
}

TEST_F(VeaHandles, BlocksLeftInTheTableGoWithIt) {
    int32_t before = mem_live_blocks();
    auto* other = host<IVeaCallback>(VEA_IID_HOST_CALLBACK);
    // Forty handles pass the first 32 slots, so the release has to clear a table that has grown
    // once.
    for (int i = 0; i < 40; ++i) other->vt->NewHandle(other, 64);
    EXPECT_GT(mem_live_blocks(), before);
    release(other);
    EXPECT_EQ(mem_live_blocks(), before);
}

}  // namespace
}  // namespace hosttest
