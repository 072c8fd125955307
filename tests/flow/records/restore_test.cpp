// Restoring the runtime records and the sequence numbers from arbitrary
// saved bytes: every outcome is a code, and whatever was accepted can be
// used and saved again.
#include "recfix.h"

#include <random>

namespace l6test {
namespace {

using AnyBytes = RunTest;

std::vector<uint8_t> random_bytes(std::mt19937* rng, size_t size) {
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>((*rng)());
    return out;
}

// Puts bytes into a user record (a new one when number is 0).
uint16_t put_record(uint16_t number, const std::vector<uint8_t>& bytes) {
    if (!number) number = exrec_new_record();
    MemHandle h = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(exrec_store_record(number, h, static_cast<int32_t>(bytes.size())), 0);
    exrec_release_record(number);
    return number;
}

TEST_F(AnyBytes, RuntimeRecordsRestoreOrRefuse) {
    std::mt19937 rng(1234);
    const uint16_t table = put_record(0, {}), lists = put_record(0, {});
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        int count = static_cast<int>(rng() % 6);
        std::vector<uint8_t> rows = random_bytes(&rng, count * EXBR_RECORD_SIZE + (rng() % 4 == 0 ? 3 : 0));
        // Most records name a small icon and mark a list, so items are found.
        for (int i = 0; i < count; ++i) {
            if (rng() % 2) mem_put_u32(rows.data() + i * EXBR_RECORD_SIZE, icon(static_cast<uint16_t>(1 + rng() % 4)));
            if (rng() % 2) mem_put_u32(rows.data() + i * EXBR_RECORD_SIZE + 38, 1);
        }
        put_record(table, rows);
        std::vector<uint8_t> item = random_bytes(&rng, rng() % 12);
        std::vector<uint8_t> list = {static_cast<uint8_t>(1 + rng() % 4), 0, static_cast<uint8_t>(item.size()), 0};
        list.insert(list.end(), item.begin(), item.end());
        if (item.size() % 2) list.push_back(0);
        std::vector<uint8_t> tail = random_bytes(&rng, rng() % 3 == 0 ? 6 : 0);
        list.insert(list.end(), tail.begin(), tail.end());
        list.insert(list.end(), {0, 0, 0, 0});
        put_record(lists, list);

        std::vector<uint8_t> state = random_bytes(&rng, EXBR_STATE_SIZE);
        mem_put_u16(state.data() + 4, table);
        mem_put_u16(state.data() + 6, lists);
        if (rng() % 4) mem_put_u16(state.data() + 54, static_cast<uint16_t>(count));
        int rc = send(exbr_state, EXOP_RESTORE, &state);
        ASSERT_TRUE(rc == 0 || rc == 5000 || rc == 8) << rc;
        if (rc) continue;
        ++accepted;
        for (int i = 1; i <= 4; ++i) {
            exbr_add_counter(icon(static_cast<uint16_t>(i)), 1);
            KeySet l = exbr_get_erase_list(icon(static_cast<uint16_t>(i)));
            for (int32_t k = 1; k <= set_get_count(l); ++k) set_get(l, k);
        }
        std::vector<uint8_t> saved(EXBR_STATE_SIZE);
        ASSERT_EQ(send(exbr_state, EXOP_SAVE, &saved), 0);
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(AnyBytes, SequenceNumbersRestoreOrRefuse) {
    std::mt19937 rng(99);
    const uint16_t ranges = put_record(0, {});
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = random_bytes(&rng, 4 * (rng() % 5) + (rng() % 4 == 0 ? 2 : 0));
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            if (rng() % 2) {   // a well-formed entry
                mem_put_u16(bytes.data() + i, static_cast<uint16_t>(rng() % 300));
                mem_put_u16(bytes.data() + i + 2, static_cast<uint16_t>(300 + rng() % 300));
            }
        put_record(ranges, bytes);
        std::vector<uint8_t> state = random_bytes(&rng, EXSEQ_STATE_SIZE);
        mem_put_u16(state.data() + 2, ranges);
        if (rng() % 2) mem_put_u16(state.data(), static_cast<uint16_t>(1 + rng() % 511));
        if (rng() % 4) mem_put_u32(state.data() + 8, static_cast<uint32_t>(bytes.size()));
        int rc = send(exseq_state, EXOP_RESTORE, &state);
        ASSERT_TRUE(rc == 0 || rc == 5000 || rc == 8) << rc;
        if (rc) continue;
        ++accepted;
        exseq_next_number();
        exseq_get_icon_number(icon(kShowA));
        exseq_add_erased_range(2, 0);
        exseq_renumber();
        std::vector<uint8_t> saved(EXSEQ_STATE_SIZE);
        ASSERT_EQ(send(exseq_state, EXOP_SAVE, &saved), 0);
    }
    EXPECT_GT(accepted, 0);
}


// A saved block must name records the module may write: record 0 names
// nothing (every later save would be lost while reporting success), and
// record 1 is the state directory that the table is walking while the
// modules save.
struct NamedRecord {
    const char* what;
    uint16_t number;
};
const NamedRecord kBadRecords[] = {{"none", 0}, {"the directory", EXREC_DIRECTORY}};

TEST_F(AnyBytes, SequenceNumbersRefuseABlockNamingNoRecordOfTheirs) {
    for (const NamedRecord& bad : kBadRecords) {
        SCOPED_TRACE(bad.what);
        std::vector<uint8_t> state(EXSEQ_STATE_SIZE);
        mem_put_u16(state.data(), 5);
        mem_put_u16(state.data() + 2, bad.number);   // no ranges: the record is never read
        EXPECT_NE(send(exseq_state, EXOP_RESTORE, &state), 0);
    }
}

// What accepting the directory did: the module's save wrote its ranges over
// the directory while the table was saving from it.
TEST_F(AnyBytes, SequenceNumbersNeverWriteOverTheDirectory) {
    std::vector<uint8_t> state(EXSEQ_STATE_SIZE);
    mem_put_u16(state.data(), 5);
    mem_put_u16(state.data() + 2, EXREC_DIRECTORY);
    if (send(exseq_state, EXOP_RESTORE, &state) != 0) {
        ASSERT_EQ(send(exseq_state, EXOP_INIT, &state), 0);
    }
    exseq_add_erased_range(2, 3);
    save_and_reopen();
    EXPECT_EQ(exseq_range_count(), 1);
}

TEST_F(AnyBytes, RuntimeRecordsRefuseAnEraseListRecordThatIsNotTheirs) {
    const uint16_t table = put_record(0, {});
    for (const NamedRecord& bad : kBadRecords) {
        SCOPED_TRACE(bad.what);
        std::vector<uint8_t> state(EXBR_STATE_SIZE);
        mem_put_u16(state.data() + 4, table);
        mem_put_u16(state.data() + 6, bad.number);
        EXPECT_NE(send(exbr_state, EXOP_RESTORE, &state), 0);
        EXPECT_EQ(exbr_record_count(), 0);
    }
    // One record for both: the lists would be saved over the table.
    std::vector<uint8_t> state(EXBR_STATE_SIZE);
    mem_put_u16(state.data() + 4, table);
    mem_put_u16(state.data() + 6, table);
    EXPECT_NE(send(exbr_state, EXOP_RESTORE, &state), 0);
}

// The same through the table's save: records restored from a block that
// named the directory for its erase lists wrote over it.
TEST_F(AnyBytes, RuntimeRecordsNeverWriteOverTheDirectory) {
    const uint16_t table = put_record(0, {});
    std::vector<uint8_t> state(EXBR_STATE_SIZE);
    mem_put_u16(state.data() + 4, table);
    mem_put_u16(state.data() + 6, EXREC_DIRECTORY);
    if (send(exbr_state, EXOP_RESTORE, &state) != 0) {
        ASSERT_EQ(send(exbr_state, EXOP_INIT, &state), 0);
    }
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({4, 8})), 1);
    save_and_reopen();
    EXPECT_EQ(keys_of(exbr_get_erase_list(icon(kQuiz))), (std::vector<uint16_t>{4, 8}));
}

}  // namespace
}  // namespace l6test
