// Text display objects: hits by draw mode, the least width, bounds that
// follow the text, repaint marks, refused paint levels, a layout that
// fails keeping the old bounds, and a scrolling text's frame.
#include "drawfix.h"
#include "present/edscroll.h"
#include "present/rl.h"
#include "present/scr.h"
#include "present/tobj.h"
#include "present/edsel.h"
#include "platform/ui/caret.h"

namespace {

using namespace drawfix;

class TextObj : public DrawTest {
protected:
    std::vector<std::vector<uint8_t>> records;

    void SetUp() override {
        DrawTest::SetUp();
        if (IsSkipped()) return;
        load_styles({style(1, 1), style(2, 1)}, {12});
        scr_set_window(window);
    }
    void TearDown() override {
        for (auto& r : records) tobj_handle_message(r.data(), 12, nullptr);
        made.clear();   // message 12 destroyed them
        rl_free_pool();
        scr_shutdown();
        DrawTest::TearDown();
    }

    // A text object over a record at `view`, its bounds the outer rectangle.
    uint8_t* object(const std::string& text, pf::RECT view, int mode, bool auto_height = true) {
        EdHandle h = text_at(text, view, mode);
        if (auto_height) ed_record(h)->view.bottom = ed_record(h)->lines.back().top;
        std::vector<uint8_t>& r = records.emplace_back(TOBJ_DATA_END, 0);
        pf::RECT outer{};
        ed_get_outer_rect(h, &outer);
        dobj_init_record(r.data(), TOBJ_DATA_END, DOBJ_HANDLER_TEXT, DOBJ_LEVEL8 | DOBJ_DRAWS, outer);
        mem_put_u32(r.data() + TOBJ_OFF_EDIT, h);
        mem_put_u32(r.data() + TOBJ_OFF_AUTO_HEIGHT, auto_height ? 1 : 0);
        return r.data();
    }

    // A scrolling text of six lines on yellow at (10, 10)-(90, 60), framed
    // `frame` pixels wide: the view is as tall as the text and 50 pixels of
    // it show; drawn through a list of the whole 120 x 70 canvas.
    uint8_t* scrolling_object(int frame) {
        uint8_t* r = object("one\rtwo\rthree\rfour\rfive\rsix", pf::RECT{10, 10, 90, 60}, 4, false);
        EdHandle h = tobj_edit(r);
        ed_create_scroll(h, -10, 1, 0);
        ed_record(h)->scrolling = 1;
        if (frame) ed_record(h)->frame_width = frame;
        ed_record(h)->background = pf::RGB(255, 255, 0);
        pf::RECT view{10, 10, 90, 60};
        ed_set_view_rect(h, &view);
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        ed_get_view_rect(h, &view);
        ed_set_added_height(h, 50 - (view.bottom - view.top));
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        pf::RECT outer{};
        ed_get_outer_rect(h, &outer);
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, outer);
        mem_put_u16(r + DOBJ_OFF_DRAW, rl_add_rect(0, Rect{0, 0, 120, 70}));
        return r;
    }

    static Rect bounds(const uint8_t* r) { return dobj_get_rect(r, DOBJ_OFF_BOUNDS); }
};

TEST_F(TextObj, AClickOnEmptySpaceHitsOnlyAnOpaqueText) {
    struct Case {
        int mode, x;
        int32_t want;
    } cases[] = {{1, 150, 0}, {1, 2, -1}, {4, 150, -1}, {0, 150, -1}, {2, 150, 0}};
    for (const Case& c : cases) {
        uint8_t* r = object("Ab", pf::RECT{0, 0, 200, 40}, c.mode);
        DisplayMessage m;
        m.x = c.x;
        m.y = ed_record(tobj_edit(r))->lines[0].top + 3;
        EXPECT_EQ(tobj_handle_message(r, 1, &m), c.want) << "mode " << c.mode << " x " << c.x;
        EXPECT_EQ(m.argument, c.want ? r : nullptr);
    }
    uint8_t* r = object("Ab", pf::RECT{0, 0, 200, 40}, 4);
    DisplayMessage away;
    away.x = 250;
    EXPECT_EQ(tobj_handle_message(r, 1, &away), 0) << "outside the outer rectangle";
}

TEST_F(TextObj, TenPixelsWideKeepsTwenty) {
    uint8_t* r = object("some words here", pf::RECT{10, 10, 200, 60}, 4);
    DisplayMessage m;
    m.rect = Rect{30, 20, 40, 70};
    EXPECT_EQ(tobj_handle_message(r, 11, &m), 0);
    EXPECT_EQ(bounds(r).left, 30);
    EXPECT_EQ(bounds(r).right, 50) << "20 pixels of text at least";
    pf::RECT view{};
    ed_get_view_rect(tobj_edit(r), &view);
    EXPECT_EQ(view.right - view.left, 20);
    EXPECT_EQ(bounds(r).bottom, ed_record(tobj_edit(r))->lines.back().top) << "the bottom follows the text";
}

TEST_F(TextObj, APureMoveShiftsTheLinesWithoutRelayingThem) {
    uint8_t* r = object("one two", pf::RECT{10, 10, 200, 60}, 4);
    EditRecord* e = ed_record(tobj_edit(r));
    const EdLine before = e->lines[0];
    const Rect b = bounds(r);
    DisplayMessage m;
    m.rect = Rect{b.left + 7, b.top + 5, b.right + 7, b.bottom + 5};
    tobj_handle_message(r, 11, &m);
    EXPECT_EQ(e->lines[0].x, before.x + 7);
    EXPECT_EQ(e->lines[0].top, before.top + 5);
    EXPECT_EQ(e->lines[0].baseline, before.baseline + 5);
    EXPECT_EQ(e->first_dirty, ED_DIRTY_NONE);
}

TEST_F(TextObj, AShorterTextErasesTheAreaBelowIt) {
    uint8_t* r = object("line one\rline two\rline three", pf::RECT{0, 0, 200, 100}, 4);
    const int old_bottom = bounds(r).bottom;
    EdHandle h = tobj_edit(r);
    ed_record(h)->sel_start = 8;
    ed_record(h)->sel_end = static_cast<int16_t>(ed_get_length(h));
    ed_delete_selection(h);
    ASSERT_EQ(tobj_relayout(r, 0), 0);
    EXPECT_LT(bounds(r).bottom, old_bottom);
    Rect erased{};
    ASSERT_TRUE(rl_bounds(mem_get_u16(r + DOBJ_OFF_ERASE), &erased));
    EXPECT_EQ(erased.bottom, old_bottom) << "down to the old bottom";
    EXPECT_LE(erased.top, bounds(r).bottom);
    EXPECT_EQ(mem_get_u16(r + DOBJ_OFF_DRAW), 0) << "mode 4 draws only what did not shrink";

    uint8_t* longer = object("a", pf::RECT{0, 150, 200, 200}, 4);
    EdHandle g = tobj_edit(longer);
    ed_record(g)->sel_start = ed_record(g)->sel_end = 1;
    ed_insert_text(g, "\rb", 2);
    tobj_relayout(longer, 0);
    EXPECT_NE(mem_get_u16(longer + DOBJ_OFF_DRAW), 0) << "a longer mode-4 text is drawn";
    EXPECT_EQ(mem_get_u16(longer + DOBJ_OFF_ERASE), 0);
}

TEST_F(TextObj, PaintLevelsTwoAndFourAreRefused) {
    uint8_t* r = object("x", pf::RECT{0, 0, 50, 20}, 4);
    const uint16_t flags = dobj_flags(r);
    for (int16_t level : {2, 4}) {
        DisplayMessage m;
        m.word = level;
        EXPECT_EQ(tobj_handle_message(r, 77, &m), 1);
        EXPECT_EQ(dobj_flags(r), flags);
    }
    DisplayMessage q;
    EXPECT_EQ(tobj_handle_message(r, 49, &q), 2);
}

TEST_F(TextObj, TooManyLinesKeepTheOldBounds) {
    std::string words;
    for (int i = 0; i < 4700; ++i) words += "a ";
    uint8_t* r = object(words, pf::RECT{0, 0, 600, 100}, 4);
    EditRecord* e = ed_record(tobj_edit(r));
    const Rect before = bounds(r);
    const int lines = e->line_count();
    DisplayMessage m;
    m.rect = Rect{0, 0, 21, 100};
    EXPECT_EQ(tobj_handle_message(r, 11, &m), 0);
    EXPECT_EQ(bounds(r).right, before.right) << "restored";
    EXPECT_EQ(e->line_count(), lines);
}

// The screen pass of an active text brings its caret back; the off-screen
// levels leave it.
TEST_F(TextObj, TheScreenPassRedrawsAnActiveTextsCaret) {
    Canvas c(220, 60, pf::RGB(255, 0, 255));
    uint8_t* r = object("abcdef", pf::RECT{10, 10, 200, 40}, 1);
    EdHandle h = tobj_edit(r);
    ed_set_selection(h, c.dc, 3, 3);
    ed_activate(h, c.dc, 1);
    mem_put_u16(r + DOBJ_OFF_DRAW, rl_add_rect(0, Rect{0, 0, 220, 60}));
    DisplayMessage m;
    m.dc = c.dc;
    pf::POINT at{};
    for (uint16_t level : {DOBJ_LEVEL2, DOBJ_LEVEL8}) {
        pf::DestroyCaret();
        m.word = level;
        tobj_handle_message(r, 0, &m);
        EXPECT_EQ(pf::GetCaretPos(&at) != 0, level == DOBJ_LEVEL8) << "level " << level;
    }
    ed_activate(h, c.dc, 0);
    pf::DestroyCaret();
    tobj_handle_message(r, 0, &m);
    EXPECT_FALSE(pf::GetCaretPos(&at)) << "an inactive text has none";
}

TEST_F(TextObj, AScrollingTextsFrame) {
    Canvas c(120, 70, pf::RGB(255, 0, 255));
    uint8_t* r = scrolling_object(2);
    DisplayMessage m;
    m.dc = c.dc;
    m.word = DOBJ_LEVEL8;
    tobj_handle_message(r, 0, &m);
    const Rect b = bounds(r);   // the view grown by the frame, with the bar and added height
    EXPECT_EQ(b.left, 9);
    EXPECT_EQ(b.right, 91 + ED_SCROLL_BAR_WIDTH);
    EXPECT_EQ(c.at(b.left, b.top + 5), pf::RGB(0, 0, 0)) << "the frame, one pixel outside the view";
    EXPECT_EQ(c.at(b.left + 5, b.top), pf::RGB(0, 0, 0));
    EXPECT_EQ(c.at(b.right - 2, b.top + 5), pf::RGB(0, 0, 0)) << "its right edge one pixel in";
    EXPECT_EQ(c.at(b.left + 5, b.bottom - 1), pf::RGB(0, 0, 0));
    EXPECT_EQ(c.at(b.left - 1, b.top + 5), pf::RGB(255, 0, 255));
    EXPECT_EQ(c.at(85, b.bottom - 3), pf::RGB(255, 255, 0)) << "the visible part filled";
    // The bar from (90, 9), 16 by 52: the up arrow's tip 6 pixels into the
    // arrow's face, the track's colour below the thumb.
    EXPECT_EQ(c.at(97, 15), pf::RGB(0, 0, 0)) << "the up arrow";
    EXPECT_EQ(c.at(98, 40), pf::GetSysColor(pf::COLOR_SCROLLBAR)) << "the track";
    check_golden(c, "scrolling_frame");
}

// Scrolled to its end through its bar: the text moves up under the
// field's top and the thumb moves to the track's bottom.
TEST_F(TextObj, AScrolledTextAndItsBar) {
    Canvas c(120, 70, pf::RGB(255, 0, 255));
    uint8_t* r = scrolling_object(0);
    EdHandle h = tobj_edit(r);
    const int first = ed_record(h)->lines[0].top;
    ed_set_scroll_pos(h, 1000, 0);
    const int moved = ed_get_scroll_pos(h);
    ASSERT_GT(moved, 0);
    EXPECT_EQ(moved, -ed_get_added_height(h)) << "as far as the hidden height goes";
    EXPECT_EQ(ed_record(h)->lines[0].top, first - moved) << "the lines moved up with it";
    // The last line (its bottom is the sentinel's top) is wholly in view.
    const EditRecord* e = ed_record(h);
    EXPECT_EQ(e->lines.back().top, ed_visible_bottom(e)) << "the text's end at the field's bottom";
    EXPECT_EQ(ed_last_visible_line(e), static_cast<int>(e->lines.size()) - 2);
    DisplayMessage m;
    m.dc = c.dc;
    m.word = DOBJ_LEVEL8;
    tobj_handle_message(r, 0, &m);
    pf::RECT bar;
    ed_get_scroll_bar_rect(h, &bar);
    EXPECT_EQ(bar.left, 90);
    EXPECT_EQ(c.at(97, 15), pf::RGB(0, 0, 0)) << "the up arrow";
    EXPECT_EQ(c.at(98, 26), pf::GetSysColor(pf::COLOR_SCROLLBAR)) << "the track where the thumb was";
    // A frame one pixel wide still outlines a scrolling text: the outer
    // rectangle holds the outline, so the clip keeps it.
    const Rect b = bounds(r);
    EXPECT_EQ(b.left, 9);
    EXPECT_EQ(b.top, 9);
    EXPECT_EQ(b.bottom, 61);
    EXPECT_EQ(c.at(9, 30), pf::RGB(0, 0, 0)) << "the outline's left edge";
    EXPECT_EQ(c.at(50, 9), pf::RGB(0, 0, 0)) << "its top";
    EXPECT_EQ(c.at(50, 60), pf::RGB(0, 0, 0)) << "its bottom";
    EXPECT_EQ(c.at(8, 30), pf::RGB(255, 0, 255)) << "nothing beyond it";
    EXPECT_EQ(c.at(50, 61), pf::RGB(255, 0, 255));
    check_golden(c, "scrolled_text");
}

}  // namespace
