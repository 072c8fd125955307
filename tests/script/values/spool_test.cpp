// The slot pool as it grows: records come in order whatever the growth,
// the pool stops at 32767, and a pool that memory will not let grow keeps
// what it holds.
#include <gtest/gtest.h>

#include <cstring>

#include "script/spool.h"

namespace {

struct Data {
    uint16_t tag;
    uint16_t pad;
    int32_t value;
};

Data data_of(int32_t v) { return Data{1, 0, v}; }

// Refuses every request for more than `limit` bytes.
int refuse_above(int32_t size, void* limit) { return size > *static_cast<int32_t*>(limit) ? 1 : 0; }

class SlotPoolTest : public ::testing::Test {
protected:
    SlotPool pool;
    void SetUp() override { ASSERT_EQ(spool_create(&pool, sizeof(Data)), 1); }
    void TearDown() override {
        mem_set_fail_hook(nullptr, nullptr);
        spool_free(&pool);
    }
    int32_t take(int32_t value) {
        const Data d = data_of(value);
        return spool_take(&pool, 0, &d);
    }
    int32_t value_of(int32_t record) {
        Data d{};
        return spool_read(&pool, record, &d) ? d.value : -1;
    }
};

TEST_F(SlotPoolTest, FillsInOrderUpToItsLimit) {
    for (int32_t n = 1; n <= SPOOL_MAX_RECORDS; ++n) ASSERT_EQ(take(n), n) << "records are taken in order";
    EXPECT_EQ(take(0), 0) << "a full pool refuses";
    for (int32_t n : {1, 128, 129, 16384, SPOOL_MAX_RECORDS}) EXPECT_EQ(value_of(n), n) << n;
    EXPECT_EQ(spool_release(&pool, 200), 0);
    EXPECT_EQ(take(7), 200) << "the freed record is the only one";
    EXPECT_EQ(take(0), 0);
}

// Memory that holds only so many records: the pool grows while it can, by
// a single step when a larger growth is refused, and what it held stays.
TEST_F(SlotPoolTest, GrowsByAStepWhenMemoryWillNotTakeMore) {
    const int32_t record = 8 + static_cast<int32_t>(sizeof(Data));
    struct Case {
        const char* name;
        int32_t limit_records;   // the most records memory will hold
        int32_t taken;           // records the pool gives before refusing
    } cases[] = {
        {"room for a step beyond 256 but not for twice 256", 400, 384},
        {"room for 256 but not a step more", 300, 256},
        {"room for one step", 200, 128},
        {"no room at all", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spool_free(&pool);
        ASSERT_EQ(spool_create(&pool, sizeof(Data)), 1);
        int32_t limit = c.limit_records * record;
        mem_set_fail_hook(refuse_above, &limit);
        int32_t n = 0;
        while (n < 1000 && take(n + 1) == n + 1) ++n;
        EXPECT_EQ(n, c.taken);
        mem_set_fail_hook(nullptr, nullptr);
        for (int32_t r = 1; r <= n; ++r) ASSERT_EQ(value_of(r), r);
        EXPECT_EQ(take(n + 1), n + 1) << "and grows again once memory allows";
    }
}

}  // namespace
