// The response types' handlers: text entry, click areas and hot objects,
// target areas, pull-down menu items, key presses, push buttons, tries
// limits and events.  Conditionals and time limits are in exansc.cpp.
#include "flow/exdecis.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/extextq.h"
#include "interact/eevt.h"
#include "interact/exansi.h"
#include "interact/exbtn.h"
#include "interact/excurs.h"
#include "interact/exhotkey.h"
#include "interact/exjudge.h"
#include "interact/exmenu.h"
#include "interact/match.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "shell/keyset.h"

namespace {

void update_cursor() { excurs_update(nullptr, 0, 0); }
bool has_cursor(NodeId r) { return nd_get_prop(r, EXANS_PROP_CURSOR) != 0; }
// The double-click option overrides the enter option: with both set, the area waits for a click
// and is not matched by the pointer moving in.
bool enter_matching(NodeId r) { return nd_get_prop(r, EXANS_PROP_ENTER) && !nd_get_prop(r, EXANS_PROP_DOUBLE); }
// Without the option any click will do, a double one included; with it a single click fails.
bool double_rule(NodeId r, const JudgeRecord& j) { return !nd_get_prop(r, EXANS_PROP_DOUBLE) || j.double_click; }

void add_trigger(int kind, NodeId r, uint16_t expression, uint16_t flags) {
    extrig_add(kind, r, expression, flags, 0);
}

// The right and bottom edges are outside: an area from 10 to 20 holds x = 10 to 19. Two areas
// sharing an edge therefore do not both match a click on it.
bool inside(const pf::RECT& a, int x, int y) { return x >= a.left && x < a.right && y >= a.top && y < a.bottom; }

int match_text_entry(NodeId r, ResponseMessage* m) {
    const char* text = m->judge.text ? m->judge.text : "";
    // Comes before the any-text test, so the interaction's rule against empty text also beats a
    // response that accepts anything. Missing text counts as empty.
    if (!*text && nd_get_prop(m->interaction, EXANS_PROP_NO_EMPTY)) return 0;
    if (nd_get_prop(r, EXANS_PROP_ANY_TEXT)) return 1;
    const int tries = exbr_get_counter(m->interaction);
    if (!nd_get_prop(r, EXANS_PROP_INCREMENTAL)) return match_text(r, text, tries, 0);
    // The words matched in earlier tries count again; this try's are kept.
    KeySet kept = exjudge_load_words(r);
    // The first try has no stored words and starts an empty set. If that cannot be made either,
    // the match runs without kept words.
    if (!kept) kept = set_create();
    const int matched = match_text(r, text, tries, kept);
    if (kept) {
        // Stored whether or not the text matched, since an incomplete try is just what the next
        // one has to build on.
        exjudge_store_words(r, kept);
        set_free(kept);
    }
    return matched;
}

// Cursor tracking of a click area or hot object: registered on entry
// (an interaction's areas first, in flowline order) unless it asks for
// neither a cursor nor a match on entering.
void track(NodeId r, ResponseMessage* m) {
    // An area that is already tracked keeps its position and flags; registering it again would use
    // up another place in the walk.
    if (excurs_is_tracked(r)) return;
    const uint16_t flags = static_cast<uint16_t>((has_cursor(r) ? EXCURS_SHOW_CURSOR : 0) |
                                                 (enter_matching(r) ? EXCURS_ENTER : 0));
    if (!flags) return;
    auto* w = m->code == RMSG_ENTER ? static_cast<ExansWalk*>(m->extra) : nullptr;
    // In the walk the counter is raised first, so the first tracked area gets position 1, the next
    // 2, ahead of areas registered earlier. Without a walk the area goes to the end: with three
    // present it becomes the fourth.
    const int position = w ? ++w->track_position : excurs_area_count() + 1;
    if (w) w->cursor_asked = 1;
    excurs_track_area(r, position, flags);
}

// Only a response with area expressions needs this: its rectangle is worked out once now, then
// triggers are added on the expressions. click_common and the target area undo the triggers on
// leaving.
void area_entered(NodeId r) {
    if (!nd_get_area_expr_flag(r)) return;
    exans_compute_area(r, nullptr);
    exans_add_area_triggers(r);
}

// What click areas and hot objects share.
int click_common(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
        area_entered(r);
        track(r, m);
        break;
    case RMSG_LEAVE:
        excurs_untrack_area(r);
        excurs_forget_area(r);
        exans_remove_area_triggers(r);
        break;
    case RMSG_TAKEN:
        // A taken response stops being tracked until the interaction waits again, when
        // RMSG_WAIT_AGAIN or RMSG_RESUME_WAITING turns tracking back on. A perpetual one stays
        // tracked throughout.
        if (!exans_perpetual(r)) excurs_set_tracking(r, 0);
        break;
    case RMSG_WAIT_AGAIN:
    case RMSG_RESUME_WAITING:
        excurs_set_tracking(r, 1);
        exans_refresh_area(r);
        break;
    case RMSG_ACTIVE_TRUE:
    case RMSG_ACTIVE_FALSE:
        // The active-if state is kept as a separate switch from tracking, so a change of condition
        // does not undo the pause set by RMSG_TAKEN. The cursor is then updated, as the pointer
        // may be resting on the area.
        excurs_set_enabled(r, m->code == RMSG_ACTIVE_TRUE);
        update_cursor();
        break;
    case RMSG_AREA_CHANGED: exans_refresh_area(r); break;
    default: break;
    }
    return 1;
}

// The target area's matched object when it takes any object.
struct Matched {
    // Also the key: exans_matched_object answers only for this response, and 0 means that nothing
    // is noted.
    NodeId response = 0;
    NodeId icon = 0;
    uint16_t sub = 0;
};
// There is one slot for all target areas, so a later any-object match overwrites an earlier one.
Matched g_matched;

int match_drop(NodeId r, const JudgeRecord& j) {
    pf::RECT area{};
    // The drop point has to lie in the area under either rule; which object was dropped is looked
    // at only after that.
    if (!exans_get_response_rect(r, &area) || !inside(area, j.drop_x, j.drop_y)) return 0;
    if (nd_get_prop(r, EXANS_PROP_ANY_OBJECT)) {
        // Any object will do here, so no list can later tell which one it was. It is noted now,
        // for exans_matched_object, and made known as the response's matched object.
        g_matched = Matched{r, j.object, static_cast<uint16_t>(j.sub)};
        exbr_set_matched_object(r, j.object);
        return 1;
    }
    NodeId icon = 0;
    uint16_t sub = 0;
    // The listed object must agree in both icon and sub-index. The sub-indexes are compared as
    // 16-bit values, so -1 and 0xFFFF are equal.
    return exans_first_listed_object(r, EXANS_LIST_TARGET, &icon, &sub) && icon == j.object &&
           sub == static_cast<uint16_t>(j.sub);
}

void create_button(NodeId r) {
    // Evaluated once and used for both the button object and the active bit, so the two start out
    // in agreement. When the button already exists, the create call leaves it alone.
    const int active = exans_active_if(r);
    exbtn_create_button_object(r, EXOBJ_SUB_BUTTON, active);
    exans_set_active(r, active);
    add_trigger(EXTRIG_KIND_RESPONSE, r, EXANS_EXPR_ACTIVE, EXANS_TRIG_TRUTH);
}

bool menu_may_change(NodeId r, NodeId interaction) {
    // The item follows its condition only while it can be chosen: when it is on the perpetual
    // list, or when its interaction is current and waiting. At other times RMSG_WAIT_AGAIN
    // evaluates the condition afresh.
    return exans_is_perpetual_active(r) ||
           (exk_get_current_icon() == interaction && exk_get_state() == EXK_ST_WAIT);
}

// Keeps the active bit and the event registration in step; the handler below changes them only
// through here.
void set_event_active(NodeId r, int on) {
    exans_set_active(r, on);
    if (on) eevt_activate_response(r);
    else eevt_deactivate_response(r);
}

}  // namespace

int exans_matched_object(NodeId response, NodeId* icon, uint16_t* sub) {
    // On 0 the output variables are left untouched, so the caller must test the answer before
    // using them.
    if (!response || g_matched.response != response) return 0;
    *icon = g_matched.icon;
    *sub = g_matched.sub;
    return 1;
}

void exans_forget_matched() { g_matched = Matched{}; }

int exans_text(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_MATCH: m->result = match_text_entry(r, m); break;
    // The field belongs to the interaction, not to the response, so all its text responses share
    // one. That is why creating and erasing go by m->interaction.
    case RMSG_DISPLAY: extextq_create_field(m->interaction); break;
    case RMSG_ERASE: exobj_erase(m->interaction, EXOBJ_SUB_ENTRY); break;
    default: break;
    }
    return 1;
}

int exans_click_area(NodeId r, ResponseMessage* m) {
    if (m->code != RMSG_MATCH) return click_common(r, m);
    pf::RECT area{};
    // An area matched by entering is left out, or a click in it would count as a second way to
    // match. A response whose rectangle cannot be had does not match.
    m->result = !enter_matching(r) && exans_get_response_rect(r, &area) && inside(area, m->judge.x, m->judge.y) &&
                double_rule(r, m->judge);
    return 1;
}

int exans_hot_object(NodeId r, ResponseMessage* m) {
    if (m->code != RMSG_MATCH) return click_common(r, m);
    // Goes by the object that was clicked, not by the position: its icon number, the low 16 bits
    // of the id, and its sub-index are looked up in the response's own list.
    m->result = !enter_matching(r) && double_rule(r, m->judge) &&
                exans_object_in_list(r, EXANS_LIST_HOT, static_cast<int>(m->judge.object & 0xFFFF), m->judge.sub);
    return 1;
}

int exans_target_area(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
        // Active without asking the condition, and without cursor tracking: unlike a click area it
        // is judged by where an object is dropped.
        exans_set_active(r, 1);
        area_entered(r);
        break;
    case RMSG_LEAVE:
        exans_set_active(r, 0);
        excurs_forget_area(r);
        exans_remove_area_triggers(r);
        break;
    case RMSG_WAIT_AGAIN:
    case RMSG_RESUME_WAITING:
    case RMSG_AREA_CHANGED: exans_refresh_area(r); break;
    case RMSG_MATCH: m->result = match_drop(r, m->judge); break;
    // Comes after RMSG_MATCH, whose match_drop has by then noted the object for an area that takes
    // any.
    case RMSG_MATCHED: exans_move_matched(r); break;
    default: break;
    }
    return 1;
}

int exans_menu(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
        exans_set_active(r, 1);
        add_trigger(EXTRIG_KIND_RESPONSE, r, EXANS_EXPR_ACTIVE, EXANS_TRIG_TRUTH);
        add_trigger(EXTRIG_KIND_DISPLAY, r, EXANS_EXPR_LABEL, 0);
        break;
    case RMSG_LEAVE:
        exans_set_active(r, 0);
        extrig_remove_kind(r, EXTRIG_KIND_RESPONSE);
        extrig_remove_kind(r, EXTRIG_KIND_DISPLAY);
        break;
    // Disabled for perpetual responses too, unlike buttons and click areas, which stay live when
    // perpetual.
    case RMSG_TAKEN: exmenu_enable_item(r, 0); break;
    case RMSG_WAIT_AGAIN:
    case RMSG_RESUME_WAITING:
        // The condition may have changed while the item was disabled, so it is asked again; if
        // false, the item stays as it is.
        if (exans_active_if(r)) exmenu_enable_item(r, 1);
        break;
    case RMSG_ACTIVE_TRUE:
    case RMSG_ACTIVE_FALSE:
        if (menu_may_change(r, nd_get_parent(r))) exmenu_enable_item(r, m->code == RMSG_ACTIVE_TRUE);
        break;
    // The judge record already names the chosen response, so only the one whose item was picked
    // matches.
    case RMSG_MATCH: m->result = m->judge.response == r; break;
    default: break;
    }
    return 1;
}

int exans_key(NodeId r, ResponseMessage* m) {
    if (m->code == RMSG_MATCH) m->result = exhotkey_icon_has_key(static_cast<uint32_t>(m->judge.key), r);
    return 1;
}

int exans_button(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
    case RMSG_DISPLAY:
        // Display does the same work as entry, so a button removed by RMSG_ERASE comes back here.
        // If it is still there, create_button leaves the object as it is.
        if (nd_get_area_expr_flag(r)) exans_add_area_triggers(r);
        create_button(r);
        add_trigger(EXTRIG_KIND_DISPLAY, r, EXANS_EXPR_LABEL, 0);
        if (has_cursor(r)) update_cursor();
        break;
    case RMSG_LEAVE:
    case RMSG_ERASED:
        exobj_erase(r, EXOBJ_SUB_BUTTON);
        excurs_forget_area(r);
        // Cleared together with the object, and before the cursor is updated, so that the update
        // no longer finds the button active.
        exans_set_active(r, 0);
        if (has_cursor(r)) update_cursor();
        extrig_remove_kind(r, EXTRIG_KIND_DISPLAY);
        break;
    case RMSG_TAKEN:
        if (!exans_perpetual(r)) exbtn_set_active(r, 0);
        break;
    case RMSG_WAIT_AGAIN:
    case RMSG_RESUME_WAITING:
        // Activating does nothing when the object has been erased; the next line then makes it
        // anew, with its condition evaluated again.
        exbtn_set_active(r, 1);
        if (!exobj_exists(r, EXOBJ_SUB_BUTTON)) create_button(r);
        exans_refresh_area(r);
        break;
    case RMSG_AREA_CHANGED: exans_refresh_area(r); break;
    case RMSG_ACTIVE_TRUE:
    case RMSG_ACTIVE_FALSE:
        exbtn_set_enabled(r, m->code == RMSG_ACTIVE_TRUE);
        exans_set_active(r, m->code == RMSG_ACTIVE_TRUE);
        break;
    case RMSG_MATCH: m->result = m->judge.response == r; break;
    // Only the object goes. The active bit and the triggers stay, in contrast to RMSG_LEAVE and
    // RMSG_ERASED, since the response is still in play.
    case RMSG_ERASE: exobj_erase(r, EXOBJ_SUB_BUTTON); break;
    default: break;
    }
    return 1;
}

int exans_tries(NodeId r, ResponseMessage* m) {
    if (m->code != RMSG_MATCH) return 1;
    const int tries = static_cast<int16_t>(exbr_get_counter(m->interaction));
    // Matches only while the response has not been visited. With a limit of 3, tries 1 and 2 fail
    // and try 3 matches; once it has been visited, try 4 does not match again.
    m->result = exdecis_visit_count(r) == 0 && tries >= exeval_eval_int(r, EXANS_EXPR_TRIES, 0);
    return 1;
}

int exans_event(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
        add_trigger(EXTRIG_KIND_RESPONSE, r, EXANS_EXPR_ACTIVE, EXANS_TRIG_TRUTH);
        // The condition decides whether the response starts out listening. RMSG_ACTIVE_TRUE and
        // RMSG_ACTIVE_FALSE switch it later.
        set_event_active(r, exans_active_if(r));
        break;
    case RMSG_LEAVE:
    case RMSG_ERASED: set_event_active(r, 0); break;
    case RMSG_ACTIVE_TRUE:
    case RMSG_ACTIVE_FALSE: set_event_active(r, m->code == RMSG_ACTIVE_TRUE); break;
    case RMSG_MATCH: {
        const ScriptValue* event = eevt_judged_event();
        // Without an event being judged, the answer is no match.
        m->result = event && eevt_response_matches(event, r) != 0;
        break;
    }
    default: break;
    }
    return 1;
}
