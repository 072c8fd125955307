// Dialog backgrounds: a dialog erases what it is asked to repaint with its
// face colour, or with the brush its procedure gives for WM_CTLCOLORDLG,
// so that nothing its surface held before (such as the frame it had before
// it grew) stays in its client area.
#include "dlg_fixture.h"
#include "platform/win/win.h"

namespace dlg_paint_test_t {

using namespace pf;
using DialogPaint = dt::DialogTest;

HBRUSH g_brush = 0;

intptr_t brush_proc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CTLCOLORDLG && g_brush) return static_cast<intptr_t>(g_brush);
    return msg == WM_INITDIALOG;
}

void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    win_flush_screen();
}

uint32_t at(int x, int y) { return backend_headless()->screen().at(x, y) & 0xFFFFFF; }

TEST_F(DialogPaint, ADialogThatGrewWhileHiddenShowsNoTraceOfItsOldFrame) {
    g_brush = 0;
    const std::vector<uint8_t> t = dt::build({});
    const HWND d = CreateDialogIndirectParam(0, t.data(), t.size(), 0, brush_proc, 0);
    ASSERT_NE(d, 0u);
    ASSERT_FALSE(IsWindowVisible(d));
    RECT before{};
    GetWindowRect(d, &before);
    const int old_edge = before.left + (before.right - before.left) - 1;
    // Widened by 40 pixels before it first shows.
    SetWindowPos(d, 0, 0, 0, before.right - before.left + 40, before.bottom - before.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(d, SW_SHOW);
    pump();
    POINT o{0, 0};
    ClientToScreen(d, &o);
    RECT c{};
    GetClientRect(d, &c);
    ASSERT_GT(o.x + c.right, old_edge + 1);
    const uint32_t face = 0xC0C0C0;
    for (int y : {o.y + 1, o.y + static_cast<int>(c.bottom) / 2, o.y + static_cast<int>(c.bottom) - 2})
        for (int x : {old_edge - 1, old_edge, old_edge + 1, o.x + static_cast<int>(c.right) - 1})
            EXPECT_EQ(at(x, y), face) << x << "," << y;
    DestroyWindow(d);
}

TEST_F(DialogPaint, TheProceduresBrushPaintsTheBackground) {
    const HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    g_brush = red;
    const std::vector<uint8_t> t = dt::build({});
    const HWND d = CreateDialogIndirectParam(0, t.data(), t.size(), 0, brush_proc, 0);
    ASSERT_NE(d, 0u);
    ShowWindow(d, SW_SHOW);
    pump();
    POINT o{0, 0};
    ClientToScreen(d, &o);
    RECT c{};
    GetClientRect(d, &c);
    EXPECT_EQ(at(o.x + 5, o.y + 5), 0xC81E1Eu);
    EXPECT_EQ(at(o.x + c.right - 1, o.y + c.bottom - 1), 0xC81E1Eu);
    // Without it, a repaint of part of the client gives the face colour
    // there and leaves the rest.
    g_brush = 0;
    const RECT part{0, 0, 10, 10};
    InvalidateRect(d, &part, TRUE);
    pump();
    EXPECT_EQ(at(o.x + 5, o.y + 5), 0xC0C0C0u);
    EXPECT_EQ(at(o.x + 20, o.y + 20), 0xC81E1Eu);
    DestroyWindow(d);
    DeleteObject(red);
}

}  // namespace dlg_paint_test_t
