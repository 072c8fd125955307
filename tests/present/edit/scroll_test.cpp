// Scrolling text fields with their scroll bar: when the bar is usable,
// where a dragged thumb lands, paging, and a pure move of the layout.
#include <string>

#include "edfix.h"
#include "present/edpack.h"
#include "present/edscroll.h"
#include "present/ssbpriv.h"
#include "present/scr.h"
#include "testkit/storedtext.h"

namespace {

using namespace edfix;

// The bar's record, read to see what the field asked of it.
struct BarState {
    int count = 0, page = 0, small_step = 0, large_step = 0, thumb = -1;
    pf::RECT placed{};
};
BarState bar_state(EdHandle h) {
    BarState b;
    EditRecord* r = ed_record(h);
    if (!r || !r->scroll) return b;
    SsbLock s(r->scroll->bar);
    if (!s) return b;
    b.count = s->count_less_1 + 1;
    b.page = s->page;
    b.small_step = s->small_step;
    b.large_step = s->large_step;
    b.thumb = s->draw_thumb;
    ssb_get_rect(r->scroll->bar, &b.placed);
    return b;
}

int g_notified = 0;

void drain() {
    pf::MSG m;
    // Mouse messages only: a visible window's paint message stays until painted.
    while (pf::PeekMessage(&m, 0, pf::WM_MOUSEFIRST, pf::WM_MOUSELAST, pf::PM_REMOVE)) {
    }
}

void mouse(pf::InputKind kind, int x, int y) {
    pf::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    pf::backend_headless()->push_input(e);
}

class EditScroll : public EditTest {
protected:
    pf::HWND window = 0;
    void SetUp() override {
        const std::string problem = l6test::pinned_problem();
        if (!problem.empty()) GTEST_SKIP() << problem;
        EditTest::SetUp();
        load_styles({style(1, 1), style(2, 1)}, {12});
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "FieldLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "FieldLike", "f", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
    }

    // Presses the thumb's middle, moves the mouse by dy and lets go: the
    // bar tracks it as the user's drag.  1 when the press was taken.
    int drag_thumb(EdHandle h, int dy) {
        pf::RECT thumb;
        {
            SsbLock s(ed_record(h)->scroll->bar);
            thumb = ssb_thumb_rect(s.operator->());
        }
        const int x = thumb.left + 5, y = (thumb.top + thumb.bottom) / 2;
        mouse(pf::InputKind::MouseDown, x, y);
        drain();
        mouse(pf::InputKind::MouseMove, x, y + dy);
        mouse(pf::InputKind::MouseUp, x, y + dy);
        const int taken = ed_track_scroll_bar(h, 0, x, y);
        drain();
        return taken;
    }

    // A scrolling field 100 pixels high: the view is as tall as the text.
    EdHandle field(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + (i + 1 < lines ? "\r" : "");
        EdHandle h = make(text, 200);
        EditRecord* r = ed_record(h);
        r->owner = window;
        r->scrolling = 1;
        g_notified = 0;
        ed_set_scroll_notify(h, [](EdHandle, void*, const pf::RECT*) { ++g_notified; }, nullptr);
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        r->view.bottom = r->lines.back().top;
        ed_create_scroll(h, 100 - (r->view.bottom - r->view.top), 1, 0);
        return h;
    }
};

TEST_F(EditScroll, AShortTextHasNoUsableBar) {
    EdHandle h = field(3);
    EXPECT_EQ(ed_scroll_bar_present(h), 1);
    EXPECT_EQ(ed_scroll_bar_usable(h), 0);
    EXPECT_EQ(bar_state(h).thumb, 0) << "the thumb is hidden";
    EXPECT_EQ(ed_track_scroll_bar(h, 0, 205, 10), 0) << "presses are not taken";
    EXPECT_EQ(ed_get_scroll_pos(h), 0);
    EXPECT_EQ(ed_scroll_bar_width(h), 16);
    // The outer rectangle holds the outline a pixel around the field.
    pf::RECT outer;
    ed_get_outer_rect(h, &outer);
    EXPECT_EQ(outer.left, -1);
    EXPECT_EQ(outer.top, -1);
    EXPECT_EQ(outer.right, 217);
    EXPECT_EQ(outer.bottom, 101);
}

TEST_F(EditScroll, ALongTextsBarHasARangeOfItsHiddenHeight) {
    EdHandle h = field(20);
    EditRecord* r = ed_record(h);
    const int height = r->view.bottom - r->view.top;
    ASSERT_GT(height, 100);
    EXPECT_EQ(ed_scroll_bar_usable(h), 1);
    const BarState b = bar_state(h);
    EXPECT_EQ(b.thumb, 1);
    EXPECT_EQ(b.count, 1 + height - 100);
    EXPECT_EQ(b.page, 100);
    EXPECT_EQ(b.small_step, 5);
    EXPECT_EQ(b.large_step, 30);
    EXPECT_EQ(b.placed.left, 200);
    EXPECT_EQ(b.placed.top, -1);
    EXPECT_EQ(b.placed.bottom - b.placed.top, 102);
}

// A scrolling field as a piece stores it: no lines (laid out when shown),
// the view as tall as the text was when stored, and a negative added
// height.  Laid out again, the view's bottom is the text's bottom and the
// visible area its height plus the added height: the field's 100 pixels
// when the text is as tall as stored, more by as much as it grew.  What
// is hidden is the bar's range.
TEST_F(EditScroll, AStoredFieldShowsItsHeightAndHidesTheRest) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + (i < 19 ? "\r" : "");
    EdHandle sized = make(text, 200);
    ed_recalc_layout(sized, 0, nullptr, 0, 1, 0);
    const int height = ed_record(sized)->lines.back().top - ed_record(sized)->lines.front().top;
    ASSERT_GT(height, 100);
    for (int grown : {0, 12}) {
        SCOPED_TRACE(grown);
        tk::TkStoredText st;
        st.view = {0, 0, 200, static_cast<int16_t>(height - grown)};
        st.layout = {0, 0, 200, 32000};
        st.scroll = true;
        st.scrolling = 1;
        st.added_height = static_cast<int16_t>(100 - (height - grown));
        st.runs = {{0, 0, 2, 0}};
        st.text = text;
        std::vector<uint8_t> bytes = tk::tk_stored_text(st, false);
        EdHandle h = ed_unpack_record(bytes.data(), static_cast<int32_t>(bytes.size()), kFile, window);
        ASSERT_NE(h, 0u);
        EditRecord* r = ed_record(h);
        ASSERT_TRUE(r->scroll);
        const int bottom = ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        EXPECT_EQ(r->view.bottom, height) << "the text's bottom";
        EXPECT_EQ(bottom, 100 + grown) << "the visible bottom";
        EXPECT_EQ(ed_visible_bottom(r), 100 + grown);
        pf::RECT outer;
        ed_get_outer_rect(h, &outer);
        EXPECT_EQ(outer.bottom, 100 + grown + 1) << "with the outline below";
        EXPECT_EQ(ed_scroll_bar_usable(h), 1);
        EXPECT_EQ(bar_state(h).count, 1 + height - (100 + grown)) << "the hidden height";
        ed_destroy(h);
    }
}

TEST_F(EditScroll, ADroppedThumbAlignsTheLastLineWithTheBottom) {
    EdHandle h = field(20);
    EditRecord* r = ed_record(h);
    EXPECT_EQ(drag_thumb(h, 30), 1);
    ASSERT_GT(ed_get_scroll_pos(h), 0);
    const int last = ed_last_visible_line(r);
    EXPECT_EQ(r->lines[static_cast<size_t>(last + 1)].top, ed_visible_bottom(r));
    EXPECT_EQ(r->layout.top, r->view.top - ed_get_scroll_pos(h));
    // Dragging back up aligns the first visible line with the top.
    const int down = ed_get_scroll_pos(h);
    EXPECT_EQ(drag_thumb(h, -8), 1);
    ASSERT_LT(ed_get_scroll_pos(h), down);
    EXPECT_EQ(r->lines[static_cast<size_t>(ed_first_visible_line(r))].top, r->view.top);
}

TEST_F(EditScroll, PageDownMovesByTheVisibleHeight) {
    EdHandle h = field(30);
    EditRecord* r = ed_record(h);
    const int top5 = r->lines[5].top;
    ed_scroll_page(r, 1);
    EXPECT_EQ(ed_get_scroll_pos(h), 100);
    EXPECT_EQ(g_notified, 1) << "the owner hears of the scroll";
    EXPECT_EQ(r->lines[5].top, top5 - 100) << "the lines moved with the position";
    const int first = ed_first_visible_line(r);
    EXPECT_EQ(r->sel_start, r->lines[static_cast<size_t>(first)].first);
    EXPECT_EQ(r->sel_end, r->sel_start);
    ed_scroll_page(r, -1);
    EXPECT_EQ(ed_get_scroll_pos(h), 0);
}

TEST_F(EditScroll, APureMoveShiftsTheLines) {
    EdHandle h = make("one\rtwo", 200);
    EditRecord* r = ed_record(h);
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    const int top1 = r->lines[1].top;
    r->lines[0].x = -999;   // laying out again would reset it
    const pf::RECT moved = rect(30, 40, 230, 140);
    ed_set_layout_rect(h, &moved);
    EXPECT_EQ(r->first_dirty, ED_DIRTY_MOVED);
    ed_recalc_layout(h, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(r->lines[1].top, top1 + 40);
    EXPECT_EQ(r->lines[0].x, -999 + 30);
    const pf::RECT wider = rect(30, 40, 330, 140);
    ed_set_layout_rect(h, &wider);
    EXPECT_EQ(r->first_dirty, ED_DIRTY_ALL) << "a new width lays out again";
}

TEST_F(EditScroll, ScrollingToALineBringsItIntoView) {
    EdHandle h = field(30);
    EditRecord* r = ed_record(h);
    ed_scroll_to_line(r, 20);
    EXPECT_EQ(r->lines[21].top, ed_visible_bottom(r)) << "its bottom at the visible bottom";
    ed_scroll_to_line(r, 2);
    EXPECT_EQ(ed_first_visible_line(r), 2);
    // The caret at the text's end scrolls there.
    r->sel_start = r->sel_end = static_cast<int16_t>(r->length());
    EXPECT_EQ(ed_scroll_caret_into_view(r), 1);
    EXPECT_EQ(r->lines[static_cast<size_t>(r->line_count())].top, ed_visible_bottom(r));
    EXPECT_EQ(ed_scroll_caret_into_view(r), 0) << "already in view";
}

}  // namespace
