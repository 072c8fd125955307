// The Interaction executor's entry points: taking a response, the pending
// erase of a response taken on entering its area, the default button,
// direct judging of buttons and menu items, and JudgeString.
#include "interact/exques.h"

#include <string>

#include "flow/exerase.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/extextq.h"
#include "interact/exbtn.h"
#include "interact/exjudge.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "store/open.h"

namespace {

// The interaction whose responses' displays wait to be erased.
NodeId g_pending = 0;

// The option word's high half (bytes 82-83 of the file header) and its
// JudgeString-off bit (bit 30 of the word).
constexpr int kOptionHighWord = 41;
constexpr uint16_t kJudgeStringOff = 0x4000;
constexpr int kBranchShift = 13;

bool valid(NodeId icon) { return icon && nd_is_valid(icon); }

bool perpetual(NodeId response) { return nd_get_prop(response, EXQUES_PROP_PERPETUAL) != 0; }

// The text of JudgeString in the interaction's scope ("" when empty).
std::string judge_string_text(NodeId interaction) {
    ScriptValue lent;
    if (!exvar_get_value(interaction, SVID_JudgeString, 0, &lent)) return {};
    ScriptValue v;
    ev_value_copy(&v, &lent);
    ev_value_convert(&v, EV_STRING);
    const char* t = exvar_lock_text(&v);
    std::string text = t ? t : "";
    exvar_unlock_text(&v);
    ev_value_free(&v);
    return text;
}

}  // namespace

int exques_branch_kind(NodeId response) {
    if (!response) return EXQUES_TRY_AGAIN;
    // The run's copy, which BranchPath may have changed; an icon of another
    // file has only its stored setting.
    if (nd_file_of(response) == open_current_slot()) return (exdata_get_flags(response) >> kBranchShift) & 3;
    return static_cast<int>(nd_get_prop(response, EXQUES_PROP_BRANCH) & 3);
}

int exques_judge_string_off(NodeId icon) {
    return icon && (nd_get_header_word(nd_file_of(icon), kOptionHighWord) & kJudgeStringOff) ? 1 : 0;
}

int exques_take_response(NodeId response, int by_learner) {
    if (!valid(response)) return 0;
    const int flags = by_learner ? EXK_GOTO_ERASE | EXK_GOTO_CALL : EXK_GOTO_ERASE;
    const NodeId parent = nd_get_parent(response);
    const NodeId current = exk_get_current_icon();
    if (parent == current) {
        exk_enter_child(parent, response, flags);
        return 1;
    }
    if (exques_branch_kind(response) != EXQUES_RETURN) {
        exk_jump_to_icon(response, flags);
        return 1;
    }
    // A perpetual response that returns: already running for a call, it
    // is left alone; reached from inside its interaction, it is a jump;
    // from elsewhere the flow calls it and comes back.
    if (exk_is_called(response)) return 1;
    if ((parent == current && exk_get_state() == EXK_ST_WAIT) || nd_is_within(current, parent)) {
        exk_jump_to_icon(response, flags);
        return 1;
    }
    exerase_erase_response(response);
    exk_call_icon(response, by_learner);
    return 1;
}

void exques_note_pending_erase(NodeId response) {
    exques_finish_pending_erase();
    if (!valid(response)) return;
    if (exques_branch_kind(response) == EXQUES_RETURN) exk_note_pending_erase(response);
    else g_pending = nd_get_parent(response);
}

void exques_finish_pending_erase() {
    const NodeId interaction = g_pending;
    g_pending = 0;
    if (valid(interaction)) exerase_erase_children(interaction, 0);
    exk_run_pending_erase();
}

NodeId exques_pending_erase() { return g_pending; }
void exques_reset() { g_pending = 0; }

int exques_judge_pressed_button() {
    NodeId icon = 0;
    uint16_t sub = 0;
    exbtn_get_default(&icon, &sub);
    if (!valid(icon) || sub != EXOBJ_SUB_BUTTON || !exbtn_can_press(icon, sub)) return 0;
    exbtn_press_and_release(icon, sub);
    if (exk_get_current_type() == ICON_INTERACTION) extextq_commit_entry(exk_get_current_icon());
    return 1;
}

void exques_judge_response_directly(NodeId response) {
    if (!valid(response)) return;
    if (perpetual(response) && nd_get_parent(response) != exk_get_current_icon()) {
        exques_take_response(response, 1);
        return;
    }
    JudgeRecord r;
    r.kind = nd_get_response_type(response);
    r.response = response;
    JudgeMatch match;
    if (exjudge_judge_action(&r, &match) && match.response) exques_take_response(match.response, 1);
}

int exques_pause_allowed(NodeId) { return 1; }

int exques_all_perpetual(NodeId interaction) {
    const NodeId other = nd_walk(
        interaction, 0, [](NodeId c, void*) { return nd_get_prop(c, EXQUES_PROP_PERPETUAL) ? 1 : 0; }, nullptr);
    return other ? 0 : 1;
}

int exques_judge_string(NodeId interaction) {
    if (!valid(interaction) || exques_judge_string_off(interaction)) return 0;
    const std::string text = judge_string_text(interaction);
    if (text.empty()) return 0;
    exvar_set_entry_text(interaction, text.c_str());
    JudgeRecord r;
    r.kind = JUDGE_TEXT;
    JudgeMatch match;
    if (!exjudge_judge_in_interaction(interaction, &r, &match) || !match.response) return 0;
    return exques_take_response(match.response, 1);
}
