// The presentation window's state: the transition selection and flushing,
// zooms, the focus and the idle broadcast (see exwind.h).  Module 13's
// saving and restoring is in exwindst.cpp.
#include "flow/exwind.h"

#include <algorithm>
#include <cstring>
#include "flow/exinput.h"
#include "flow/exw.h"

#include "flow/exobj.h"
#include "flow/exwindint.h"
#include "platform/win/win.h"
#include "present/fx.h"
#include "present/scr.h"
#include "script/extrig.h"
#include "shell/wnd.h"
#include "store/experm.h"

using namespace pf;

namespace {

constexpr int kMarkErase = 8, kFocus = 62, kInputMethod = 78, kIdle = 82;

struct Selection {
    int transition = EXWIND_NONE_YET;
    NodeId icon = 0;
    uint16_t attribute = 0;
    int busy = 0;
};

Selection g_sel;
ExwindFocus g_focus;

bool is_zoom(int t) { return t == EXWIND_ZOOM_OUT || t == EXWIND_ZOOM_VERT; }

// The transition painter: the region's bounds, cut to the presentation
// area, go to the window through the selected transition.
void painter(RectList region, HDC src, HDC dst, const Rect& area) {
    Rect changed{};
    if (!rl_bounds(region, &changed) || !IntersectRect(&changed, &changed, &area)) return;
    fx_run(dst, src, changed, area, g_sel.transition, g_sel.icon, g_sel.attribute);
}

// A plug-in transition is named at the attribute after the settings: it
// becomes 255 + its place in the table, or is reported (once) and copied
// plainly.
int resolve_plugin(NodeId icon, uint16_t attribute) {
    char symbol[FX_NAME_SIZE + 1] = {}, display[FX_DISPLAY_NAME_SIZE + 1] = {};
    auto read = [icon](uint16_t tag, char* out, size_t size) {
        uint16_t length = 0;
        if (uint8_t* p = nd_lock_attr(icon, tag, &length)) {
            std::memcpy(out, p, std::min<size_t>(length, size));
            nd_unlock_attr(icon, tag, 0, p);
        }
    };
    read(static_cast<uint16_t>(attribute + 1), symbol, FX_NAME_SIZE);
    read(attribute, display, FX_DISPLAY_NAME_SIZE);
    if (const int index = fx_find_plugin(symbol)) return EXWIND_EXTERNAL + index;
    fx_report_missing(display[0] ? display : symbol);
    return FX_PLAIN;
}

// A SyncPoint waiting for displays (1) and then erases (3) hears of them.
void tell_sync(uint32_t kind) {
    if (experm_sync_event(kind, ICON_DISPLAY, 0)) experm_sync_event(kind, ICON_ERASE, 0);
}

int32_t send_focus(NodeId icon, uint16_t sub, int16_t word, HDC dc) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return 0;
    DisplayMessage m;
    m.word = word;
    m.dc = dc;
    int32_t answer = dobj_send(r, kFocus, &m);
    dml_unlock(exobj_display_list());
    return answer;
}

void take_keyboard_focus(NodeId icon) {
    if (icon && nd_get_type(icon) != ICON_SPRITE && scr_get_window()) wnd_set_focus(scr_get_window());
}

int send_idle(uint8_t* r, void*, void*) {
    DisplayMessage m;
    dobj_send(r, kIdle, &m);
    return 1;
}

int mark_deleted(uint8_t* r, void*, void*) {
    dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~DOBJ_DRAWS) | DOBJ_DELETED));
    dobj_send(r, kMarkErase, nullptr);
    return 1;
}

}  // namespace

ExwindFocus& exwind_focus() { return g_focus; }

// ---- transitions ----

int exwind_select_transition(int transition, NodeId icon, uint16_t attribute) {
    if (transition == EXWIND_EXTERNAL && icon) transition = resolve_plugin(icon, attribute);
    if (transition == g_sel.transition && icon == g_sel.icon && attribute == g_sel.attribute) return 0;
    if (g_sel.transition != EXWIND_NONE_YET) {
        if (transition == 0 && g_sel.busy) return 0;
        if (!is_zoom(g_sel.transition)) exwind_flush_display();
    }
    g_sel.transition = transition;
    g_sel.icon = icon;
    g_sel.attribute = attribute;
    return 0;
}

void exwind_clear_transition() { exwind_select_transition(0, 0, 0); }
int exwind_get_transition() { return g_sel.transition; }
NodeId exwind_get_transition_icon() { return g_sel.icon; }
uint16_t exwind_get_transition_attribute() { return g_sel.attribute; }

void exwind_set_transition(int transition, NodeId icon, uint16_t attribute) {
    g_sel.transition = transition;
    g_sel.icon = icon;
    g_sel.attribute = attribute;
}

void exwind_reset_transition() {
    exwind_set_transition(0, 0, 0);
    scr_set_transition_hook(nullptr);
}

void exwind_set_transition_busy(int busy) { g_sel.busy = busy; }
int exwind_transition_busy() { return g_sel.busy; }

void exwind_restart_selection() { g_sel = Selection{}; }

// A page change is one update: the old page's erase and whatever the new
// page shows appear together through the page transition.  It stays in
// progress until the next flush, so a display without a transition of its
// own neither flushes it early nor replaces it with none.
void exwind_take_page_transition(int transition, NodeId framework) {
    exwind_select_transition(transition, framework, EXWIND_ATTR_DISPLAY);
    g_sel.busy = 1;
}

// ---- flushing ----

void exwind_flush(int reset) {
    if (exobj_walk_depth() > 0 || !scr_repaint_pending()) return;
    tell_sync(1);
    const int t = g_sel.transition;
    const bool painted_over = t != EXWIND_NONE_YET && t != 0 && !is_zoom(t);
    if (painted_over) scr_set_transition_hook(painter);
    scr_update_now();
    if (painted_over) scr_set_transition_hook(nullptr);
    if (reset) g_sel = Selection{0, 0, 0, 0};
    tell_sync(2);
}

void exwind_flush_display() { exwind_flush(1); }

void exwind_get_presentation_rect(Rect* out) {
    if (out) *out = scr_get_area();
}

void exwind_redraw_all() { scr_invalidate(scr_get_area(), 2); }

void exwind_erase_all() {
    g_focus = ExwindFocus{};
    if (exinput_hooks().set_input_target) exinput_hooks().set_input_target(0, 0);
    exobj_for_each(mark_deleted, nullptr, nullptr, nullptr);
}

void exwind_idle_broadcast() { exobj_for_each(send_idle, nullptr, nullptr, nullptr); }

// ---- focus ----

void exwind_get_focus(NodeId* icon, uint16_t* sub) {
    if (icon) *icon = g_focus.icon;
    if (sub) *sub = g_focus.sub;
}

int exwind_set_focus(NodeId icon, uint16_t sub) {
    if (icon == g_focus.icon && sub == g_focus.sub) {
        take_keyboard_focus(icon);
        return 1;
    }
    HWND w = scr_get_window();
    HDC dc = w ? scr_get_dc(w) : 0;
    if (!dc) {
        if (icon || sub) return 0;
    } else {
        const bool accepted = (!icon && !sub) || !exobj_exists(icon, sub) || send_focus(icon, sub, 1, dc);
        if (!accepted) {
            scr_release_dc(w, dc);
            return 0;
        }
        if (g_focus.icon) send_focus(g_focus.icon, g_focus.sub, 0, dc);
        scr_release_dc(w, dc);
    }
    g_focus.icon = icon;
    g_focus.sub = sub;
    g_focus.active = exw_is_window_active();
    extrig_mark_event(EXTRIG_EVENT_KEY_DOWN, 0);
    if (g_focus.active) take_keyboard_focus(icon);
    return 1;
}

void exwind_set_focus_active(int active) {
    if (active == g_focus.active) return;
    if (g_focus.icon) {
        HWND w = scr_get_window();
        HDC dc = w ? scr_get_dc(w) : 0;
        if (dc) {
            send_focus(g_focus.icon, g_focus.sub, static_cast<int16_t>(active), dc);
            scr_release_dc(w, dc);
        } else {
            active = 0;
        }
    }
    g_focus.active = active;
}

int32_t exwind_send_input_method(uint32_t message, uint32_t wparam, int32_t lparam) {
    if (!g_focus.icon && !g_focus.sub) return 0;
    HWND w = scr_get_window();
    HDC dc = w ? scr_get_dc(w) : 0;
    if (!dc) return 0;
    int32_t answer = 0;
    if (uint8_t* r = exobj_find(g_focus.icon, g_focus.sub)) {
        DisplayMessage m;
        m.word = static_cast<int16_t>(message);
        m.x = static_cast<int32_t>(wparam);
        m.key = static_cast<uint32_t>(lparam);
        m.dc = dc;
        answer = dobj_send(r, kInputMethod, &m);
        dml_unlock(exobj_display_list());
    }
    scr_release_dc(w, dc);
    return answer;
}

// A deleted object gives up the focus it has.
void exwind_drop_focus(NodeId icon, uint16_t sub) {
    if (g_focus.icon == icon && g_focus.sub == sub && (icon || sub)) exwind_set_focus(0, 0);
}
