// Rectangle lists: merging on entry, rl_merge, the empty rect, concat and
// split, clip selection, copies, and a full pool that still keeps its areas
// dirty.
#include <gtest/gtest.h>

#include <vector>

#include "present/rl.h"
#include "shell/mem.h"

namespace rl_t {

using namespace pf;

// The walk goes from the head: rl_get fills in one rect and answers the next node, with 0 as the
// end. An empty list therefore gives an empty vector.
std::vector<Rect> rects_of(RectList l) {
    std::vector<Rect> out;
    while (l) {
        Rect r;
        l = rl_get(l, &r);
        out.push_back(r);
    }
    return out;
}

struct RectListFixture : ::testing::Test {
    void SetUp() override {
        // Freeing the pool makes node offsets start again at 2, which some tests check by value,
        // and it voids any list from an earlier test.
        rl_free_pool();
        // Reading the lost-area report also clears it, so one left over from an earlier test
        // cannot be mistaken for this test's own.
        rl_take_lost_area();
        gdi_reset();
    }
    void TearDown() override {
        mem_set_fail_hook(nullptr, nullptr);
        rl_free_pool();
        gdi_reset();
    }
};

TEST_F(RectListFixture, MergesWithinTwentyPixels) {
    // Distances are taken from the merged rect, not from the rects that went in: after the second
    // add the right edge is 35, so a rect at 60 is 25 pixels away and gets its own node.
    RectList l = rl_add_rect(0, Rect{0, 0, 10, 10});
    EXPECT_EQ(l, 2) << "the first node lies at offset 2";
    l = rl_add_rect(l, Rect{25, 0, 35, 10});   // 15 pixels to the right
    EXPECT_EQ(rects_of(l), (std::vector<Rect>{{0, 0, 35, 10}}));
    l = rl_add_rect(l, Rect{60, 0, 70, 10});   // 25 pixels away
    EXPECT_EQ(rects_of(l), (std::vector<Rect>{{0, 0, 35, 10}, {60, 0, 70, 10}}));
    l = rl_add_rect(l, Rect{0, 29, 35, 39});   // 19 below: merged
    EXPECT_EQ(rects_of(l)[0], (Rect{0, 0, 35, 39}));
    l = rl_add_rect(l, Rect{0, 59, 35, 69});   // 20 below: the strict test keeps it apart
    EXPECT_EQ(rl_count(l), 3) << "touching the inflated edge is not an overlap";
}

TEST_F(RectListFixture, BridgingRectMergesIntoFirstOnlyThenMergeLeavesOne) {
    RectList l = rl_add_rect(0, Rect{0, 0, 10, 10});
    l = rl_add_rect(l, Rect{50, 0, 60, 10});
    // The new rect lies 15 pixels from both others (10 to 25, and 35 to 50). An add stops at the
    // first match, so the two rects stay separate until rl_merge joins them.
    l = rl_add_rect(l, Rect{25, 0, 35, 10});
    EXPECT_EQ(rects_of(l), (std::vector<Rect>{{0, 0, 35, 10}, {50, 0, 60, 10}}));
    l = rl_merge(l);
    EXPECT_EQ(rects_of(l), (std::vector<Rect>{{0, 0, 60, 10}}));
    // A chain that needs a second pass: C merges into A, and only then does
    // A reach B, which stands before C.  Concat builds it without merging.
    RectList a = rl_add_rect(0, Rect{0, 100, 10, 110});
    RectList b = rl_add_rect(0, Rect{50, 100, 60, 110});
    RectList c = rl_add_rect(0, Rect{25, 100, 35, 110});
    // Since rl_concat puts its second list in front, this gives the order A, B, C. A and B are 40
    // pixels apart; only once C has widened A to 35 is B within reach, at 15.
    RectList m = rl_concat(c, rl_concat(b, a));
    ASSERT_EQ(rl_count(m), 3);
    m = rl_merge(m);
    EXPECT_EQ(rects_of(m), (std::vector<Rect>{{0, 100, 60, 110}}));
}

TEST_F(RectListFixture, ZeroRectIsNothingButAnEmptyRectIsANode) {
    EXPECT_EQ(rl_add_rect(0, Rect{0, 0, 0, 0}), 0);
    // Only the rect with four zeros means nothing. A rect without area elsewhere still takes a
    // node.
    RectList l = rl_add_rect(0, Rect{5, 5, 5, 5});
    EXPECT_EQ(rects_of(l), (std::vector<Rect>{{5, 5, 5, 5}}));
    EXPECT_EQ(rl_add_rect(l, Rect{0, 0, 0, 0}), l);
    EXPECT_EQ(rl_count(l), 1);
}

TEST_F(RectListFixture, ConcatAndSplit) {
    RectList a = rl_add_rect(0, Rect{0, 0, 10, 10});
    RectList b = rl_add_rect(0, Rect{100, 100, 110, 110});
    EXPECT_EQ(rl_concat(a, 0), a);
    EXPECT_EQ(rl_concat(0, b), b);
    RectList both = rl_concat(a, b);
    EXPECT_EQ(both, b);
    EXPECT_EQ(rects_of(both), (std::vector<Rect>{{100, 100, 110, 110}, {0, 0, 10, 10}}));

    RectList in = 0, out = 0;
    // A rect equal to the bounds counts as inside, so the containment test includes the edges.
    RectList l = rl_add_rect(0, Rect{10, 10, 50, 50});          // touches every edge
    l = rl_add_rect(l, Rect{200, 200, 210, 210});               // outside
    l = rl_add_rect(l, Rect{45, 100, 60, 110});                 // crosses the right edge
    // A rect that is only partly inside goes to the outside list whole, without being cut. The
    // source list keeps its nodes and is used again below.
    rl_split(l, Rect{10, 10, 50, 50}, &in, &out);
    EXPECT_EQ(rects_of(in), (std::vector<Rect>{{10, 10, 50, 50}}));
    EXPECT_EQ(rects_of(out), (std::vector<Rect>{{200, 200, 210, 210}, {45, 100, 60, 110}}));
    Rect bounds;
    EXPECT_EQ(rl_bounds(l, &bounds), 1);
    EXPECT_EQ(bounds, (Rect{10, 10, 210, 210}));
    Rect part;
    // Each rect is cut to the area before joining: {40,40,50,50} and {45,100,55,105} together span
    // {40,40,55,105}.
    EXPECT_EQ(rl_union_in(l, Rect{40, 40, 55, 105}, &part), 1);
    EXPECT_EQ(part, (Rect{40, 40, 55, 105}));
    EXPECT_EQ(rl_union_in(l, Rect{300, 300, 310, 310}, &part), 0);
}

// A split that grows the pool: node addresses are taken again after each add.
TEST_F(RectListFixture, SplitWhileThePoolMoves) {
    RectList l = 0;
    // Gaps of 90 pixels prevent merging, so there are 40 nodes, and the split adds 40 more. That
    // is well past the first 256 bytes of the pool.
    for (int i = 0; i < 40; ++i) l = rl_add_rect(l, Rect{i * 100, 0, i * 100 + 10, 10});
    RectList in = 0, out = 0;
    // Rect 19 ends at 1910 and is inside; rect 20 starts at 2000, right at the edge, and is
    // outside. Hence 20 on each side.
    rl_split(l, Rect{0, 0, 2000, 10}, &in, &out);
    EXPECT_EQ(rl_count(in), 20);
    EXPECT_EQ(rl_count(out), 20);
    EXPECT_EQ(rects_of(out)[19], (Rect{3900, 0, 3910, 10}));
}

TEST_F(RectListFixture, CopyKeepsOrderInFreshNodes) {
    RectList l = rl_add_rect(0, Rect{0, 0, 10, 10});
    l = rl_add_rect(l, Rect{100, 0, 110, 10});
    RectList c = rl_copy(l);
    EXPECT_NE(c, l);
    EXPECT_EQ(rects_of(c), rects_of(l));
    EXPECT_EQ(rl_copy(0), 0);
}

TEST_F(RectListFixture, SelectClipShiftsByTheWindowOrigin) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(200, 200, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    RectList l = rl_add_rect(0, Rect{20, 20, 40, 40});
    l = rl_add_rect(l, Rect{100, 100, 120, 130});
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    const Rect miss{0, 0, 10, 10};
    // No rect of the list meets the given area, so nothing is selected and the answer is 0. A
    // device context without a clip region makes GetClipRgn answer 0 too.
    EXPECT_EQ(rl_select_clip(l, &miss, dc), 0);
    EXPECT_EQ(GetClipRgn(dc, probe), 0) << "the clip region is left as it was";

    // Clip regions are in device coordinates, the list in logical ones, so the origin (10, 5) has
    // to be subtracted from each rect.
    SetWindowOrgEx(dc, 10, 5, nullptr);
    EXPECT_EQ(rl_select_clip(l, nullptr, dc), 1);
    ASSERT_EQ(GetClipRgn(dc, probe), 1);
    EXPECT_TRUE(PtInRegion(probe, 10, 15));    // (20, 20) less the origin
    EXPECT_TRUE(PtInRegion(probe, 109, 124));  // (119, 129)
    EXPECT_FALSE(PtInRegion(probe, 30, 35));   // (40, 40) is outside
    const Rect cut{30, 30, 110, 110};
    // The cut leaves {30,30,40,40} and {100,100,110,110}. Their bounding box, less the origin (10,
    // 5), is {20,25,100,105}.
    EXPECT_EQ(rl_select_clip(l, &cut, dc), 1);
    RECT box;
    GetClipRgn(dc, probe);
    GetRgnBox(probe, &box);
    EXPECT_EQ(box, (RECT{20, 25, 100, 105}));
    DeleteObject(probe);
    // The bitmap must be selected out before DeleteObject, as GDI does not delete one that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(RectListFixture, FillColourAndBlit) {
    HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
    HBITMAP ba = CreateBitmap(40, 20, 1, 32, nullptr), bb = CreateBitmap(40, 20, 1, 32, nullptr);
    HGDIOBJ olda = SelectObject(a, ba), oldb = SelectObject(b, bb);
    PatBlt(a, 0, 0, 40, 20, WHITENESS);
    PatBlt(b, 0, 0, 40, 20, BLACKNESS);
    RectList l = rl_add_rect(0, Rect{2, 2, 5, 4});
    rl_fill_color(l, a, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(a, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(a, 4, 3), RGB(255, 0, 0));
    // Right and bottom edges are exclusive: the rect fills columns 2 to 4, so column 5 stays
    // white.
    EXPECT_EQ(GetPixel(a, 5, 3), RGB(255, 255, 255));
    // This rect is 25 pixels from the first and gets its own node. It is not filled, so the blit
    // must bring over white there, while pixels outside both rects stay black.
    l = rl_add_rect(l, Rect{30, 10, 32, 12});
    rl_blit(l, a, b);
    EXPECT_EQ(GetPixel(b, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(b, 31, 11), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(b, 10, 10), RGB(0, 0, 0));
    SelectObject(a, olda);
    SelectObject(b, oldb);
    DeleteObject(ba);
    DeleteObject(bb);
    DeleteDC(a);
    DeleteDC(b);
}

TEST_F(RectListFixture, FreeingThePoolStartsAgainAtOffsetTwo) {
    RectList l = rl_add_rect(0, Rect{0, 0, 10, 10});
    rl_add_rect(l, Rect{100, 0, 110, 10});
    // Nodes are offsets into the pool, so l is void from here on and must not be used again.
    rl_free_pool();
    EXPECT_EQ(rl_pool_capacity(), 0);
    EXPECT_EQ(rl_add_rect(0, Rect{1, 1, 2, 2}), 2);
    EXPECT_EQ(rl_pool_capacity(), 256);
}

// Far apart rects fill the pool to its limit; after that an add widens the
// list's first rect (the area stays dirty), and an empty list that gets no
// node reports the lost area so the whole presentation is redrawn.
TEST_F(RectListFixture, FullPoolKeepsTheAreaDirty) {
    RectList l = 0;
    int nodes = 0;
    for (;; ++nodes) {
        // An unmoved free offset after an add shows that no node was given out. Rects 95 pixels
        // apart rule out merging as another cause.
        int32_t before = rl_pool_next_free();
        l = rl_add_rect(l, Rect{(nodes % 100) * 100, (nodes / 100) * 100, (nodes % 100) * 100 + 5,
                                (nodes / 100) * 100 + 5});
        if (rl_pool_next_free() == before && nodes > 0) break;
    }
    // The loop is left before nodes is raised, so it counts only the adds that got a node and is
    // also the index of the refused rect, which is rebuilt from it below.
    EXPECT_EQ(nodes, (65280 - 2) / RL_NODE_SIZE);
    EXPECT_EQ(rl_pool_capacity(), 65280);
    EXPECT_EQ(rl_pool_capacity() % 256, 0);
    EXPECT_LT(rl_pool_capacity(), RL_POOL_LIMIT);
    EXPECT_EQ(rl_count(l), nodes) << "the list was kept";
    Rect first;
    rl_get(l, &first);
    const Rect last_added{(nodes % 100) * 100, (nodes / 100) * 100, (nodes % 100) * 100 + 5,
                          (nodes / 100) * 100 + 5};
    Rect cover;
    // If the intersection equals the refused rect, the first rect contains it completely.
    EXPECT_TRUE(IntersectRect(&cover, &first, &last_added));
    EXPECT_EQ(cover, last_added) << "the first rect now covers the area that got no node";
    EXPECT_EQ(rl_take_lost_area(), 0);

    // An empty list has no first rect to widen, so the area can only be reported as lost.
    EXPECT_EQ(rl_add_rect(0, Rect{7, 7, 9, 9}), 0);
    EXPECT_EQ(rl_take_lost_area(), 1);
    EXPECT_EQ(rl_take_lost_area(), 0) << "the report is taken once";
    EXPECT_EQ(rl_copy(l), 0) << "no room for even the bounding rect";
    EXPECT_EQ(rl_take_lost_area(), 1);
}

int refuse_all(int32_t, void*) { return 1; }

TEST_F(RectListFixture, FailedGrowthWidensTheFirstRect) {
    RectList l = 0;
    // Fourteen nodes of 18 bytes after offset 2 end at 254. A fifteenth would need 272 bytes, so
    // the next add has to grow the pool and meets the hook.
    for (int i = 0; i < 14; ++i) l = rl_add_rect(l, Rect{i * 100, 0, i * 100 + 10, 10});
    ASSERT_EQ(rl_pool_capacity(), 256);   // 14 nodes end at 254
    mem_set_fail_hook(refuse_all, nullptr);
    RectList after = rl_add_rect(l, Rect{5000, 5000, 5010, 5010});
    EXPECT_EQ(after, l);
    EXPECT_EQ(rl_count(l), 14);
    // The first rect becomes the union of {0,0,10,10} and the refused rect. It now overlaps other
    // nodes, but those are left as they are.
    EXPECT_EQ(rects_of(l)[0], (Rect{0, 0, 5010, 5010}));
    RectList copy = rl_copy(l);
    EXPECT_EQ(copy, 0);
    mem_set_fail_hook(nullptr, nullptr);
}

}  // namespace rl_t
