// The response types' handler table and the dispatcher that sends one
// response message to every response of an interaction, with the
// interaction-level work that goes with each message.
#include "interact/exans.h"

#include <string>

#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/extextq.h"
#include "interact/exansi.h"
#include "interact/excurs.h"
#include "interact/exhotkey.h"
#include "interact/exjudge.h"
#include "interact/exmenu.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/svid.h"

namespace {

// Types index the table directly. The highest declared one, RESP_EVENT, is 12, so 14 slots cover
// them all.
constexpr int kSlots = 14;
ExansHandler g_handlers[kSlots] = {};

// The walk itself, not a copy, travels in extra. What a handler changes there is seen by the rest
// of the walk and by interaction_work().
int send(NodeId response, int code, ExansWalk* walk) {
    ResponseMessage m;
    m.code = code;
    m.interaction = walk->interaction;
    m.extra = walk;
    return exans_send_to_response_type(response, &m);
}

// One response of the walk: its part of the interaction's bookkeeping,
// then the message.  A perpetual response hears only the entry, which
// lists it (ahead of those of interactions entered earlier).
int visit(NodeId child, void* data) {
    auto* w = static_cast<ExansWalk*>(data);
    const int type = nd_get_response_type(child);
    const int perpetual = exans_perpetual(child);
    // These tallies come before the perpetual test, so perpetual text and menu responses count for
    // every code, also for those they are not sent.
    if (type == RESP_TEXT) w->has_entry = 1;
    if (type == RESP_MENU) {
        ++w->menu_items;
        if (perpetual) ++w->perpetual_menu_items;
    }
    if (perpetual) {
        if (w->code != RMSG_ENTER) return 1;
        // The position grows with each perpetual response met, so those of one interaction are
        // listed in flowline order.
        exans_list_insert(child, ++w->perpetual_position);
    } else {
        w->all_perpetual = 0;
    }
    send(child, w->code, w);
    return 1;
}

// The interaction's PresetEntry goes into its field and becomes the entry
// text (also when empty, when forced).
void fill_from_preset(NodeId i, int forced, int take_focus) {
    ScriptValue lent;
    std::string text;
    if (exvar_get_value(i, SVID_PresetEntry, 0, &lent)) {
        ScriptValue v;
        // The conversion works on a copy, so the value exvar_get_value() handed out keeps its
        // type. The characters move into a std::string before the copy is unlocked and freed.
        ev_value_copy(&v, &lent);
        ev_value_convert(&v, EV_STRING);
        const char* t = exvar_lock_text(&v);
        text = t ? t : "";
        exvar_unlock_text(&v);
        ev_value_free(&v);
    }
    // Unless forced, an empty or missing preset changes nothing: the field's text, the entry and
    // the activation stay as they are.
    if (text.empty() && !forced) return;
    // A successful exobj_find() is paired with one dml_unlock(); after a null there is nothing to
    // release.
    if (uint8_t* field = exobj_find(i, EXOBJ_SUB_ENTRY)) {
        extextq_set_field_text(field, text.c_str());
        dml_unlock(exobj_display_list());
    }
    extextq_commit_entry(i);
    extextq_activate_field(i, 0, take_focus);
}

void update_cursor() { excurs_update(nullptr, 0, 0); }

// Runs after the walk because it depends on the finished tallies and on the cursor request.
void entered(const ExansWalk& w) {
    const NodeId i = w.interaction;
    exhotkey_collect(i);
    if (w.has_entry) {
        if (uint8_t* field = exobj_find(i, EXOBJ_SUB_ENTRY)) {
            // A field that left() kept on screen was given a sequence number there; it goes back
            // to 0 before the field is created again.
            exobj_set_seq(field, 0);
            dml_unlock(exobj_display_list());
        }
        extextq_create_field(i);
        fill_from_preset(i, 1, 1);
    }
    if (w.menu_items) {
        // With three menu items, one of them perpetual, the refresh is tried first and the menu is
        // added only if that answers 0. With two of two perpetual, the menu is added straight
        // away.
        const bool some_not_perpetual = w.menu_items > w.perpetual_menu_items;
        if (!some_not_perpetual || !exmenu_refresh_interaction_menu(i, 1)) exmenu_add_interaction_menu(i);
    }
    if (w.cursor_asked) update_cursor();
}

// Left: a typed answer stays on screen, inactive, unless it is empty or
// the interaction asks for its field to go.
void left(const ExansWalk& w) {
    const NodeId i = w.interaction;
    exhotkey_clear();
    exjudge_forget(i);
    exjudge_forget_words(i);
    if (w.has_entry) {
        // The commit is the left operand, so it runs even when the property asks for the field to
        // go.
        if (!extextq_commit_entry(i) || nd_get_prop(i, EXANS_PROP_ERASE_FIELD)) {
            exobj_erase(i, EXOBJ_SUB_ENTRY);
        } else {
            extextq_deactivate_field(i);
            if (uint8_t* field = exobj_find(i, EXOBJ_SUB_ENTRY)) {
                exobj_set_seq(field, exseq_next_number());
                DisplayMessage m;
                dobj_send(field, 8, &m);
                dml_unlock(exobj_display_list());
            }
        }
    }
    // Perpetual items outlast the interaction. Three items with one perpetual rebuild the menu,
    // three with none remove it, and a menu of perpetual items only is left alone.
    if (w.menu_items > w.perpetual_menu_items) {
        if (w.perpetual_menu_items) exmenu_refresh_interaction_menu(i, 0);
        else exmenu_remove_interaction_menu(i);
    }
}

void waiting_again(const ExansWalk& w, int forced) {
    const NodeId i = w.interaction;
    exhotkey_collect(i);
    if (w.has_entry) {
        // Unlike on entry, a field still on screen is reused and merely made active again.
        if (!exobj_exists(i, EXOBJ_SUB_ENTRY)) extextq_create_field(i);
        extextq_set_field_state(i, 1);
        fill_from_preset(i, forced, 0);
    }
    if (w.menu_items) exmenu_add_interaction_menu(i);
    update_cursor();
}

// Codes without a case, such as RMSG_PAUSE, need nothing beyond the message to each response.
void interaction_work(const ExansWalk& w) {
    switch (w.code) {
    case RMSG_ENTER: entered(w); break;
    case RMSG_LEAVE: left(w); break;
    case RMSG_TAKEN:
        exhotkey_clear();
        extextq_deactivate_field(w.interaction);
        break;
    case RMSG_WAIT_AGAIN:
        excurs_note_reset();
        // With the entry flag clear the preset is forced, so even an empty one replaces the entry.
        // With it set, an empty preset leaves the entry alone, as RMSG_RESUME_WAITING does in
        // every case.
        waiting_again(w, exmisc_get_entry_flag() ? 0 : 1);
        break;
    case RMSG_RESUME_WAITING: waiting_again(w, 0); break;
    default: break;
    }
}

}  // namespace

void exans_set_handler(int type, ExansHandler handler) {
    if (type >= 0 && type < kSlots) g_handlers[type] = handler;
}

int exans_send_to_response_type(NodeId response, ResponseMessage* msg) {
    if (!msg) return 1;
    // A match test goes by judge.kind, so a response can be tested by the handler of a type other
    // than its own.
    const int type = msg->code == RMSG_MATCH ? msg->judge.kind : nd_get_response_type(response);
    if (type < 0 || type >= kSlots || !g_handlers[type]) return 1;
    return g_handlers[type](response, msg);
}

int exans_send_code(NodeId response, int code, NodeId interaction) {
    ResponseMessage m;
    m.code = code;
    m.interaction = interaction;
    // result starts at 0, so a time limit counts as inactive unless its handler fills the field
    // in.
    const int answer = exans_send_to_response_type(response, &m);
    if (code != RMSG_MATCHED) return answer;
    // A type that does not answer the question is always active.
    return nd_get_response_type(response) == RESP_TIME_LIMIT ? m.result : 1;
}

int exans_dispatch(NodeId interaction, int code) {
    if (!interaction || !nd_is_valid(interaction)) return 0;
    // Each dispatch starts a new walk, so the tallies describe this message only. The
    // interaction's own work must stay after nd_walk(), which gathers them.
    ExansWalk w;
    w.interaction = interaction;
    w.code = code;
    nd_walk(interaction, 0, visit, &w);
    interaction_work(w);
    return 0;
}

int exans_active_if(NodeId response) { return exeval_eval_bool(response, EXANS_EXPR_ACTIVE, 1) ? 1 : 0; }

int exans_perpetual(NodeId response) { return nd_get_prop(response, EXANS_PROP_PERPETUAL) ? 1 : 0; }

uint16_t exans_word2_bits(NodeId response, uint16_t mask) { return exdata_get_word2(response) & mask; }

// Bits outside the mask keep their value: switching EXANS_ACTIVE (0x0200) off in 0x0201 leaves
// 0x0001.
void exans_set_word2_bits(NodeId response, uint16_t mask, int on) {
    const uint16_t w = exdata_get_word2(response);
    exdata_set_word2(response, static_cast<uint16_t>(on ? w | mask : w & ~mask));
}

void exans_set_active(NodeId response, int on) { exans_set_word2_bits(response, EXANS_ACTIVE, on); }
int exans_is_active(NodeId response) { return exans_word2_bits(response, EXANS_ACTIVE) ? 1 : 0; }
