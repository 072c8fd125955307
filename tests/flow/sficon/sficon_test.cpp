// The icon functions that walk the tree: a navigation table over a tree
// with a Framework's three lists, climbs that meet a parent loop, icon ids
// with EvalStatus, the icon log, erasing and Decision marks.
#include "sffix.h"

#include "flow/exdecis.h"

namespace kerntest {
namespace sficon_t {

// Function ids for num and text; the navigation table pairs them with arguments and expected
// results.
enum : int {
    kIconTitle = 31050, kReplaceSelection = 31080, kIconLogTitle = 31115, kEraseIcon = 31116,
    kIconLogId = 31133, kIconNext = 31148, kIconPrev = 31149, kNumChildren = 31150, kFirstChild = 31151,
    kLastChild = 31152, kIconParent = 31153, kChildIdToNum = 31154, kChildNumToId = 31155, kTypeName = 31156,
    kPageContaining = 31157, kIconType = 31172, kIconId = 31261,
};

class SfIconTree : public SfWorld {
protected:
    // 1 Map
    //   7 Framework "Frame": pages 8 "Page A" (holding 12 "Deep"), 9 "Page B";
    //     list 3: 10 "Entry"; list 4: 11 "Exit"
    //   13 Decision "Choose": paths 14, 15, 16
    //   17 Display "Show"
    // 20 Calc "Loose" (no parent); 30 and 31 each other's parent.
    void build() {
        tk::IconTree t = tree();
        tk::tk_add_framework(t, 7, 1, "Frame");
        tk::tk_add_map(t, 8, 7, "Page A");
        tk::tk_add_map(t, 9, 7, "Page B");
        // The last argument of calc places the icon in list 3 or 4, apart from the pages. The
        // functions under test number these lists differently: their list argument 1 means list 3,
        // and 2 means list 4.
        calc(t, 10, 7, "n := 1", 3).title = "Entry";
        calc(t, 11, 7, "n := 2", 4).title = "Exit";
        calc(t, 12, 8, "n := 3").title = "Deep";
        tk::tk_add_decision(t, 13, 1, {}, "Choose");
        // The paths are added in order, so path 2 of the Decision is icon 15.
        for (uint16_t n = 14; n <= 16; ++n) calc(t, n, 13, "n := 4");
        t.add(17, kDisplay, 1, 2, "Show");
        calc(t, 20, 0, "n := 5").title = "Loose";
        calc(t, 30, 0, "m := 1").title = "Loop A";
        calc(t, 31, 0, "m := 2").title = "Loop B";
        // The loop is closed only after both icons exist. A climb that followed parents without a
        // bound would never return from here.
        t.find(30)->parent = 31;
        t.find(31)->parent = 30;
        start(t);
    }
};

TEST_F(SfIconTree, NavigationTable) {
    build();
    // No icon 900 is in the tree, so this is an id that fails the validity check.
    const int32_t bad = static_cast<int32_t>(id(900));
    auto i = [](uint16_t n) { return static_cast<int32_t>(id(n)); };
    struct Case {
        const char* what;
        int fn;
        std::vector<Arg> args;
        int32_t expected;
    };
    // Without a list argument the pages are meant; 3 and -1 name no list and give 0. Child numbers
    // start at 1, so 0 also serves as "not found". kChildIdToNum accepts an icon deeper down: 12
    // lies in page 8, the first child of 7, and gives 1. It looks in one list only, so entry icon
    // 10 is missing from the pages but is number 1 in list 3.
    const Case cases[] = {
        {"next page", kIconNext, {i(8)}, i(9)},
        {"next at the end", kIconNext, {i(9)}, 0},
        {"next of an invalid icon", kIconNext, {bad}, 0},
        {"previous page", kIconPrev, {i(9)}, i(8)},
        {"previous of the first", kIconPrev, {i(8)}, 0},
        {"previous in list 3", kIconPrev, {i(10)}, 0},
        {"parent", kIconParent, {i(12)}, i(8)},
        {"parent of the root", kIconParent, {i(1)}, 0},
        {"pages", kNumChildren, {i(7)}, 2},
        {"entry pane", kNumChildren, {i(7), 1}, 1},
        {"exit pane", kNumChildren, {i(7), 2}, 1},
        {"list argument 3", kNumChildren, {i(7), 3}, 0},
        {"list argument -1", kNumChildren, {i(7), -1}, 0},
        {"first page", kFirstChild, {i(7)}, i(8)},
        {"first of list 3", kFirstChild, {i(7), 1}, i(10)},
        {"last page", kLastChild, {i(7)}, i(9)},
        {"last of list 4", kLastChild, {i(7), 2}, i(11)},
        {"last of a Display", kLastChild, {i(17)}, 0},
        {"second path", kChildNumToId, {i(13), 2}, i(15)},
        {"path 0", kChildNumToId, {i(13), 0}, 0},
        {"path past the end", kChildNumToId, {i(13), 4}, 0},
        {"first of list 4", kChildNumToId, {i(7), 1, 2}, i(11)},
        {"page holding a deep icon", kChildIdToNum, {i(7), i(12)}, 1},
        {"second page", kChildIdToNum, {i(7), i(9)}, 2},
        {"entry icon in the page list", kChildIdToNum, {i(7), i(10)}, 0},
        {"entry icon in list 3", kChildIdToNum, {i(7), i(10), 1}, 1},
        {"icon not below", kChildIdToNum, {i(13), i(12)}, 0},
        {"loose icon", kChildIdToNum, {i(1), i(20)}, 0},
        {"parent loop", kChildIdToNum, {i(1), i(30)}, 0},
        {"page of an icon in a parent loop", kPageContaining, {i(30)}, 0},
        {"page in a Framework, from a parent loop", kPageContaining, {i(31), i(7)}, 0},
        {"page of a deep icon", kPageContaining, {i(12)}, i(8)},
        {"type", kIconType, {i(13)}, 5},
        {"type of an invalid icon", kIconType, {bad}, 0},
    };
    // The cases only read the tree, so they can share one world; c.what names the failing row.
    for (const Case& c : cases) EXPECT_EQ(num(c.fn, c.args), c.expected) << c.what;
}

TEST_F(SfIconTree, NamesAndTitles) {
    build();
    // Type numbers with a name run up to 15; 0 and 16 lie just outside and give empty text. 5 is
    // also what kIconType reports for the Decision.
    EXPECT_EQ(text(kTypeName, {5}), "Decision");
    EXPECT_EQ(text(kTypeName, {15}), "Knowledge Object");
    EXPECT_EQ(text(kTypeName, {0}), "");
    EXPECT_EQ(text(kTypeName, {16}), "");
    EXPECT_EQ(text(kIconTitle, {static_cast<int32_t>(id(8))}), "Page A");
    EXPECT_EQ(text(kIconTitle, {static_cast<int32_t>(id(1))}), "");   // below 7
    EXPECT_EQ(text(kIconTitle, {static_cast<int32_t>(id(900))}), "");
}

TEST_F(SfIconTree, IconIdSetsEvalStatus) {
    build();
    struct Case {
        Arg arg;
        int32_t icon;
        int status;
        std::string message;
    };
    // The order matters, as all cases run in one world: "Page B" succeeds before any failure, and
    // icon 9 comes right after a failing case, so its status 0 and empty message show that success
    // clears what the failure left. A number that finds no icon is quoted in the message like a
    // title.
    const Case cases[] = {
        {"Page B", static_cast<int32_t>(id(9)), 0, ""},
        {"Nobody", 0, 23, "The icon 'Nobody' does not exist."},
        {"", 0, 28, "The icon title '' is reserved, and may not be referenced."},
        {9, static_cast<int32_t>(id(9)), 0, ""},
        {static_cast<int32_t>(0x70000 | 13), static_cast<int32_t>(id(13)), 0, ""},   // only the low 16 bits
        {5000, 0, 23, "The icon '5000' does not exist."},
    };
    for (const Case& c : cases) {
        // The call must come first in each round, since the two checks after it read the variables
        // it sets.
        EXPECT_EQ(num(kIconId, {c.arg}), c.icon) << c.arg.s << c.arg.i;
        EXPECT_EQ(get_int(SVID_EvalStatus), c.status) << c.arg.s << c.arg.i;
        EXPECT_EQ(get_text(SVID_EvalMessage), c.message) << c.arg.s << c.arg.i;
    }
}

TEST_F(SfIconTree, IconLogCountsDownAndUp) {
    tk::IconTree t = tree();
    for (uint16_t n = 40; n <= 47; ++n) calc(t, n, 1, "n := n + 1");
    start(t);
    // Ten places for eight calculations, so none of them drops out of the log.
    exk_set_icon_log_size(10);
    run();
    // Newest first: C47 at position 0 back to C40 at 7.
    EXPECT_EQ(text(kIconLogTitle, {5, 2}), "C42\rC43\rC44\rC45");
    // Position p holds C(47 - p), so 2 to 5 runs from C45 back to C42, and swapping the ends swaps
    // the order. Titles are separated by carriage returns with none after the last, unlike the
    // found-page lists.
    EXPECT_EQ(text(kIconLogTitle, {2, 5}), "C45\rC44\rC43\rC42");
    EXPECT_EQ(text(kIconLogTitle, {3}), "C44");
    EXPECT_EQ(text(kIconLogTitle, {}), "C47");
    EXPECT_EQ(text(kIconLogTitle, {-4, 1}), "C47\rC46");   // from is clamped
    // An end past the log is drawn back to its size, 10, whereas a range lying wholly outside, on
    // either side, gives empty text.
    EXPECT_EQ(text(kIconLogTitle, {7, 30}), text(kIconLogTitle, {7, 10}));
    EXPECT_EQ(text(kIconLogTitle, {-4, -1}), "");
    EXPECT_EQ(text(kIconLogTitle, {11, 12}), "");
    EXPECT_EQ(num(kIconLogId, {2}), static_cast<int32_t>(exk_get_logged_icon(2)));
    EXPECT_EQ(num(kIconLogId, {11}), 0);
    EXPECT_EQ(num(kIconLogId, {-1}), 0);
    // With no argument the function answers with the icon entered last, not with a numbered place
    // in the log.
    EXPECT_EQ(num(kIconLogId), static_cast<int32_t>(exk_get_last_entered()));
}

// A calculation erasing its own picture leaves it; erasing another
// icon's display removes that one.
TEST_F(SfIconTree, EraseIconSparesTheRunningIcon) {
    // Icon 42 comes after the Display 41, so whatever 41 shows is already there when the erase
    // runs.
    tk::IconTree t = tree();
    calc(t, 40, 1, "EraseIcon(IconID(\"C40\"))");
    t.add(41, kDisplay, 1, 2, "Other");
    calc(t, 42, 1, "EraseIcon(IconID(\"Other\"))");
    start(t);
    // Both objects are made before the run, so that each check at the end tells whether an erase
    // took place.
    make(40, 0, 0, 0, {0, 0, 10, 10}, EXOBJ_SUB_PICTURE);
    make(41, 0);
    run();
    EXPECT_TRUE(exobj_exists(id(40), EXOBJ_SUB_PICTURE));
    EXPECT_FALSE(exobj_exists(id(41), 0));
}

TEST_F(SfIconTree, ReplaceSelectionWithAnArgument) {
    build();
    // Lists the paths that carry the untaken mark, in path order.
    auto marked = [this] {
        std::vector<int> v;
        for (uint16_t n = 14; n <= 16; ++n)
            if (exdata_get_flags(id(n)) & EXDECIS_UNTAKEN) v.push_back(n);
        return v;
    };
    // Resets all flags of the paths, not just the mark, so each step below starts with none
    // marked.
    auto clear = [this] {
        for (uint16_t n = 14; n <= 16; ++n) exdata_set_flags(id(n), 0);
    };
    clear();
    // A Decision as argument marks all its paths; a path as argument marks that path alone.
    EXPECT_EQ(num(kReplaceSelection, {static_cast<int32_t>(id(13))}), 0);
    EXPECT_EQ(marked(), (std::vector<int>{14, 15, 16}));
    clear();
    num(kReplaceSelection, {static_cast<int32_t>(id(15))});
    EXPECT_EQ(marked(), (std::vector<int>{15}));
    clear();
    num(kReplaceSelection, {static_cast<int32_t>(id(17))});   // neither a Decision nor a path
    EXPECT_TRUE(marked().empty());
}

// Without an argument the path now running is marked again while others
// are untaken; a random-untaken Decision with none left gets all marked.
class SfIconDecision : public SfIconTree {
protected:
    // Builds a Decision whose paths, 40 upwards, each call ReplaceSelection() as they run, and
    // returns the paths still marked untaken afterwards. Branch 0 is the sequential order and 1
    // the random-untaken one.
    std::vector<int> run_paths(int branch, int paths) {
        tk::IconTree t = tree();
        tk::DecisionSettings s;
        s.branch = branch;
        tk::tk_add_decision(t, 13, 1, s, "D");
        for (int k = 0; k < paths; ++k) calc(t, static_cast<uint16_t>(40 + k), 13, "ReplaceSelection()");
        start(t);
        run();
        std::vector<int> v;
        for (int k = 0; k < paths; ++k)
            if (exdata_get_flags(id(static_cast<uint16_t>(40 + k))) & EXDECIS_UNTAKEN) v.push_back(40 + k);
        return v;
    }
};

TEST_F(SfIconDecision, SequentialMarksTheRunningPathAgain) {
    // A path that runs finds others still marked and so marks itself again; those before it did
    // the same. No path ends up taken.
    EXPECT_EQ(run_paths(0, 3), (std::vector<int>{40, 41, 42}));
}
// Running the only path leaves nothing untaken, so the whole Decision is marked afresh, which here
// means path 40.
TEST_F(SfIconDecision, RandomUntakenWithNoneLeftMarksAll) { EXPECT_EQ(run_paths(1, 1), (std::vector<int>{40})); }
// Whichever path is drawn first, the other is still untaken and the running one gets its mark
// back, so the result does not depend on the draw.
TEST_F(SfIconDecision, RandomUntakenWithOneLeft) { EXPECT_EQ(run_paths(1, 2), (std::vector<int>{40, 41})); }

}  // namespace sficon_t
}  // namespace kerntest
