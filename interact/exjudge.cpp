// Judging (see exjudge.h): the walk that tests responses against one
// learner action, first over the perpetual list, then over the waiting
// interaction's own responses.  The kept records and word sets are in
// exjstore.cpp.
#include "interact/exjudge.h"

#include "flow/exk.h"
#include "flow/extextq.h"
#include "interact/exans.h"
#include "interact/exjudgei.h"
#include "interact/exques.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "store/open.h"

namespace {

constexpr uint32_t kPropPerpetual = 0x1000102;
constexpr uint32_t kPropPressedLook = 0x10b0640;
constexpr uint16_t kExprActive = 1008;
constexpr uint16_t kListHot = 30, kListTargets = 39;
constexpr int kHitTest = 1;
constexpr uint16_t kWord2Active = 0x200;

ExjudgeSources g_sources;

// One judging pass.
struct Walk {
    NodeId interaction = 0;       // 0 in the perpetual pass
    NodeId waiting = 0;           // the perpetual pass skips its responses
    JudgeRecord record;
    int16_t shown_tries = -1;     // the Tries a match test sees, less the try judged
    int file = 0;                 // of the perpetual list's icon numbers
    NodeId deferred = 0;          // the first deferred match
    NodeId result = 0, pressed = 0;
    bool ended = false;
    bool drag = false;            // a click on an object a target area takes
};

// The kinds a response of type b is tested as for an action of kind c:
// a key tests a text entry against the entry text, typed text tests a
// click area, key press, button or hot object as a key, and so on.
// 1 when the response is tested at all (then *b is the handler's type).
int map_kinds(int* b, int* c) {
    if (*b == RESP_CONDITIONAL && *c != JUDGE_TRIES) *c = RESP_CONDITIONAL;
    if (*b == RESP_TRIES) *c = JUDGE_TRIES;
    if (*c == JUDGE_KEY && *b == RESP_TEXT) *c = JUDGE_TEXT;
    if (*c == JUDGE_TEXT && (*b == RESP_CLICK_AREA || *b == RESP_KEY || *b == RESP_BUTTON || *b == RESP_HOT_OBJECT))
        *c = JUDGE_KEY;
    if (*c == JUDGE_KEY && (*b == RESP_CLICK_AREA || *b == RESP_BUTTON || *b == RESP_HOT_OBJECT)) *b = RESP_KEY;
    if (*c == JUDGE_CLICK && *b == RESP_HOT_OBJECT) *c = RESP_HOT_OBJECT;
    return *b == *c;
}

// Message 6 to the response's handler.  With show_try the interaction's
// Tries counts the try being judged while the handler and the active-if
// condition look.
bool test(const Walk& w, NodeId response, int kind, bool show_try) {
    int b = nd_get_response_type(response), c = kind;
    if (!map_kinds(&b, &c)) return false;
    const NodeId interaction = nd_get_parent(response);
    show_try = show_try && b != RESP_CLICK_AREA && b != RESP_KEY && b != RESP_HOT_OBJECT;
    const int16_t saved = show_try ? exbr_get_counter(interaction) : 0;
    if (show_try) exbr_set_counter(interaction, static_cast<int16_t>(w.shown_tries + 1));
    ResponseMessage m;
    m.code = RMSG_MATCH;
    m.interaction = interaction;
    m.judge = w.record;
    m.judge.kind = b;
    exans_send_to_response_type(response, &m);
    const bool matched = m.result != 0 && (b == RESP_BUTTON || exjudge_response_active(response));
    if (show_try) exbr_set_counter(interaction, saved);
    return matched;
}

// Calls fn(icon, sub) over a response's list 30 or 39 ({i16 icon number,
// i16 sub-index} pairs) until it answers false; 1 when it stopped.
template <typename Fn>
int each_listed(NodeId response, uint16_t list, Fn fn) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(response, list, &length);
    if (!p) return 0;
    int stopped = 0;
    for (int at = 0; !stopped && at + 4 <= length; at += 4)
        stopped = !fn(nd_make_id(nd_file_of(response), mem_get_u16(p + at)), mem_get_u16(p + at + 2));
    nd_unlock_attr(response, list, 0, p);
    return stopped;
}

bool target_takes(NodeId response, NodeId object, uint16_t sub) {
    if (!object) return false;
    return each_listed(response, kListTargets, [&](NodeId icon, uint16_t s) { return !(icon == object && s == sub); });
}

// One response in walk order: matches that wait for a better one are
// remembered; any other match ends the walk.
void visit(Walk& w, NodeId response) {
    const int type = nd_get_response_type(response);
    const int kind = w.record.kind;
    if (kind == JUDGE_CLICK && type == RESP_TARGET_AREA &&
        target_takes(response, w.record.object, static_cast<uint16_t>(w.record.sub))) {
        w.drag = w.ended = true;
        return;
    }
    if (!test(w, response, kind, w.interaction != 0)) return;
    const bool perpetual = nd_get_prop(response, kPropPerpetual) != 0;
    const bool deferred = (type == RESP_CONDITIONAL && !perpetual) || type == RESP_TRIES ||
                          (type == RESP_TEXT && kind == JUDGE_KEY);
    if (deferred || type == RESP_CONDITIONAL) {
        if (deferred && !w.deferred) w.deferred = response;
        if (kind == JUDGE_TEXT) {
            w.result = w.deferred ? w.deferred : response;
            w.ended = true;
        }
        return;
    }
    w.result = w.deferred ? w.deferred : response;
    // The pressed look goes with the answer: a deferred match taken in
    // its place is not shown pressed.
    if (w.result == response && (type == RESP_CLICK_AREA || type == RESP_HOT_OBJECT) &&
        nd_get_prop(response, kPropPressedLook))
        w.pressed = response;
    w.ended = true;
}

// A listed response takes part when it is a click area or hot object
// whose condition holds, or when its handler marked it active.
int visit_perpetual(int number, void* data) {
    auto& w = *static_cast<Walk*>(data);
    const NodeId response = nd_make_id(w.file, static_cast<uint16_t>(number));
    if (!nd_is_valid(response) || !nd_is_response(response)) return 1;
    if (w.waiting && nd_get_parent(response) == w.waiting) return 1;
    const int type = nd_get_response_type(response);
    const bool area = type == RESP_CLICK_AREA || type == RESP_HOT_OBJECT;
    if ((area && exjudge_response_active(response)) || (exdata_get_word2(response) & kWord2Active)) visit(w, response);
    return w.ended ? 0 : 1;
}

int answer(const Walk& w, JudgeMatch* out) {
    JudgeMatch m;
    if (w.ended && !w.drag) {
        m.response = w.result;
        m.pressed = w.pressed;
    }
    if (out) *out = m;
    return m.response ? 1 : 0;
}

NodeId waiting_interaction() {
    const NodeId current = exk_get_current_icon();
    if (!current || nd_get_type(current) != ICON_INTERACTION || exk_get_state() != EXK_ST_WAIT) return 0;
    return current;
}

}  // namespace

int exjudge_judge_action(const JudgeRecord* record, JudgeMatch* out) {
    if (out) *out = JudgeMatch{};
    if (!record) return 0;
    const NodeId waiting = waiting_interaction();
    if (waiting) extextq_commit_entry(waiting);
    Walk w;
    w.waiting = waiting;
    w.record = *record;
    w.record.text = nullptr;
    const NodeId current = exk_get_current_icon();
    w.file = current ? nd_file_of(current) : open_current_slot();
    exjudge_for_each_perpetual(visit_perpetual, &w);
    if (w.drag) return 0;
    if (answer(w, out)) {
        if (waiting) exjudge_forget(waiting);
        return 1;
    }
    return waiting ? exjudge_judge_in_interaction(waiting, record, out) : 0;
}

int exjudge_judge_in_interaction(NodeId interaction, const JudgeRecord* record, JudgeMatch* out) {
    if (out) *out = JudgeMatch{};
    if (!record || !nd_is_valid(interaction)) return 0;
    Walk w;
    w.interaction = interaction;
    w.record = *record;
    w.shown_tries = exbr_get_counter(interaction);
    const bool with_text = record->kind == JUDGE_TEXT || record->kind == JUDGE_KEY;
    const char* text = with_text ? exvar_lock_entry_text(interaction) : nullptr;
    w.record.text = text;
    nd_walk(
        interaction, 0,
        [](NodeId child, void* data) {
            auto& walk = *static_cast<Walk*>(data);
            visit(walk, child);
            return walk.ended ? 0 : 1;
        },
        &w);
    if (text) exvar_unlock_entry_text(interaction, text);
    const int matched = answer(w, out);
    if (matched && exques_branch_kind(w.result) == EXQUES_CONTINUE) exjstore_put(interaction, record);
    else exjudge_forget(interaction);
    return matched;
}

NodeId exjudge_continue(NodeId interaction, NodeId response) {
    struct Continue {
        Walk w;
        NodeId found = 0;
    } c;
    if (!nd_is_valid(interaction) || nd_get_parent(response) != interaction || !exjstore_get(interaction, &c.w.record))
        return 0;
    const char* text = exvar_lock_entry_text(interaction);
    c.w.record.text = text;
    nd_walk(
        response, 2,
        [](NodeId s, void* data) {
            auto& c = *static_cast<Continue*>(data);
            int kind = c.w.record.kind;
            // A click or drop kept for a text entry is judged by its entry text.
            if ((kind == JUDGE_CLICK || kind == JUDGE_DROP) && nd_get_response_type(s) == RESP_TEXT) kind = JUDGE_TEXT;
            if (test(c.w, s, kind, false)) c.found = s;
            return c.found ? 0 : 1;
        },
        &c);
    exvar_unlock_entry_text(interaction, text);
    return c.found;
}

NodeId exjudge_check_tries_limit(NodeId interaction) {
    if (!nd_is_valid(interaction)) return 0;
    const NodeId current = exbr_get_current_child(interaction);
    const bool after = current && nd_get_parent(current) == interaction;
    // Message 6 alone: no active-if condition and no try shown.
    return nd_walk(
        after ? current : interaction, after ? 2 : 0,
        [](NodeId s, void*) {
            if (nd_get_response_type(s) != RESP_TRIES) return 1;
            ResponseMessage m;
            m.code = RMSG_MATCH;
            m.interaction = nd_get_parent(s);
            m.judge.kind = JUDGE_TRIES;
            exans_send_to_response_type(s, &m);
            return m.result ? 0 : 1;
        },
        nullptr);
}

int exjudge_judge_entry() {
    const NodeId interaction = exk_get_current_icon();
    if (!interaction || nd_get_type(interaction) != ICON_INTERACTION) return 0;
    extextq_commit_entry(interaction);
    JudgeRecord r;
    r.kind = JUDGE_TEXT;
    JudgeMatch m;
    if (exjudge_judge_in_interaction(interaction, &r, &m)) {
        exques_take_response(m.response, 1);
        return 1;
    }
    exbr_add_counter(interaction, 1);
    extrig_fire(EXTRIG_EVENT_INTERACTION, interaction);
    extextq_activate_field(interaction, 0, 0);
    return 0;
}

int exjudge_response_active(NodeId response) { return exeval_eval_bool(response, kExprActive, 1); }

ExobjKey exjudge_hit_hot_object(NodeId response, int x, int y) {
    ExobjKey hit;
    each_listed(response, kListHot, [&](NodeId icon, uint16_t sub) {
        uint8_t* r = exobj_find(icon, sub);
        if (!r) return true;
        DisplayMessage m;
        m.x = x;
        m.y = y;
        const bool yes = dobj_send(r, kHitTest, &m) != 0;
        dml_unlock(exobj_display_list());
        if (yes) hit = ExobjKey{icon, sub};
        return !yes;
    });
    return hit;
}

void exjudge_set_sources(const ExjudgeSources* sources) {
    if (!sources) {
        g_sources = ExjudgeSources{};
        return;
    }
    if (sources->for_each_perpetual) g_sources.for_each_perpetual = sources->for_each_perpetual;
    if (sources->response_rect) g_sources.response_rect = sources->response_rect;
}

void exjudge_for_each_perpetual(int (*fn)(int icon_number, void* data), void* data) {
    (g_sources.for_each_perpetual ? g_sources.for_each_perpetual : exans_for_each_perpetual)(fn, data);
}

int exjudge_response_rect(NodeId response, pf::RECT* out) {
    return (g_sources.response_rect ? g_sources.response_rect : exans_get_response_rect)(response, out);
}

void exjudge_clear_record(JudgeRecord* record) {
    if (record) *record = JudgeRecord{};
}
