// Per-icon runtime records: readers create nothing, the one-record cache
// never loses a write, the table stops at 1424 records, and a later
// session gets every record and erase list back while damaged saved
// state is refused.
#include "recfix.h"

#include "platform/sys/clock.h"
#include "script/exbrint.h"

namespace l6test {
namespace {

using Records = RunTest;

TEST_F(Records, ReadersCreateNothingAndAnswerDefaults) {
    const NodeId q = icon(kQuiz);
    // None of these readers may make a record for the icon. The count is checked after the whole
    // run, so a single one that did would show there as 1.
    EXPECT_EQ(exbr_get_counter(q), 0);
    EXPECT_EQ(exbr_get_current_child(q), 0u);
    EXPECT_EQ(exbr_get_response_status(q), 0);
    EXPECT_EQ(exbr_get_erase_mask(q), 0);
    EXPECT_EQ(exbr_get_call_flag(q), 0);
    EXPECT_EQ(exbr_get_force_caps(q), 0);
    EXPECT_EQ(exbr_get_pass_flag(q), 1) << "an icon without a record has passed";
    EXPECT_EQ(exbr_get_time_expired(q), 0);
    EXPECT_EQ(exbr_get_time_in_icon(q), 0u);
    EXPECT_EQ(exbr_get_response_time(q), 0);
    EXPECT_EQ(exbr_get_matched_object(q), 0u);
    EXPECT_EQ(exbr_get_erase_list(q), 0u);
    EXPECT_EQ(exbr_record_count(), 0);

    EXPECT_EQ(exbr_add_counter(q, 1), 1);
    EXPECT_EQ(exbr_record_count(), 1);
    // With no record the pass flag answers 1, and with one it answers the stored bit. An unrelated
    // first write, here the counter, therefore turns the answer from 1 to 0.
    EXPECT_EQ(exbr_get_pass_flag(q), 0) << "a made record starts with every flag clear";
}

TEST_F(Records, ChildCountIsTakenWhenTheRecordIsMade) {
    // Asking for the child count does make the record, unlike the readers in the test above, so
    // the record count goes to 1.
    EXPECT_EQ(exbr_get_child_count(icon(kPick)), 3);
    EXPECT_EQ(exbr_record_count(), 1);
    EXPECT_EQ(exbr_get_child_count(icon(kQuiz)), 2);
    // The stored count is answered from then on, whatever the record holds.
    exbr_set_counter(icon(kPick), 9);
    EXPECT_EQ(exbr_get_child_count(icon(kPick)), 3);
    EXPECT_EQ(exbr_record_count(), 2);
}

// Two icons take turns on every call, also from the end of one round to the start of the next, so
// the cached record has to be swapped each time. A write left behind in the cache would be missing
// from the sums: 3 rounds of 1 give 3, and 3 rounds of 10 give 30.
TEST_F(Records, AlternatingIconsKeepEveryWrite) {
    const NodeId a = icon(kQuiz), b = icon(kPick);
    for (int round = 1; round <= 3; ++round) {
        exbr_add_counter(a, 1);
        exbr_add_counter(b, 10);
        exbr_set_current_child(a, icon(kRight));
        exbr_set_current_child(b, icon(kPathB));
        exbr_set_matched_object(a, icon(kShowA));
        exbr_set_response_status(b, 2);
    }
    EXPECT_EQ(exbr_get_counter(a), 3);
    EXPECT_EQ(exbr_get_counter(b), 30);
    EXPECT_EQ(exbr_get_current_child(a), icon(kRight));
    EXPECT_EQ(exbr_get_current_child(b), icon(kPathB));
    EXPECT_EQ(exbr_get_matched_object(a), icon(kShowA));
    // Neither this field of b nor the response status of a was ever written. A value here would
    // mean that a swap carried one record's contents into the other.
    EXPECT_EQ(exbr_get_matched_object(b), 0u);
    EXPECT_EQ(exbr_get_response_status(a), 0);
    EXPECT_EQ(exbr_get_response_status(b), 2);
    EXPECT_EQ(exbr_record_count(), 2);
}

TEST_F(Records, FlagFieldsAreIndependent) {
    const NodeId q = icon(kQuiz);
    exbr_set_erase_mask(q, 0x1FF);   // only 8 bits fit
    exbr_set_response_status(q, 7);  // only 2 bits fit
    // 0x1FF loses its ninth bit and becomes 0xFF; 7 keeps its low two bits and becomes 3. The call
    // flag must stay 0, so the cut bits may not turn up in another field.
    EXPECT_EQ(exbr_get_erase_mask(q), 0xFF);
    EXPECT_EQ(exbr_get_response_status(q), 3);
    EXPECT_EQ(exbr_get_call_flag(q), 0);
    EXPECT_EQ(exbr_set_force_caps(q, 5), 1);
    exbr_set_pass_flag(q, 1);
    exbr_set_time_expired(q, 1);
    exbr_set_call_flag(q, 1);
    // Writing the two wider fields after the single flags shows that such a write leaves the flags
    // as they were.
    exbr_set_erase_mask(q, 0);
    exbr_set_response_status(q, 1);
    EXPECT_EQ(exbr_get_force_caps(q), 1);
    EXPECT_EQ(exbr_get_pass_flag(q), 1);
    EXPECT_EQ(exbr_get_time_expired(q), 1);
    EXPECT_EQ(exbr_get_call_flag(q), 1);
    EXPECT_EQ(exbr_get_response_status(q), 1);
    EXPECT_EQ(exbr_set_force_caps(q, 0), 0);
    EXPECT_EQ(exbr_get_pass_flag(q), 1);
}

TEST_F(Records, StopwatchesMeasureTheIconAndTheResponse) {
    const NodeId q = icon(kQuiz);
    exbr_reset_response_time(q);   // makes the record: both watches run from now
    pf::clock_advance(1500);
    EXPECT_EQ(exbr_get_time_in_icon(q), 1500u);
    // A capture stores the time since the response watch last started and starts it again. The
    // time in the icon is a separate watch that runs on through captures.
    exbr_capture_response_time(q);
    EXPECT_EQ(exbr_get_response_time(q), 1500);
    pf::clock_advance(200);
    exbr_capture_response_time(q);
    EXPECT_EQ(exbr_get_response_time(q), 200) << "capturing restarts the response watch";
    exbr_control_entry_clock(q, kClkStop);
    pf::clock_advance(300);
    // 1500 and 200 were counted before the stop; the 300 that passed while the watch stood still
    // were not. Running it again goes on from 1700 instead of starting over.
    EXPECT_EQ(exbr_get_time_in_icon(q), 1700u);
    exbr_control_entry_clock(q, kClkRun);

    // A suspended run holds both watches of every record.
    const NodeId d = icon(kPick);
    // This write makes the second record, so its watches start here and its times stay apart from
    // those of the first.
    exbr_set_counter(d, 1);
    pf::clock_advance(200);
    // Capturing right before the suspend leaves the response watch at zero, so the last check sees
    // nothing but the 10 that pass after the resume.
    exbr_capture_response_time(q);
    EXPECT_EQ(send(exbr_state, EXOP_SUSPEND, nullptr), 0);
    pf::clock_advance(5000);
    // 1700 plus the 200 since the watch was set running again. The 5000 spent suspended are left
    // out, for this record and for the other one, which is not the current record.
    EXPECT_EQ(exbr_get_time_in_icon(q), 1900u);
    EXPECT_EQ(exbr_get_time_in_icon(d), 200u);
    EXPECT_EQ(send(exbr_state, EXOP_RESUME, nullptr), 0);
    pf::clock_advance(10);
    EXPECT_EQ(exbr_get_time_in_icon(q), 1910u);
    EXPECT_EQ(exbr_get_time_in_icon(d), 210u);
    exbr_capture_response_time(q);
    EXPECT_EQ(exbr_get_response_time(q), 10) << "the held time does not count";
}

TEST_F(Records, TheTableStopsAt1424Records) {
    for (int n = 1; n <= EXBR_MAX_RECORDS; ++n) ASSERT_EQ(exbr_add_counter(nd_make_id(1, static_cast<uint16_t>(n)), 2), 2);
    EXPECT_EQ(exbr_record_count(), 1424);
    const NodeId extra = nd_make_id(1, 2000);
    // No record can be made, so adding answers 0 where a new record would give 1. The setter below
    // has no result and drops its value silently.
    EXPECT_EQ(exbr_add_counter(extra, 1), 0);
    exbr_set_counter(extra, 4);
    EXPECT_EQ(exbr_get_counter(extra), 0);
    KeySet list = key_set({4});
    // The return value decides who owns the list: 1 hands it to the record, 0 leaves it with the
    // caller, who must free it as is done here.
    EXPECT_EQ(exbr_set_erase_list(extra, list), 0) << "the caller keeps a list no record took";
    set_free(list);
    // The child count normally makes a record; with the table full it answers 0 instead.
    EXPECT_EQ(exbr_get_child_count(extra), 0);
    EXPECT_EQ(exbr_record_count(), 1424);

    // The full table (65504 bytes) survives a session.
    exbr_add_counter(nd_make_id(1, 1424), 1);
    // The add just before made the last record the current one, so its counter, 2 plus 1, has to
    // reach the table before the table is saved.
    save_and_reopen();
    EXPECT_EQ(exbr_record_count(), 1424);
    EXPECT_EQ(exbr_get_counter(nd_make_id(1, 1)), 2);
    EXPECT_EQ(exbr_get_counter(nd_make_id(1, 1424)), 3);
}

TEST_F(Records, RecordsAndEraseListsSurviveASession) {
    const NodeId q = icon(kQuiz), d = icon(kPick), f = icon(kBook);
    // A key is a display number shifted left by two with a mode in the low two bits: 5 with mode 1
    // is 21, and 9 with mode 2 is 38. The repeated key must come back twice and in its place.
    ASSERT_EQ(exbr_set_erase_list(q, key_set({(5 << 2) | 1, (9 << 2) | 2, (5 << 2) | 1})), 1);
    ASSERT_EQ(exbr_set_erase_list(f, key_set({(3 << 2) | 0})), 1);
    exbr_set_counter(d, 4);
    exbr_set_current_child(d, icon(kPathC));
    exbr_set_erase_mask(q, 0x6);
    exbr_set_matched_object(q, icon(kShowB));
    exbr_reset_response_time(f);
    pf::clock_advance(700);
    exbr_capture_response_time(f);
    exbr_set_counter(q, 2);   // the current record when saved

    save_and_reopen();
    EXPECT_EQ(exbr_record_count(), 3);
    EXPECT_EQ(keys_of(exbr_get_erase_list(q)), (std::vector<uint16_t>{21, 38, 21}));
    EXPECT_EQ(keys_of(exbr_get_erase_list(f)), (std::vector<uint16_t>{12}));
    // An icon that was never given a list answers 0 after the restore, not the handle of an empty
    // list.
    EXPECT_EQ(exbr_get_erase_list(d), 0u);
    EXPECT_EQ(exbr_get_counter(d), 4);
    EXPECT_EQ(exbr_get_counter(q), 2);
    EXPECT_EQ(exbr_get_current_child(d), icon(kPathC));
    EXPECT_EQ(exbr_get_erase_mask(q), 0x6);
    EXPECT_EQ(exbr_get_matched_object(q), icon(kShowB));
    EXPECT_EQ(exbr_get_response_time(f), 700);
    EXPECT_EQ(exbr_get_time_in_icon(f), 700u);
    pf::clock_advance(50);
    EXPECT_EQ(exbr_get_time_in_icon(f), 750u) << "the watches run again in the new session";

    // A second round trip with a list replaced and one dropped.
    ASSERT_EQ(exbr_set_erase_list(q, key_set({(7 << 2) | 3})), 1);
    // A list of 0 takes the old list away from the record and still answers 1.
    ASSERT_EQ(exbr_set_erase_list(f, 0), 1);
    save_and_reopen();
    EXPECT_EQ(keys_of(exbr_get_erase_list(q)), (std::vector<uint16_t>{31}));
    EXPECT_EQ(exbr_get_erase_list(f), 0u);
}

TEST_F(Records, StoredRecordsHoldNoHandles) {
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({8})), 1);
    exbr_set_counter(icon(kPick), 1);
    std::vector<uint8_t> state(EXBR_STATE_SIZE);
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXBR_STATE_SIZE;
    m.state = state.data();
    // In the saved state the word at 4 is the number of the stored table, the word at 6 that of
    // the stored erase lists, and the word at 54 the record count. The tests below edit these
    // places.
    ASSERT_EQ(exbr_state(&m), 0);
    EXPECT_EQ(mem_get_u32(state.data()), 0u) << "the table's handle";
    EXPECT_EQ(mem_get_u16(state.data() + 54), 2);
    EXPECT_EQ(mem_get_u32(state.data() + 8), icon(kPick)) << "the current record";
    uint16_t table = mem_get_u16(state.data() + 4);
    ASSERT_EQ(exrec_record_size(table), 2 * EXBR_RECORD_SIZE);
    MemHandle h = exrec_load_record(table);
    auto* p = static_cast<const uint8_t*>(mem_lock(h));
    // Records lie in the table in the order they were made, so the second one starts
    // EXBR_RECORD_SIZE bytes further on.
    EXPECT_EQ(mem_get_u32(p + EXBR_AT_ICON), icon(kQuiz));
    EXPECT_EQ(mem_get_u32(p + EXBR_AT_ERASE), 1u) << "a record with a list is marked 1";
    EXPECT_EQ(mem_get_u32(p + EXBR_RECORD_SIZE + EXBR_AT_ERASE), 0u);
    mem_unlock(h);
    exrec_release_record(table);
}

// Saved state as the next session would find it, damaged in one way.
struct Damage {
    // Names the case in a failure message through SCOPED_TRACE.
    const char* what;
    int expected;
    // Gets the vector itself and not just its bytes, because one case changes the length.
    void (*apply)(std::vector<uint8_t>* state);
};

TEST_F(Records, DamagedSavedStateIsRefused) {
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({8, 12})), 1);
    exbr_set_counter(icon(kPick), 1);
    std::vector<uint8_t> saved(EXBR_STATE_SIZE);
    ASSERT_EQ(send(exbr_state, EXOP_SAVE, &saved), 0);
    const uint16_t lists = mem_get_u16(saved.data() + 6);

    // Two records were saved. 1425 is one above the limit, 0xFFFF reads as -1 in a signed word,
    // and 3 is a valid count that does not fit a table of two records.
    const Damage cases[] = {
        {"short state", EX_ERR_STATE_SIZE, [](std::vector<uint8_t>* s) { s->resize(40); }},
        {"count above 1424", 5000, [](std::vector<uint8_t>* s) { mem_put_u16(s->data() + 54, 1425); }},
        {"negative count", 5000, [](std::vector<uint8_t>* s) { mem_put_u16(s->data() + 54, 0xFFFF); }},
        {"count and table disagree", 5000, [](std::vector<uint8_t>* s) { mem_put_u16(s->data() + 54, 3); }},
        {"missing table", 8, [](std::vector<uint8_t>* s) { mem_put_u16(s->data() + 4, 999); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy, so the damage of one does not reach the next.
        std::vector<uint8_t> state = saved;
        c.apply(&state);
        EXPECT_EQ(send(exbr_state, EXOP_RESTORE, &state), c.expected);
        EXPECT_EQ(exbr_record_count(), 0) << "nothing is kept from a refused restore";
    }

    // An erase list whose count runs past its item.
    // {tag: the icon's number, length 6, count 9, keys 1 and 2}, the end.
    std::vector<uint8_t> item = {kQuiz, 0, 6, 0, 9, 0, 1, 0, 2, 0, 0, 0, 0, 0};
    // The length 6 covers the count word and two keys, while a count of 9 would need 20 bytes. The
    // restore has to compare the two before it reads keys.
    MemHandle block = mem_alloc_copy(item.data(), static_cast<int32_t>(item.size()));
    ASSERT_EQ(exrec_store_record(lists, block, static_cast<int32_t>(item.size())), 0);
    exrec_release_record(lists);
    std::vector<uint8_t> state = saved;
    EXPECT_EQ(send(exbr_state, EXOP_RESTORE, &state), 5000);

    // Without its erase-list record every record restores without a list.
    exrec_delete_record(lists);
    // A missing erase-list record is tolerated, whereas a missing table gave error 8 above. The
    // lists are lost but the counters stay.
    state = saved;
    EXPECT_EQ(send(exbr_state, EXOP_RESTORE, &state), 0);
    EXPECT_EQ(exbr_record_count(), 2);
    EXPECT_EQ(exbr_get_erase_list(icon(kQuiz)), 0u);
    EXPECT_EQ(exbr_get_counter(icon(kPick)), 1);
}

TEST_F(Records, ARestartForgetsEveryRecord) {
    exbr_set_counter(icon(kQuiz), 3);
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({4})), 1);
    ex_restart_state();
    EXPECT_EQ(exbr_record_count(), 0);
    EXPECT_EQ(exbr_get_counter(icon(kQuiz)), 0);
    // Records can be made and saved again after the restart; the counter comes back as 1, with
    // nothing left of the earlier 3.
    exbr_set_counter(icon(kQuiz), 1);
    save_and_reopen();
    EXPECT_EQ(exbr_get_counter(icon(kQuiz)), 1);
}

TEST_F(Records, OutOfMemoryMakesNoRecord) {
    // The hook answers 1 to every request, which makes each allocation fail until it is taken out
    // again.
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(exbr_add_counter(icon(kQuiz), 1), 0);
    exbr_set_pass_flag(icon(kQuiz), 0);
    EXPECT_EQ(exbr_set_force_caps(icon(kQuiz), 1), 0);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(exbr_record_count(), 0);
    // The 0 written above found no record to go into, so the answer is still the default for an
    // icon without one.
    EXPECT_EQ(exbr_get_pass_flag(icon(kQuiz)), 1);
    EXPECT_EQ(exbr_add_counter(icon(kQuiz), 1), 1);
}

TEST_F(Records, ClosingFreesEveryEraseList) {
    const int32_t before = mem_live_blocks();
    for (uint16_t n : {kQuiz, kPick, kBook}) ASSERT_EQ(exbr_set_erase_list(icon(n), key_set({4, 8})), 1);
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({12})), 1) << "the replaced list is freed";
    // Four lists were handed over, but the fourth took the place of the first, which leaves three
    // plus the block of the table.
    EXPECT_EQ(mem_live_blocks(), before + 4) << "three lists and the table";
    EXPECT_EQ(send(exbr_state, EXOP_CLOSE, nullptr), 0);
    EXPECT_EQ(mem_live_blocks(), before);
    EXPECT_EQ(exbr_record_count(), 0);
}

}  // namespace
}  // namespace l6test
