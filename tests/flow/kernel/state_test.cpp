// The kernel's saved state (module 1) and the deferred-operation queue
// (module 20): saving in mid-flow and resuming at the same icon,
// restored blocks that do not describe the running piece, and a frame
// list, icon log or queue block the store no longer holds.
#include "kernfix.h"
#include "flow/exkint.h"
#include "store/exrec.h"

namespace kerntest {
namespace {

class State : public KernelTest {
protected:
    void build() {
        tk::IconTree t = tree();
        calc(t, 2, 1, "n := n + 1");
        calc(t, 3, 1, "n := n * 10");
        calc(t, 4, 1, "m := n");
        start(t);
    }
    void reopen() {
        ASSERT_EQ(ex_save_state(1), 0);
        ex_close_state();
        ASSERT_EQ(ex_open_state(records, 1), 0);
    }
    // The kernel's block as a save writes it.
    std::vector<uint8_t> saved_block() { return l6test::send_state(exk_state, EXOP_SAVE, EXK_STATE_SIZE, 0xCC); }
    int restore(std::vector<uint8_t> b) {
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = static_cast<int16_t>(b.size());
        m.state = b.data();
        return exk_state(&m);
    }
    // Sends `op` (one that writes no block for the caller) to the kernel.
    void send(int op) { l6test::send_state(exk_state, op, EXK_STATE_SIZE); }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    static void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

TEST_F(State, SavedInMidFlowTheRunResumesAtTheSameIcon) {
    build();
    while (!(exk_get_current_icon() == id(3) && exk_get_state() == EXK_ST_ENTERED)) ASSERT_EQ(exk_step(), 0);
    EXPECT_EQ(var(1), 10);
    reopen();
    EXPECT_EQ(exk_get_current_icon(), id(3));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
    EXPECT_EQ(exk_get_last_entered(), id(3));
    EXPECT_EQ(exk_get_suspended(), 0);
    run();
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 10);
    EXPECT_EQ(var(2), 10);
}

TEST_F(State, ASyncWaitIsSavedAsEnteredSoTheResumedRunDoesNotWaitForever) {
    build();
    exk_step();
    exk_begin_sync_wait();
    std::vector<uint8_t> b = saved_block();
    EXPECT_EQ(b[74], EXK_ST_ENTERED);
    EXPECT_EQ(exk_get_state(), EXK_ST_SYNC_WAIT);
    reopen();
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
}

TEST_F(State, HandlesAndCallbacksAreNotSaved) {
    build();
    exk_step();
    exk_step();
    exk_call_icon(id(3), 1);
    KernelRequest r;
    r.type = EXK_REQ_CALLBACK;
    r.callback = [](int32_t) {};
    exk_post_request(&r);
    std::vector<uint8_t> b = saved_block();
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 16), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 30, b.begin() + 34), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(b[78], 1);   // call depth
    reopen();
    EXPECT_EQ(exk_get_call_depth(), 1);
    EXPECT_EQ(exk_called_from(id(3)), id(2));
    EXPECT_FALSE(exk_request_pending());
}

TEST_F(State, ARestoredBlockMustDescribeTheRunningPiece) {
    build();
    exk_step();
    exk_set_icon_log_size(5);
    std::vector<uint8_t> good = saved_block();
    struct Case {
        const char* what;
        size_t at;
        int width;
        uint32_t value;
    } cases[] = {
        {"state 11", 74, 4, 11},
        {"state -1", 74, 4, 0xFFFFFFFF},
        {"no current icon", 68, 4, 0},
        {"icon of another file", 68, 4, 0x00050001},
        {"icon beyond the piece", 68, 4, 0x00010077},
        {"depth without frames", 78, 2, 1},
        {"log size 101", 20, 2, 101},
        {"log position 101", 22, 2, 101},
        {"remembered decision elsewhere", 80, 4, 0x00010099},
        {"resume icon elsewhere", 48, 2, 0x99},
        {"exit icon elsewhere", 66, 2, 0x99},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.width == 4) put32(b, c.at, c.value);
        else put16(b, c.at, static_cast<uint16_t>(c.value));
        EXPECT_EQ(restore(b), EX_ERR_STATE_SIZE) << c.what;
    }
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_EQ(restore(shorter), EX_ERR_STATE_SIZE);
    // A stored type that is not the icon's is replaced by the icon's own.
    std::vector<uint8_t> typed = good;
    put16(typed, 72, 5);
    EXPECT_EQ(restore(typed), 0);
    EXPECT_EQ(exk_get_current_type(), 6);
}

TEST_F(State, ALogRecordOfTheWrongSizeIsRefused) {
    build();
    exk_set_icon_log_size(5);
    std::vector<uint8_t> b = saved_block();
    uint16_t record = static_cast<uint16_t>(b[28] | (b[29] << 8));
    ASSERT_NE(record, 0);
    MemHandle small = mem_alloc(40, MEM_ZEROINIT);
    ASSERT_EQ(exrec_store_record(record, small, 40), 0);
    exk_state([] {
        static ModuleStateMessage m;
        m.operation = EXOP_CLOSE;
        return &m;
    }());
    EXPECT_EQ(restore(b), EX_ERR_STATE_SIZE);
}

// ---- the call-frame list and the icon log kept in their records ----

// Without a record file the icon log is the kernel's own block: closing
// the run frees it.
TEST_F(State, ALogWithoutARecordIsFreedWhenTheRunCloses) {
    build();
    exrec_close();
    const int32_t before = mem_live_blocks();
    exk_set_icon_log_size(5);
    exk_log_icon(id(2));
    ASSERT_EQ(exk_get_logged_icon(0), id(2));
    EXPECT_EQ(mem_live_blocks(), before + 1) << "the log";
    send(EXOP_CLOSE);
    EXPECT_EQ(mem_live_blocks(), before);
}

constexpr size_t kLogRecordAt = 28, kFramesRecordAt = 34;   // where the kernel's block names them

struct LostKernelCase {
    size_t record_at;          // the record lost: the frame list's or the log's
    l6test::LostRecordCase lost;
};

// A damaged or foreign saved state can name the call-frame list's record
// or the icon log's as another module's; that module may delete the record
// or store its own contents there.  The store frees the kernel's block
// then, and its handle later names another module's block: the kernel
// must neither read, write nor resize that block, nor store it, nor give
// up or delete the record that is now the other module's.
TEST_F(State, AFrameListOrLogTheStoreNoLongerHoldsIsNeverUsed) {
    const LostKernelCase cases[] = {
        {kFramesRecordAt, {"the frame list's record deleted and made anew, its handle on a smaller block", true, 8}},
        {kFramesRecordAt, {"other contents stored in the frame list's record", false, 64}},
        {kLogRecordAt, {"the log's record deleted and made anew, its handle on a smaller block", true, 8}},
        {kLogRecordAt, {"other contents stored in the log's record", false, EXK_LOG_BYTES}},
    };
    build();
    for (const LostKernelCase& c : cases) {
        SCOPED_TRACE(c.lost.name);
        send(EXOP_CLOSE);
        send(EXOP_INIT);
        exk_step();
        exk_step();
        exk_call_icon(id(3), 1);
        ASSERT_EQ(exk_get_call_depth(), 1);
        exk_set_icon_log_size(5);
        const uint16_t record = mem_get_u16(saved_block().data() + c.record_at);
        ASSERT_NE(record, 0);
        const MemHandle alias = l6test::lose_record(record, c.lost);
        ASSERT_NE(alias, 0u);

        exk_call_icon(id(4), 1);
        exk_log_icon(id(4));
        const bool log_lost = c.record_at == kLogRecordAt;
        EXPECT_EQ(exk_get_logged_icon(0), log_lost ? 0u : id(4)) << "the log kept in the other block";
        EXPECT_TRUE(l6test::untouched(alias, c.lost.reissued_size)) << "the other block was written or resized";
        saved_block();
        send(EXOP_DELETE);
        l6test::expect_other_record_kept(record, alias);
    }
}

// A module whose saved state names the log's record may also change the
// record in place as a list of items: the log's block is then still the
// record's, but shorter than a log.  The kernel must neither write nor
// read entries past the block's end, nor write over the items it holds.
TEST_F(State, ALogShrunkUnderItsHandleIsNotUsedPastItsEnd) {
    build();
    exk_set_icon_log_size(5);
    std::vector<uint8_t> b = saved_block();
    const uint16_t record = mem_get_u16(b.data() + kLogRecordAt);
    ASSERT_NE(record, 0);
    send(EXOP_CLOSE);
    // The log as the file holds it reads as items too: item 7 of 392
    // bytes, item 8 of 2 bytes, then the end.
    std::vector<uint8_t> log(EXK_LOG_BYTES, 0);
    mem_put_u16(log.data(), 7);
    mem_put_u16(log.data() + 2, 392);
    mem_put_u16(log.data() + 396, 8);
    mem_put_u16(log.data() + 398, 2);
    ASSERT_EQ(exrec_store_record(record, mem_alloc_copy(log.data(), EXK_LOG_BYTES), EXK_LOG_BYTES), 0);
    ASSERT_EQ(restore(b), 0);
    // Without item 7 the block shrinks in place to 8 bytes.
    const MemHandle held = l6test::shrink_as_items(record, 7);
    ASSERT_NE(held, 0u);
    ASSERT_LT(mem_get_size(held), 5 * 4) << "the block no longer holds five entries";

    for (int k = 1; k <= 5; ++k) exk_log_icon(id(2));
    EXPECT_EQ(exk_get_logged_icon(0), 0u) << "an entry past the block's end";
    uint8_t got[sizeof l6test::kOtherItem] = {};
    EXPECT_EQ(exrec_get_item(record, 9, got, sizeof got), sizeof got);
    EXPECT_EQ(std::memcmp(got, l6test::kOtherItem, sizeof got), 0) << "the other module's item was written over";
}

// ---- the deferred-operation queue ----

std::vector<uint8_t> entry(uint8_t tag) { return std::vector<uint8_t>(EXQ_KERNEL_ENTRY, tag); }
std::string pop_all() {
    std::string s;
    uint8_t e[EXQ_KERNEL_ENTRY];
    while (exq_pop(e)) s += static_cast<char>(e[0]);
    return s;
}

TEST_F(State, QueuedOperationsComeOutInOrderAndAKeptPlanFollowsTheNewOne) {
    build();
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    for (char c : std::string("ABC")) ASSERT_EQ(exq_push(entry(static_cast<uint8_t>(c)).data()), 1);
    EXPECT_EQ(pop_all(), "ABC");
    for (char c : std::string("XY")) exq_push(entry(static_cast<uint8_t>(c)).data());
    exq_configure(EXQ_KERNEL_ENTRY, 1);
    for (char c : std::string("AB")) exq_push(entry(static_cast<uint8_t>(c)).data());
    EXPECT_EQ(pop_all(), "ABXY");
    exq_configure(0, 0);
    EXPECT_EQ(exq_push(entry('Z').data()), 0);
    // Growing past the first 50 entries.
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(exq_push(entry(static_cast<uint8_t>('a' + i % 26)).data()), 1);
    EXPECT_EQ(exq_count(), 120);
    EXPECT_EQ(pop_all().size(), 120u);
}

TEST_F(State, AHalfDoneJumpIsSavedAndRestoredWithTheRun) {
    build();
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    for (char c : std::string("PQR")) exq_push(entry(static_cast<uint8_t>(c)).data());
    reopen();
    EXPECT_EQ(exq_count(), 3);
    EXPECT_EQ(exq_entry_size(), EXQ_KERNEL_ENTRY);
    EXPECT_EQ(pop_all(), "PQR");
}

TEST_F(State, ARestoredQueueMustFitItsRecord) {
    build();
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    exq_push(entry('A').data());
    exq_push(entry('B').data());
    std::vector<uint8_t> good(EXQ_STATE_SIZE, 0);
    ModuleStateMessage save;
    save.operation = EXOP_SAVE;
    save.state_size = EXQ_STATE_SIZE;
    save.state = good.data();
    ASSERT_EQ(exq_state(&save), 0);
    ModuleStateMessage close;
    close.operation = EXOP_CLOSE;
    exq_state(&close);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int expected;
    } cases[] = {
        {"as saved", 0, 0, 0},
        {"entry size 17", 18, 17, EX_ERR_STATE_SIZE},
        {"entry size 0", 18, 0, EX_ERR_STATE_SIZE},
        {"count past the record", 8, 3, EX_ERR_STATE_SIZE},
        {"huge count", 8, 0x7FFFFFFF, EX_ERR_STATE_SIZE},
        {"negative count", 8, 0xFFFFFFFF, EX_ERR_STATE_SIZE},
        {"insert past the count", 12, 3, EX_ERR_STATE_SIZE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.at) put32(b, c.at, c.value);
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = EXQ_STATE_SIZE;
        m.state = b.data();
        EXPECT_EQ(exq_state(&m), c.expected) << c.what;
        exq_state(&close);
    }
}

// Sends `op` to the queue with a state block; the record the block then
// names (0 when the module wrote none).
uint16_t send_queue_state(int op) {
    return mem_get_u16(l6test::send_state(exq_state, op, EXQ_STATE_SIZE).data() + 16);
}

struct LostQueueCase {
    l6test::LostRecordCase lost;
    int queued;                // entries before the block is lost (50 fill it: the next one grows it)
};

// A damaged or foreign saved state can name the queue's record as another
// module's; that module may delete the record or store its own contents
// there.  The store frees the queue's block then, and its handle later
// names another module's block: the queue must neither read, write nor
// resize that block, nor store it, nor give up or delete the record that
// is now the other module's.
TEST_F(State, AQueueBlockTheStoreNoLongerHoldsIsNeverUsed) {
    const LostQueueCase cases[] = {
        {{"the record deleted and made anew, its handle on a smaller block", true, 8}, 2},
        {{"the record deleted and made anew, its handle on a block as large", true, 900}, 2},
        {{"other contents stored in the record", false, 900}, 2},
        {{"a full queue, whose next entry grows the block", false, 900}, EXQ_GROW_ENTRIES},
    };
    build();
    for (const LostQueueCase& c : cases) {
        SCOPED_TRACE(c.lost.name);
        send_queue_state(EXOP_CLOSE);
        const uint16_t record = send_queue_state(EXOP_INIT);
        ASSERT_NE(record, 0);
        exq_configure(EXQ_KERNEL_ENTRY, 0);
        for (int k = 0; k < c.queued; ++k) ASSERT_EQ(exq_push(entry('A').data()), 1);
        const MemHandle alias = l6test::lose_record(record, c.lost);
        ASSERT_NE(alias, 0u);

        EXPECT_EQ(exq_push(entry('Z').data()), 0);
        uint8_t e[EXQ_KERNEL_ENTRY];
        EXPECT_EQ(exq_pop(e), 0);
        EXPECT_TRUE(l6test::untouched(alias, c.lost.reissued_size)) << "the other block was written or resized";
        send_queue_state(EXOP_SAVE);
        send_queue_state(EXOP_DELETE);
        l6test::expect_other_record_kept(record, alias);
    }
}

// A module whose saved state names the queue's record may also change the
// record in place as a list of items: a record stored empty becomes a new
// list, and the queue's block, still the record's, shrinks to that list.
// The queue must not read entries past the block's end, and a new entry
// grows the block to hold it.
TEST_F(State, AQueueBlockShrunkUnderItsHandleIsNotUsedPastItsEnd) {
    build();
    const uint16_t record = send_queue_state(EXOP_SAVE);
    ASSERT_NE(record, 0);
    exq_configure(EXQ_KERNEL_ENTRY, 0);
    for (char c : std::string("AB")) ASSERT_EQ(exq_push(entry(static_cast<uint8_t>(c)).data()), 1);
    const uint8_t item[4] = {1, 2, 3, 4};
    ASSERT_EQ(exrec_put_item(record, 9, item, sizeof item), 0);
    const MemHandle queue = exrec_load_record(record);
    exrec_release_record(record);
    ASSERT_NE(queue, 0u);
    ASSERT_LT(mem_get_size(queue), 2 * EXQ_KERNEL_ENTRY) << "the block no longer holds the entries";

    uint8_t e[EXQ_KERNEL_ENTRY];
    EXPECT_EQ(exq_pop(e), 0) << "an entry past the block's end";
    ASSERT_EQ(exq_push(entry('Z').data()), 1);
    EXPECT_GE(mem_get_size(queue), exq_count() * EXQ_KERNEL_ENTRY) << "the entries lie within the block";
    const std::string popped = pop_all();
    EXPECT_EQ(popped.size(), 3u);
    EXPECT_EQ(popped.back(), 'Z') << "the new entry, pushed in front, comes out last";
}

}  // namespace
}  // namespace kerntest
