// The zoom transitions (1 both ways, 2 in height only): the icon's graphic
// grows out of its centre as it is shown, or shrinks into it before it is
// erased or hidden.  A temporary object on top of the presentation list
// draws the graphic's image scaled into a rectangle that changes each
// frame; the frames are paced on the transition clock.
#include <algorithm>

#include "flow/exobj.h"
#include "flow/exwindint.h"
#include "platform/sys/clock.h"
#include "present/dobj.h"
#include "present/fx.h"
#include "present/rl.h"

using namespace pf;

namespace {

constexpr int kMarkErase = 8, kSetBounds = 11, kDelete = 27;
constexpr uint16_t kTempSize = 110, kTempFlags = DOBJ_DRAWS | DOBJ_LEVEL4;

FxZoom g_image;   // the image the temporary object draws

int32_t zoom_proc(uint8_t* r, int code, DisplayMessage* m) {
    if (code == 0 && m && m->dc) {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) {
            fx_zoom_draw(m->dc, b, &g_image);
            SelectClipRgn(m->dc, 0);
        }
        return 0;
    }
    return dobj_default_proc(r, code, m);
}

// The temporary object's record, found again by its id each frame.
uint32_t add_temp(const Rect& at) {
    uint8_t rec[kTempSize] = {};
    dobj_init_record(rec, kTempSize, EXWIND_HANDLER_ZOOM, kTempFlags, at);
    return dml_append_copy(exobj_display_list(), rec);
}

void send_temp(uint32_t id, int code, const Rect* rect) {
    DisplayList* list = exobj_display_list();
    if (!dml_lock(list)) return;
    if (uint8_t* r = dml_find(list, id)) {
        DisplayMessage m;
        if (rect) m.rect = *rect;
        dobj_send(r, code, &m);
    }
    dml_unlock(list);
}

// One frame's rectangle: showing grows from the centre, erasing shrinks
// toward it; the rectangle becomes R once its bottom passes R's.
struct Frames {
    Rect R;
    bool showing, both;
    int step;
    Rect at;
    bool done() const { return showing ? at.bottom == R.bottom : at.top >= at.bottom; }
    void next() {
        const int dx = both ? step : 0;
        if (showing) {
            at = Rect{at.left - dx, at.top - step, at.right + dx, at.bottom + step};
            if (at.bottom >= R.bottom) at = R;
        } else {
            at = Rect{at.left + dx, at.top + step, at.right - dx, at.bottom - step};
            if (at.top >= at.bottom) at.top = at.bottom = (R.top + R.bottom) / 2;
        }
    }
    void finish() { at = showing ? R : Rect{R.left, (R.top + R.bottom) / 2, R.right, (R.top + R.bottom) / 2}; }
};

void animate(NodeId icon, const Rect& R, bool showing, bool both) {
    FxSetting s;
    fx_read_transition(exwind_get_transition_icon() ? exwind_get_transition_icon() : icon,
                       showing ? FX_GROUP_DISPLAY : FX_GROUP_ERASE, &s);
    const int w = R.right - R.left, h = R.bottom - R.top;
    const int n = std::max(128 - s.chunk, 1);
    Frames f{R, showing, both, std::max((w + h + n / 2) / n, 1), R};
    const int frames = h / (2 * f.step) + 1;
    if (showing) {
        const int in = std::max(std::min(w, h) / 2 - 1, 0), vin = std::max(h / 2 - 1, 0);
        f.at = both ? Rect{R.left + in, R.top + in, R.right - in, R.bottom - in}
                    : Rect{R.left, R.top + vin, R.right, R.bottom - vin};
    }
    const uint32_t id = add_temp(f.at);
    if (!id) return;
    const uint32_t start = GetTickCount();
    for (int frame = 1; !f.done(); ++frame) {
        if (fx_pace(start, static_cast<uint32_t>(s.duration), frames, frame)) f.next();
        else f.finish();
        if (showing) {
            send_temp(id, kSetBounds, &f.at);
            send_temp(id, kMarkErase, nullptr);
        } else {
            send_temp(id, kMarkErase, nullptr);
            send_temp(id, kSetBounds, &f.at);
        }
        exwind_flush(0);
    }
    send_temp(id, kDelete, nullptr);
    dobj_purge_deleted(exobj_display_list(), 1);
}

}  // namespace

void exzoom_register() { dobj_set_handler(EXWIND_HANDLER_ZOOM, zoom_proc); }

void exzoom_run(NodeId icon, uint16_t sub, int showing) {
    const int t = exwind_get_transition();
    if ((t != EXWIND_ZOOM_OUT && t != EXWIND_ZOOM_VERT) || sub != 0) return;
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return;
    if (!(dobj_flags(r) & DOBJ_DRAWS)) {
        dml_unlock(exobj_display_list());
        return;
    }
    dobj_set_flags(r, static_cast<uint16_t>(dobj_flags(r) & ~DOBJ_DRAWS));
    dobj_send(r, kMarkErase, nullptr);
    const Rect R = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    dml_unlock(exobj_display_list());
    // The graphic stays loaded and is drawn through a scaled mapping each
    // frame, so its lines and texts are set at the frame's size rather than
    // sampled from a bitmap of the full-size picture.
    if (R.right > R.left && R.bottom > R.top && fx_zoom_prepare(icon, &g_image, 0)) {
        animate(icon, R, showing != 0, t == EXWIND_ZOOM_OUT);
        fx_zoom_free(&g_image);
    }
    if (!showing) return;
    if ((r = exobj_find(icon, sub)) != nullptr) {
        dobj_set_flags(r, static_cast<uint16_t>(dobj_flags(r) | DOBJ_DRAWS));
        dobj_send(r, kMarkErase, nullptr);
        dml_unlock(exobj_display_list());
    }
    exwind_flush(0);
}
