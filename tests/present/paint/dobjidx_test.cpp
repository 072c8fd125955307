// The painter passes quiet objects by: after any mix of shows, moves,
// erases, hides, restacks and invalidations, each paint leaves the window
// as the levels composed from scratch would, objects drawn bottom first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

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

}  // namespace dobjidx_test_t
