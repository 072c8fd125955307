// The navigation history: pages in visiting order, going back without
// recording, the 100-page limit, and the list kept in the user record file
// across sessions; a saved state that could not have been written is
// refused, and a page array the store no longer holds is never used.
#include "flow_fixture.h"

namespace l6test {
namespace {

using History = FlowStateTest;

uint32_t page(uint32_t n) { return nd_make_id(1, static_cast<uint16_t>(n)); }

// Latest first: the pages as the page-history functions number them.
std::vector<uint32_t> recent() {
    std::vector<uint32_t> out;
    for (uint32_t n = 1; uint32_t p = exhist_get_page(n); ++n) out.push_back(p);
    return out;
}

TEST_F(History, PagesAreListedLatestFirst) {
    EXPECT_EQ(exhist_get_page(1), 0u) << "an empty list";
    EXPECT_EQ(exhist_add_page(page(7), 3), 1);
    EXPECT_EQ(exhist_add_page(page(8), 3), 1);
    EXPECT_EQ(exhist_add_page(page(10), 0), 1);
    EXPECT_EQ(recent(), (std::vector<uint32_t>{page(10), page(8), page(7)}));
    EXPECT_EQ(exhist_get_page(0), 0u);
    EXPECT_EQ(exhist_get_page(4), 0u);
}

TEST_F(History, TheHundredAndFirstPageDropsTheOldest) {
    for (uint32_t n = 1; n <= 100; ++n) ASSERT_EQ(exhist_add_page(page(n), 3), 1);
    EXPECT_EQ(exhist_get_page(100), page(1));
    EXPECT_EQ(exhist_add_page(page(101), 3), 1);
    EXPECT_EQ(exhist_get_page(1), page(101));
    EXPECT_EQ(exhist_get_page(100), page(2));
    EXPECT_EQ(exhist_get_page(101), 0u);
    // Going back walks the kept pages only.
    EXPECT_EQ(exhist_go_back(), page(100));
    for (int k = 0; k < 98; ++k) exhist_go_back();
    EXPECT_EQ(exhist_go_back(), 0u) << "page 1 was dropped";
}

TEST_F(History, OnePageTwiceKeepsOneEntryAndRestartsGoingBack) {
    exhist_add_page(page(7), 3);
    exhist_add_page(page(8), 3);
    exhist_add_page(page(9), 3);
    EXPECT_EQ(exhist_go_back(), page(8));
    EXPECT_EQ(exhist_go_back(), page(7));
    EXPECT_EQ(exhist_add_page(page(9), 3), 0) << "the latest page again";
    EXPECT_EQ(recent(), (std::vector<uint32_t>{page(9), page(8), page(7)}));
    EXPECT_EQ(exhist_go_back(), page(8)) << "going back starts from the latest page again";
}

TEST_F(History, BackNavigationsAreNotRecorded) {
    exhist_add_page(page(7), 3);
    for (uint32_t flags : {8u, 11u, 0xFFu}) EXPECT_EQ(exhist_add_page(page(9), flags), 0) << flags;
    EXPECT_EQ(recent(), std::vector<uint32_t>{page(7)});
}

TEST_F(History, GoingBackPastTheOldestGivesNothingUntilAPageIsAdded) {
    EXPECT_EQ(exhist_go_back(), 0u) << "an empty list";
    exhist_add_page(page(7), 3);
    exhist_add_page(page(8), 3);
    EXPECT_EQ(exhist_go_back(), page(7));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(exhist_go_back(), 0u);
    exhist_add_page(page(9), 3);
    EXPECT_EQ(exhist_go_back(), page(8));
    EXPECT_EQ(exhist_go_back(), page(7));
}

TEST_F(History, PurgeEmptiesTheList) {
    exhist_add_page(page(7), 3);
    exhist_add_page(page(8), 3);
    exhist_purge();
    EXPECT_EQ(exhist_get_page(1), 0u);
    EXPECT_EQ(exhist_go_back(), 0u);
    EXPECT_EQ(exhist_add_page(page(8), 3), 1) << "the last page before the purge is new again";
}

TEST_F(History, WithoutAListNothingIsRecorded) {
    exhist_add_page(page(7), 3);
    ex_close_state();
    EXPECT_EQ(exhist_add_page(page(8), 3), 0);
    EXPECT_EQ(exhist_get_page(1), 0u);
    EXPECT_EQ(exhist_go_back(), 0u);
}

TEST_F(History, ALaterSessionGoesOnWhereTheLastLeftOff) {
    for (uint32_t n = 7; n <= 10; ++n) exhist_add_page(page(n), 3);
    EXPECT_EQ(exhist_go_back(), page(9));
    save_and_reopen();
    EXPECT_EQ(recent(), (std::vector<uint32_t>{page(10), page(9), page(8), page(7)}));
    EXPECT_EQ(exhist_go_back(), page(8)) << "the back position is kept";

    // The saved state holds no handle, only what a later run can use.
    std::vector<uint8_t> state = saved_state(EXMOD_HISTORY);
    ASSERT_EQ(state.size(), 22u);
    EXPECT_EQ(mem_get_u32(state.data()), 0u);
    EXPECT_EQ(mem_get_u32(state.data() + 4), 400u);
    EXPECT_EQ(mem_get_u32(state.data() + 8), 4u);
    EXPECT_EQ(mem_get_u32(state.data() + 12), 100u);
    std::vector<uint8_t> pages = saved_record(mem_get_u16(state.data() + 20));
    ASSERT_EQ(pages.size(), 400u);
    EXPECT_EQ(mem_get_u32(pages.data() + 12), page(10));

    // And the session after that one.
    exhist_add_page(page(11), 3);
    save_and_reopen();
    EXPECT_EQ(recent(), (std::vector<uint32_t>{page(11), page(10), page(9), page(8), page(7)}));
}

TEST_F(History, ARestartStartsAnEmptyList) {
    exhist_add_page(page(7), 3);
    ASSERT_EQ(ex_save_state(1), 0);
    uint16_t old_record = mem_get_u16(saved_state(EXMOD_HISTORY).data() + 20);
    ex_restart_state();
    EXPECT_EQ(exhist_get_page(1), 0u);
    EXPECT_EQ(exhist_add_page(page(8), 3), 1);
    ASSERT_EQ(ex_save_state(1), 0);
    std::vector<uint8_t> state = saved_state(EXMOD_HISTORY);
    ASSERT_EQ(state.size(), 22u);
    EXPECT_EQ(mem_get_u32(state.data() + 8), 1u);
    uint16_t record = mem_get_u16(state.data() + 20);
    if (record != old_record) {
        EXPECT_TRUE(saved_record(old_record).empty()) << "the old list was deleted";
    }
}

// A state block as saving writes it, with one field changed.
struct BadState {
    const char* what;
    int offset;        // -1: the size is changed instead
    uint32_t value;
    int width;
    int expected;
};

TEST_F(History, ASavedStateThatCannotBeRightIsRefused) {
    uint16_t full = put_record(std::vector<uint8_t>(400, 0));
    uint16_t short_one = put_record(std::vector<uint8_t>(396, 0));
    const BadState cases[] = {
        {"a longer block", -1, 24, 0, EX_ERR_STATE_SIZE},
        {"101 pages", 8, 101, 4, RM_ERR_DAMAGED},
        {"a negative count", 8, 0xFFFFFFFF, 4, RM_ERR_DAMAGED},
        {"another block size", 4, 404, 4, RM_ERR_DAMAGED},
        {"another capacity", 12, 200, 4, RM_ERR_DAMAGED},
        {"the directory as its record", 20, 1, 2, RM_ERR_DAMAGED},
        {"a record too short for the pages", 20, short_one, 2, RM_ERR_DAMAGED},
        {"a missing record", 20, 60000, 2, RM_ERR_NO_MEMORY},
        {"a handle left in place", 0, 0x12345678, 4, 0},
        {"a back position beyond the count", 16, 5000, 4, 0},
    };
    uint32_t next = 200;   // each case appends a page of its own: the record is shared
    for (const BadState& c : cases) {
        std::vector<uint8_t> state(22, 0);
        mem_put_u32(state.data() + 4, 400);
        mem_put_u32(state.data() + 8, 100);
        mem_put_u32(state.data() + 12, 100);
        mem_put_u16(state.data() + 20, full);
        if (c.offset < 0) state.resize(c.value);
        else if (c.width == 4) mem_put_u32(state.data() + c.offset, c.value);
        else mem_put_u16(state.data() + c.offset, static_cast<uint16_t>(c.value));
        ASSERT_EQ(send(exhist_module_state, EXOP_CLOSE), 0);
        EXPECT_EQ(restore_with(exhist_module_state, state), c.expected) << c.what;
        if (c.expected) {
            EXPECT_EQ(exhist_add_page(page(7), 3), 0) << c.what << ": no list after a refusal";
        } else {
            EXPECT_EQ(exhist_get_page(100), 0u) << c.what;   // the record's zeroes
            EXPECT_EQ(exhist_go_back(), 0u) << c.what;
            EXPECT_EQ(exhist_add_page(page(next++), 3), 1) << c.what;
        }
    }
    send(exhist_module_state, EXOP_CLOSE);
}

// Sends `op` to the history with a state block; the record the block then
// names (0 when the module wrote none).
uint16_t send_with_state(int op) {
    return mem_get_u16(send_state(exhist_module_state, op, EXHIST_STATE_SIZE).data() + 20);
}

// A damaged or foreign saved state can name the history's record as
// another module's; that module may delete the record or store its own
// contents there.  The store frees the page array then, and its handle
// later names another module's block: the history must neither read nor
// write that block, nor store it, nor give up or delete the record that
// is now the other module's.
TEST_F(History, APageArrayTheStoreNoLongerHoldsIsNeverUsed) {
    const LostRecordCase cases[] = {
        {"the record deleted and made anew, its handle on a smaller block", true, 8},
        {"the record deleted and made anew, its handle on a block as large", true, 400},
        {"other contents stored in the record", false, 400},
    };
    for (const LostRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(send(exhist_module_state, EXOP_CLOSE), 0);
        const uint16_t record = send_with_state(EXOP_INIT);
        ASSERT_NE(record, 0);
        for (uint32_t n = 7; n <= 9; ++n) ASSERT_EQ(exhist_add_page(page(n), 3), 1);
        const MemHandle alias = lose_record(record, c);
        ASSERT_NE(alias, 0u);

        EXPECT_EQ(exhist_get_page(1), 0u);
        EXPECT_EQ(exhist_go_back(), 0u);
        EXPECT_EQ(exhist_add_page(page(10), 3), 0);
        EXPECT_TRUE(untouched(alias, c.reissued_size)) << "the other block was written";
        send_with_state(EXOP_SAVE);
        EXPECT_EQ(send(exhist_module_state, EXOP_DELETE), 0);
        expect_other_record_kept(record, alias);
    }
}

// A module whose saved state names the history's record may also change
// the record in place as a list of items: the page array is then still the
// record's block, but shorter than the list it holds.  The history must
// neither read nor write past the block's end.
TEST_F(History, APageArrayShrunkUnderItsHandleIsNotUsedPastItsEnd) {
    ASSERT_EQ(send(exhist_module_state, EXOP_CLOSE), 0);
    const uint16_t record = send_with_state(EXOP_INIT);
    ASSERT_NE(record, 0);
    // Read as items, the array is item 7 of 1 byte (the first page), item 1
    // of 300 bytes (the second page's file half and the third page's
    // number), then the end: 30 pages in all, the last at byte 116.
    for (uint32_t n : {7u, 8u, 300u}) ASSERT_EQ(exhist_add_page(page(n), 3), 1);
    for (uint32_t n = 10; n < 37; ++n) ASSERT_EQ(exhist_add_page(page(n), 3), 1);
    // Without item 1 the block shrinks in place to 96 bytes.
    const MemHandle pages = shrink_as_items(record, 1);
    ASSERT_NE(pages, 0u);
    ASSERT_LT(mem_get_size(pages), 4 * 30) << "the block no longer holds the pages";

    EXPECT_EQ(exhist_get_page(1), 0u);
    EXPECT_EQ(exhist_go_back(), 0u);
    EXPECT_EQ(exhist_add_page(page(40), 3), 0);
}

}  // namespace
}  // namespace l6test
