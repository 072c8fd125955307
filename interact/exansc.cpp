// Conditionals and time limits: the responses that fire by themselves.
#include "flow/exobj.h"
#include "interact/exansi.h"
#include "interact/exclock.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "script/extrig.h"

namespace {

// Mode 1 polls the condition while it is true; mode 2 fires when it turns
// true.  A perpetual conditional always uses mode 2.
constexpr int kWhileTrue = 1, kOnChange = 2;

int mode_of(NodeId r) {
    return exans_perpetual(r) ? kOnChange : static_cast<int>(nd_get_prop(r, EXANS_PROP_COND_MODE) & 3);
}

int condition(NodeId r) { return exeval_eval_bool(r, EXANS_EXPR_CONDITION, 0) ? 1 : 0; }

void hold(NodeId r, int on) {
    const uint16_t f = extrig_get_flags(r, EXANS_EXPR_CONDITION);
    extrig_set_flags(r, EXANS_EXPR_CONDITION,
                     static_cast<uint16_t>(on ? f | EXTRIG_FLAG_SUSPENDED : f & ~EXTRIG_FLAG_SUSPENDED));
}

void store_value(NodeId r, int truth) {
    ScriptValue v;
    ev_value_set_int(truth, &v);
    extrig_set_value(r, EXANS_EXPR_CONDITION, &v);
}

int stored_value(NodeId r) {
    ScriptValue v;
    if (!extrig_get_value(r, EXANS_EXPR_CONDITION, &v)) return 0;
    return ev_get_int(&v) != 0;
}

// Waiting (again): a condition that turned true while the trigger was
// held fires now, unless the flow is paused.
void resume_waiting(NodeId r) {
    const int now = condition(r);
    if (!exans_word2_bits(r, EXANS_COND_PAUSED)) hold(r, 0);
    if (!stored_value(r) && now) {
        store_value(r, 0);
        extrig_task_evaluate(static_cast<int32_t>(r), EXANS_EXPR_CONDITION);
    } else {
        store_value(r, now);
    }
}

void on_change(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER:
        extrig_add(EXTRIG_KIND_RESPONSE, r, EXANS_EXPR_CONDITION, EXANS_TRIG_TRUTH, 0);
        store_value(r, condition(r));
        break;
    case RMSG_CONDITION_CHANGED: {
        auto* value = static_cast<ScriptValue*>(m->extra);
        if (value && ev_value_truth(value)) exques_take_response(r, 0);
        break;
    }
    case RMSG_TAKEN:
        exans_set_word2_bits(r, EXANS_COND_SUSPENDED, 1);
        hold(r, 1);
        break;
    case RMSG_PAUSE:
        exans_set_word2_bits(r, EXANS_COND_PAUSED, 1);
        hold(r, 1);
        break;
    case RMSG_RESUME:
        exans_set_word2_bits(r, EXANS_COND_PAUSED, 0);
        if (!exans_word2_bits(r, EXANS_COND_SUSPENDED)) hold(r, 0);
        break;
    case RMSG_WAIT_AGAIN:
        exans_set_word2_bits(r, EXANS_COND_SUSPENDED, 0);
        resume_waiting(r);
        break;
    case RMSG_RESUME_WAITING: resume_waiting(r); break;
    case RMSG_LEAVE:
        // Only leaving ends the trigger: the erase of the interaction's
        // displays when a response is taken keeps it held, with its last
        // value, so that waiting again can tell a change to true.
        exans_set_word2_bits(r, EXANS_COND_PAUSED | EXANS_COND_SUSPENDED, 0);
        hold(r, 0);
        extrig_remove_kind(r, EXTRIG_KIND_RESPONSE);
        break;
    default: break;
    }
}

void while_true(NodeId r, int code) {
    const auto a = static_cast<int32_t>(r);
    switch (code) {
    case RMSG_ENTER:
    case RMSG_WAIT_AGAIN:
    case RMSG_RESUME_WAITING: extask_add(EXTASK_RESPONSE, a, 0, 1); break;
    case RMSG_LEAVE:
    case RMSG_TAKEN:
    case RMSG_ERASED: extask_remove(EXTASK_RESPONSE, a, 0); break;
    default: break;
    }
}

bool has_limit(NodeId r) { return nd_get_attr_size_bytes(r, EXANS_EXPR_TIME) > 0; }
int32_t limit_ms(NodeId r) { return exeval_time_limit_ms(r, EXANS_EXPR_TIME); }
bool clock_shown(NodeId r) { return nd_get_prop(r, EXANS_PROP_CLOCK_SHOWN) != 0; }

void start_clock(NodeId r) {
    exans_set_active(r, 1);
    if (has_limit(r)) exclock_start_clock(r, limit_ms(r), clock_shown(r) ? 1 : 0, 1);
}

// After a pause: 1 resumes the clock; 2 starts it again; 3 starts it
// again unless it ran out and the response does not restart it.
void clock_after_pause(NodeId r) {
    switch (nd_get_prop(r, EXANS_PROP_CLOCK_PAUSE) & 3) {
    case 1: exclock_resume(r); break;
    case 2: exclock_restart(r, limit_ms(r), 0); break;
    case 3: exclock_restart(r, limit_ms(r), nd_get_prop(r, EXANS_PROP_CLOCK_RESTART) ? 0 : 1); break;
    default: break;
    }
}

}  // namespace

int exans_conditional(NodeId r, ResponseMessage* m) {
    if (m->code == RMSG_MATCH) {
        m->result = condition(r);
        return 1;
    }
    if (m->code == RMSG_ENTER) exans_set_active(r, 1);
    const int mode = mode_of(r);
    if (mode == kWhileTrue) while_true(r, m->code);
    else if (mode == kOnChange) on_change(r, m);
    return 1;
}

int exans_time_limit(NodeId r, ResponseMessage* m) {
    switch (m->code) {
    case RMSG_ENTER: start_clock(r); break;
    case RMSG_WAIT_AGAIN:
        if (!exobj_exists(r, EXOBJ_SUB_CLOCK)) start_clock(r);
        else if (nd_get_prop(r, EXANS_PROP_CLOCK_RESTART)) exclock_restart(r, limit_ms(r), 0);
        break;
    case RMSG_LEAVE:
        exans_set_active(r, 0);
        exobj_erase(r, EXOBJ_SUB_CLOCK);
        break;
    case RMSG_ERASE: exobj_erase(r, EXOBJ_SUB_CLOCK); break;
    case RMSG_MATCHED: m->result = exans_active_if(r); break;
    case RMSG_PAUSE:
        if (nd_get_prop(r, EXANS_PROP_CLOCK_PAUSE) & 3) exclock_pause(r);
        break;
    case RMSG_RESUME: clock_after_pause(r); break;
    case RMSG_DISPLAY:
        if (has_limit(r) && clock_shown(r)) exclock_start_clock(r, limit_ms(r), 1, 1);
        break;
    default: break;
    }
    return 1;
}

int exans_poll_condition(int32_t response, int32_t) {
    const auto r = static_cast<NodeId>(response);
    if (!nd_is_valid(r)) return 0;
    if (!condition(r)) return 1;
    exques_take_response(r, 0);
    return 0;
}
