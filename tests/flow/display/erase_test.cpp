// Erasing: passes of levels 0-2 over a container's children and erase
// list, the fast path of one range (and a container numbered after its
// children, which cannot take it), a mode-2 display kept at level 1,
// layer clamps, erase-all-but that hides, a returned call's displays and
// an entry pane's first display.
#include "dispfix.h"
#include "flow/exwind.h"
#include "flow/exwindint.h"

namespace kerntest {
namespace {

// Shows icons of one fixed tree by hand, runs the erase calls on them, and checks which objects,
// erase list entries and mask bits are left. No flow runs here: each test builds the tree, gives
// icons their numbers and objects, and notes children with their container before it asks for an
// erase. A child counts for a pass only by its erase mode, 0, 1 or 2, against the pass's level.
// The order of showing matters as well, because the fast path erases a range of numbers that
// starts after the container's own.
class Erasing : public DisplayWorld {
protected:
    // Interaction 8 with responses 10-12 of erase modes 0, 1 and 2, a
    // Framework 20 (pages wipe right) with entry-pane Display 21 and page 22,
    // a Movie 30.
    void build() {
        tk::IconTree t = tree();
        t.add(8, kInteraction, 1, 2, "Ask");
        for (uint16_t n = 10; n <= 12; ++n) {
            tk::TreeIcon& r = t.add(n, kMap, 8, 2, "R" + std::to_string(n));
            r.response = 1;
            r.response_part.assign(16, 0);
            // The erase mode sits in the top two bits of the first byte: responses 10, 11 and 12
            // get 0x00, 0x40 and 0x80.
            r.response_part[0] = static_cast<uint8_t>((n - 10) << 6);
        }
        tk::tk_add_framework(t, 20, 1, "F", 2, 10);
        t.add(21, kDisplay, 20, 3, "Entry");
        t.add(22, kMap, 20, 2, "Page");
        t.add(30, kMovie, 1, 2, "Movie");
        // This layer and the one of icon 32 lie outside the 16-bit range of -32768 to 32767, so
        // that both ends of the clamp are reached.
        t.add(31, kDisplay, 1, 2, "Seventy");
        t.find(31)->attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile("70000", vars, 0)));
        t.add(32, kDisplay, 1, 2, "Minus");
        t.find(32)->attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile("-70000", vars, 0)));
        start(t);
    }

    // Gives the icon the next number and a numbered object of it.
    int shown(uint16_t icon) {
        const int n = exseq_next_number();
        // Only the number bits are replaced; the icon's other flags in the same word are kept.
        exdata_set_flags(id(icon), static_cast<uint16_t>((exdata_get_flags(id(icon)) & ~EXSEQ_FLAG_MASK) | n));
        make(icon, 0);
        number(icon, static_cast<int16_t>(n));
        return n;
    }

    // Sorted, so a test compares which icons are left and not how they are stacked.
    static std::vector<int> live() {
        std::vector<int> v = stack();
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(Erasing, ErasePassesByLevel) {
    struct Case {
        int level;
        std::vector<int> left;
        int mask_after;
    };
    // The mask holds one bit for each mode noted, 1, 2 and 4. Level 0 takes mode 0 and leaves 6,
    // level 1 also takes mode 1 and leaves 4, level 2 leaves nothing.
    const Case cases[] = {
        {0, {11, 12}, 6},
        {1, {12}, 4},
        {2, {}, 0},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        shown(8);
        for (uint16_t n = 10; n <= 12; ++n) {
            shown(n);
            exerase_note_child(id(8), id(n));
        }
        ASSERT_EQ(exbr_get_erase_mask(id(8)), 7);
        // The Interaction's own display stays: only its children's go.
        exbr_set_call_flag(id(8), 1);   // no fast path: the sorted pass
        exerase_erase_children(id(8), c.level);
        // Icon 8 goes in front because live() is sorted and the responses have higher numbers.
        std::vector<int> expect = c.left;
        expect.insert(expect.begin(), 8);
        EXPECT_EQ(live(), expect);
        EXPECT_EQ(exbr_get_erase_mask(id(8)), c.mask_after);
        // Each level starts afresh: what the pass left is erased and the list cleared, so that the
        // mask can again be exactly 7 after the three notes.
        for (uint16_t n : {8, 10, 11, 12}) exobj_erase(id(n), 0);
        exerase_clear(id(8));
    }
}

TEST_F(Erasing, AModeTwoChildSurvivesLevelOneAndGoesAtLevelTwo) {
    build();
    shown(8);
    for (uint16_t n = 10; n <= 12; ++n) {
        shown(n);
        exerase_note_child(id(8), id(n));
    }
    exbr_set_call_flag(id(8), 1);
    exerase_erase_children(id(8), 1);
    EXPECT_EQ(live(), (std::vector<int>{8, 12}));
    KeySet list = exbr_get_erase_list(id(8));
    ASSERT_NE(list, 0u);
    // An entry of the erase list is the display's number shifted up by two with the erase mode in
    // the low bits: number 5 with mode 2 gives 22.
    EXPECT_TRUE(set_contains(list, static_cast<uint16_t>((exseq_get_icon_number(id(12)) << 2) | 2)));
    exerase_erase_children(id(8), 2);
    EXPECT_EQ(live(), (std::vector<int>{8}));
    EXPECT_EQ(exbr_get_erase_list(id(8)), 0u);
    EXPECT_EQ(exbr_get_erase_mask(id(8)), 0);
}

TEST_F(Erasing, TheFastPathErasesOneRangeAfterTheContainer) {
    build();
    // Kept because the range is measured from it. With the container at 5 and the children at 6
    // and 7, the counter stands at 8 and the erased range is 6 to 7.
    const int own = shown(8);
    shown(10);
    exerase_note_child(id(8), id(10));
    shown(11);
    exerase_note_child(id(8), id(11));
    const int ranges = exseq_range_count();
    exwind_restart_selection();
    // A transition is selected first, so that the 0 found afterwards shows a clearing and not a
    // value that was never set.
    exwind_select_transition(18, id(8), EXWIND_ATTR_DISPLAY);
    exerase_erase_children(id(8), 1);
    EXPECT_EQ(live(), (std::vector<int>{8}));
    EXPECT_EQ(exwind_get_transition(), 0) << "the fast path clears the transition";
    ASSERT_EQ(exseq_range_count(), ranges + 1);
    int first = 0, last = 0;
    // Ranges are counted from 1, so the count itself names the newest one.
    exseq_get_range(exseq_range_count(), &first, &last);
    EXPECT_EQ(first, own + 1);
    EXPECT_EQ(last, exseq_get_counter() - 1) << "the counter, the next display's number, is not erased";
    EXPECT_EQ(exbr_get_erase_mask(id(8)), 0);
}

// Turning a page gives the Framework a new number after its page's: the
// page's display is not after the container's number, yet it goes, under
// the Framework's page transition.
TEST_F(Erasing, APageShownBeforeItsFrameworkWasRenumberedStillGoes) {
    build();
    exwind_restart_selection();
    shown(20);
    shown(22);
    exerase_note_child(id(20), id(22));
    // Only the number in the icon's flags moves on; the Framework's object is not made again. The
    // page now has a lower number than its container, so a range after the container would miss
    // it.
    const int renumbered = exseq_next_number();
    exdata_set_flags(id(20), static_cast<uint16_t>((exdata_get_flags(id(20)) & ~EXSEQ_FLAG_MASK) | renumbered));
    exerase_erase_children(id(20), 1);
    EXPECT_EQ(live(), (std::vector<int>{20}));
    EXPECT_EQ(exbr_get_erase_mask(id(20)), 0);
    // The 10 is the transition build() gave the Framework.
    EXPECT_EQ(exwind_get_transition(), 10) << "the page goes with the Framework's wipe";
    EXPECT_EQ(exwind_get_transition_icon(), id(20));
    EXPECT_EQ(exwind_get_transition_attribute(), EXWIND_ATTR_DISPLAY);
}

TEST_F(Erasing, LayersClampToSixteenBitsAndAMovieStaysAboveZero) {
    build();
    EXPECT_EQ(exerase_eval_layer(id(31), EXERASE_PROP_LAYER), 32767);
    EXPECT_EQ(exerase_eval_layer(id(32), EXERASE_PROP_LAYER), -32768);
    // The same layer is given to both icons: the Movie is raised to 1, the Display keeps -5.
    EXPECT_EQ(exerase_clamp_layer(id(30), -5), 1);
    EXPECT_EQ(exerase_clamp_layer(id(31), -5), -5);
}

TEST_F(Erasing, EraseModes) {
    build();
    EXPECT_EQ(exerase_get_erase_mode(id(10)), 0);
    EXPECT_EQ(exerase_get_erase_mode(id(11)), 1);
    EXPECT_EQ(exerase_get_erase_mode(id(12)), 2);
    // Neither icon has a response part to hold a mode, so the answer comes from its place under
    // the Framework: 22 is in list 2 with the pages, 21 in list 3.
    EXPECT_EQ(exerase_get_erase_mode(id(22)), 1) << "a page";
    EXPECT_EQ(exerase_get_erase_mode(id(21)), 2) << "another child of a Framework";
}

TEST_F(Erasing, EraseAllButWithoutEraseOnlyHides) {
    build();
    shown(10);
    shown(11);
    shown(12);
    // One entry of four bytes, with icon 11 in the first; the 1 after it in the calls is the
    // number of entries. The last argument chooses between hiding (0) and erasing (1).
    const uint8_t keep[4] = {11, 0, 0, 0};
    exerase_erase_all_but(id(1), keep, 1, 0);
    EXPECT_EQ(live(), (std::vector<int>{10, 11, 12})) << "hidden objects stay registered";
    for (uint16_t n : {10, 12}) {
        uint8_t* r = exobj_find(id(n), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(dobj_flags(r) & DOBJ_DRAWS, 0) << n;
        dml_unlock(list());
    }
    exerase_erase_all_but(id(1), keep, 1, 1);
    EXPECT_EQ(live(), (std::vector<int>{11}));
}

TEST_F(Erasing, AReturnedCallOfEraseModeZeroTakesItsDisplaysAtOnce) {
    build();
    // Response 10 has erase mode 0. Icon 11 has mode 1 and is not noted as a child, so it can go
    // only because its number comes later.
    shown(10);
    shown(11);   // shown after it
    exk_after_call(id(10));
    EXPECT_EQ(live(), (std::vector<int>{})) << "the icon's number and everything after it";
    EXPECT_EQ(exseq_get_icon_number(id(10)), 0);
}

TEST_F(Erasing, AnEntryPanesFirstDisplayJoinsTheFrameworksEraseList) {
    build();
    const int n = shown(21);
    excontxt_note_entry_pane(id(20));
    KeySet list = exbr_get_erase_list(id(20));
    ASSERT_NE(list, 0u);
    // Icon 21 has mode 2, so its entry is its number times four plus 2, and the mask gets bit 2,
    // which is 4. Only a pass of level 2 then takes it.
    EXPECT_TRUE(set_contains(list, static_cast<uint16_t>((n << 2) | 2)));
    EXPECT_EQ(exbr_get_erase_mask(id(20)), 4);
    exerase_erase_children(id(20), 2);
    EXPECT_EQ(live(), (std::vector<int>{}));
}

TEST_F(Erasing, TheKernelsEraseHooksAreInstalled) {
    const ExkServices* s = exk_services();
    // The test builds no piece: the fixture's SetUp alone has to leave these hooks in place.
    EXPECT_EQ(s->erase_children, exerase_erase_children);
    EXPECT_EQ(s->erase_note_child, exerase_note_child);
    EXPECT_EQ(s->note_entry_pane, excontxt_note_entry_pane);
    EXPECT_EQ(s->after_call, exk_after_call);
    EXPECT_NE(s->erase_range, nullptr) << "installing kept the registry's range erase";
}

}  // namespace
}  // namespace kerntest
