// Display objects: the default handler's answers, the list operations and
// the level pass, watched through a recording kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/present/paint/paintfix.h"
#include "tests/present/paint/reckind.h"

namespace {

using namespace pf;
using reckind::Call;

struct DisplayObjTest : paintfix::PaintWorld {
    void SetUp() override {
        PaintWorld::SetUp();
        open_window(100, 80);
        reckind::install();
    }
    DisplayList* list() { return scr_list(); }
    uint8_t* rec(uint32_t id) { return dml_find(list(), id); }
};

TEST_F(DisplayObjTest, DefaultHandlerAnswers) {
    uint32_t id = reckind::add(list(), {10, 10, 30, 20}, DOBJ_LEVEL2, 0);
    dml_lock(list());
    uint8_t* r = rec(id);
    DisplayMessage m;
    EXPECT_EQ(dobj_default_proc(r, 86, &m), 0);
    EXPECT_EQ(dobj_default_proc(r, 200, nullptr), 0);
    const int answers[6][2] = {{41, 1}, {42, 0}, {43, 1}, {44, 0}, {45, 1}, {46, 1}};
    for (const auto& a : answers) EXPECT_EQ(dobj_default_proc(r, a[0], nullptr), a[1]) << a[0];
    // Point hits: the right and bottom edges lie outside.
    struct Probe {
        int x, y, word;
        int32_t hit;
    } probes[] = {{10, 10, 0, 1}, {29, 19, 0, 1}, {30, 15, 0, 0}, {15, 20, 0, 0}, {15, 15, 1, 0}};
    for (const Probe& p : probes) {
        DisplayMessage h;
        h.x = p.x;
        h.y = p.y;
        h.word = static_cast<int16_t>(p.word);
        EXPECT_EQ(dobj_default_proc(r, 47, &h), p.hit) << p.x << "," << p.y;
        EXPECT_EQ(h.target_id, p.hit ? 0xFFFFFFFFu : 0u);
    }
    // Forwarding to another id neither answers nor calls the object.
    reckind::calls().clear();
    DisplayMessage f;
    f.target_id = id + 100;
    f.word = 25;
    EXPECT_EQ(dobj_send(r, 17, &f), 0);
    EXPECT_EQ(reckind::calls().size(), 1u);
    f.target_id = id;
    EXPECT_EQ(dobj_send(r, 17, &f), 1);
    EXPECT_EQ(reckind::codes(), (std::vector<int>{17, 17, 25}));
    // Deleted objects miss.
    dobj_mark_deleted(r);
    EXPECT_TRUE(dobj_flags(r) & DOBJ_DELETED);
    EXPECT_FALSE(dobj_flags(r) & DOBJ_DRAWS);
    DisplayMessage h;
    h.x = h.y = 12;
    EXPECT_EQ(dobj_default_proc(r, 47, &h), 0);
    dml_unlock(list());
}

TEST_F(DisplayObjTest, MarksAreCutToTheArea) {
    uint32_t inside = reckind::add(list(), {10, 10, 30, 20}, DOBJ_LEVEL2, 0);
    uint32_t outside = reckind::add(list(), {200, 200, 220, 210}, DOBJ_LEVEL8, 0);
    dml_lock(list());
    scr_presentation()->repaint = 0;
    dobj_send(rec(outside), 7, nullptr);
    EXPECT_EQ(mem_get_u16(rec(outside) + DOBJ_OFF_DRAW), 0);
    EXPECT_TRUE(scr_repaint_pending());
    scr_presentation()->repaint = 0;
    dobj_invalidate_rect(rec(outside), Rect{150, 150, 160, 160});
    EXPECT_FALSE(scr_repaint_pending());
    // Level 8 objects take invalidations into their draw list, others into
    // their erase list.
    dobj_invalidate_rect(rec(outside), Rect{95, 75, 120, 90});
    Rect got{};
    rl_bounds(mem_get_u16(rec(outside) + DOBJ_OFF_DRAW), &got);
    EXPECT_EQ(got, (Rect{95, 75, 100, 80}));
    dobj_invalidate_rect(rec(inside), Rect{0, 0, 5, 5});
    EXPECT_NE(mem_get_u16(rec(inside) + DOBJ_OFF_ERASE), 0);
    EXPECT_EQ(mem_get_u16(rec(inside) + DOBJ_OFF_DRAW), 0);
    // Message 16 erases the old and the new area.
    uint8_t target[20] = {};
    dobj_put_rect(target, 4, Rect{50, 50, 60, 60});
    DisplayMessage mv;
    mv.argument = target;
    mem_put_u16(rec(inside) + DOBJ_OFF_ERASE, 0);
    dobj_send(rec(inside), 16, &mv);
    rl_bounds(mem_get_u16(rec(inside) + DOBJ_OFF_ERASE), &got);
    EXPECT_EQ(got, (Rect{10, 10, 60, 60}));
    EXPECT_EQ(rl_count(mem_get_u16(rec(inside) + DOBJ_OFF_ERASE)), 2);
    EXPECT_EQ(dobj_get_rect(rec(inside), DOBJ_OFF_BOUNDS), (Rect{50, 50, 60, 60}));
    // Message 9 hands over the erase list and clears it.
    DisplayMessage give;
    RectList erase = static_cast<RectList>(dobj_send(rec(inside), 9, &give));
    EXPECT_EQ(rl_count(erase), 2);
    EXPECT_EQ(mem_get_u16(rec(inside) + DOBJ_OFF_ERASE), 0);
    dml_unlock(list());
    rl_free_pool();
}

TEST_F(DisplayObjTest, BroadcastSendAndSearch) {
    uint32_t a = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL2, 0);
    uint32_t b = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL8 | DOBJ_DRAWS, 0);
    uint32_t c = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL8, 0);
    reckind::calls().clear();
    DisplayMessage m;
    dobj_broadcast(list(), DOBJ_LEVEL8 | DOBJ_DRAWS, 48, &m);
    dobj_broadcast(list(), 0, 49, &m);
    EXPECT_EQ(reckind::calls(), (std::vector<Call>{{b, 48}, {a, 49}, {b, 49}, {c, 49}}));
    reckind::calls().clear();
    EXPECT_EQ(dobj_send_by_id(c, 41, nullptr), 1u);
    EXPECT_EQ(dobj_send_by_id(999, 41, nullptr), 0u);
    // Message 17 reaches each record until the one with the id answers.
    EXPECT_EQ(reckind::calls(), (std::vector<Call>{{a, 17}, {b, 17}, {c, 17}, {c, 41}, {a, 17}, {b, 17}, {c, 17}}));
    static uint32_t wanted;
    wanted = b;
    EXPECT_EQ(dobj_find_by_callback(nullptr, [](uint8_t* r, void*) { return dml_rec_id(r) == wanted ? 1 : 0; }, nullptr), b);
    EXPECT_EQ(dobj_find_by_callback(list(), [](uint8_t*, void*) { return 0; }, nullptr), 0u);
}

TEST_F(DisplayObjTest, PurgeWaitsForTheLockAndFreesDeleted) {
    uint32_t a = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL2, 0);
    uint32_t b = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL2 | DOBJ_DELETED, 0);
    uint32_t c = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL2 | DOBJ_DELETED, 0);
    dml_lock(list());
    EXPECT_EQ(dobj_purge_deleted(list(), 1), 0);
    dml_unlock(list());
    dml_lock(list());
    EXPECT_NE(rec(b), nullptr);
    dml_unlock(list());
    reckind::calls().clear();
    EXPECT_EQ(dobj_purge_deleted(list(), 0), 1);
    EXPECT_EQ(reckind::calls(), (std::vector<Call>{{c, 37}, {c, 12}, {b, 37}, {b, 12}, {a, 37}}));
    dml_lock(list());
    EXPECT_NE(rec(a), nullptr);
    EXPECT_EQ(rec(b), nullptr);
    EXPECT_EQ(rec(c), nullptr);
    dml_unlock(list());
    EXPECT_EQ(dobj_purge_deleted(list(), 1), 0);
}

TEST_F(DisplayObjTest, RestackKeepsTheIdAndRepaintsOnlyOverlaps) {
    uint32_t a = reckind::add(list(), {0, 0, 10, 10}, DOBJ_LEVEL2 | DOBJ_DRAWS, 0);
    uint32_t b = reckind::add(list(), {40, 40, 50, 50}, DOBJ_LEVEL2 | DOBJ_DRAWS, 0);
    uint32_t c = reckind::add(list(), {5, 5, 15, 15}, DOBJ_LEVEL2 | DOBJ_DRAWS, 0);
    // a over b only: no overlap between, nothing marked.
    EXPECT_EQ(dobj_restack(list(), a, c), a);
    auto order = [&] {
        std::vector<uint32_t> ids;
        dml_lock(list());
        for (uint8_t* r = dml_first(list()); r; r = dml_next(r))
            if (!(dobj_flags(r) & DOBJ_DELETED)) ids.push_back(dml_rec_id(r));
        dml_unlock(list());
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<uint32_t>{b, a, c}));
    dml_lock(list());
    EXPECT_EQ(mem_get_u16(rec(a) + DOBJ_OFF_DRAW), 0);
    dml_unlock(list());
    // a to the top, past c which overlaps it: a is drawn again there and
    // its old place erased.
    EXPECT_EQ(dobj_restack(list(), a, 0), a);
    EXPECT_EQ(order(), (std::vector<uint32_t>{b, c, a}));
    dml_lock(list());
    EXPECT_NE(mem_get_u16(rec(a) + DOBJ_OFF_DRAW), 0);
    int deleted_with_erase = 0;
    for (uint8_t* r = dml_first(list()); r; r = dml_next(r))
        if ((dobj_flags(r) & DOBJ_DELETED) && mem_get_u16(r + DOBJ_OFF_ERASE)) ++deleted_with_erase;
    EXPECT_EQ(deleted_with_erase, 1);
    dml_unlock(list());
    EXPECT_EQ(dobj_restack(list(), 12345, 0), 0u);
    rl_free_pool();
}

// The level pass: erase areas gathered from the last object to the first,
// drawing from the first to the last, each object's draw list holding the
// running region, level 8 leaving out objects that cover their bounds and
// ending with 85.
TEST_F(DisplayObjTest, LevelPassOrderAndRegions) {
    uint32_t a = reckind::add(list(), {0, 0, 20, 20}, DOBJ_LEVEL8 | DOBJ_DRAWS, RGB(255, 0, 0));
    uint32_t b = reckind::add(list(), {30, 0, 50, 20}, DOBJ_LEVEL8, 0);
    uint32_t c = reckind::add(list(), {10, 10, 40, 30}, DOBJ_LEVEL8 | DOBJ_DRAWS | DOBJ_COVERS, RGB(0, 0, 255));
    uint32_t d = reckind::add(list(), {0, 0, 5, 5}, DOBJ_LEVEL2 | DOBJ_DRAWS, 0);
    dml_lock(list());
    dobj_send(rec(a), 8, nullptr);   // a's old area to restore
    Rect extra{60, 60, 70, 70};
    dml_unlock(list());
    reckind::calls().clear();
    reckind::regions().clear();
    HDC dc = GetDC(window);
    HDC src = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 100, 80);
    HGDIOBJ old = SelectObject(src, bm);
    const Rect all{0, 0, 100, 80};
    FillRect(src, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RectList given = rl_add_rect(0, extra);
    RectList out = dobj_paint_level(list(), 8, given, src, dc);
    EXPECT_EQ(reckind::calls(), (std::vector<Call>{{c, 9}, {b, 9}, {a, 9}, {a, 0}, {b, 23}, {c, 0}, {c, 85}, {b, 85}, {a, 85}}));
    (void)d;
    // a was drawn over its own erased area and the given one.
    ASSERT_EQ(reckind::regions().size(), 2u);
    Rect bounds{};
    rl_bounds(reckind::regions()[0], &bounds);
    EXPECT_EQ(bounds, (Rect{0, 0, 70, 70}));
    EXPECT_EQ(rl_count(out), rl_count(reckind::regions()[1]));
    // The restored areas came from the source, except under c, which
    // covers its bounds; a painted its red over all its area.
    EXPECT_EQ(GetPixel(dc, 65, 65), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
    dml_lock(list());
    for (uint8_t* r = dml_first(list()); r; r = dml_next(r)) {
        EXPECT_EQ(mem_get_u16(r + DOBJ_OFF_DRAW), 0);
        EXPECT_EQ(mem_get_u16(r + DOBJ_OFF_ERASE), 0);
    }
    dml_unlock(list());
    SelectObject(src, old);
    DeleteObject(bm);
    DeleteDC(src);
    ReleaseDC(window, dc);
    rl_free_pool();
}

TEST_F(DisplayObjTest, OutlineFrameIsGrey) {
    uint32_t id = reckind::add(list(), {10, 10, 30, 20}, DOBJ_LEVEL8 | DOBJ_DRAWS | DOBJ_OUTLINE, 0);
    HDC dc = GetDC(window);
    const Rect all{0, 0, 100, 80};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    dml_lock(list());
    DisplayMessage m;
    m.dc = dc;
    dobj_default_proc(rec(id), 0, &m);
    dml_unlock(list());
    // A one-pixel grey line round the bounds (right and bottom inside);
    // nothing filled.
    const COLORREF grey = RGB(127, 127, 127);
    for (auto [x, y] : {std::pair{10, 10}, {11, 10}, {29, 19}, {10, 15}, {20, 19}}) EXPECT_EQ(GetPixel(dc, x, y), grey) << x << "," << y;
    EXPECT_EQ(GetPixel(dc, 20, 15), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 30, 20), RGB(0, 0, 0));
    ReleaseDC(window, dc);
}

}  // namespace
