// Choosing the cursor for a point, searching the tracked areas and the
// cursor-enter test.
#include "flow/exerase.h"
#include "flow/exinput.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/extext.h"
#include "interact/exans.h"
#include "interact/excursi.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "platform/ui/cursor.h"
#include "platform/win/win.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "shell/mem.h"

namespace {

// Picks the cursor for a point, shows it when it differs from the last one, and takes cursor-enter
// responses as the mouse moves onto them. An update asks the display objects first, then searches
// the tracked areas, and finally runs the enter test with the same search under another mask. The
// shown cursor and the entered response are remembered between updates, so a mouse that stays put
// neither sets the cursor again nor matches the same response twice.
constexpr CursRef kDefault{EXCURS_KIND_DEFAULT, 0};
constexpr CursRef kHidden{EXCURS_KIND_HIDDEN, 0};

// The response the mouse is in, kept so that it matches once per visit. A hot object is recognised
// by its pair, other responses by the rectangle they had on entry.
struct Entered {
    NodeId response = 0;
    ExobjKey pair;
    pf::RECT rect{};
};

// The cursor last asked for here. show() skips an equal one, so after a change made elsewhere
// excurs_reset is needed to set it again.
CursRef g_shown = kDefault;
Entered g_entered;
// Set by excurs_note_reset and used up when the mouse leaves the entered response.
bool g_reset_pending = false;

struct OverWalk {
    int x, y;
    CursRef found = kDefault;
};

// Message 47 to each object from the top: the first that answers gives
// its cursor (a kind of -1: none of its own).
int ask_object(uint8_t* r, void* data, void*) {
    auto* w = static_cast<OverWalk*>(data);
    DisplayMessage m;
    m.x = w->x;
    m.y = w->y;
    // Returning 1 lets the walk go on to the next object. An answer of -1 still ends it, so
    // objects further down are not asked and the tracked areas decide.
    if (!dobj_send(r, EXCURS_MSG_MOUSE_OVER, &m)) return 1;
    w->found = CursRef{static_cast<int32_t>(m.result), static_cast<int32_t>(m.key)};
    return 0;
}

// Right and bottom edges are outside: a left of 10 and a right of 20 cover 10 to 19, so areas that
// touch do not share a point.
bool in_rect(const pf::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Does the tracked response lie at the point?  A hot object's pair is
// noted in *pair.
bool matches(NodeId response, int x, int y, ExobjKey* pair) {
    if (nd_get_response_type(response) == RESP_HOT_OBJECT) {
        const ExobjKey hit = exjudge_hit_hot_object(response, x, y);
        if (!hit.icon) return false;
        ExobjKey over;
        exobj_update_object_over(x, y, &over);
        // Being hit is not enough: the same object and sub-part must also be the one reported
        // under the mouse, so the object does not match where another is reported.
        if (over.icon != hit.icon || over.sub != hit.sub) return false;
        if (pair) *pair = hit;
        return true;
    }
    pf::RECT r{};
    return exans_get_response_rect(response, &r) && in_rect(r, x, y);
}

// The leading run of elements that belong to the interaction the kernel
// waits in (0 when it waits in none).
int waiting_run() {
    if (exk_get_state() != EXK_ST_WAIT || exk_get_current_type() != ICON_INTERACTION) return 0;
    const NodeId waiting = exk_get_current_icon();
    // Stops at the first element of another interaction: owners A, A, B, A with A waiting give 2.
    int n = 0;
    while (n < excurs_area_count() && excurs_area_interaction(n + 1) == waiting) ++n;
    return n;
}

NodeId search(uint16_t mask, int x, int y, ExobjKey* pair) {
    const int count = excurs_area_count(), lead = waiting_run();
    // Areas of other, perpetual interactions win over the waiting one's.
    for (int pass = 0; pass < 2; ++pass) {
        // With five areas and a leading run of 2, the first pass tries 3 to 5 and the second 1 to
        // 2. With no run the first pass covers the whole table and the second is empty.
        const int from = pass == 0 ? lead + 1 : 1, to = pass == 0 ? count : lead;
        for (int i = from; i <= to; ++i) {
            NodeId response = 0;
            const uint16_t f = excurs_area_flags(i, &response);
            // The enabled bit is required even when the mask does not ask for it.
            if ((f & mask) != mask || !(f & EXCURS_ENABLED)) continue;
            if (matches(response, x, y, pair)) return response;
        }
    }
    return 0;
}

void show(const CursRef& c) {
    if (c == g_shown) return;
    g_shown = c;
    if (c.kind == EXCURS_KIND_DEFAULT) curs_restore_requested();
    else if (c.kind == EXCURS_KIND_HIDDEN) pf::SetCursor(0);
    else if (c.kind == 1) curs_set_ref(c.kind, c.value);
    else curs_set_builtin(c.value);
}

// False when nothing has been entered.
bool still_inside(int x, int y) {
    if (!g_entered.response) return false;
    if (nd_get_response_type(g_entered.response) == RESP_HOT_OBJECT) {
        const ExobjKey hit = exjudge_hit_hot_object(g_entered.response, x, y);
        return hit.icon == g_entered.pair.icon && hit.sub == g_entered.pair.sub;
    }
    return in_rect(g_entered.rect, x, y);
}

void enter(NodeId response, const ExobjKey& pair) {
    // Recorded before the response is taken, so an update that runs while it is being taken
    // already finds it entered.
    g_entered = Entered{response, pair, {}};
    exans_get_response_rect(response, &g_entered.rect);
    if (nd_get_response_type(response) == RESP_HOT_OBJECT) {
        // The matched object and its triggers are set before the response is taken, so they are
        // already current when it runs.
        exbr_set_matched_object(nd_get_parent(response), pair.icon);
        extrig_note_variable_changed(0, EXCURS_TRIGGER_OBJECT_MATCHED);
        extrig_note_variable_changed(0, EXCURS_TRIGGER_OBJECT_MATCHED_ID);
    }
    exques_take_response(response, 1);
    // A response that takes its display with it at once keeps it until
    // the mouse leaves.
    if (exerase_get_erase_mode(response) == 0) exques_note_pending_erase(response);
}

// Returns 1 for a newly found response even when `fire` is 0 and nothing is taken. The response
// already entered gives 0, so it does not match again while the mouse rests on it. `check` allows
// the leaving step.
int enter_test(int x, int y, int check, int fire) {
    // While the mouse is still inside, the entered response must not be forgotten, even if the
    // search below finds nothing because the area was disabled.
    if (check && still_inside(x, y)) check = 0;
    ExobjKey pair;
    const NodeId found = search(EXCURS_ENTER | EXCURS_TRACKING, x, y, &pair);
    if (found) {
        const bool same_pair = pair.icon == g_entered.pair.icon && pair.sub == g_entered.pair.sub;
        if (found == g_entered.response && same_pair) return 0;
        if (fire) enter(found, pair);
        return 1;
    }
    if (check) {
        g_entered = Entered{};
        // The held-back erase is finished only once the mouse is outside.
        if (g_reset_pending) {
            exques_finish_pending_erase();
            g_reset_pending = false;
        }
    }
    return 0;
}

}  // namespace

CursRef excurs_cursor_at(int x, int y) {
    OverWalk w{x, y};
    exobj_for_each(ask_object, &w, nullptr, nullptr);
    if (w.found.kind != EXCURS_KIND_DEFAULT) return w.found;
    if (const NodeId r = search(EXCURS_SHOW_CURSOR | EXCURS_TRACKING, x, y, nullptr)) return curs_ref_of_icon(r);
    return kDefault;
}

NodeId excurs_search(uint16_t mask, int x, int y) { return search(mask, x, y, nullptr); }
CursRef excurs_shown_cursor() { return g_shown; }

int excurs_update(const pf::POINT* point, int check, int fire) {
    pf::POINT p{};
    if (point) p = *point;
    else excurs_mouse_position(&p);
    // The walk asks the hot text afresh: its hover state starts clear.
    extext_clear_inside();
    show(excurs_cursor_at(p.x, p.y));
    extext_end_hover();
    return enter_test(p.x, p.y, check, fire);
}

void excurs_reset() {
    g_shown = CursRef{0x7FFF, 0};   // no cursor equals it: the next one is shown
    // With both arguments 0 the cursor is set again but the entered response stays as it was.
    excurs_update(nullptr, 0, 0);
}

void excurs_hide_cursor() {
    // Set directly, without show(). Recording it lets the next update bring back a visible cursor,
    // since that differs from kHidden.
    g_shown = kHidden;
    pf::SetCursor(0);
}

int excurs_cursor_hidden() { return g_shown.kind == EXCURS_KIND_HIDDEN ? 1 : 0; }
void excurs_note_reset() { g_reset_pending = true; }

int excurs_is_cursor_enter(NodeId response) {
    const int type = nd_get_response_type(response);
    if (type != RESP_CLICK_AREA && type != RESP_HOT_OBJECT) return 0;
    return nd_get_prop(response, EXCURS_PROP_ENTER) && !nd_get_prop(response, EXCURS_PROP_NOT_ENTER) ? 1 : 0;
}

void excurs_mouse_position(pf::POINT* out) {
    pf::POINT p{};
    pf::GetCursorPos(&p);
    // With no window the position stays in screen coordinates.
    if (pf::HWND w = scr_get_window()) pf::ScreenToClient(w, &p);
    *out = p;
}

void excurs_show_default() {
    g_entered = Entered{};
    g_reset_pending = false;
    g_shown = kDefault;
    curs_restore_requested();
}

namespace {
// Both flags are set, so this refresh can leave the old response and take a new one.
void refresh_at_mouse() { excurs_update(nullptr, 1, 1); }
}  // namespace

int excurs_register() {
    ExInputHooks in;
    in.hide_pointer = excurs_hide_cursor;
    exinput_set_hooks(&in);
    ExkServices k;
    k.response_cursor_enter = excurs_is_cursor_enter;
    k.refresh_response_cursors = refresh_at_mouse;
    exk_set_services(&k);
    return ex_register_module(EXMOD_CURSORS, excurs_state) ? -1 : 0;
}

void excurs_unregister() { ex_register_module(EXMOD_CURSORS, nullptr); }
