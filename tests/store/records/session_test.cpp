// Session data and the sync clock, and the per-icon flag block.
#include <cstring>

#include "records_fixture.h"

namespace l6test {
namespace {

using SessionTest = RecordsTest;

// Calls the session module's handler directly, without a running piece. The defaults suit
// operations sent without a state block, such as suspend and resume; `fresh` tells a new run (1)
// from a restart within a run (0).
int send(int op, uint8_t* state = nullptr, int16_t size = 0, int16_t fresh = 0) {
    ModuleStateMessage m;
    m.operation = op;
    m.state = state;
    m.state_size = size;
    m.fresh_start = fresh;
    return experm_state(&m);
}

TEST_F(SessionTest, AStateBlockOfAnotherSizeIsRefused) {
    uint8_t block[64] = {};
    // 37 and 39 lie on either side of 38, where the 4-byte field at offset 34 ends. The 64-byte
    // buffer is larger than each size tried, so a handler that believed the size would still read
    // inside it.
    for (int16_t size : {0, 1, 37, 39, 50}) EXPECT_EQ(send(EXOP_RESTORE, block, size), 5001) << size;
    EXPECT_EQ(send(EXOP_RESTORE, block, EXPERM_STATE_SIZE), 0);
}

TEST_F(SessionTest, TheRecordIsStoredFieldByFieldInOrder) {
    SessionRecord r;
    // Each byte of the values differs, so a swapped or shifted field shows up. The low byte comes
    // first, and the date follows the 2-byte count at offset 2 with no padding between them.
    r.count = 0x0102;
    r.first_date = 0x03040506;
    r.awaited_kind = 0x0708090A;
    uint8_t out[EXPERM_STATE_SIZE];
    experm_write_record(r, out);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(mem_get_u32(out + 2), 0x03040506u);
    EXPECT_EQ(mem_get_u32(out + 34), 0x0708090Au);
    SessionRecord back = experm_read_record(out);
    EXPECT_EQ(back.count, r.count);
    EXPECT_EQ(back.awaited_kind, r.awaited_kind);
}

TEST_F(SessionTest, TheSyncClockStandsStillWhileTheRunIsSuspended) {
    uint8_t state[EXPERM_STATE_SIZE];
    ASSERT_EQ(send(EXOP_INIT, state, 0, 1), 0);
    pf::clock_advance(1500);
    EXPECT_EQ(experm_sync_elapsed(), 1500u);
    EXPECT_EQ(experm_sync_clock_stopped(), 0);
    send(EXOP_SUSPEND);
    pf::clock_advance(1000);
    EXPECT_EQ(experm_sync_clock_stopped(), 1);
    EXPECT_EQ(experm_sync_elapsed(), 1500u);
    // 99 seconds are far from over at 1500 ms, but a suspended clock could never get there, so the
    // answer is 1 and the wait ends.
    EXPECT_EQ(experm_sync_reached(99), 1) << "a stopped clock never holds SyncWait";
    send(EXOP_RESUME);
    pf::clock_advance(500);
    EXPECT_EQ(experm_sync_elapsed(), 2000u);
    // The time is given in seconds and the limit itself counts as reached: 1500 + 500 = 2000 ms
    // meets 2.0 but not 2.001. The 1000 ms spent suspended are left out.
    EXPECT_EQ(experm_sync_reached(2.0), 1);
    EXPECT_EQ(experm_sync_reached(2.001), 0);
}

TEST_F(SessionTest, ASavedSessionContinuesItsClockAndAddsItsTimeWhenRestored) {
    uint8_t state[EXPERM_STATE_SIZE];
    ASSERT_EQ(send(EXOP_INIT, state, 0, 1), 0);
    pf::clock_advance(2500);
    // The clock is stopped at 2500 ms before the save, and the restore goes on from that value.
    // The 60000 ms between the sessions therefore never enter it.
    send(EXOP_SUSPEND);
    ASSERT_EQ(send(EXOP_SAVE, state, EXPERM_STATE_SIZE), 0);
    pf::clock_advance(60000);   // between the sessions
    ASSERT_EQ(send(EXOP_RESTORE, state, EXPERM_STATE_SIZE), 0);
    EXPECT_EQ(experm_sync_elapsed(), 2500u);
    // The clock runs again after the restore alone, with no EXOP_RESUME sent.
    pf::clock_advance(700);
    EXPECT_EQ(experm_sync_elapsed(), 3200u);
    SessionRecord r = experm_get_record();
    EXPECT_EQ(r.count, 2);
    // 2500 ms enter the record as 2 whole seconds. The new session's 700 ms add no whole second,
    // so the total below is 2 as well; with the fraction kept, 3200 ms would have given 3.
    EXPECT_EQ(r.total_seconds, 2u);
    EXPECT_EQ(r.pause_tick, 0u);
    EXPECT_EQ(experm_get_total_seconds(), 2u);
}

TEST_F(SessionTest, ARestartKeepsTheCountsAndRestartsOnlyTheClock) {
    uint8_t state[EXPERM_STATE_SIZE];
    ASSERT_EQ(send(EXOP_INIT, state, 0, 1), 0);
    experm_set_awaited(2, 0x10007);
    pf::clock_advance(3000);
    // An init with fresh_start 0 is a restart and may come without a state block. It clears the
    // awaited event and the sync clock but leaves the session count at 1.
    ASSERT_EQ(send(EXOP_INIT, nullptr, 0, 0), 0);
    EXPECT_EQ(experm_get_record().count, 1);
    EXPECT_EQ(experm_get_record().awaited_kind, 0u);
    EXPECT_EQ(experm_sync_elapsed(), 0u);
    // The total still includes the 3000 ms from before the restart, although the sync clock now
    // reads 0, so the total must not be worked out from that clock.
    EXPECT_EQ(experm_get_total_seconds(), 3u);
}

// One event sent to the module: each case gives either an icon or an icon type and leaves the
// other 0.
struct EventCase {
    const char* name;
    uint32_t kind;
    int icon_type;
    uint32_t icon;
    int matched;
};

TEST_F(SessionTest, AnAwaitedEventMatchesItsIconOrItsIconsType) {
    tk::IconTree tree = piece_tree(true);
    // The piece must be open for a match by type: experm_set_awaited is given just the id of icon
    // 7, and that it is a Display is known from the piece.
    open_piece_tree(tree);
    const uint32_t target = nd_make_id(1, 7);   // a Display icon
    const EventCase cases[] = {
        {"the target finishes", 2, 0, target, 1},
        {"another kind of event", 1, 0, target, 0},
        {"another icon", 2, 0, nd_make_id(1, 8), 0},
        {"an icon of the target's type", 2, ICON_DISPLAY, 0, 1},
        {"an icon of another type", 2, ICON_CALC, 0, 0},
    };
    uint8_t state[EXPERM_STATE_SIZE];
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fresh init clears the clock and the awaited event that the case before may have left
        // behind.
        ASSERT_EQ(send(EXOP_INIT, state, 0, 1), 0);
        experm_set_awaited(2, target);
        pf::clock_advance(800);
        // 800 ms are past the 0.5 seconds asked for, but while an event is awaited the passing of
        // time does not end the wait.
        EXPECT_EQ(experm_sync_reached(0.5), 0) << "the event comes before the seconds";
        // experm_sync_event answers 0 for a match. A match also sets the clock back to 0 and
        // clears the awaited kind; otherwise the 800 ms and kind 2 stay as they were.
        EXPECT_EQ(experm_sync_event(c.kind, c.icon_type, c.icon) == 0, c.matched != 0);
        EXPECT_EQ(experm_sync_elapsed(), c.matched ? 0u : 800u);
        EXPECT_EQ(experm_get_record().awaited_kind, c.matched ? 0u : 2u);
    }
}

// ---- the per-icon flag block ------------------------------------------------------

int send_data(int op, uint8_t* state, int16_t size = 0) {
    ModuleStateMessage m;
    m.operation = op;
    m.state = state;
    m.state_size = size;
    m.fresh_start = 1;
    return exdata_state(&m);
}

// The flag block lives in a record of the record file, so these tests open one of their own. The
// module's 10-byte state holds the record's number at offset 0 and the block's size at offset 6.
class FlagBlockTest : public RecordsTest {
protected:
    FileSpec* records = nullptr;
    void SetUp() override {
        RecordsTest::SetUp();
        records = spec("C:\\FLAGS.REC");
        ASSERT_EQ(exrec_open(records, 0), 0);
    }
    void TearDown() override {
        uint8_t none[10] = {};
        // The flag module lets go of its block while the record file is still open. A test may
        // already have sent this close, so a second one has to be harmless.
        send_data(EXOP_CLOSE, none);
        exrec_close();
        fsp_release(records);
        RecordsTest::TearDown();
    }
    static tk::IconTree flagged_tree() {
        tk::IconTree t = piece_tree(true);
        t.find(7)->type_part = {0, 0, 0, 0x40};                 // the Display's option
        t.find(8)->type_part = {0, 0, 0, 0, 0, 0, 0, 0, 0x01};  // the Interaction's option
        t.find(9)->response_part = {0x20};                      // response property 2
        return t;
    }
};

TEST_F(FlagBlockTest, ANewBlockTakesEachIconsBitsFromThePiece) {
    tk::IconTree tree = flagged_tree();
    open_piece_tree(tree);
    uint8_t state[10];
    ASSERT_EQ(send_data(EXOP_INIT, state), 0);
    EXPECT_EQ(mem_get_u32(state + 2), 0u);
    // The block is a leading 4-byte word and a 4-byte entry, two words, for each number from 0 to
    // the highest icon, 10: 4 + 4 * 11 = 48.
    EXPECT_EQ(mem_get_u32(state + 6), 48u);
    // 0x1800 is what the Movie gets without an option; the Display's option adds 0x0400. The
    // Interaction's option shows in the second word instead, and the response property adds 0x4000
    // to icon 9.
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 7)), 0x1C00);
    EXPECT_EQ(exdata_get_word2(nd_make_id(1, 7)), 0);
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 8)), 0x1800);
    EXPECT_EQ(exdata_get_word2(nd_make_id(1, 8)), 0x800);
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 9)), 0x1800 | 0x4000);
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 10)), 0x1800) << "a Movie without the option";
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 1)), 0) << "the root itself has no entry set";
    // Icon 40's entry would begin at byte 4 + 4 * 40 = 164, past the end of the 48 bytes, so the
    // answer is 0.
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 40)), 0) << "beyond the block";
    exdata_set_flags(nd_make_id(1, 40), 0xFFFF);
    exdata_set_flags(nd_make_id(1, 10), 0x0203);
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 10)), 0x0203);
}

struct StoredBlockCase {
    const char* name;
    uint32_t first;
    size_t size;
    bool used;
};

TEST_F(FlagBlockTest, ThePiecesStoredBlockIsUsedOnlyWhenItIsWhole) {
    const StoredBlockCase cases[] = {
        {"the right block", 1, 48, true},
        {"a block that is too short", 1, 20, false},
        {"a block that is too long", 1, 60, false},
        {"a block without its leading 1", 2, 48, false},
    };
    for (const StoredBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        tk::IconTree tree = flagged_tree();
        std::vector<uint8_t> block(c.size, 0);
        mem_put_u32(block.data(), c.first);
        // Icon 7's entry begins at 4 + 4 * 7 = 32, which the 20-byte block does not reach. 0x0155
        // differs from the 0x1C00 worked out from the piece, so the value read back tells which
        // block is in use.
        if (c.size >= 48) mem_put_u16(block.data() + 4 + 4 * 7, 0x0155);
        tree.header_words.push_back({29, 60});
        tree.extra.push_back(tk::StoreObject{60, 0xFFFF, block});
        open_piece_tree(tree);
        uint8_t state[10];
        ASSERT_EQ(send_data(EXOP_INIT, state), 0);
        EXPECT_EQ(mem_get_u32(state + 6), 48u);
        EXPECT_EQ(exdata_get_flags(nd_make_id(1, 7)), c.used ? 0x0155 : 0x1C00);
        // The next case writes COURSE.L6R anew and opens it in the same slot, so both the flag
        // block and the piece are closed first.
        send_data(EXOP_CLOSE, state);
        close_piece();
    }
}

TEST_F(FlagBlockTest, ARestoredBlockMustHaveTheSizeItWasSavedWith) {
    tk::IconTree tree = flagged_tree();
    open_piece_tree(tree);
    uint8_t state[10];
    ASSERT_EQ(send_data(EXOP_INIT, state), 0);
    exdata_set_flags(nd_make_id(1, 10), 0x0042);
    ASSERT_EQ(send_data(EXOP_SAVE, state, 10), 0);
    ASSERT_EQ(send_data(EXOP_CLOSE, state), 0);
    // Closing drops the block from the module, so reads answer 0, but its record stays in the file
    // for the restore below.
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 10)), 0);

    EXPECT_EQ(send_data(EXOP_RESTORE, state, 9), 5001);
    ASSERT_EQ(send_data(EXOP_RESTORE, state, 10), 0);
    EXPECT_EQ(exdata_get_flags(nd_make_id(1, 10)), 0x0042);
    ASSERT_EQ(send_data(EXOP_CLOSE, state), 0);

    uint8_t wrong[10];
    std::copy(state, state + 10, wrong);
    // The record is 48 bytes long; a state that claims 44 is refused, although it names the right
    // record.
    mem_put_u32(wrong + 6, 44);
    EXPECT_EQ(send_data(EXOP_RESTORE, wrong, 10), 5001);
    // A record cut short is not taken as the block either.
    uint16_t record = mem_get_u16(state);
    // The record takes over this block, so the test does not free it. The state still says 48
    // bytes while the record now has 20.
    MemHandle cut = mem_alloc(20, MEM_ZEROINIT);
    ASSERT_EQ(exrec_store_record(record, cut, 20), 0);
    exrec_release_record(record);
    EXPECT_EQ(send_data(EXOP_RESTORE, state, 10), 5001);
}

// A damaged or foreign saved state can name the flag block's record as
// another module's; that module may delete the record or store its own
// contents there.  The store frees the flag block then, and its handle
// later names another module's block: the flag module must neither read
// nor write that block, nor store it, nor drop the record that is now
// another module's.
TEST_F(FlagBlockTest, AFlagBlockTheStoreNoLongerHoldsIsNeverUsed) {
    // On the 8-byte block, icon 10's entry at byte 44 would lie outside. A 48-byte block has just
    // the size the module expects, so comparing sizes cannot reveal the loss; the module has to
    // find out whether the record still holds its block.
    const LostRecordCase cases[] = {
        {"the record deleted and made anew, its handle on a smaller block", true, 8},
        {"the record deleted and made anew, its handle on a block as large", true, 48},
        {"other contents stored in the record", false, 48},
    };
    tk::IconTree tree = flagged_tree();
    open_piece_tree(tree);
    const uint32_t last_icon = nd_make_id(1, 10);   // its entry ends the 48-byte block
    for (const LostRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t state[10];
        ASSERT_EQ(send_data(EXOP_INIT, state), 0);
        const uint16_t record = mem_get_u16(state);
        ASSERT_EQ(exdata_get_flags(last_icon), 0x1800);
        const MemHandle alias = lose_record(record, c);
        ASSERT_NE(alias, 0u);

        // Reading through the old handle on a 48-byte block would give 0xA5A5, the filling that
        // reissue wrote, and not 0.
        EXPECT_EQ(exdata_get_flags(last_icon), 0);
        exdata_set_flags(last_icon, 0x1234);
        exdata_set_word2(last_icon, 0x5678);
        EXPECT_TRUE(untouched(alias, c.reissued_size)) << "the other block was written";
        uint8_t saved[10] = {};
        // Saving and deleting still answer 0 after the loss, so the run can go on, but neither may
        // touch the record that now has another owner. The helper below checks its contents, then
        // deletes it so that the next case starts clean.
        EXPECT_EQ(send_data(EXOP_SAVE, saved, 10), 0);
        EXPECT_EQ(send_data(EXOP_DELETE, saved), 0);
        expect_other_record_kept(record, alias);
    }
}

}  // namespace
}  // namespace l6test
