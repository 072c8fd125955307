// The painter passes quiet objects by: after any mix of shows, moves,
// erases, hides, restacks and invalidations, each paint leaves the window
// as the levels composed from scratch would, objects drawn bottom first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/gdi/helpers.h"
#include "tests/present/paint/paintfix.h"
#include "tests/present/paint/reckind.h"

namespace dobjidx_test_t {

using namespace pf;

// Objects of this id answer as the recording kind but set no quiet test,
// so the painter visits them every time.
constexpr uint32_t kLoudId = 31;

int quiet(const uint8_t*) { return 1; }

struct PainterIndexTest : paintfix::PaintWorld {
    int kW = 100, kH = 80;

    void SetUp() override {
        PaintWorld::SetUp();
        open_window(kW, kH);
        reckind::install();
        dobj_set_quiet_test(reckind::kHandlerId, reckind::handler, quiet);
        dobj_set_handler(kLoudId, reckind::handler);
        scr_invalidate(scr_get_area(), 2);
        scr_update_now();
    }
    void TearDown() override {
        dobj_set_quiet_test(reckind::kHandlerId, nullptr, nullptr);
        dobj_set_handler(kLoudId, nullptr);
        PaintWorld::TearDown();
    }
    DisplayList* list() { return scr_list(); }

    int32_t send(uint32_t id, int code, DisplayMessage* m = nullptr) {
        dml_lock(list());
        uint8_t* r = dml_find(list(), id);
        const int32_t answer = r ? dobj_send(r, code, m) : 0;
        dml_unlock(list());
        return answer;
    }

    uint32_t add(const Rect& b, uint16_t level, COLORREF color, bool loud = false, uint32_t before = 0) {
        uint8_t r[reckind::kLength];
        dobj_init_record(r, reckind::kLength, loud ? kLoudId : reckind::kHandlerId,
                         static_cast<uint16_t>(level | DOBJ_DRAWS), b);
        mem_put_u32(r + DOBJ_HEADER_SIZE, color);
        const uint32_t id = before ? dml_insert_copy(list(), before, r) : dml_append_copy(list(), r);
        send(id, 7);
        return id;
    }

    void move(uint32_t id, const Rect& to) {
        uint8_t target[20] = {};
        dobj_put_rect(target, 4, to);
        DisplayMessage m;
        m.argument = target;
        send(id, 16, &m);
    }

    void show(uint32_t id, bool on) {
        dml_lock(list());
        if (uint8_t* r = dml_find(list(), id)) {
            const uint16_t f = dobj_flags(r);
            dobj_set_flags(r, static_cast<uint16_t>(on ? f | DOBJ_DRAWS : f & ~DOBJ_DRAWS));
            dobj_send(r, on ? 7 : 8, nullptr);
        }
        dml_unlock(list());
    }

    // The window the rules give: white, then each level's drawn objects
    // in list order.
    std::vector<COLORREF> expected() {
        std::vector<COLORREF> px(kW * kH, RGB(255, 255, 255));
        dml_lock(list());
        for (uint16_t level : {DOBJ_LEVEL2, DOBJ_LEVEL4, DOBJ_LEVEL8})
            for (uint8_t* r = dml_first(list()); r; r = dml_next(r)) {
                const uint16_t f = dobj_flags(r);
                if (!(f & level) || !(f & DOBJ_DRAWS) || (f & DOBJ_DELETED)) continue;
                const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
                for (int y = std::max<LONG>(b.top, 0); y < std::min<LONG>(b.bottom, kH); ++y)
                    for (int x = std::max<LONG>(b.left, 0); x < std::min<LONG>(b.right, kW); ++x)
                        px[y * kW + x] = mem_get_u32(r + DOBJ_HEADER_SIZE);
            }
        dml_unlock(list());
        return px;
    }

    // The first pixel that differs from the rules, as "x,y", or "".
    std::string first_wrong_pixel() {
        const std::vector<COLORREF> want = expected();
        HDC dc = GetDC(window);
        std::string wrong;
        for (int y = 0; y < kH && wrong.empty(); ++y)
            for (int x = 0; x < kW && wrong.empty(); ++x)
                if (GetPixel(dc, x, y) != want[y * kW + x]) wrong = std::to_string(x) + "," + std::to_string(y);
        ReleaseDC(window, dc);
        return wrong;
    }

    std::map<uint32_t, int> places() {
        std::map<uint32_t, int> at;
        dml_lock(list());
        int i = 0;
        for (uint8_t* r = dml_first(list()); r; r = dml_next(r)) at[dml_rec_id(r)] = i++;
        dml_unlock(list());
        return at;
    }

    // Within each level of one paint, objects were drawn bottom first.
    bool drawn_in_order(const std::map<uint32_t, int>& at) {
        std::map<int, int> last;   // level mask -> place of the last drawn
        for (const reckind::Call& d : reckind::draws()) {
            auto it = at.find(d.id);
            if (it == at.end()) continue;   // purged by this paint
            auto prev = last.find(d.code);
            if (prev != last.end() && prev->second >= it->second) return false;
            last[d.code] = it->second;
        }
        return true;
    }
};

TEST_F(PainterIndexTest, MixedChangesPaintAsTheLevelsComposedFromScratch) {
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto rect = [&] {
        const LONG x = pick(kW + 10) - 10, y = pick(kH + 10) - 10;
        return Rect{x, y, x + 3 + pick(30), y + 3 + pick(25)};
    };
    const uint16_t levels[] = {DOBJ_LEVEL2, DOBJ_LEVEL2, DOBJ_LEVEL4, DOBJ_LEVEL8};
    auto color = [&] { return static_cast<COLORREF>(rng() & 0xFFFFFF); };
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(add(rect(), levels[pick(4)], color(), i % 9 == 4));
    scr_update_now();
    ASSERT_EQ(first_wrong_pixel(), "");
    for (int step = 0; step < 300; ++step) {
        const uint32_t id = ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))];
        const int op = pick(9);
        switch (op) {
        case 0: ids.push_back(add(rect(), levels[pick(4)], color(), pick(6) == 0)); break;
        case 1: ids.push_back(add(rect(), levels[pick(4)], color(), false, id)); break;
        case 2: move(id, rect()); break;
        case 3:
            send(id, 27);
            ids.erase(std::find(ids.begin(), ids.end(), id));
            break;
        case 4: show(id, false); break;
        case 5: show(id, true); break;
        case 6: dobj_restack(list(), id, pick(2) ? ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))] : 0); break;
        case 7: {
            dml_lock(list());
            if (uint8_t* r = dml_find(list(), id)) dobj_invalidate_rect(r, rect());
            dml_unlock(list());
            break;
        }
        default: send(id, 7); break;
        }
        // Several changes may wait for one paint.
        if (pick(3) == 0) continue;
        const std::map<uint32_t, int> at = places();
        reckind::draws().clear();
        scr_update_now();
        ASSERT_EQ(first_wrong_pixel(), "") << "step " << step << " op " << op;
        ASSERT_TRUE(drawn_in_order(at)) << "step " << step;
        ASSERT_EQ(dobj_index_check(), 1) << "step " << step;
    }
}

// Wide enough that an object's old and new places lie apart in the
// painter's grid.
struct WidePainterIndexTest : PainterIndexTest {
    WidePainterIndexTest() {
        kW = 300;
        kH = 200;
    }
};

TEST_F(WidePainterIndexTest, ObjectsMovedInPlaceAreRepaintedWhereTheyNowAre) {
    // Many quiet objects, two of them given new bounds without a mark (as
    // a kind moves its own record: one through message 11, one by writing
    // its bounds); when what covered their new places goes, they are
    // drawn there.
    for (int i = 0; i < 30; ++i) {
        const LONG x = i % 10 * 30, y = i / 10 * 30 + 80;
        add(Rect{x, y, x + 6, y + 6}, DOBJ_LEVEL2, RGB(0, 0, 200));
    }
    const uint32_t by_message = add(Rect{0, 180, 5, 185}, DOBJ_LEVEL2, RGB(0, 150, 0));
    const uint32_t by_write = add(Rect{10, 180, 15, 185}, DOBJ_LEVEL2, RGB(150, 150, 0));
    const uint32_t cover = add(Rect{200, 10, 290, 60}, DOBJ_LEVEL2, RGB(200, 0, 0));
    scr_update_now();
    ASSERT_EQ(first_wrong_pixel(), "");
    DisplayMessage m;
    m.rect = Rect{210, 20, 220, 30};
    send(by_message, 11, &m);
    dml_lock(list());
    dobj_put_rect(dml_find(list(), by_write), DOBJ_OFF_BOUNDS, Rect{250, 20, 260, 30});
    // The old places are painted over separately, as the kind's owner would.
    dobj_invalidate_rect(dml_find(list(), cover), Rect{0, 180, 15, 185});
    dml_unlock(list());
    send(cover, 27);
    scr_update_now();
    EXPECT_EQ(window_pixel(215, 25), RGB(0, 150, 0));
    EXPECT_EQ(window_pixel(255, 25), RGB(150, 150, 0));
    EXPECT_EQ(window_pixel(205, 15), RGB(255, 255, 255));
    EXPECT_EQ(window_pixel(2, 182), RGB(255, 255, 255));
    EXPECT_EQ(window_pixel(12, 182), RGB(255, 255, 255));
    EXPECT_EQ(first_wrong_pixel(), "");
    EXPECT_EQ(dobj_index_check(), 1);
}

TEST_F(PainterIndexTest, APaintVisitsOnlyWhatChangedOrIsLoud) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 60; ++i) {
        const LONG x = i % 10 * 10, y = i / 10 * 10;
        ids.push_back(add(Rect{x, y, x + 8, y + 8}, i % 2 ? DOBJ_LEVEL2 : DOBJ_LEVEL8, RGB(0, 0, i * 4)));
    }
    const uint32_t loud = add(Rect{90, 70, 95, 75}, DOBJ_LEVEL4, RGB(9, 9, 9), true);
    scr_update_now();
    const uint32_t shown = add(Rect{42, 22, 46, 26}, DOBJ_LEVEL2, RGB(0, 200, 0));
    reckind::calls().clear();
    scr_update_now();
    // The new object lies under one of the level-8 squares (ids[24] at
    // 40,20): that one is drawn again over it, the loud one hears every
    // paint, and no other object hears this one.
    std::vector<uint32_t> heard;
    for (const reckind::Call& c : reckind::calls()) heard.push_back(c.id);
    std::sort(heard.begin(), heard.end());
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(heard, (std::vector<uint32_t>{ids[24], loud, shown}));
    EXPECT_EQ(window_pixel(43, 23), RGB(0, 0, 24 * 4));
    EXPECT_EQ(window_pixel(47, 27), RGB(0, 0, 24 * 4));
    EXPECT_EQ(first_wrong_pixel(), "");
}

// Seeded runs of inserts anywhere, appends, erases, restacks, moves,
// invalidations and paints (each purging what was erased): after every
// step the index as kept agrees with the list and with one built afresh,
// and every paint composes the levels.
TEST_F(PainterIndexTest, KeptIndexAgreesWithAFreshBuildAfterEveryStep) {
    for (unsigned seed : {7u, 21u, 4242u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto rect = [&] {
            const LONG x = pick(kW + 10) - 10, y = pick(kH + 10) - 10;
            return Rect{x, y, x + 3 + pick(30), y + 3 + pick(25)};
        };
        const uint16_t levels[] = {DOBJ_LEVEL2, DOBJ_LEVEL4, DOBJ_LEVEL8};
        auto color = [&] { return static_cast<COLORREF>(rng() & 0xFFFFFF); };
        std::vector<uint32_t> ids;   // live objects, in no order
        for (int i = 0; i < 12; ++i) ids.push_back(add(rect(), levels[pick(3)], color(), i % 5 == 2));
        scr_update_now();
        auto any = [&] { return ids[static_cast<size_t>(pick(static_cast<int>(ids.size())))]; };
        auto top = [&] {
            dml_lock(list());
            const uint32_t id = dml_rec_id(dml_last(list()));
            dml_unlock(list());
            return id;
        };
        for (int step = 0; step < 250; ++step) {
            const int op = ids.size() < 4 ? 0 : pick(10);
            switch (op) {
            case 0: ids.push_back(add(rect(), levels[pick(3)], color(), pick(7) == 0, top())); break;
            case 1: ids.push_back(add(rect(), levels[pick(3)], color(), pick(7) == 0, any())); break;
            case 2: ids.push_back(add(rect(), levels[pick(3)], color())); break;
            case 3: {
                const uint32_t id = any();
                send(id, 27);
                ids.erase(std::find(ids.begin(), ids.end(), id));
                break;
            }
            case 5: dobj_restack(list(), any(), pick(2) ? any() : 0); break;
            case 6: move(any(), rect()); break;
            case 7: {
                dml_lock(list());
                if (uint8_t* r = dml_find(list(), any())) dobj_invalidate_rect(r, rect());
                dml_unlock(list());
                break;
            }
            default: {
                const std::map<uint32_t, int> at = places();
                reckind::draws().clear();
                scr_update_now();
                ASSERT_EQ(first_wrong_pixel(), "") << "step " << step;
                ASSERT_TRUE(drawn_in_order(at)) << "step " << step;
                break;
            }
            }
            ASSERT_EQ(dobj_index_check(), 1) << "step " << step << " op " << op;
        }
        while (!ids.empty()) {
            send(ids.back(), 27);
            ids.pop_back();
        }
        scr_update_now();
    }
}

// Objects shown one after another just below the top, each painted: the
// index takes each in where it went, without building itself again.
TEST_F(PainterIndexTest, InsertsBelowTheTopAreTakenInWithoutABuild) {
    for (int i = 0; i < 20; ++i) add(Rect{i * 4, 0, i * 4 + 3, 3}, DOBJ_LEVEL2, RGB(0, 0, 200));
    const uint32_t top = add(Rect{0, 0, kW, 10}, DOBJ_LEVEL4, RGB(200, 0, 0));
    scr_update_now();
    ASSERT_EQ(dobj_index_check(), 1);
    const int builds = dobj_index_builds();
    for (int i = 0; i < 30; ++i) {
        const LONG x = i % 10 * 10, y = 20 + i / 10 * 10;
        add(Rect{x, y, x + 8, y + 8}, i % 3 ? DOBJ_LEVEL2 : DOBJ_LEVEL8, RGB(0, 150, i * 8), i == 7, top);
        scr_update_now();
        ASSERT_EQ(first_wrong_pixel(), "") << "show " << i;
    }
    EXPECT_EQ(dobj_index_builds(), builds);
    EXPECT_EQ(dobj_index_check(), 1);
    EXPECT_EQ(window_pixel(4, 24), RGB(0, 150, 0));
    EXPECT_EQ(window_pixel(1, 1), RGB(200, 0, 0));
}

}  // namespace dobjidx_test_t

// The draw pass through the index against the plain walk of the list: the
// same scene in the presentation list and in a list of its own, painted
// level by level into two bitmaps.  Each pass logs the objects that had
// something to draw, in order; one object acts on its list when it draws.
namespace draw_order {

using namespace pf;
using dobjidx_test_t::kLoudId;

constexpr uint32_t kKind = 33;
constexpr int kW = 160, kH = 120;
constexpr uint16_t kLength = DOBJ_HEADER_SIZE + 8;

enum Act : uint32_t { kNone, kGrow, kMarkAhead, kMarkBehind, kMoveAhead, kAppend, kInsertAhead };

struct Drawn {
    uint32_t tag;
    int16_t level;
    bool operator==(const Drawn&) const = default;
    friend void PrintTo(const Drawn& d, std::ostream* os) { *os << d.tag << "@" << d.level; }
};

struct Pass {
    DisplayList* list;
    std::vector<Drawn> log;
    std::vector<uint32_t> heard;   // every object sent message 0
};
Pass* g_runs[2] = {nullptr, nullptr};

Pass* run_of(const uint8_t* r) {
    for (Pass* run : g_runs)
        if (run && run->list->base && r >= run->list->base && r < run->list->base + run->list->used) return run;
    return nullptr;
}

uint32_t tag_of(const uint8_t* r) { return mem_get_u32(r + DOBJ_HEADER_SIZE); }

uint8_t* find_tag(DisplayList* list, uint32_t tag) {
    for (uint8_t* r = dml_first(list); r; r = dml_next(r))
        if (tag_of(r) == tag) return r;
    return nullptr;
}

std::vector<uint8_t> record(uint32_t tag, const Rect& b, uint16_t flags, Act act = kNone, uint32_t handler = kKind) {
    std::vector<uint8_t> r(kLength);
    dobj_init_record(r.data(), kLength, handler, flags, b);
    mem_put_u32(r.data() + DOBJ_HEADER_SIZE, tag);
    mem_put_u32(r.data() + DOBJ_HEADER_SIZE + 4, act);
    return r;
}

COLORREF color_of(uint32_t tag) { return RGB(tag * 20, 255 - tag * 10, tag * 7); }

// What the acting object does to its own list when it draws; its answer
// is the new running area, or 0.
int32_t act(uint8_t* r, DisplayList* list, Act what) {
    const RectList draw = mem_get_u16(r + DOBJ_OFF_DRAW);
    int32_t answer = 0;
    switch (what) {
    case kNone: break;
    case kGrow: answer = rl_concat(draw, rl_add_rect(0, Rect{100, 80, 140, 118})); break;
    case kMarkAhead: dobj_mark_draw_rect(find_tag(list, 12), Rect{75, 95, 95, 110}); break;
    case kMarkBehind: dobj_mark_draw_rect(find_tag(list, 1), Rect{5, 5, 20, 20}); break;
    case kMoveAhead: dobj_put_rect(find_tag(list, 10), DOBJ_OFF_BOUNDS, Rect{20, 20, 35, 35}); break;
    case kAppend: {
        auto extra = record(40, Rect{0, 0, 30, 30}, DOBJ_LEVEL2 | DOBJ_DRAWS);
        dml_append_copy(list, extra.data());
        break;
    }
    case kInsertAhead: {
        auto extra = record(41, Rect{25, 25, 60, 60}, DOBJ_LEVEL2 | DOBJ_DRAWS);
        dml_insert_copy(list, dml_rec_id(find_tag(list, 5)), extra.data());
        break;
    }
    }
    return answer;
}

int32_t handler(uint8_t* r, int code, DisplayMessage* m) {
    Pass* run = run_of(r);
    if (code != 0 || !m || !m->dc || !run) return dobj_default_proc(r, code, m);
    run->heard.push_back(tag_of(r));
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) return 0;
    run->log.push_back({tag_of(r), m->word});
    HBRUSH brush = CreateSolidBrush(color_of(tag_of(r)));
    FillRect(m->dc, &b, brush);
    DeleteObject(brush);
    SelectClipRgn(m->dc, 0);
    return act(r, run->list, static_cast<Act>(mem_get_u32(r + DOBJ_HEADER_SIZE + 4)));
}

int quiet(const uint8_t*) { return 1; }

// Objects (by tag) given an area to draw before the paint.
using Marks = std::vector<std::pair<uint32_t, Rect>>;

struct Case {
    std::string name;
    std::vector<Rect> invalid;
    Marks marks;
    bool outside;   // one more object, wholly outside the area
    Act act;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

struct IndexedDrawOrder : paintfix::PaintWorld, ::testing::WithParamInterface<Case> {
    void SetUp() override {
        PaintWorld::SetUp();
        open_window(kW, kH);
        dobj_set_handler(kKind, handler);
        dobj_set_quiet_test(kKind, handler, quiet);
        dobj_set_handler(kLoudId, handler);
    }
    void TearDown() override {
        g_runs[0] = g_runs[1] = nullptr;
        dobj_set_quiet_test(kKind, nullptr, nullptr);
        dobj_set_handler(kKind, nullptr);
        dobj_set_handler(kLoudId, nullptr);
        PaintWorld::TearDown();
    }

    // Mixed levels and overlaps, one object with no bounds, one past the
    // area's edge, one loud, one hidden; object 14 outside the area.
    static void fill(DisplayList* list, bool outside) {
        struct Obj {
            Rect b;
            uint16_t flags;
            uint32_t handler = kKind;
        };
        const Obj scene[] = {
            {{5, 5, 50, 40}, DOBJ_LEVEL2 | DOBJ_DRAWS},         {{30, 20, 90, 70}, DOBJ_LEVEL2 | DOBJ_DRAWS},
            {{100, 10, 150, 50}, DOBJ_LEVEL4 | DOBJ_DRAWS},     {{20, 60, 70, 110}, DOBJ_LEVEL8 | DOBJ_DRAWS},
            {{60, 40, 130, 100}, DOBJ_LEVEL2 | DOBJ_DRAWS},     {{0, 0, 0, 0}, DOBJ_LEVEL2 | DOBJ_DRAWS},
            {{140, 90, 200, 150}, DOBJ_LEVEL4 | DOBJ_DRAWS},    {{10, 10, 20, 20}, DOBJ_LEVEL8 | DOBJ_DRAWS, kLoudId},
            {{80, 80, 120, 115}, DOBJ_LEVEL4},                  {{110, 60, 155, 118}, DOBJ_LEVEL2 | DOBJ_DRAWS},
            {{45, 5, 75, 30}, DOBJ_LEVEL8 | DOBJ_DRAWS},        {{70, 90, 100, 118}, DOBJ_LEVEL2 | DOBJ_DRAWS},
            {{0, 100, 20, 120}, DOBJ_LEVEL4 | DOBJ_DRAWS},      {{170, 10, 190, 30}, DOBJ_LEVEL2 | DOBJ_DRAWS},
        };
        uint32_t tag = 1;
        for (const Obj& o : scene) {
            if (tag == 14 && !outside) break;
            auto r = record(tag, o.b, o.flags, kNone, o.handler);
            ++tag;
            ASSERT_NE(dml_append_copy(list, r.data()), 0u);
        }
    }

    // The three levels painted as the painter threads its area through them.
    static void paint(Pass* run, const std::vector<Rect>& invalid, HDC dc) {
        RectList region = 0;
        for (const Rect& r : invalid) region = rl_add_rect(region, r);
        for (uint16_t mask : {DOBJ_LEVEL2, DOBJ_LEVEL4, DOBJ_LEVEL8}) region = dobj_paint_level(run->list, mask, region, 0, dc);
    }
};

TEST_P(IndexedDrawOrder, DrawsWhatThePlainWalkDrawsInItsOrder) {
    const Case& c = GetParam();
    DisplayList own;
    ASSERT_NE(dml_init(&own), 0u);
    Pass indexed{scr_list(), {}, {}}, plain{&own, {}, {}};
    g_runs[0] = &indexed;
    g_runs[1] = &plain;
    fill(scr_list(), c.outside);
    fill(&own, c.outside);
    // A first paint of everything builds the index and leaves nothing
    // pending; then object 2 is made to act.
    scr_invalidate(scr_get_area(), 2);
    scr_update_now();
    ASSERT_EQ(dobj_index_check(), 1);
    indexed.log.clear();
    for (DisplayList* list : {scr_list(), &own}) {
        dml_lock(list);
        mem_put_u32(find_tag(list, 2) + DOBJ_HEADER_SIZE + 4, c.act);
        for (const auto& [tag, area] : c.marks) dobj_mark_draw_rect(find_tag(list, tag), area);
        dml_unlock(list);
    }

    gdit::MemDc a(kW, kH), b(kW, kH);
    paint(&indexed, c.invalid, a.dc);
    paint(&plain, c.invalid, b.dc);
    rl_free_pool();

    EXPECT_EQ(indexed.log, plain.log);
    // Until a handler adds records the pass visits only what meets its area
    // (after that it goes on as the walk).
    const bool list_changed = c.act == kAppend || c.act == kInsertAhead;
    EXPECT_TRUE(list_changed || std::count(indexed.heard.begin(), indexed.heard.end(), 14u) == 0)
        << "nothing meets object 14";
    EXPECT_EQ(plain.log.empty(), c.invalid.empty()) << "a paint of something draws something";
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) wrong += GetPixel(a.dc, x, y) != GetPixel(b.dc, x, y);
    EXPECT_EQ(wrong, 0);
    // Objects left holding an area to paint (one marked behind the pass).
    auto left = [](DisplayList* list) {
        std::vector<uint32_t> tags;
        dml_lock(list);
        for (uint8_t* r = dml_first(list); r; r = dml_next(r))
            if (mem_get_u16(r + DOBJ_OFF_DRAW) || mem_get_u16(r + DOBJ_OFF_ERASE)) tags.push_back(tag_of(r));
        dml_unlock(list);
        return tags;
    };
    EXPECT_EQ(left(scr_list()), left(&own));
    EXPECT_EQ(dobj_index_check(), 1);
    dml_free(&own);
}

std::vector<Case> cases() {
    // Object 6 has no bounds: its marked area joins the running area all
    // the same.
    const Marks marked = {{6, {100, 80, 140, 118}}, {12, {75, 95, 95, 110}}};
    const struct {
        const char* name;
        std::vector<Rect> invalid;
        Marks marks;
        bool outside;
    } regions[] = {
        {"Whole", {{0, 0, kW, kH}}, {}, false},
        {"Corner", {{0, 0, 40, 40}}, {}, false},
        {"TwoCorners", {{0, 0, 30, 30}, {120, 70, 160, 120}}, {}, false},
        {"Nothing", {}, {}, false},
        {"WholeAndMarks", {{0, 0, kW, kH}}, marked, false},
        {"CornerAndMarks", {{0, 0, 40, 40}}, marked, false},
        {"WholeAndOneOutside", {{0, 0, kW, kH}}, {}, true},
    };
    const std::pair<const char*, Act> acts[] = {
        {"Quiet", kNone},          {"GrowsTheArea", kGrow}, {"MarksAhead", kMarkAhead}, {"MarksBehind", kMarkBehind},
        {"MovesAhead", kMoveAhead}, {"Appends", kAppend},   {"Inserts", kInsertAhead},
    };
    std::vector<Case> out;
    for (const auto& where : regions)
        for (const auto& [what, act] : acts) out.push_back({std::string(where.name) + what, where.invalid, where.marks, where.outside, act});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Scenes, IndexedDrawOrder, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace draw_order
