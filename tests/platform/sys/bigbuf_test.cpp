#include "platform/sys/bigbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace bigbuf_test_t {

using pf::kBigBufferPage;

// Every byte of a block's room can be written and read back, and a block
// rounded up to huge pages starts on one, whatever the size asked.
TEST(BigBuffer, BlocksHoldTheirWholeRoomAndRoundedOnesStartOnAHugePage) {
    const size_t sizes[] = {3,
                            4096,
                            kBigBufferPage / 2 - 1,   // the last size from the heap
                            kBigBufferPage / 2,
                            1307504,                  // a 646 x 506 window
                            kBigBufferPage,
                            kBigBufferPage + 1,
                            size_t{1024} * 768 * 4,   // a screen
                            3 * kBigBufferPage + 5};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        const size_t room = pf::big_alloc_room(n);
        ASSERT_GE(room, n);
        if (n < kBigBufferPage / 2) {
            EXPECT_EQ(room, n) << "a small block is never rounded";
        }
        auto* p = static_cast<uint8_t*>(pf::big_alloc(n));
        ASSERT_NE(p, nullptr);
        if (room != n) {
            EXPECT_EQ(room % kBigBufferPage, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kBigBufferPage, 0u);
        }
        std::memset(p, 0xA5, room);
        p[0] = 1;
        p[room - 1] = 2;
        EXPECT_EQ(p[0], 1);
        if (room > 2) {
            EXPECT_EQ(p[room / 2], 0xA5);
        }
        EXPECT_EQ(p[room - 1], 2);
        pf::big_free(p, n);
    }
}

// Blocks given back and taken again, of sizes near one another, never
// overlap while both are held.
TEST(BigBuffer, BlocksHeldTogetherAreApart) {
    const size_t sizes[] = {1307504, 1356600, size_t{1024} * 768 * 4, 1231360, 1231360};
    uint8_t* held[std::size(sizes)];
    for (size_t i = 0; i < std::size(sizes); ++i) {
        held[i] = static_cast<uint8_t*>(pf::big_alloc(sizes[i]));
        ASSERT_NE(held[i], nullptr);
        std::memset(held[i], static_cast<int>(i + 1), sizes[i]);
    }
    for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(held[i][0], i + 1);
        EXPECT_EQ(held[i][sizes[i] - 1], i + 1);
        pf::big_free(held[i], sizes[i]);
    }
}

// A pixel store reserved for a size keeps its storage while it grows
// within the room reserved: a window that grows a little does not move.
TEST(BigBuffer, ReservedStoreGrowsWithinItsRoomInPlace) {
    const size_t counts[] = {100, 1307504 / 4, size_t{1024} * 768};
    for (size_t count : counts) {
        SCOPED_TRACE(count);
        pf::BigVector<uint32_t> v;
        pf::big_buffer_reserve(v, count);
        ASSERT_GE(v.capacity(), count);
        EXPECT_EQ(v.capacity(), pf::big_alloc_room(count * 4) / 4);
        v.assign(count, 7u);
        const uint32_t* at = v.data();
        v.resize(v.capacity(), 9u);
        EXPECT_EQ(v.data(), at);
        EXPECT_EQ(v[count - 1], 7u);
        EXPECT_EQ(v.back(), v.capacity() > count ? 9u : 7u);
        pf::big_buffer_reserve(v, count);
        EXPECT_EQ(v.data(), at) << "enough room is kept";
    }
}

}  // namespace bigbuf_test_t
