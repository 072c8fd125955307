// The click tracker: drags and drops, the right and middle buttons, the
// clicked-object variables and the click variables (see exclick.h).
#include <algorithm>

#include "flow/exanim.h"
#include "flow/exinput.h"
#include "flow/exk.h"
#include "interact/exbtn.h"
#include "interact/exclicki.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "platform/sys/clock.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "present/curve.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/title.h"
#include "shell/quit.h"
#include "store/open.h"

namespace {

// Drags an object from press to drop, handles the right and middle buttons, and keeps the click
// variables. exclick_start_drag records the object and its centre in the shared tracker, works out
// how far it may go and hands the drag to the motion layer. exclick_drop ends that motion, clears
// the tracker, sends the drop message and has the drop judged. exclick_register ties these
// functions to the input hooks and the variable table, and exclick_unregister resets the tracker.
enum : int { kDropped = 84, kMode = 77 };
constexpr int kMovableAnywhere = 3, kMovableByPositioning = 2, kPositionPath = 2, kPositionArea = 4;
constexpr uint16_t kAttrPath = 15, kAttrArea = 16;
constexpr uint32_t kPropMenuBar = 0x2000204, kPropMenuBarInside = 0x2010640;
constexpr int kTitleSize = 410;

// A reference, so what is written here is the same state the press and release code reads.
ExclickTracker& g = exclick_tracker();

// Gives 0 when no piece is open.
NodeId root_scope() {
    const int slot = open_current_slot();
    return slot ? nd_get_root(slot) : 0;
}

void set_int(int id, int32_t value) { exvar_set_int(root_scope(), id, 0, value); }
void set_text(int id, const char* text) { exvar_set_text(root_scope(), id, 0, text); }

void set_title(int id, NodeId icon) {
    // Zeroed first, so the text is a valid empty string even if no title is written into it.
    char title[kTitleSize] = {};
    title_get_icon_title(icon, title, sizeof title);
    set_text(id, title);
}

// The window's client area as a drag rectangle for the object's centre:
// half its size in from each edge, below a menu bar drawn inside.
void window_limits(const Rect& bounds, ExmotionDrag* d) {
    pf::RECT client{};
    pf::GetClientRect(scr_get_window(), &client);
    // Reads the icon from the tracker, not from a parameter, so g.dragged must be set before this
    // is called.
    const NodeId root = nd_get_root(nd_file_of(g.dragged.icon));
    if (nd_get_prop(root, kPropMenuBar) && nd_get_prop(root, kPropMenuBarInside))
        client.top += pf::GetSystemMetrics(pf::SM_CYMENU);
    // The limits are for the centre. An object 100 wide in a client area 640 wide may have its
    // centre from 50 to 590.
    const int hw = (bounds.right - bounds.left) / 2, hh = (bounds.bottom - bounds.top) / 2;
    d->kind = 2;
    d->left = client.left + hw;
    d->top = client.top + hh;
    // An object larger than the window would turn the range round. At 800 wide in 640, left is 400
    // and right would be 240, so right becomes 400 and the centre has one place to stand.
    d->right = std::max(d->left, static_cast<int32_t>(client.right - hw));
    d->bottom = std::max(d->top, static_cast<int32_t>(client.bottom - hh));
}

// The icon's own positioning: along its path or inside its area.
void positioning_limits(NodeId icon, ExmotionDrag* d) {
    // With any other positioning, or when the attribute can't be read, the drag keeps the defaults
    // it was built with.
    const uint32_t positioning = nd_get_prop(icon, EXCLICK_PROP_POSITIONING);
    if (positioning == kPositionPath) {
        uint16_t length = 0;
        uint8_t* a = nd_lock_attr(icon, kAttrPath, &length);
        if (!a) return;
        PathRecord path;
        // A path needs at least two points to be dragged along. Anything less is freed below and
        // sets no limit.
        if (curve_init(&path) && curve_set_points(&path, a, length) && path.count >= 2) {
            curve_update(&path);
            d->kind = 1;
            // The drag takes over the path record here, which is why this branch does not free it.
            d->path = path;
        } else {
            curve_free(&path);
        }
        // Reached with or without a usable path, so the lock taken above is given back either way.
        nd_unlock_attr(icon, kAttrPath, 0, a);
    } else if (positioning == kPositionArea) {
        int32_t v[4];
        if (!nd_get_attr_rect(icon, kAttrArea, v)) return;
        // The stored corners may come in any order: 300, 200, 100, 50 becomes left 100, top 50,
        // right 300, bottom 200.
        d->kind = 2;
        d->left = std::min(v[0], v[2]);
        d->right = std::max(v[0], v[2]);
        d->top = std::min(v[1], v[3]);
        d->bottom = std::max(v[1], v[3]);
    }
}

// Answers 1 when the value was written to out and 0 when the variable is not answered here.
int read_var(int id, NodeId icon, ScriptValue* out) {
    switch (id) {
    case SVID_ClickX: ev_value_set_int(g.has_click ? g.point.x : 0, out); return 1;
    case SVID_ClickY: ev_value_set_int(g.has_click ? g.point.y : 0, out); return 1;
    case SVID_DoubleClick: ev_value_set_int(g.has_click ? g.double_click : 0, out); return 1;
    case SVID_ClickSeconds:
        // Without a click the session's own clock answers.
        if (!g.has_click) return 0;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms, read as 0.512.
        ev_value_set_real((pf::GetTickCount() - g.tick) / 1000.0, out);
        return 1;
    case SVID_Movable:
        if (!nd_is_valid(icon)) return 0;
        // Reads the run's flag that write_var sets, not the icon's stored movable property.
        ev_value_set_int((exdata_get_flags(icon) & EXCLICK_RUNTIME_MOVABLE) ? 1 : 0, out);
        return 1;
    case SVID_Checked:
        if (!nd_is_valid(icon)) return 0;
        ev_value_set_int((exdata_get_word2(icon) & EXBTN_RUNTIME_CHECKED) ? 1 : 0, out);
        return 1;
    default: return 0;
    }
}

// Assignments arrive with the variable's type, a logical (an integer).
bool truthy(const ScriptValue* v) { return ev_get_int(v) != 0; }

// Assignments change the run's flags of icons of the running piece only;
// elsewhere they change nothing.  Movable sets both its bit and the bit
// that hands a press on the object to the flow, or clears both.
int write_var(int id, NodeId icon, const ScriptValue* value) {
    if ((id != SVID_Movable && id != SVID_Checked) || !nd_is_valid(icon)) return 0;
    // An icon of another file still answers 1, unlike an invalid icon, which answers 0 above.
    if (nd_file_of(icon) != open_current_slot()) return 1;
    const bool on = truthy(value);
    if (id == SVID_Movable) {
        constexpr uint16_t kBoth = EXCLICK_RUNTIME_MOVABLE | EXCLICK_RUNTIME_TO_FLOW;
        const uint16_t w = exdata_get_flags(icon);
        exdata_set_flags(icon, on ? (w | kBoth) : (w & ~kBoth));
        return 1;
    }
    const uint16_t w = exdata_get_word2(icon);
    exdata_set_word2(icon, on ? (w | EXBTN_RUNTIME_CHECKED) : (w & ~EXBTN_RUNTIME_CHECKED));
    // The call is not given the new state, so the word has to be written before it.
    exbtn_sync_checked(icon, EXOBJ_SUB_BUTTON);
    return 1;
}

const SysvarOwner kOwner{read_var, write_var, nullptr, nullptr};

// The right and middle trackers.
void other_press(ExclickOther* t, int down, int x, int y, int double_click) {
    ExobjKey k;
    exobj_update_object_over(x, y, &k);
    // An object that answers 0 does not want the button: nothing is captured and the tracker keeps
    // what it had.
    if (!exclick_send_point(k, down, x, y, static_cast<int16_t>(double_click))) return;
    t->object = k;
    t->captured = 1;
    // With the capture the window also gets the button's release when the mouse has left it.
    pf::SetCapture(scr_get_window());
}

void other_release(ExclickOther* t, int up, int x, int y) {
    // The key is copied and the tracker cleared before the message goes out, so whatever the
    // message sets off finds this button already up.
    const ExobjKey k = t->object;
    t->object = ExobjKey{};
    const int was = t->captured;
    t->captured = 0;
    exclick_send_point(k, up, x, y);
    // Only a press that was accepted took the capture, so only then is it given back.
    if (was) exclick_release_capture();
}

// The drawing functions' hooks.
int last_click(pf::POINT* point, uint32_t* tick) { return exclick_get_last_click(point, tick, nullptr); }

}  // namespace

int exclick_start_drag(const ExobjKey& object, int x, int y) {
    // A found record comes with the display list locked, and the unlock below ends that. When
    // nothing is found there is no lock to release and the tracker is left alone.
    uint8_t* r = exobj_find(object.icon, object.sub);
    if (!r) return 0;
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    const pf::POINT centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    // Set before the limits are worked out, because window_limits reads it.
    g.dragged = object;
    g.dropped = ExobjKey{};
    g.drag_from = centre;
    ExmotionDrag d;
    // The offset from mouse to centre. A centre at (100, 80) pressed at (90, 85) gives (10, -5),
    // and adding that to a mouse position gives the centre again.
    d.grab_x = centre.x - x;
    d.grab_y = centre.y - y;
    // Other sub-objects get no limits from the icon's movable property.
    if (object.sub == EXOBJ_SUB_MAIN) {
        const uint32_t movable = nd_get_prop(object.icon, EXCLICK_PROP_MOVABLE);
        if (movable == kMovableAnywhere) window_limits(b, &d);
        else if (movable == kMovableByPositioning) positioning_limits(object.icon, &d);
    }
    // The state of a drag that was not dropped is given up before the tracker's one state is
    // reused.
    if (g.drag_id) exmotion_drop_drag_state(g.drag_id);
    g.drag_state = ExmotionDragState{};
    g.drag_id = exmotion_add_drag_state(&g.drag_state);
    d.state = g.drag_id;
    exmotion_set_drag(r, d);
    // r must not be used after this, since the record is only held while the list is locked.
    dml_unlock(exobj_display_list());
    if (nd_get_type(object.icon) == ICON_INTERACTION) exbtn_send_display_mode(object.icon, 4);
    return 1;
}

void exclick_drop(int x, int y) {
    // Copied because the tracker's key is cleared before the object is used again.
    const ExobjKey k = g.dragged;
    exmotion_stop_all();
    if (g.drag_id) exmotion_drop_drag_state(g.drag_id);
    g.drag_id = 0;
    g.dragged = ExobjKey{};
    // Kept so that exclick_drag_origin can still answer for this object after the drop.
    g.dropped = k;
    if (nd_get_type(k.icon) == ICON_INTERACTION) exbtn_send_display_mode(k.icon, -1);
    // The motion and the tracker are tidied up even then. Only the messages, variables and judging
    // are skipped.
    if (quit_session_ending() || !k.icon) return;
    pf::POINT centre{};
    // Fails when the object is gone, and then there is nothing to judge. The centre is read before
    // the drop message, so a handler that moves the object does not change what is judged.
    if (!exobj_get_center(k.icon, k.sub, &centre)) return;
    // A press and release that leaves the centre where it was does not count as a move.
    if (centre.x != g.drag_from.x || centre.y != g.drag_from.y) exclick_note_moved(k.icon);
    exclick_send_point(k, kDropped, x, y);
    JudgeRecord j;
    j.kind = JUDGE_DROP;
    j.object = k.icon;
    j.sub = static_cast<int16_t>(k.sub);
    // The drop is judged by the object's centre, not by the mouse point sent in the message above.
    j.drop_x = centre.x;
    j.drop_y = centre.y;
    JudgeMatch match;
    if (!exjudge_judge_action(&j, &match)) return;
    // Noted before the response is taken, so that what the response runs finds the matched object
    // in place.
    exclick_note_matched(match.response, k.icon);
    exques_take_response(match.response, 1);
}

int exclick_drag_origin(NodeId icon, uint16_t sub, pf::POINT* centre) {
    // A drag under way comes first. Starting one clears the dropped key and overwrites drag_from,
    // so only the latest drag can be asked about.
    const ExobjKey& k = g.dragged.icon ? g.dragged : g.dropped;
    if (!icon || k.icon != icon || k.sub != sub) return 0;
    if (centre) *centre = g.drag_from;
    return 1;
}

// A double click is handled as another press, told apart only by the word 1 sent with it.
void exclick_other_button(uint32_t message, int x, int y) {
    switch (message) {
    case pf::WM_RBUTTONDOWN: other_press(&g.right, 50, x, y, 0); break;
    case pf::WM_RBUTTONDBLCLK: other_press(&g.right, 50, x, y, 1); break;
    case pf::WM_RBUTTONUP: other_release(&g.right, 51, x, y); break;
    case pf::WM_MBUTTONDOWN: other_press(&g.middle, 52, x, y, 0); break;
    case pf::WM_MBUTTONDBLCLK: other_press(&g.middle, 52, x, y, 1); break;
    case pf::WM_MBUTTONUP: other_release(&g.middle, 53, x, y); break;
    default: break;
    }
}

// The LastObjectClicked variables are left alone, so they outlast the clearing.
void exclick_clear_clicked() {
    set_int(SVID_ObjectClickedID, 0);
    for (int id : {SVID_ObjectClicked, SVID_WordClicked, SVID_LineClicked, SVID_ParagraphClicked}) set_text(id, "");
}

void exclick_note_clicked(NodeId icon) {
    set_title(SVID_ObjectClicked, icon);
    set_title(SVID_LastObjectClicked, icon);
    set_int(SVID_ObjectClickedID, static_cast<int32_t>(icon));
    set_int(SVID_LastObjectClickedID, static_cast<int32_t>(icon));
}

void exclick_note_moved(NodeId icon) {
    set_title(SVID_ObjectMoved, icon);
    set_int(SVID_ObjectMovedID, static_cast<int32_t>(icon));
}

void exclick_note_matched(NodeId response, NodeId object) {
    // The object is stored under the response's parent. The two events then mark both variables as
    // changed for the triggers.
    exbr_set_matched_object(nd_get_parent(response), object);
    extrig_mark_event(1, SVID_ObjectMatched);
    extrig_mark_event(1, SVID_ObjectMatchedID);
}

int exclick_register() {
    ExInputHooks h;
    h.click_move = exclick_move;
    h.click_press = exclick_press;
    h.click_release = exclick_release;
    h.click_other_button = exclick_other_button;
    exinput_set_hooks(&h);
    SfServices s;
    s.exclick_get_last_click = last_click;
    s.exclick_start_custom = exclick_start_custom;
    evsf_set_services(&s);
    // Answers 0, or 8 when the variable owner cannot be added.
    return sysvar_add_owner(&kOwner) == 0 ? 0 : 8;
}

void exclick_unregister() {
    // Takes the same record that was added, so kOwner has to live as long as the registration.
    sysvar_remove_owner(&kOwner);
    exclick_reset();
}
