// The area of a response (stored, computed from expressions, or the
// bounds of its listed objects), the object lists of hot objects and
// target areas, the matched object's way back, the response triggers and
// the start-up wiring of the response types.
#include <cmath>

#include "flow/exanim.h"
#include "flow/exdisp.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "interact/exansi.h"
#include "interact/exbtn.h"
#include "interact/exclick.h"
#include "interact/excurs.h"
#include "interact/exjudge.h"
#include "interact/exmark.h"
#include "interact/exmenu.h"
#include "interact/exques.h"
#include "platform/sys/clock.h"
#include "platform/ui/beep.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "shell/task.h"

namespace {

// Each expression result is held to this range before any sum, so left + width is at most 65534
// and cannot overflow an int.
constexpr double kExprLimit = 32767.0;
constexpr int kCoordLow = -1000, kCoordHigh = 2000;
constexpr uint32_t kPutBackMs = 1500, kPutBackSlice = 20;
constexpr int kMarkErase = 8, kSetBounds = 11;
enum : int { kStays = 0, kPutBack = 1, kSnap = 2 };

// Set while exans_get_response_rect() evaluates the area expressions, so that a request coming
// back out of an expression ends there instead of recursing.
bool g_computing = false;

// NaN is caught first because it passes both comparisons unchanged and has no defined conversion
// to int. Fractions are cut towards zero: 12.9 gives 12 and -12.9 gives -12.
int clamp_expr(double v) {
    if (std::isnan(v)) return 0;
    if (v < -kExprLimit) v = -kExprLimit;
    if (v > kExprLimit) v = kExprLimit;
    return static_cast<int>(v);
}

int clamp_coord(int v) { return v < kCoordLow ? kCoordLow : (v > kCoordHigh ? kCoordHigh : v); }

pf::RECT stored_rect(NodeId r, int* has) {
    int32_t q[4] = {};
    *has = nd_get_response_rect(r, q);
    return pf::RECT{q[0], q[1], q[2], q[3]};
}

bool same(const pf::RECT& a, const pf::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The response's own object follows a new area.
void move_own_object(NodeId r, const pf::RECT& area) {
    uint8_t* o = exobj_find(r, EXOBJ_SUB_BUTTON);
    if (!o) return;
    DisplayMessage m;
    // One mark goes out while the object still has its old bounds and one after the move, so both
    // places are covered. The message is reset before each further send, so nothing from the
    // previous one is carried along.
    dobj_send(o, kMarkErase, &m);
    m = DisplayMessage{};
    m.rect = Rect{area.left, area.top, area.right, area.bottom};
    dobj_send(o, kSetBounds, &m);
    m = DisplayMessage{};
    dobj_send(o, kMarkErase, &m);
    dml_unlock(exobj_display_list());
}

// Walks a list of 4-byte pairs, a 16-bit icon number followed by a 16-bit sub-index, until visit
// answers nonzero, and returns that answer. A missing list gives 0, and an incomplete last pair is
// not read: a length of 10 yields the pairs at 0 and 4. The attribute stays locked while visit
// runs, so visit must return normally for the unlock to be reached.
template <typename Visit>
int each_pair(NodeId r, int prop, Visit visit) {
    uint16_t length = 0;
    uint8_t* list = nd_lock_attr(r, static_cast<uint16_t>(prop), &length);
    if (!list) return 0;
    int found = 0;
    for (int at = 0; !found && at + 4 <= length; at += 4)
        found = visit(mem_get_u16(list + at), mem_get_u16(list + at + 2));
    nd_unlock_attr(r, static_cast<uint16_t>(prop), 0, list);
    return found;
}

bool centre_of(NodeId icon, uint16_t sub, pf::POINT* out) { return exobj_get_center(icon, sub, out) != 0; }

// Does nothing when the object is not on display, so an animation can go on calling this after the
// object has gone.
void move_centre(NodeId icon, uint16_t sub, int x, int y) {
    uint8_t* o = exobj_find(icon, sub);
    if (!o) return;
    exmotion_move_centre(x, y, o);
    dml_unlock(exobj_display_list());
}

// Where the object goes back to: the centre it had when its drag began
// (every step of the drag saved its placement anew), else, for an object
// that was not dragged, the centre of its saved placement.
bool way_back(NodeId icon, uint16_t sub, pf::POINT* to) {
    if (exclick_drag_origin(icon, sub, to)) return true;
    Rect base{};
    if (!exmotion_get_base_rect(icon, sub, &base)) return false;
    *to = pf::POINT{(base.left + base.right) / 2, (base.top + base.bottom) / 2};
    return true;
}

// Puts the object back where it was before the drag, along a straight
// line over 1.5 s.  Nothing is dispatched meanwhile: the periodic tasks
// are polled and the screen flushed between short pauses, and a close
// request ends the way at once.
void put_back(NodeId icon, uint16_t sub) {
    pf::POINT to{}, from{};
    // Without both ends of the way the object stays where it is.
    if (!way_back(icon, sub, &to) || !centre_of(icon, sub, &from)) return;
    const int tx = to.x, ty = to.y;
    const uint32_t start = pf::GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick counter wraps past zero during the
        // move.
        const uint32_t passed = pf::GetTickCount() - start;
        if (passed >= kPutBackMs) break;
        const double f = static_cast<double>(passed) / kPutBackMs;
        // Each position is computed from the start point and the time passed, so rounding does not
        // add up and a slow step is made good by the next. From x 100 to 300, 750 ms gives f = 0.5
        // and x = 200.
        move_centre(icon, sub, from.x + static_cast<int>((tx - from.x) * f),
                    from.y + static_cast<int>((ty - from.y) * f));
        task_poll(EXTASK_EVENT_MASK);
        exwind_flush_display();
        if (!pf::ui_pause(kPutBackSlice)) break;
    }
    // The last step in the loop falls short of the target, and an ended pause may stop it
    // anywhere; this move puts the object exactly there in both cases.
    move_centre(icon, sub, tx, ty);
    exwind_flush_display();
}

// Centres the object on the response's area: 100..200 by 50..150 puts it at 150, 100. Without an
// area the object is not moved.
void snap(NodeId r, NodeId icon, uint16_t sub) {
    pf::RECT area{};
    if (!exans_get_response_rect(r, &area)) return;
    move_centre(icon, sub, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
    exobj_apply_icon_layer(icon, sub);
}

// Triggers know only the response, so the interaction is taken from its parent.
int send_trigger_code(NodeId r, int code, void* extra) {
    ResponseMessage m;
    m.code = code;
    m.interaction = nd_get_parent(r);
    m.extra = extra;
    return exans_send_to_response_type(r, &m);
}

}  // namespace

int exans_compute_area(NodeId r, pf::RECT* out) {
    if (out) *out = pf::RECT{};
    if (!r || !nd_is_valid(r)) return 0;
    int has = 0;
    const pf::RECT s = stored_rect(r, &has);
    // The stored rectangle supplies the fallback for each of the four expressions, with width and
    // height taken from the difference of its edges.
    const int left = clamp_expr(exeval_eval_real(r, EXANS_EXPR_LEFT, s.left));
    const int top = clamp_expr(exeval_eval_real(r, EXANS_EXPR_LEFT + 1, s.top));
    const int width = clamp_expr(exeval_eval_real(r, EXANS_EXPR_LEFT + 2, s.right - s.left));
    const int height = clamp_expr(exeval_eval_real(r, EXANS_EXPR_HEIGHT, s.bottom - s.top));
    // The edges are clamped one by one, after the sums. A left of 1900 with a width of 300 ends at
    // 2000, not 2200, so an area can come out smaller than its expressions say.
    pf::RECT a{clamp_coord(left), clamp_coord(top), clamp_coord(left + width), clamp_coord(top + height)};
    // A negative size leaves an empty area at the left (top) edge.
    if (a.right < a.left) a.right = a.left;
    if (a.bottom < a.top) a.bottom = a.top;
    pf::RECT old{};
    const bool cached = excurs_cached_area(r, &old) != 0;
    // An unchanged area ends here without side effects. A changed one is cached first, so that
    // code reached from the two calls after it already finds the new area; the old one is still
    // handed on, or null if none was cached.
    if (!cached || !same(old, a)) {
        excurs_cache_area(r, a);
        move_own_object(r, a);
        exmark_note_match(r, cached ? &old : nullptr);
    }
    if (out) *out = a;
    return 1;
}

int exans_get_response_rect(NodeId r, pf::RECT* out) {
    pf::RECT none{};
    if (!out) out = &none;
    *out = pf::RECT{};
    if (!r || !nd_is_valid(r)) return 0;
    const int type = nd_get_response_type(r);
    if (type == RESP_TEXT) {
        Rect b{};
        // A text response has no rectangle of its own: its area is the interaction's entry field,
        // hence the parent. Without a field on display the answer is 0.
        if (!exobj_get_bounds(nd_get_parent(r), EXOBJ_SUB_ENTRY, &b)) return 0;
        *out = pf::RECT{b.left, b.top, b.right, b.bottom};
        return 1;
    }
    if (type == RESP_HOT_OBJECT) return exans_hot_object_rect(r, out);
    if (!nd_get_area_expr_flag(r)) {
        int has = 0;
        *out = stored_rect(r, &has);
        return has ? 1 : 0;
    }
    if (excurs_cached_area(r, out)) return 1;
    // Evaluating the expressions may ask for this very area again.
    if (g_computing) return 1;
    g_computing = true;
    const int ok = exans_compute_area(r, out);
    g_computing = false;
    return ok;
}

// Evaluates the expressions even when an area is cached, which exans_get_response_rect() does not
// do; a changed value reaches the cache this way.
void exans_refresh_area(NodeId r) {
    if (nd_get_area_expr_flag(r)) exans_compute_area(r, nullptr);
}

void exans_add_area_triggers(NodeId r) {
    // The four area expressions have consecutive property numbers: left, top, width, height. A
    // change to one of them arrives in exans_trigger_handler(), which turns it into
    // RMSG_AREA_CHANGED.
    for (uint16_t e = EXANS_EXPR_LEFT; e <= EXANS_EXPR_HEIGHT; ++e) extrig_add(EXTRIG_KIND_RESPONSE, r, e, 0, 0);
}

void exans_remove_area_triggers(NodeId r) {
    // Must cover the same range as the loop that adds the triggers, or some would outlast the
    // response's use of them.
    for (uint16_t e = EXANS_EXPR_LEFT; e <= EXANS_EXPR_HEIGHT; ++e) extrig_remove_property(r, e);
}

int exans_hot_object_rect(NodeId r, pf::RECT* out) {
    if (out) *out = pf::RECT{};
    // The list holds icon numbers without a file, so they are looked up in the file of the
    // response itself.
    const int file = nd_file_of(r);
    Rect b{};
    const int found = each_pair(r, EXANS_LIST_HOT, [&](uint16_t number, uint16_t sub) {
        // Number 0 marks no icon. An object without bounds answers 0 as well, which moves the
        // search on to the next pair.
        return number && exobj_get_bounds(nd_make_id(file, number), sub, &b) ? 1 : 0;
    });
    if (found && out) *out = pf::RECT{b.left, b.top, b.right, b.bottom};
    return found;
}

int exans_object_in_list(NodeId r, int prop, int icon_number, int sub) {
    if (!r) return 0;
    return each_pair(r, prop, [&](uint16_t number, uint16_t s) {
        // Compared as 16-bit values, the form in which the list stores them; a sub of -1 therefore
        // matches a stored 0xFFFF.
        return number == static_cast<uint16_t>(icon_number) && s == static_cast<uint16_t>(sub) ? 1 : 0;
    });
}

int exans_first_listed_object(NodeId r, int prop, NodeId* icon, uint16_t* sub) {
    const int file = nd_file_of(r);
    NodeId i = 0;
    uint16_t s = 0;
    const int found = each_pair(r, prop, [&](uint16_t number, uint16_t ss) {
        if (!number || !nd_is_valid(nd_make_id(file, number))) return 0;
        i = nd_make_id(file, number);
        s = ss;
        return 1;
    });
    // Both outputs are cleared when no pair qualifies, so callers never see stale values.
    if (icon) *icon = found ? i : 0;
    if (sub) *sub = found ? s : 0;
    return found;
}

void exans_move_matched(NodeId r) {
    // Only the low two bits count; 0 and 3 both leave the object where it was dropped.
    const int how = static_cast<int>(nd_get_prop(r, EXANS_PROP_TARGET_MOVE) & 3);
    if (how != kPutBack && how != kSnap) return;
    NodeId icon = 0;
    uint16_t sub = 0;
    // The object that made the match comes first. The first valid one of the target list stands in
    // when there is none.
    if (!exans_matched_object(r, &icon, &sub) && !exans_first_listed_object(r, EXANS_LIST_TARGET, &icon, &sub)) return;
    if (how == kPutBack) put_back(icon, sub);
    else snap(r, icon, sub);
}

void exans_reset_areas() {
    g_computing = false;
    exans_forget_matched();
}

void exans_trigger_handler(NodeId r, int property, const ScriptValue* value, int32_t) {
    if (property == EXANS_EXPR_ACTIVE) {
        // value is const, so the truth test is given a copy, freed before the message goes out.
        ScriptValue v;
        ev_value_copy(&v, value);
        const int truth = ev_value_truth(&v);
        ev_value_free(&v);
        send_trigger_code(r, truth ? RMSG_ACTIVE_TRUE : RMSG_ACTIVE_FALSE, nullptr);
    } else if (property == EXANS_EXPR_CONDITION) {
        // extra is not a const pointer, hence the cast. The conditional's handler reads the new
        // value from it instead of evaluating the condition again.
        send_trigger_code(r, RMSG_CONDITION_CHANGED, const_cast<ScriptValue*>(value));
    } else if (property >= EXANS_EXPR_LEFT && property <= EXANS_EXPR_HEIGHT) {
        send_trigger_code(r, RMSG_AREA_CHANGED, nullptr);
    }
}

namespace {

int rebuild_menu(NodeId interaction, int include_all) { return exmenu_refresh_interaction_menu(interaction, include_all); }

// One table serves both directions, so a type added here is also removed on uninstall.
void install_handlers(bool on) {
    exans_set_handler(RESP_TEXT, on ? exans_text : nullptr);
    exans_set_handler(RESP_CLICK_AREA, on ? exans_click_area : nullptr);
    exans_set_handler(RESP_TARGET_AREA, on ? exans_target_area : nullptr);
    exans_set_handler(RESP_MENU, on ? exans_menu : nullptr);
    exans_set_handler(RESP_KEY, on ? exans_key : nullptr);
    exans_set_handler(RESP_BUTTON, on ? exans_button : nullptr);
    exans_set_handler(RESP_CONDITIONAL, on ? exans_conditional : nullptr);
    exans_set_handler(RESP_TIME_LIMIT, on ? exans_time_limit : nullptr);
    exans_set_handler(RESP_TRIES, on ? exans_tries : nullptr);
    exans_set_handler(RESP_HOT_OBJECT, on ? exans_hot_object : nullptr);
    exans_set_handler(RESP_EVENT, on ? exans_event : nullptr);
}

}  // namespace

void exans_install() {
    install_handlers(true);
    extrig_set_handler(EXTRIG_KIND_RESPONSE, exans_trigger_handler);
    extask_set_handler(EXTASK_RESPONSE, exans_poll_condition);
    ex_register_module(EXMOD_ANSWERS, exans_state);
    SfServices sf;
    // The system functions have only a response, a code and an interaction, so they get the form
    // that builds the message itself.
    sf.exans_send_to_response_type = exans_send_code;
    evsf_set_services(&sf);
    ExkServices k;
    k.deactivate_within = exans_deactivate_within;
    k.reset_judging = exjudge_forget;
    exk_set_services(&k);
    ExdispLabelHooks label;
    label.rebuild_button = exbtn_recreate;
    label.rebuild_menu = rebuild_menu;
    exdisp_set_label_hooks(&label);
    // The interaction's executor comes last, so no interaction can run before the handlers,
    // triggers and tasks it relies on are in place.
    exk_set_executor(ICON_INTERACTION, exques_handle_message);
}

void exans_uninstall() {
    // Taken out first, the reverse of exans_install(), so no new interaction starts while the rest
    // is being removed.
    exk_set_executor(ICON_INTERACTION, nullptr);
    install_handlers(false);
    extrig_set_handler(EXTRIG_KIND_RESPONSE, nullptr);
    extask_set_handler(EXTASK_RESPONSE, nullptr);
    ex_register_module(EXMOD_ANSWERS, nullptr);
    exdisp_set_label_hooks(nullptr);
    // With the handlers gone, the remembered match and the judging state are dropped too, so a
    // later install starts without them.
    exans_reset_areas();
    exques_reset();
}
