// Scrolling text fields, with a scroll-bar double standing in for the
// window services' control: when the bar is usable, where a dropped thumb
// lands, paging, and a pure move of the layout.
#include <string>

#include "edfix.h"
#include "present/edscroll.h"
#include "present/scr.h"

namespace {

using namespace edfix;

// The scroll-bar double: a position clamped to its range, reported back.
struct Bar {
    int count = 0, value = 0, small_step = 0, large_step = 0;
    int position = 0;
    int thumb = -1;
    int drop_at = -1;   // where a tracked press leaves the thumb
    pf::RECT placed{};
    SsbCallback callback = nullptr;
    void* data = nullptr;
};
Bar g_bar;
int g_notified = 0;

const SsbOps kBarOps = [] {
    SsbOps o;
    o.create = [](pf::HWND, int x, int y, int w, int h, SsbCallback cb, void* data, int) -> SsbBar {
        g_bar = Bar{};
        g_bar.placed = pf::RECT{x, y, x + w, y + h};
        g_bar.callback = cb;
        g_bar.data = data;
        return 1;
    };
    o.destroy = [](SsbBar) { g_bar.callback = nullptr; };
    o.place = [](SsbBar, int x, int y, int w, int h) { g_bar.placed = pf::RECT{x, y, x + w, y + h}; };
    o.track_mouse = [](SsbBar bar, int, int) {
        if (g_bar.drop_at < 0) return 0;
        g_bar.position = g_bar.drop_at;
        g_bar.callback(bar, g_bar.position, 1, g_bar.data);
        return 1;
    };
    o.get_rect = [](SsbBar, pf::RECT* out) { *out = g_bar.placed; };
    o.set_range = [](SsbBar, int count, int, int value, int small, int large) {
        g_bar.count = count;
        g_bar.value = value;
        g_bar.small_step = small;
        g_bar.large_step = large;
    };
    o.set_pos = [](SsbBar bar, int p, int redraw) {
        const int before = g_bar.position;
        g_bar.position = std::clamp(p, 0, std::max(g_bar.count - 1, 0));
        g_bar.callback(bar, g_bar.position, redraw, g_bar.data);
        return before;
    };
    o.get_pos = [](SsbBar) { return g_bar.position; };
    o.get_minimum = [](SsbBar) { return 1; };
    o.show_thumb = [](SsbBar, int shown) { g_bar.thumb = shown; };
    return o;
}();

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
        ed_set_scroll_bar_ops(&kBarOps);
    }
    void TearDown() override {
        ed_set_scroll_bar_ops(nullptr);
        EditTest::TearDown();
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
    EXPECT_EQ(g_bar.thumb, 0) << "the thumb is hidden";
    g_bar.drop_at = 5;
    EXPECT_EQ(ed_track_scroll_bar(h, 0, 205, 10), 0) << "presses are not taken";
    EXPECT_EQ(ed_get_scroll_pos(h), 0);
    EXPECT_EQ(ed_scroll_bar_width(h), 16);
    pf::RECT outer;
    ed_get_outer_rect(h, &outer);
    EXPECT_EQ(outer.right, 216);
    EXPECT_EQ(outer.bottom, 100);
}

TEST_F(EditScroll, ALongTextsBarHasARangeOfItsHiddenHeight) {
    EdHandle h = field(20);
    EditRecord* r = ed_record(h);
    const int height = r->view.bottom - r->view.top;
    ASSERT_GT(height, 100);
    EXPECT_EQ(ed_scroll_bar_usable(h), 1);
    EXPECT_EQ(g_bar.thumb, 1);
    EXPECT_EQ(g_bar.count, 1 + height - 100);
    EXPECT_EQ(g_bar.value, 100);
    EXPECT_EQ(g_bar.small_step, 5);
    EXPECT_EQ(g_bar.large_step, 30);
    EXPECT_EQ(g_bar.placed.left, 200);
    EXPECT_EQ(g_bar.placed.top, -1);
    EXPECT_EQ(g_bar.placed.bottom - g_bar.placed.top, 102);
}

TEST_F(EditScroll, ADroppedThumbAlignsTheLastLineWithTheBottom) {
    EdHandle h = field(20);
    EditRecord* r = ed_record(h);
    g_bar.drop_at = 37;
    EXPECT_EQ(ed_track_scroll_bar(h, 0, 205, 50), 1);
    const int last = ed_last_visible_line(r);
    EXPECT_EQ(r->lines[static_cast<size_t>(last + 1)].top, ed_visible_bottom(r));
    EXPECT_EQ(r->layout.top, r->view.top - ed_get_scroll_pos(h));
    // Dragging back up aligns the first visible line with the top.
    g_bar.drop_at = 20;
    ed_track_scroll_bar(h, 0, 205, 50);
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
