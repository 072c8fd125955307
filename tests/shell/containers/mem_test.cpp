// Memory blocks: sizes and limits, discarding, the failure hook, the budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/memory.h"
#include "shell/mem.h"
#include "tests/shell/containers/fault.h"

namespace {

// Copies the contents out, so the result stays usable after the block is changed or freed. A size
// of 0, as for a freed or discarded block, gives an empty vector without locking, because mem_lock
// returns null there.
std::vector<uint8_t> bytes_of(MemHandle h) {
    std::vector<uint8_t> v(static_cast<size_t>(mem_get_size(h)));
    if (!v.empty()) {
        std::memcpy(v.data(), mem_lock(h), v.size());
        mem_unlock(h);
    }
    return v;
}

// The terminating NUL is not copied: "abc" makes a block of 3 bytes.
MemHandle block_of(const char* text) { return mem_alloc_copy(text, static_cast<int32_t>(std::strlen(text))); }

// Only a request for 0 bytes is raised, to 8 for a plain block and to 1 for a copy. Other small
// sizes are kept exactly, so 5 gives 5.
TEST(MemAlloc, SizesFollowTheMinimums) {
    struct Case {
        int32_t asked;
        bool copy;
        int32_t got;
    } cases[] = {{0, false, 8}, {1, false, 1}, {5, false, 5}, {0, true, 1}, {3, true, 3}};
    const char src[] = "abc";
    for (const Case& c : cases) {
        MemHandle h = c.copy ? mem_alloc_copy(src, c.asked) : mem_alloc(c.asked, MEM_MOVEABLE);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(mem_get_size(h), c.got) << c.asked << (c.copy ? " copy" : "");
        mem_free(h);
    }
    MemHandle h = block_of("abc");
    EXPECT_EQ(bytes_of(h), (std::vector<uint8_t>{'a', 'b', 'c'}));
    mem_free(h);
}

// The second block may land at the first one's address, but its handle differs. The old handle
// then reads as size 0 and locks to null instead of reaching the new block.
TEST(MemAlloc, FreedHandleIsNotMistakenForItsSuccessor) {
    MemHandle a = mem_alloc(16, 0);
    mem_free(a);
    MemHandle b = mem_alloc(32, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(mem_get_size(a), 0);
    EXPECT_EQ(mem_lock(a), nullptr);
    EXPECT_EQ(mem_get_size(b), 32);
    mem_free(b);
}

// 65504 is the largest size accepted, and a refused resize leaves the 10 bytes as they were. Sizes
// below 8 are raised to 8, which is why comparing the first 8 bytes is valid in every case.
TEST(MemResize, BoundedResizeLimits) {
    struct Case {
        int32_t size;
        int ok;
        int32_t after;
    } cases[] = {{65504, 1, 65504}, {65505, 0, 10}, {3, 1, 8}, {0, 1, 8}, {100, 1, 100}};
    for (const Case& c : cases) {
        MemHandle h = block_of("0123456789");
        EXPECT_EQ(mem_realloc16(h, c.size, 0), c.ok) << c.size;
        EXPECT_EQ(mem_get_size(h), c.after) << c.size;
        std::vector<uint8_t> b = bytes_of(h);
        EXPECT_EQ(std::memcmp(b.data(), "01234567", 8), 0) << "contents kept, size " << c.size;
        mem_free(h);
    }
    EXPECT_EQ(mem_realloc16(0, 16, 0), 0);
}

TEST(MemResize, UnboundedResizeKeepsHandleAndRefusesNegative) {
    MemHandle h = block_of("abcd");
    // Success returns the same handle and failure returns 0, so a caller must not overwrite its
    // only copy of the handle with the result.
    EXPECT_EQ(mem_realloc(h, 100000, 0), h);
    EXPECT_EQ(mem_get_size(h), 100000);
    EXPECT_EQ(bytes_of(h)[3], 'd');
    EXPECT_EQ(bytes_of(h)[99999], 0);
    // The refused call leaves the block in place, as the resize on the next line still works on
    // it.
    EXPECT_EQ(mem_realloc(h, -1, 0), 0u);
    EXPECT_EQ(mem_realloc(h, 2, 0), h);
    // The 2 bytes asked for are raised to the minimum of 8.
    EXPECT_EQ(mem_get_size(h), 8);
    EXPECT_EQ(mem_realloc(0, 8, 0), 0u);
    mem_free(h);
}

TEST(MemResize, LockedBlockNeverMoves) {
    MemHandle h = mem_alloc(16, 0);
    void* p = mem_lock(h);
    EXPECT_EQ(mem_realloc16(h, 4000, 0), 0) << "growing a locked block in place is impossible here";
    EXPECT_EQ(mem_get_size(h), 16);
    EXPECT_EQ(mem_realloc16(h, 8, 0), 1) << "shrinking in place works";
    // Locking again returns the same address, so shrinking did not move the block. Locks are
    // counted: this is the second one, and both must be released before the block can grow.
    EXPECT_EQ(mem_lock(h), p);
    mem_unlock(h);
    mem_unlock(h);
    EXPECT_EQ(mem_realloc16(h, 4000, 0), 1);
    mem_free(h);
}

// The limit is on offset + length, and it is 65535, not the 65504 of the bounded resize: 65000 +
// 535 passes and 65000 + 536 does not. The offset may lie far beyond the old end, as it does with
// these 4-byte blocks.
TEST(MemAppend, LimitAt65535) {
    std::vector<uint8_t> src(70000, 0x5A);
    struct Case {
        int32_t offset, length;
        int ok;
    } cases[] = {{65000, 535, 1}, {65000, 536, 0}, {0, 65535, 1}, {0, 65536, 0}, {4, 0, 1}};
    for (const Case& c : cases) {
        MemHandle h = block_of("keep");
        EXPECT_EQ(mem_append16(h, src.data(), c.length, c.offset), c.ok) << c.offset << "+" << c.length;
        if (c.ok) {
            // The block ends up exactly offset + length long, without the minimum of 8: offset 4
            // with length 0 leaves 4 bytes.
            EXPECT_EQ(mem_get_size(h), std::max(c.offset + c.length, 1));
            if (c.length) {
                EXPECT_EQ(bytes_of(h)[static_cast<size_t>(c.offset + c.length - 1)], 0x5A);
            }
        } else {
            EXPECT_EQ(bytes_of(h), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        }
        mem_free(h);
    }
    EXPECT_EQ(mem_append16(0, src.data(), 4, 0), 0);
}

TEST(MemAppend, FailsWhenTheBlockCannotGrowUnderItsHandle) {
    MemHandle h = block_of("keep");
    mem_lock(h);
    // 4 + 23 = 27 bytes need a larger block, and a locked one cannot grow, so the append fails and
    // the size stays 4.
    EXPECT_EQ(mem_append16(h, "more than sixteen bytes", 23, 4), 0);
    EXPECT_EQ(mem_get_size(h), 4);
    mem_unlock(h);
    mem_free(h);
}

TEST(MemWriteAt, ReplacesTheBlockWhenItCannotGrow) {
    MemHandle h = block_of("abcdefgh");
    EXPECT_EQ(mem_write_at(h, "XY", 2, 8), h) << "growth keeps the block";
    EXPECT_EQ(bytes_of(h), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X', 'Y'}));

    // The write below needs 30 + 40 = 70 bytes, above this limit, so both growing the block and
    // allocating a replacement fail.
    FailAbove fail(64);
    std::vector<uint8_t> big(40, 'z');
    int32_t live = mem_live_blocks();
    // The old block is released even though the write fails. A caller must take the result as its
    // new handle, 0 included, and must not use or free the old one; that is why h is not freed
    // here.
    MemHandle r = mem_write_at(h, big.data(), 40, 30);
    EXPECT_EQ(r, 0u) << "70 bytes are refused both ways";
    EXPECT_EQ(mem_live_blocks(), live - 1) << "the old block went";

    fail.limit = 100;
    MemHandle k = block_of("abcdefgh");
    mem_lock(k);  // pinned, so growing fails and the block is replaced
    // The replacement is just long enough for the write: 20 + 1 = 21 bytes. From here on r2 stands
    // in for k.
    MemHandle r2 = mem_write_at(k, "Q", 1, 20);
    ASSERT_NE(r2, 0u);
    EXPECT_NE(r2, k);
    std::vector<uint8_t> b = bytes_of(r2);
    ASSERT_EQ(b.size(), 21u);
    EXPECT_EQ(b[0], 0) << "bytes before the offset are not carried over";
    EXPECT_EQ(b[20], 'Q');
    mem_free(r2);
}

// A zero handle sorts before a real block, and a block that is a prefix of another sorts before
// it. Bytes compare as unsigned, so 0x80 is above 0x01. Discarded blocks have no contents left to
// compare: "zz" and "q" come out equal, and both sort below a block with contents.
TEST(MemCompare, ThreeWayOrder) {
    MemHandle ab = block_of("AB"), abc = block_of("ABC"), ab2 = block_of("AB"), hi = block_of("\x80"),
              lo = block_of("\x01");
    MemHandle gone1 = block_of("zz"), gone2 = block_of("q");
    // The mark has to come first, because mem_discard refuses a block that is not discardable.
    mem_set_discardable(gone1, 1);
    mem_set_discardable(gone2, 1);
    mem_discard(gone1);
    mem_discard(gone2);
    struct Case {
        MemHandle a, b;
        int want;
    } cases[] = {{0, 0, 0},        {0, ab, -1},      {ab, 0, 1},        {ab, abc, -1},   {abc, ab, 1},
                 {ab, ab2, 0},     {hi, lo, 1},      {lo, hi, -1},      {gone1, gone2, 0}, {gone1, ab, -1}};
    for (const Case& c : cases) EXPECT_EQ(mem_compare(c.a, c.b), c.want) << c.a << " " << c.b;
    for (MemHandle h : {ab, abc, ab2, hi, lo, gone1, gone2}) mem_free(h);
}

TEST(MemDiscard, DiscardAndReload) {
    MemHandle h = block_of("payload");
    MemHandle fixed = block_of("fixed");
    // The return value is the previous setting, so the first call gives 0 and the second gives 1.
    // A zero handle gives 0.
    EXPECT_EQ(mem_set_discardable(h, 1), 0);
    EXPECT_EQ(mem_set_discardable(h, 1), 1);
    EXPECT_EQ(mem_set_discardable(0, 1), 0);

    void* p = mem_lock(h);
    EXPECT_EQ(mem_discard(h), 0) << "a locked block is kept";
    mem_unlock(h);
    (void)p;
    EXPECT_EQ(mem_discard(fixed), 0) << "only discardable blocks go";

    // At least one, not exactly one: other discardable blocks alive in the process would be
    // counted too.
    EXPECT_GE(mem_discard_all(), 1);
    EXPECT_EQ(mem_is_discarded(h), 1);
    EXPECT_EQ(mem_get_size(h), 0) << "handle still valid, size reads 0";
    EXPECT_EQ(mem_lock(h), nullptr);
    EXPECT_EQ(mem_duplicate(h), 0u);
    EXPECT_EQ(mem_is_discarded(fixed), 0);
    EXPECT_EQ(mem_is_discarded(0), 0);

    // The owner reloads it by resizing again.
    ASSERT_EQ(mem_realloc(h, 7, 0), h);
    EXPECT_EQ(mem_is_discarded(h), 0);
    EXPECT_EQ(mem_get_size(h), 8);
    ASSERT_NE(mem_lock(h), nullptr);
    mem_unlock(h);
    // The previous setting is still 1, so the discardable mark outlived both the discard and the
    // resize.
    EXPECT_EQ(mem_set_discardable(h, 0), 1);
    mem_free(h);
    mem_free(fixed);
}

TEST(MemFault, FailureHookChangesNothing) {
    MemHandle h = block_of("12345678");
    int32_t live = mem_live_blocks();
    {
        // With a limit of 0 every request for new memory is refused until the scope ends.
        FailAbove fail(0);
        EXPECT_EQ(mem_alloc(4, 0), 0u);
        EXPECT_EQ(mem_alloc_copy("x", 1), 0u);
        EXPECT_EQ(mem_alloc_lock(4, 0), nullptr);
        EXPECT_EQ(mem_duplicate(h), 0u);
        EXPECT_EQ(mem_realloc16(h, 100, 0), 0);
        EXPECT_EQ(mem_realloc(h, 100, 0), 0u);
        EXPECT_EQ(mem_append16(h, "9", 1, 8), 0);
        // The 4 bytes asked for become the minimum of 8, the size the block already has. That is
        // why all eight characters are still there below.
        EXPECT_EQ(mem_realloc16(h, 4, 0), 1) << "shrinking needs no new memory";
    }
    EXPECT_EQ(mem_live_blocks(), live);
    EXPECT_EQ(bytes_of(h), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8'}));
    mem_free(h);
}

// The first try is the available memory, held between the minimum and the maximum; each refusal
// halves it until it would fall below the minimum. 5000 goes to 2500, 1250 and 625, and stops
// because 312 is under 512. With only 100 bytes available the single try is 512.
TEST(MemAllocUpTo, HalvesDownToTheMinimum) {
    struct Case {
        uint64_t available;
        int32_t fail_above;
        int32_t want;
        std::vector<int32_t> tries;
    } cases[] = {
        {0x100000, 0x7FFFFFFF, 0x40000, {0x40000}},
        {5000, 0x7FFFFFFF, 5000, {5000}},
        {5000, 700, 625, {5000, 2500, 1250, 625}},
        {5000, 600, 0, {5000, 2500, 1250, 625}},
        {0x100000, 1000, 512, {0x40000, 0x20000, 0x10000, 0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200}},
        {100, 0x7FFFFFFF, 512, {512}},
    };
    for (const Case& c : cases) {
        pf::sys_memory_use_fake(1u << 30, c.available);
        FailAbove fail(c.fail_above);
        MemHandle h = mem_alloc_up_to(512, 0x40000);
        EXPECT_EQ(mem_get_size(h), c.want) << c.available << "/" << c.fail_above;
        // The hook records each size asked for, in order, so this checks the path of the halving
        // as well as its result.
        EXPECT_EQ(fail.asked, c.tries) << c.available << "/" << c.fail_above;
        if (h) {
            auto* p = static_cast<uint8_t*>(mem_lock(h));
            EXPECT_EQ(p[c.want - 1], 0) << "zero-filled";
            mem_unlock(h);
        }
        mem_free(h);
    }
    // The fake figures apply to the whole process and would carry over into later tests if they
    // were not reset.
    pf::sys_memory_use_real();
}

// The physical size is capped at 0x7FFFFFFF before 0x300000 is taken off. 64 MB is under the cap
// and gives 61 MB; 8 GB is cut to the cap first.
TEST(MemBudget, PhysicalMemoryLessThreeMegabytes) {
    struct Case {
        uint64_t physical;
        int32_t budget;
    } cases[] = {{64u << 20, (64 << 20) - 0x300000}, {8ull << 30, 0x7FFFFFFF - 0x300000}};
    for (const Case& c : cases) {
        pf::sys_memory_use_fake(c.physical, 1 << 20);
        // The budget is computed by this call, so it has to follow the change of the fake figures.
        mem_init_budget();
        EXPECT_EQ(mem_budget, c.budget);
        EXPECT_EQ(mem_get_available(), 1 << 20);
        // The argument makes no difference to the result.
        EXPECT_EQ(mem_get_available(123), 1 << 20);
    }
    // The low 32 bits of this figure are all ones, so narrowing it to a signed int before capping
    // would give -1.
    pf::sys_memory_use_fake(1, 0x1FFFFFFFFull);
    EXPECT_EQ(mem_get_available(), 0x7FFFFFFF) << "capped, compared unsigned";
    pf::sys_memory_use_real();
}

TEST(MemClearMsgBlock, ClearsExactly190BytesAtAnyAlignment) {
    for (int align = 0; align < 8; ++align) {
        // Eight bytes lie in front, up to 7 go to the shift and 190 are cleared. At the largest
        // shift the cleared part ends at 8 + 7 + 190 = 205, so the guard bytes on both sides are
        // still inside the 208.
        std::vector<uint8_t> buf(208, 0xAA);
        uint8_t* at = buf.data() + 8 + align;
        EXPECT_EQ(mem_clear_msg_block(at), at);
        for (int k = 0; k < 190; ++k) ASSERT_EQ(at[k], 0) << "align " << align << " byte " << k;
        EXPECT_EQ(at[190], 0xAA) << "align " << align;
        EXPECT_EQ(at[-1], 0xAA) << "align " << align;
    }
}

TEST(MemAlloc, LargeBlocksAreZeroEvenWhereFreedBlocksWere) {
    // Blocks of a compressor's table sizes, taken and freed over and over,
    // with every byte written before the free.
    for (int round = 0; round < 6; ++round) {
        for (int32_t size : {65536, 65536 + 8, 200000, 16384, 1 << 20}) {
            MemHandle h = mem_alloc(size, 0);
            ASSERT_NE(h, 0u);
            auto* p = static_cast<uint8_t*>(mem_lock(h));
            for (int32_t k = 0; k < size; ++k) ASSERT_EQ(p[k], 0) << size << " byte " << k;
            // Dirties the whole block so that memory reused in a later round would show up as
            // nonzero bytes.
            std::memset(p, 0xAB, static_cast<size_t>(size));
            mem_unlock(h);
            // Growing it gives zeros beyond the old size.
            ASSERT_EQ(mem_realloc(h, size + 4096, 0), h);
            // Growing may move the storage, so the address has to be fetched again.
            p = static_cast<uint8_t*>(mem_lock(h));
            EXPECT_EQ(p[size - 1], 0xAB);
            for (int32_t k = size; k < size + 4096; ++k) ASSERT_EQ(p[k], 0) << size << " byte " << k;
            std::memset(p, 0xCD, static_cast<size_t>(size) + 4096);
            mem_unlock(h);
            mem_free(h);
        }
    }
}

TEST(MemResize, RepeatedGrowthKeepsContentsZeroesTheRestAndFollowsTheAddress) {
    // A list grown by appends: each step writes every byte, then grows the
    // block, across the sizes where the C library changes how it keeps them.
    // A shrink in between must not let old bytes back in.
    struct Step {
        int32_t size;
    } steps[] = {{8}, {24}, {100}, {5000}, {70000}, {300000}, {1000}, {2500000}, {4000000}};
    MemHandle h = mem_alloc(8, 0);
    ASSERT_NE(h, 0u);
    int32_t written = 0;
    uint8_t fill = 1;
    // Each size checks what the previous one left. The 300000-byte step is filled with 7 and the
    // 1000-byte step with 8. At 2500000 the first 1000 bytes must be 8 and the rest 0, with none
    // of the old 7s showing.
    for (const Step& s : steps) {
        ASSERT_EQ(mem_realloc(h, s.size, 0), h) << s.size;
        ASSERT_EQ(mem_get_size(h), s.size);
        auto* p = static_cast<uint8_t*>(mem_lock(h));
        // After a shrink only the smaller size survives, and after a growth only what had been
        // written.
        const int32_t kept = std::min(written, s.size);
        for (int32_t k = 0; k < kept; ++k) ASSERT_EQ(p[k], fill) << s.size << " kept byte " << k;
        for (int32_t k = kept; k < s.size; ++k) ASSERT_EQ(p[k], 0) << s.size << " new byte " << k;
        ++fill;
        std::memset(p, fill, static_cast<size_t>(s.size));
        written = s.size;
        mem_unlock(h);
    }
    // The block is found from the address its storage ended at.
    int32_t live = mem_live_blocks();
    void* p = mem_lock(h);
    mem_unlock(h);
    // The address is used after the unlock; it stays good as long as the block is not resized.
    mem_free_ptr(p);
    EXPECT_EQ(mem_live_blocks(), live - 1);
}

TEST(MemFreePtr, FindsTheBlockFromItsAddress) {
    int32_t live = mem_live_blocks();
    // Only the address is returned, so the handle is unknown here and mem_free_ptr is the way to
    // release the block. It works while the block is still locked.
    void* p = mem_alloc_copy_lock("abc", 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_live_blocks(), live + 1);
    mem_free_ptr(p);
    EXPECT_EQ(mem_live_blocks(), live);
    mem_free_ptr(nullptr);
    EXPECT_EQ(mem_free(0), 0u);
}

// The lookup from address to block must stay right while blocks are freed by handle, moved by
// growth and freed by address in a mixed order.
TEST(MemFreePtr, FindsEveryBlockAmongThousandsAsOthersComeAndGo) {
    int32_t live = mem_live_blocks();
    constexpr int kBlocks = 5000;
    std::vector<MemHandle> handles;
    std::vector<void*> ptrs;
    for (int k = 0; k < kBlocks; ++k) {
        handles.push_back(mem_alloc(16 + k % 64, 0));
        // The addresses are kept past the unlock on purpose; they are what the blocks are freed by
        // later.
        ptrs.push_back(mem_lock(handles.back()));
        ASSERT_NE(ptrs.back(), nullptr);
        mem_unlock(handles.back());
    }
    // Every third goes by its handle; some others move by growing.
    for (int k = 0; k < kBlocks; k += 3) mem_free(handles[k]);
    for (int k = 1; k < kBlocks; k += 7) {
        // Multiples of 3 have already been freed, so their handles can no longer be resized.
        if (k % 3 == 0) continue;
        ASSERT_EQ(mem_realloc(handles[k], 4000, 0), handles[k]);
        // The grown block may have moved, so the remembered address must be renewed or the later
        // free would miss it.
        ptrs[k] = mem_lock(handles[k]);
        mem_unlock(handles[k]);
    }
    int unknown = 0;
    mem_free_ptr(&unknown);   // no block's address: nothing happens
    // Indexes 0, 3, up to 4998 were freed, which is (5000 + 2) / 3 = 1667 blocks, so 3333 remain.
    EXPECT_EQ(mem_live_blocks(), live + kBlocks - (kBlocks + 2) / 3);
    // The rest go by address, from the middle outwards.
    int32_t expected = mem_live_blocks();
    for (int step = 0; step < kBlocks; ++step) {
        // The order is 2500, 2501, 2499, 2502 and so on. The last odd step gives 5000, one past
        // the end, which the range check below skips.
        int k = step % 2 ? kBlocks / 2 + step / 2 + 1 : kBlocks / 2 - step / 2;
        if (k < 0 || k >= kBlocks || k % 3 == 0) continue;
        mem_free_ptr(ptrs[k]);
        EXPECT_EQ(mem_live_blocks(), --expected) << k;
        // Freeing by address ends the handle as well.
        EXPECT_EQ(mem_get_size(handles[k]), 0) << k;
    }
    EXPECT_EQ(mem_live_blocks(), live);
}

TEST(MemResizeOrReplace, ResizesOrStartsAfresh) {
    MemHandle h = block_of("abc");
    // Asking for 0 bytes leaves 1, not the 8 that mem_realloc would leave.
    EXPECT_EQ(mem_resize_or_replace(h, 0, 0), h);
    EXPECT_EQ(mem_get_size(h), 1) << "at least one byte";
    // The lock keeps the block from growing in place, which forces the replacement. The old block
    // is freed despite the lock, so only the returned handle may be used afterwards.
    mem_lock(h);
    MemHandle r = mem_resize_or_replace(h, 500, MEM_ZEROINIT);
    EXPECT_NE(r, h);
    EXPECT_EQ(mem_get_size(r), 500);
    EXPECT_EQ(mem_get_size(h), 0) << "old block freed";
    mem_free(r);
}

// Read-only access remembers the text's length and a content stamp until
// the block is next open to writing, by whichever path: each write below
// must be seen by the next measure, and must change the stamp.
TEST(MemPeekText, EveryWriteAccessIsSeenByTheNextRead) {
    struct Write {
        const char* path;
        void (*write)(MemHandle);
        int32_t length;   // the text's length after it; -1: no NUL left
    };
    // Each row leaves a text of a different known length. Cutting the 12-byte block to 8, 9 or 4
    // bytes drops the NUL at index 11, hence -1. The append writes a lone NUL at offset 3 and ends
    // the block there. The last two columns of work happen in place, so the handle stays the same.
    const Write writes[] = {
        {"lock", [](MemHandle h) { static_cast<char*>(mem_lock(h))[5] = 0, mem_unlock(h); }, 5},
        {"peek", [](MemHandle h) { static_cast<char*>(mem_peek(h))[2] = 0; }, 2},
        {"realloc", [](MemHandle h) { mem_realloc(h, 8, 0); }, -1},
        {"realloc16", [](MemHandle h) { mem_realloc16(h, 9, 0); }, -1},
        {"resize_or_replace", [](MemHandle h) { mem_resize_or_replace(h, 4, 0); }, -1},
        {"append", [](MemHandle h) { mem_append16(h, "", 1, 3); }, 3},
        {"write_at", [](MemHandle h) { mem_write_at(h, "", 1, 7); }, 7},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.path);
        MemHandle h = mem_alloc_copy("hello world", 12);
        int32_t n = 0;
        const char* text = mem_peek_text(h, &n);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(n, 11);
        const uint64_t stamp = mem_stamp_at(text);
        EXPECT_NE(stamp, 0u);
        EXPECT_EQ(mem_stamp_at(mem_peek_text(h, &n)), stamp) << "reading keeps the stamp";
        w.write(h);
        // The write may have moved the storage, so the pointer is fetched again. It is non-null
        // even when the length is -1, so a caller must check the length before treating the text
        // as a C string.
        text = mem_peek_text(h, &n);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(n, w.length);
        const uint64_t after = mem_stamp_at(text);
        EXPECT_NE(after, 0u);
        EXPECT_NE(after, stamp);
        mem_free(h);
    }
}

// A locked block's holder may write at any moment: it gets no stamp, and
// what is measured while it is locked is not remembered.
TEST(MemPeekText, ALockedBlockIsMeasuredEveryTime) {
    MemHandle h = mem_alloc_copy("hello world", 12);
    auto* held = static_cast<char*>(mem_lock(h));
    int32_t n = 0;
    EXPECT_EQ(mem_peek_text(h, &n), held);
    EXPECT_EQ(n, 11);
    // 0 means that there is no stamp.
    EXPECT_EQ(mem_stamp_at(held), 0u);
    held[4] = 0;
    mem_peek_text(h, &n);
    EXPECT_EQ(n, 4);
    // Put back while still locked. Had the length of 4 been remembered, the read after the unlock
    // would give 4 instead of 11.
    held[4] = 'o';
    mem_unlock(h);
    mem_peek_text(h, &n);
    EXPECT_EQ(n, 11);
    mem_free(h);
}

// Stamps are never given twice, even to a new block at a freed block's
// address; an address inside a block, or no block, has none; a discarded
// block has no text.
TEST(MemPeekText, StampsAndTextsOfOtherBlocks) {
    MemHandle a = mem_alloc_copy("first text", 11);
    int32_t n = 0;
    const char* first = mem_peek_text(a, &n);
    const uint64_t stamp = mem_stamp_at(first);
    // Only the exact start of a block's storage has a stamp.
    EXPECT_EQ(mem_stamp_at(first + 1), 0u);
    mem_free(a);
    // The pointer is used here only as an address to look up; the freed text is not read.
    EXPECT_EQ(mem_stamp_at(first), 0u);
    // The same length as the freed block makes it likely that its address is reused, the case in
    // which an old stamp could be mistaken for the new one.
    MemHandle b = mem_alloc_copy("other text", 11);
    const uint64_t again = mem_stamp_at(mem_peek_text(b, &n));
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, stamp);
    EXPECT_EQ(mem_peek_text(0, &n), nullptr);
    mem_set_discardable(b, 1);
    ASSERT_EQ(mem_discard(b), 1);
    EXPECT_EQ(mem_peek_text(b, &n), nullptr);
    mem_free(b);
}

}  // namespace
