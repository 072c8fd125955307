// The presentation window's coordinates, device contexts and marks (see
// scr.h).  The paint loop itself is in scrpaint.cpp.
#include "present/scr.h"

#include "platform/sys/clock.h"
#include "present/color.h"
#include "present/scrpriv.h"
#include "shell/mainwnd.h"
#include "shell/wndpt.h"
#include "store/nd.h"
#include "store/open.h"

using namespace pf;

namespace {
// Records which parts of the presentation need repainting and converts between client and
// presentation coordinates. A mark is cut to the area, added to the lists of the levels it affects
// and followed by the repaint flag; the drawing waits for the paint loop, which uses the same
// g_scr. The area is computed from the origin, so scr_update_area must run after scr_set_origin
// for the two to agree.
constexpr uint32_t SCR_PROP_SIZE_OPTION = 0x20004F0;
PresentationList g_list;
}  // namespace

ScrState g_scr;

PresentationList* scr_presentation() { return &g_list; }
int scr_repaint_pending() { return g_list.repaint != 0; }
void scr_set_repaint_pending() { g_list.repaint = 1; }

void scr_set_window(HWND hwnd) {
    g_scr.window = hwnd;
    scr_update_area(hwnd);
}

void scr_clear_window() {
    g_scr.window = 0;
    scr_drop_buffer(&g_scr.lower);
    scr_drop_buffer(&g_scr.upper);
}

void scr_shutdown() {
    scr_clear_window();
    // The list is freed while its holder still describes it; the fresh holder then overwrites it.
    dml_free(&g_list.list);
    g_list = PresentationList{};
    g_scr = ScrState{};
}

HWND scr_get_window() { return g_scr.window; }

void scr_update_area(HWND hwnd) {
    RECT r{};
    if (hwnd) GetClientRect(hwnd, &r);
    // Only the bottom moves, so the area still starts at row 0 and includes the rows above the
    // client area: 600 client rows with an origin y of 20 give 0 to 620.
    r.bottom += g_scr.origin.y;
    g_scr.area = r;
}

Rect scr_get_area() { return g_scr.area; }

void scr_cut_to_area(Rect* r) {
    Rect out{};
    // All zeros is the one rectangle rl_add_rect ignores, so a mark wholly outside the area adds
    // no node.
    if (!IntersectRect(&out, r, &g_scr.area)) out = Rect{};
    *r = out;
}

POINT scr_get_origin() { return g_scr.origin; }
void scr_set_origin(int x, int y) { g_scr.origin = POINT{x, y}; }

HDC scr_get_dc(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    if (!dc) return 0;
    // With an origin y of 20, something drawn at y 50 lands on client row 30.
    OffsetWindowOrgEx(dc, g_scr.origin.x, g_scr.origin.y, nullptr);
    color_select_palette(dc);
    return dc;
}

void scr_release_dc(HWND hwnd, HDC dc) { ReleaseDC(hwnd, dc); }

void scr_rect_to_presentation(Rect* r) { OffsetRect(r, g_scr.origin.x, g_scr.origin.y); }
void scr_point_to_presentation(POINT* p) {
    p->x += g_scr.origin.x;
    p->y += g_scr.origin.y;
}
void scr_point_to_window(POINT* p) {
    p->x -= g_scr.origin.x;
    p->y -= g_scr.origin.y;
}

// The caller's region is itself moved, so passing it in a second time would shift it twice.
void scr_select_clip_region(HDC dc, HRGN region) {
    POINT org{};
    GetWindowOrgEx(dc, &org);
    OffsetRgn(region, -org.x, -org.y);
    SelectClipRgn(dc, region);
}

void scr_invalidate(const Rect& rect, int level) {
    if (level != 2 && level != 4 && level != 8) return;
    Rect r = rect;
    scr_cut_to_area(&r);
    // Each level is composed over a copy of the one below, so a mark also goes to the levels above
    // it: 2 marks all three lists, 4 the upper and the window, 8 the window alone.
    if (level == 2) g_scr.lower.list = rl_add_rect(g_scr.lower.list, r);
    if (level <= 4) g_scr.upper.list = rl_add_rect(g_scr.upper.list, r);
    g_scr.window_list = rl_add_rect(g_scr.window_list, r);
    scr_set_repaint_pending();
}

void scr_flash_region(int mask, RectList region) {
    HDC dc = scr_get_dc(g_scr.window);
    if (!dc) return;
    COLORREF c = (mask & 2) ? RGB(255, 0, 0) : (mask & 4) ? RGB(0, 255, 0) : RGB(0, 0, 255);
    rl_fill_color(region, dc, c);
    scr_release_dc(g_scr.window, dc);
    // Wait on the platform's clock, letting the queue wake us, not spinning.
    const DWORD start = GetTickCount();
    // Each round waits only for what is left of the 200 ms: a wait that ends after 150 is followed
    // by one of 50.
    for (DWORD spent = 0; spent < 200; spent = GetTickCount() - start) {
        if (clock_is_fake()) clock_advance(200 - spent);
        else MsgWaitForMultipleObjects(0, nullptr, FALSE, 200 - spent, 0);
    }
}

void scr_set_transition_hook(ScrTransition hook) { g_scr.transition = hook; }
ScrTransition scr_transition_hook() { return g_scr.transition; }
void scr_set_after_paint(void (*hook)()) { g_scr.after_paint = hook; }
void scr_set_memory_report(void (*report)(int, int)) { g_scr.memory_report = report; }
void scr_set_buffer_failures(int mask) { g_scr.fail_mask = mask; }
int scr_buffer_exists(int which) {
    const ScrBuffer& b = which == 1 ? g_scr.lower : g_scr.upper;
    return b.bitmap != 0;
}

int scr_layer_count() {
    // The window itself counts as one layer, so the answer runs from 1 to 3.
    return 1 + (g_scr.lower.bitmap && !g_scr.lower.off ? 1 : 0) + (g_scr.upper.bitmap && !g_scr.upper.off ? 1 : 0);
}

int sim_init() { return 1; }

// Answers 1 when the size option reaches the screen on each axis asked about; a larger size passes
// too. With neither axis asked for, or no running file, the answer is 0.
int sim_fills_screen(int height_test, int width_test) {
    RunningFile* run = open_running_file();
    if (!run->slot || (!height_test && !width_test)) return 0;
    const int option = static_cast<int>(nd_get_prop(nd_get_root(run->slot), SCR_PROP_SIZE_OPTION));
    if (option == 1) return 1;
    SIZE size = wndpt_option_size(option, wndpt_env_of(main_get_window()));
    if (height_test && size.cy < GetSystemMetrics(SM_CYSCREEN)) return 0;
    if (width_test && size.cx < GetSystemMetrics(SM_CXSCREEN)) return 0;
    return 1;
}
