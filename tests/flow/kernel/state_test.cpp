// The kernel's saved state (module 1) and the deferred-operation queue
// (module 20): saving in mid-flow and resuming at the same icon, and
// restored blocks that do not describe the running piece.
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
    std::vector<uint8_t> saved_block() {
        std::vector<uint8_t> b(EXK_STATE_SIZE, 0xCC);
        ModuleStateMessage m;
        m.operation = EXOP_SAVE;
        m.state_size = EXK_STATE_SIZE;
        m.state = b.data();
        EXPECT_EQ(exk_state(&m), 0);
        return b;
    }
    int restore(std::vector<uint8_t> b) {
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = static_cast<int16_t>(b.size());
        m.state = b.data();
        return exk_state(&m);
    }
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

}  // namespace
}  // namespace kerntest
