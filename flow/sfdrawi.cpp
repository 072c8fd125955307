// DrawLine, DrawBox and DrawCircle, which let the learner draw a shape
// with the mouse, and ZoomRect.
//
// An interactive drawing holds a device context of the presentation
// window and keeps the kernel in its drawing state across messages, while
// the click tracker hands it the pointer's moves and its release.  The
// rubber band is drawn in the inverse mode, so drawing it again removes
// it.  A save, suspend or close ends a drawing under way first (module
// 23's hook), so that no saved run waits in the drawing state.
#include <algorithm>

#include "flow/exk.h"
#include "flow/sfdraw.h"
#include "flow/sfgen.h"
#include "platform/ui/beep.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/util.h"

namespace {

constexpr uint8_t kBandMode = 2;

struct Interactive {
    bool active = false;
    int shape = SF_SHAPE_LINE;
    NodeId icon = 0;
    pf::POINT start{}, last{};
    bool band_drawn = false;
    pf::HWND hwnd = 0;
    pf::HDC dc = 0;
    uint8_t saved_mode = 4;
    bool clamp = false;
    Rect bound{};
    bool restore_attrs = false;
    DrawAttributes saved_attrs;
};

Interactive g_draw;

pf::POINT clamped(int x, int y) {
    if (g_draw.clamp) {
        x = std::clamp(x, g_draw.bound.left, std::max(g_draw.bound.left, g_draw.bound.right));
        y = std::clamp(y, g_draw.bound.top, std::max(g_draw.bound.top, g_draw.bound.bottom));
    }
    return pf::POINT{x, y};
}

// The band from the start to `end`, drawn (and so removed) in the inverse mode.
void draw_band(pf::POINT end) {
    const DrawAttributes& a = sfdraw_attrs();
    const pf::POINT s = g_draw.start;
    const uint32_t back = color_get_background();
    if (g_draw.shape == SF_SHAPE_LINE) {
        gfx_draw_line(g_draw.dc, a, s.x, s.y, end.x, end.y, back);
        return;
    }
    Rect r;
    rect_from_points(s.x, s.y, end.x, end.y, &r);
    if (g_draw.shape == SF_SHAPE_BOX) gfx_draw_rect(g_draw.dc, a, r.left, r.top, r.right, r.bottom, back);
    else gfx_draw_ellipse(g_draw.dc, a, r.left, r.top, r.right, r.bottom, back);
}

// Band removed, mode and attributes back, device context released, the
// kernel out of its drawing state.
void finish() {
    if (g_draw.band_drawn) draw_band(g_draw.last);
    g_draw.band_drawn = false;
    sfdraw_attrs().mode = g_draw.saved_mode;
    if (g_draw.dc) scr_release_dc(g_draw.hwnd, g_draw.dc);
    g_draw.dc = 0;
    g_draw.active = false;
    exk_end_script_drawing();
}

void on_move(int x, int y, void*) {
    if (!g_draw.active) return;
    const pf::POINT p = clamped(x, y);
    if (g_draw.band_drawn && p.x == g_draw.last.x && p.y == g_draw.last.y) return;
    if (g_draw.band_drawn) draw_band(g_draw.last);
    draw_band(p);
    g_draw.last = p;
    g_draw.band_drawn = true;
}

void on_release(int x, int y, void*) {
    if (!g_draw.active) return;
    const pf::POINT end = clamped(x, y);
    finish();
    sfdraw_make_shape(g_draw.icon, g_draw.shape, g_draw.start.x, g_draw.start.y, end.x, end.y);
    if (g_draw.restore_attrs) sfdraw_attrs() = g_draw.saved_attrs;
    g_draw.restore_attrs = false;
}

int32_t draw_interactive(int shape, int argc, ScriptValue* argv) {
    const SfServices& s = evsf_services();
    pf::HWND hwnd = scr_get_window();
    const NodeId icon = exk_get_current_icon();
    if (g_draw.active || !hwnd || !icon || nd_is_container(icon) || !util_is_button_still_down()) return 0;
    pf::POINT click{};
    uint32_t tick = 0;
    if (!s.exclick_get_last_click || !s.exclick_start_custom) return 0;
    s.exclick_get_last_click(&click, &tick);
    g_draw = Interactive{};
    g_draw.shape = shape;
    g_draw.icon = icon;
    g_draw.hwnd = hwnd;
    if (argc >= 5) {
        g_draw.clamp = true;
        g_draw.bound = Rect{sfstr_int_arg(argc, argv, 1, 0), sfstr_int_arg(argc, argv, 2, 0),
                            sfstr_int_arg(argc, argv, 3, 0), sfstr_int_arg(argc, argv, 4, 0)};
    }
    g_draw.start = g_draw.last = clamped(click.x, click.y);
    g_draw.restore_attrs = sfdraw_apply_pen(sfstr_int_arg(argc, argv, 0, 0), shape, &g_draw.saved_attrs);
    g_draw.dc = scr_get_dc(hwnd);
    g_draw.saved_mode = sfdraw_attrs().mode;
    sfdraw_attrs().mode = kBandMode;
    g_draw.active = true;
    if (!g_draw.dc || !s.exclick_start_custom(on_move, on_release, nullptr)) {
        finish();
        if (g_draw.restore_attrs) sfdraw_attrs() = g_draw.saved_attrs;
        g_draw.restore_attrs = false;
        return 0;
    }
    exk_begin_script_drawing();
    return 0;
}

int32_t sf_draw_line(int argc, ScriptValue* argv) { return draw_interactive(SF_SHAPE_LINE, argc, argv); }
int32_t sf_draw_box(int argc, ScriptValue* argv) { return draw_interactive(SF_SHAPE_BOX, argc, argv); }
int32_t sf_draw_circle(int argc, ScriptValue* argv) { return draw_interactive(SF_SHAPE_CIRCLE, argc, argv); }

// ---- ZoomRect -------------------------------------------------------------------------------

constexpr int kZoomFrames = 23, kZoomGrowing = 17, kZoomTrail = 6, kZoomWeights = 136;
constexpr pf::DWORD kZoomFrameMs = 16;

// Frame i's rectangle: from the point toward the client area by the
// weight i(i+1)/2 of 136.
pf::RECT zoom_frame(int i, pf::POINT from, const pf::RECT& to) {
    const int w = i * (i + 1) / 2;
    auto mix = [w](int a, int b) { return a + static_cast<int>((int64_t{b} - a) * w / kZoomWeights); };
    return pf::RECT{mix(from.x, to.left), mix(from.y, to.top), mix(from.x, to.right), mix(from.y, to.bottom)};
}

int32_t sf_zoom_rect(int argc, ScriptValue* argv) {
    pf::HWND hwnd = scr_get_window();
    if (!hwnd) return 0;
    pf::POINT from{sfstr_int_arg(argc, argv, 0, 0), sfstr_int_arg(argc, argv, 1, 0)};
    pf::ClientToScreen(hwnd, &from);
    pf::RECT to{};
    pf::GetClientRect(hwnd, &to);
    pf::POINT corner{0, 0};
    pf::ClientToScreen(hwnd, &corner);
    pf::OffsetRect(&to, corner.x, corner.y);
    pf::HDC dc = pf::GetDC(0);
    if (!dc) return 0;
    pf::HGDIOBJ pen = pf::SelectObject(dc, pf::GetStockObject(pf::BLACK_PEN));
    pf::HGDIOBJ brush = pf::SelectObject(dc, pf::GetStockObject(pf::NULL_BRUSH));
    const int rop = pf::SetROP2(dc, pf::R2_NOT);
    auto frame = [&](int i) {
        const pf::RECT r = zoom_frame(i, from, to);
        pf::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    };
    for (int i = 0; i < kZoomFrames; ++i) {
        if (i < kZoomGrowing) frame(i);
        if (i >= kZoomTrail) frame(i - kZoomTrail);
        pf::ui_pause(kZoomFrameMs);
    }
    pf::SetROP2(dc, rop);
    pf::SelectObject(dc, brush);
    pf::SelectObject(dc, pen);
    pf::ReleaseDC(0, dc);
    return 0;
}

}  // namespace

void sfdraw_end_interactive() {
    if (!g_draw.active) return;
    finish();
    if (g_draw.restore_attrs) sfdraw_attrs() = g_draw.saved_attrs;
    g_draw.restore_attrs = false;
    pf::ReleaseCapture();
}

int sfdraw_interactive() { return g_draw.active ? 1 : 0; }

void sfdrawi_install() {
    evsf_set_handler(31081, {.integer = sf_draw_line});
    evsf_set_handler(31082, {.integer = sf_draw_box});
    evsf_set_handler(31083, {.integer = sf_draw_circle});
    evsf_set_handler(31041, {.integer = sf_zoom_rect});
}
