// Check marks: where a mark sits, which symbol it shows, what is
// repainted when a response is matched, that no mark is ever hit, and
// that an interaction without marked responses gets no mark object.
#include <gtest/gtest.h>

#include "flow/exseq.h"
#include "judgefix.h"
#include "present/symbm.h"

namespace judgetest {
namespace exmark_t {

constexpr uint16_t kAsk = 2, kMarked = 3, kPlain = 4, kUnplaced = 5, kSecond = 6;

class Exmark : public JudgeWorld {
protected:
    // Interaction 2: a marked click area at (10, 20)-(110, 60), a click
    // area without the option, a marked one with no area, and a second
    // marked one at (10, 80)-(60, 91).
    void build(bool marked = true) {
        tk::IconTree t = tree();
        interaction(t, kAsk);
        response(t, kMarked, kAsk, RESP_CLICK_AREA, 0, marked ? kMarkOption : 0);
        response(t, kPlain, kAsk, RESP_CLICK_AREA);
        response(t, kUnplaced, kAsk, RESP_CLICK_AREA, 0, kMarkOption);
        response(t, kSecond, kAsk, RESP_CLICK_AREA, 0, marked ? kMarkOption : 0);
        fakes().areas = {{kMarked, {10, 20, 110, 60}}, {kPlain, {200, 20, 300, 60}}, {kSecond, {10, 80, 60, 91}}};
        wait_in(t, kAsk);
    }
    static Rect list_bounds(int offset) {
        Rect b{};
        uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_CHECK);
        if (!r) return b;
        rl_bounds(mem_get_u16(r + offset), &b);
        dml_unlock(list());
        return b;
    }
    static void clear_lists() {
        uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_CHECK);
        ASSERT_NE(r, nullptr);
        mem_put_u16(r + DOBJ_OFF_DRAW, 0);
        mem_put_u16(r + DOBJ_OFF_ERASE, 0);
        dml_unlock(list());
    }
    static void expect_rect(const Rect& got, const Rect& want) {
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.bottom, want.bottom);
    }
};

TEST_F(Exmark, MarksSitAtTheLeftOfTheirAreas) {
    const struct {
        Rect area;
        pf::POINT point;
        Rect mark;
    } cases[] = {
        {{10, 20, 110, 60}, {24, 40}, {12, 28, 36, 52}},
        {{0, 0, 50, 31}, {14, 15}, {2, 3, 26, 27}},          // the centre rounds down
        {{-100, -50, -20, -10}, {-86, -30}, {-98, -42, -74, -18}},
        {{5, 5, 5, 5}, {19, 5}, {7, -7, 31, 17}},            // an empty area still has its mark
    };
    for (const auto& c : cases) {
        const pf::POINT p = exmark_point(c.area);
        EXPECT_EQ(p.x, c.point.x);
        EXPECT_EQ(p.y, c.point.y);
        expect_rect(exmark_rect(c.area), c.mark);
    }
}

TEST_F(Exmark, OnlyInteractionsWithMarkedPlacedResponsesGetAMarkObject) {
    build(false);
    exmark_show(id(kAsk));
    EXPECT_FALSE(exobj_exists(id(kAsk), EXOBJ_SUB_CHECK)) << "the only marked area has no place";
    fakes().areas[kUnplaced] = {0, 0, 10, 10};
    exmark_show(id(kAsk));
    ASSERT_TRUE(exobj_exists(id(kAsk), EXOBJ_SUB_CHECK));
    uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_CHECK);
    expect_rect(dobj_get_rect(r, DOBJ_OFF_BOUNDS), Rect{-1000, -1000, -1000, -1000});
    EXPECT_EQ(exobj_get_seq(r), exseq_get_icon_number(id(kAsk)));
    dml_unlock(list());
    exmark_erase(id(kAsk));
    EXPECT_FALSE(exobj_exists(id(kAsk), EXOBJ_SUB_CHECK));
}

// A match repaints the mark's square, and the area given (the one the
// response had) at least 24 pixels each way; marks are never hit.
TEST_F(Exmark, AMatchRepaintsOnlyItsMarkAndMarksAreNeverHit) {
    build();
    exmark_show(id(kAsk));
    // Message 7 marks every marked response that has an area.
    expect_rect(list_bounds(DOBJ_OFF_DRAW), Rect{12, 28, 36, 85 + 12});
    clear_lists();
    exmark_note_match(id(kMarked), nullptr);
    expect_rect(list_bounds(DOBJ_OFF_DRAW), Rect{12, 28, 36, 52});
    expect_rect(list_bounds(DOBJ_OFF_ERASE), Rect{});
    clear_lists();
    const Rect old{30, 40, 40, 90};
    exmark_note_match(id(kMarked), &old);
    expect_rect(list_bounds(DOBJ_OFF_ERASE), Rect{30, 40, 54, 90});
    clear_lists();
    exmark_note_match(id(kPlain), &old);
    expect_rect(list_bounds(DOBJ_OFF_DRAW), Rect{});   // an unmarked response has no mark
    uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_CHECK);
    ASSERT_NE(r, nullptr);
    for (int code : {1, 47}) {
        DisplayMessage m;
        m.x = 24;
        m.y = 40;
        EXPECT_EQ(dobj_send(r, code, &m), 0) << code;
    }
    dml_unlock(list());
    ExobjKey over;
    exobj_update_object_over(24, 40, &over);
    EXPECT_NE(over.sub, EXOBJ_SUB_CHECK);
}

// The open box (53) until the response is matched, the checked one (52)
// after, each at its mark point less the symbols' hot spot (3, 3).
TEST_F(Exmark, SymbolFiftyThreeThenFiftyTwoAfterAMatch) {
    build();
    exmark_show(id(kAsk));
    const auto paint = [](pf::COLORREF* tick, pf::COLORREF* corner, pf::COLORREF* outside) {
        pf::HDC dc = pf::CreateCompatibleDC(0);
        pf::HBITMAP bm = pf::CreateBitmap(200, 120, 1, 32, nullptr);
        pf::HGDIOBJ old = pf::SelectObject(dc, bm);
        const Rect all{0, 0, 200, 120};
        pf::HBRUSH yellow = pf::CreateSolidBrush(pf::RGB(255, 255, 0));
        pf::FillRect(dc, &all, yellow);
        pf::DeleteObject(yellow);
        uint8_t* r = exobj_find(id(kAsk), EXOBJ_SUB_CHECK);
        ASSERT_NE(r, nullptr);
        mem_put_u16(r + DOBJ_OFF_DRAW, rl_add_rect(0, all));
        DisplayMessage m;
        m.dc = dc;
        m.word = DOBJ_LEVEL2;
        dobj_send(r, 0, &m);
        dml_unlock(list());
        // Mark point (24, 40): the tick's pixel (10, 2) of the picture,
        // the box's corner, and a point beyond the 13 x 13 box.
        *tick = pf::GetPixel(dc, 24 - 3 + 10, 40 - 3 + 2);
        *corner = pf::GetPixel(dc, 24 - 3, 40 - 3);
        *outside = pf::GetPixel(dc, 24 + 12, 40);
        pf::SelectObject(dc, old);
        pf::DeleteObject(bm);
        pf::DeleteDC(dc);
    };
    pf::COLORREF tick = 0, corner = 0, outside = 0;
    paint(&tick, &corner, &outside);
    EXPECT_EQ(tick, pf::RGB(255, 255, 255)) << "open";
    EXPECT_NE(corner, pf::RGB(255, 255, 0)) << "the box is drawn";
    EXPECT_EQ(outside, pf::RGB(255, 255, 0));
    exdata_set_word2(id(kMarked), 1);   // matched once
    paint(&tick, &corner, &outside);
    EXPECT_NE(tick, pf::RGB(255, 255, 255)) << "checked";
    EXPECT_NE(tick, pf::RGB(255, 255, 0));
    EXPECT_EQ(outside, pf::RGB(255, 255, 0));
}

}  // namespace exmark_t
}  // namespace judgetest
