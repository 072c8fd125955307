// Display sequence numbers: the counter, erased ranges, compaction (gaps
// closed, a container's boundary kept, only the boundaries of objects on
// screen kept when crowded), the hold at 510 with its single alert, and
// the counter and ranges through a later session.
#include "recfix.h"

#include <algorithm>

#include "platform/backend/backend.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "shell/wnd.h"

namespace l6test {
namespace {

// Registry objects standing in for the presentation registry: their
// sequence numbers.
std::vector<int16_t> g_objects;

// Both ends count as inside; the answer is 1 or 0.
int objects_in(int first, int last) {
    return std::any_of(g_objects.begin(), g_objects.end(), [=](int16_t n) { return n >= first && n <= last; });
}

// An object with number 0 has no display number and is not passed to the map, so it stays 0
// through a compaction.
void renumber_objects(int16_t (*map)(int16_t, void*), void* data) {
    for (int16_t& n : g_objects)
        if (n) n = map(n, data);
}

const ExseqRegistry kRegistry{objects_in, renumber_objects};

class Sequence : public RunTest {
protected:
    // The object list is a global that outlives a test, so it is emptied before the registry is
    // set for the next one.
    void SetUp() override {
        RunTest::SetUp();
        g_objects.clear();
        exseq_set_registry(&kRegistry);
    }

    // The number shares the flags word with other bits, so only the masked part is replaced. The
    // value must fit EXSEQ_FLAG_MASK, or it would set bits outside it.
    static void set_number(uint16_t number, int n) {
        uint16_t flags = exdata_get_flags(icon(number));
        exdata_set_flags(icon(number), static_cast<uint16_t>((flags & ~EXSEQ_FLAG_MASK) | n));
    }
    // Reads the raw stored number, whereas exseq_get_icon_number answers 0 for a number that has
    // been erased.
    static int number_of(uint16_t number) { return exdata_get_flags(icon(number)) & EXSEQ_FLAG_MASK; }

    static std::vector<std::pair<int, int>> ranges() {
        std::vector<std::pair<int, int>> out;
        // Ranges are numbered from 1 up to and including the count.
        for (int i = 1; i <= exseq_range_count(); ++i) {
            int f = 0, l = 0;
            exseq_get_range(i, &f, &l);
            out.emplace_back(f, l);
        }
        return out;
    }

    // Keys (number << 2) | mode for numbers first..last.
    static std::vector<uint16_t> entries(int first, int last, int mode) {
        std::vector<uint16_t> out;
        for (int n = first; n <= last; ++n) out.push_back(static_cast<uint16_t>((n << 2) | mode));
        return out;
    }

    // Takes numbers until the counter, which holds the next number to give out, reaches the value.
    // 511 is the highest usable target: from there a further call compacts or holds, so the loop
    // would not get past it.
    static void count_to(int counter) {
        while (exseq_get_counter() < counter) exseq_next_number();
    }
};

TEST_F(Sequence, AFreshRunCountsTo510ThenCompactsFirst) {
    for (int n = 1; n <= 510; ++n) ASSERT_EQ(exseq_next_number(), n);
    EXPECT_EQ(exseq_get_counter(), 511);
    // A last number of 0 stands for the last one given out, the counter less one: 511 gives 510
    // here.
    exseq_add_erased_range(1, 0);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{1, 510}}));
    // Nothing is live: compaction starts the numbers over.
    EXPECT_EQ(exseq_next_number(), 1);
    EXPECT_EQ(exseq_range_count(), 0);
    EXPECT_EQ(exseq_get_counter(), 2);
}

TEST_F(Sequence, ErasedRanges) {
    count_to(9);
    exseq_add_erased_range(4, 0);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{4, 8}}));
    exseq_add_erased_range(7, 3);   // last below first: nothing
    EXPECT_EQ(exseq_range_count(), 1);
    // Number 0 reads as erased without being in a range, which is how an icon with no number comes
    // to answer 0.
    EXPECT_EQ(exseq_is_erased(0), 1);
    EXPECT_EQ(exseq_is_erased(3), 0);
    EXPECT_EQ(exseq_is_erased(4), 1);
    EXPECT_EQ(exseq_is_erased(8), 1);
    EXPECT_EQ(exseq_is_erased(9), 0);
}

TEST_F(Sequence, AnOverlappingRangeWidensTheFirstEntryOnly) {
    exseq_add_erased_range(3, 5);
    exseq_add_erased_range(10, 12);
    // 5 to 10 touches both entries. The first grows to 3 to 10 and the second is left alone, so 10
    // now lies in both, and code that walks the ranges cannot take them to be disjoint.
    exseq_add_erased_range(5, 10);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{3, 10}, {10, 12}}));
}

TEST_F(Sequence, IconNumbersReadZeroOnceErased) {
    set_number(kShowA, 6);
    EXPECT_EQ(exseq_get_icon_number(icon(kShowA)), 6);
    exseq_add_erased_range(5, 7);
    EXPECT_EQ(exseq_get_icon_number(icon(kShowA)), 0);
    EXPECT_EQ(exseq_get_icon_number(icon(kShowB)), 0);
}

TEST_F(Sequence, CompactionClosesTheGapsAndKeepsOtherFlagBits) {
    count_to(30);
    set_number(kShowA, 3);
    set_number(kShowB, 7);
    set_number(kShowC, 20);
    set_number(kShowD, 12);
    exseq_add_erased_range(10, 15);   // Show D's display is gone
    // A bit outside the number's mask is set so that the renumbering can be seen to leave it in
    // place.
    exdata_set_flags(icon(kShowB), static_cast<uint16_t>(exdata_get_flags(icon(kShowB)) | 0x200));
    const uint16_t other_bits = exdata_get_flags(icon(kShowB)) & ~EXSEQ_FLAG_MASK;
    g_objects = {3, 20, 0};

    // The live numbers 3, 7 and 20 become 1, 2 and 3 in order, and the counter moves to 4. The
    // objects go through the same map, so icons and objects still agree afterwards.
    ASSERT_EQ(exseq_renumber(), 0);
    EXPECT_EQ(number_of(kShowA), 1);
    EXPECT_EQ(number_of(kShowB), 2);
    EXPECT_EQ(number_of(kShowC), 3);
    EXPECT_EQ(number_of(kShowD), 0) << "an erased number is dropped";
    EXPECT_EQ(exdata_get_flags(icon(kShowB)) & ~EXSEQ_FLAG_MASK, other_bits);
    EXPECT_EQ(exseq_get_counter(), 4);
    EXPECT_EQ(exseq_range_count(), 0);
    EXPECT_EQ(g_objects, (std::vector<int16_t>{1, 3, 0}));
}

TEST_F(Sequence, AContainerKeepsABoundaryAfterItsOwnNumber) {
    count_to(20);
    set_number(kQuiz, 5);
    set_number(kShowA, 9);
    // Displays 6 and 7 were made inside the interaction; 8 is erased.
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set({(7 << 2) | 2, (8 << 2) | 1})), 1);
    exseq_add_erased_range(8, 8);
    // A decision with no number of its own whose list is all erased.
    ASSERT_EQ(exbr_set_erase_list(icon(kPick), key_set({(8 << 2) | 1})), 1);

    ASSERT_EQ(exseq_renumber(), 0);
    // Kept: 5, 6 (the interaction's boundary), 7, 9.
    EXPECT_EQ(number_of(kQuiz), 1);
    // Four numbers are kept, so 5, 6, 7 and 9 become 1, 2, 3 and 4. Without the boundary at 6 this
    // would be 3.
    EXPECT_EQ(number_of(kShowA), 4);
    // The erased key 8 is dropped. Key 7 takes its new number 3 and keeps its mode 2.
    EXPECT_EQ(keys_of(exbr_get_erase_list(icon(kQuiz))), (std::vector<uint16_t>{(3 << 2) | 2}));
    // The decision keeps its list, now empty, and adds no boundary because it has no number of its
    // own.
    EXPECT_EQ(keys_of(exbr_get_erase_list(icon(kPick))), std::vector<uint16_t>{});
    EXPECT_EQ(exseq_get_counter(), 5);
}

TEST_F(Sequence, ACrowdedRunKeepsOnlyBoundariesOfObjectsOnScreen) {
    count_to(301);
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set(entries(1, 300, 1))), 1);
    g_objects = {100, 200};

    ASSERT_EQ(exseq_renumber(), 0);
    // Kept: 1 (the first), 101 (objects in 1..100), 201 (objects in 101..200).
    EXPECT_EQ(exseq_get_counter(), 4);
    // Of 300 keys, those for 1, 101 and 201 are left, with their mode unchanged.
    EXPECT_EQ(keys_of(exbr_get_erase_list(icon(kQuiz))),
              (std::vector<uint16_t>{(1 << 2) | 1, (2 << 2) | 1, (3 << 2) | 1}));
    // An object whose number was not kept takes the new number of the nearest kept one below it:
    // 100 falls to 1, which stays 1, and 200 falls to 101, which becomes 2.
    EXPECT_EQ(g_objects, (std::vector<int16_t>{1, 2}));
}

TEST_F(Sequence, BelowCrowdingEveryLiveNumberIsKept) {
    count_to(300);
    // 255 live numbers with no object on screen. A crowded compaction would have merged nearly all
    // of them; here each is kept and the next free number is 256.
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set(entries(1, 255, 0))), 1);
    ASSERT_EQ(exseq_renumber(), 0);
    EXPECT_EQ(exseq_get_counter(), 256);
}

TEST_F(Sequence, ARangeThatCannotBeKeptIsNotRecorded) {
    exseq_add_erased_range(3, 5);
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    // This range overlaps nothing and needs a new entry, which cannot be allocated, so it is
    // missing from the result.
    exseq_add_erased_range(8, 9);
    exseq_add_erased_range(4, 6);   // widening needs no memory
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{3, 6}}));
}

class SequenceAlert : public Sequence {
protected:
    void SetUp() override {
        Sequence::SetUp();
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        // A headless display lets the alert be shown without a screen. The window registry is set
        // up before the dialog classes are registered.
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
    }
    void TearDown() override {
        wnd_registry_free();
        pf::ui_clear_shown();
        pf::win_reset();
        pf::ui_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        Sequence::TearDown();
    }
};

TEST_F(SequenceAlert, TooManyNumbersHoldAt510UntilARangeIsErased) {
    count_to(511);
    ASSERT_EQ(exbr_set_erase_list(icon(kQuiz), key_set(entries(1, 510, 1))), 1);
    // Every stretch holds an object on screen: nothing can be merged.
    for (int16_t n = 1; n <= 510; ++n) g_objects.push_back(n);

    // All 510 numbers are live and each has its object, so the compaction fails, the alert appears
    // and the last number is given out again.
    EXPECT_EQ(exseq_next_number(), 510);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "Too many display objects on the screen. The maximum is about 500. Some objects may not be erased "
              "properly.");
    EXPECT_EQ(exseq_next_number(), 510) << "held, not wrapped";
    EXPECT_EQ(exseq_get_counter(), 511);
    EXPECT_EQ(exseq_range_count(), 0);
    EXPECT_EQ(keys_of(exbr_get_erase_list(icon(kQuiz))).size(), 510u) << "a failed compaction changes nothing";

    // Erasing a stretch frees numbers: the next display compacts again.
    exseq_add_erased_range(1, 400);
    // The objects of the erased stretch leave the registry too, so objects and ranges describe the
    // same screen.
    g_objects.erase(g_objects.begin(), g_objects.begin() + 400);
    // 401 to 510 are 110 live numbers. They become 1 to 110, and the next display gets 111.
    EXPECT_EQ(exseq_next_number(), 111);
    EXPECT_EQ(g_objects.front(), 1);
    EXPECT_EQ(g_objects.back(), 110);

    // The alert is shown once per process.
    ASSERT_EQ(exbr_set_erase_list(icon(kPick), key_set(entries(111, 510, 0))), 1);
    for (int16_t n = 111; n <= 510; ++n) g_objects.push_back(n);
    // Numbers 1 to 510 are live again, split between two erase lists, so this compaction fails as
    // the first did, but no second alert may appear.
    count_to(511);
    EXPECT_EQ(exseq_renumber(), -1);
    EXPECT_EQ(pf::ui_shown().size(), 1u);
}

TEST_F(Sequence, CounterAndRangesSurviveASession) {
    count_to(40);
    exseq_add_erased_range(3, 9);
    // The open end is settled when the range is added: with the counter at 40 it is stored as 20
    // to 39.
    exseq_add_erased_range(20, 0);
    save_and_reopen();
    EXPECT_EQ(exseq_get_counter(), 40);
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{3, 9}, {20, 39}}));
    EXPECT_EQ(exseq_next_number(), 40);
}

TEST_F(Sequence, DamagedSavedStateIsRefused) {
    exseq_add_erased_range(3, 9);
    std::vector<uint8_t> saved(EXSEQ_STATE_SIZE);
    ASSERT_EQ(send(exseq_state, EXOP_SAVE, &saved), 0);
    EXPECT_EQ(mem_get_u32(saved.data() + 4), 0u) << "no handle is stored";
    // In the saved state the counter is at 0, the number of the stored ranges at 2, the handle at
    // 4 and the size of the ranges in bytes at 8.
    const uint16_t record = mem_get_u16(saved.data() + 2);

    struct Damage {
        const char* what;
        int expected;
        void (*apply)(std::vector<uint8_t>* state);
    };
    // A range takes 4 bytes and one is stored. So 6 is not a whole number of ranges, 8 runs past
    // the record, and 0xFFFFFFFC is -4, which divides evenly but is negative. A counter of 600
    // lies beyond the 511 a run can reach.
    const Damage cases[] = {
        {"long state", EX_ERR_STATE_SIZE, [](std::vector<uint8_t>* s) { s->resize(14); }},
        {"counter 0", 5000, [](std::vector<uint8_t>* s) { mem_put_u16(s->data(), 0); }},
        {"counter 600", 5000, [](std::vector<uint8_t>* s) { mem_put_u16(s->data(), 600); }},
        {"size not in entries", 5000, [](std::vector<uint8_t>* s) { mem_put_u32(s->data() + 8, 6); }},
        {"size past the record", 5000, [](std::vector<uint8_t>* s) { mem_put_u32(s->data() + 8, 8); }},
        {"negative size", 5000, [](std::vector<uint8_t>* s) { mem_put_u32(s->data() + 8, 0xFFFFFFFC); }},
        {"missing record", 8, [](std::vector<uint8_t>* s) { mem_put_u16(s->data() + 2, 999); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> state = saved;
        c.apply(&state);
        EXPECT_EQ(send(exseq_state, EXOP_RESTORE, &state), c.expected);
        EXPECT_EQ(exseq_range_count(), 0);
    }

    // A stored range whose first lies above its last.
    uint8_t bad[4];
    mem_put_u16(bad, 9);
    mem_put_u16(bad + 2, 3);
    // The bad range replaces the good one under the same record number and with the same size, so
    // the saved state still fits and the contents alone are wrong.
    ASSERT_EQ(exrec_store_record(record, mem_alloc_copy(bad, 4), 4), 0);
    exrec_release_record(record);
    std::vector<uint8_t> state = saved;
    EXPECT_EQ(send(exseq_state, EXOP_RESTORE, &state), 5000);
}

}  // namespace
}  // namespace l6test
