// Media synchronisation (see exsync.h).
#include "flow/exsync.h"

#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "store/experm.h"

namespace {

// One counter for each level, of which only entries 0 to g_top count. exsync_push zeroes the slot
// it opens, so pop and reset can leave old values behind. g_top is the index of the top level and
// -1 when the stack is empty.
int32_t g_counters[EXSYNC_LEVELS] = {};
int g_top = -1;
// Entries nested inside the top level whose push failed.
int g_overflow = 0;
ExsyncClockHooks g_clock;

constexpr int kSyncEnters = 1, kSyncFinishes = 2;
constexpr int kResponseTrue = 4, kResponseFalse = 5;

void set_bits(NodeId child, uint16_t bits) { exdata_set_word2(child, exdata_get_word2(child) | bits); }
void clear_bits(NodeId child, uint16_t bits) {
    exdata_set_word2(child, static_cast<uint16_t>(exdata_get_word2(child) & ~bits));
}
bool has_bit(NodeId child, uint16_t bit) { return (exdata_get_word2(child) & bit) != 0; }

// The truth of a value the caller keeps (lists are true, as the
// interpreter has them).
int truth_of(const ScriptValue* v) {
    if (!v) return 0;
    switch (ev_type(v)) {
    case EV_INT: return ev_get_int(v) != 0;
    case EV_REAL: return ev_get_real(v) != 0.0;
    default: break;
    }
    if (ev_is_list_type(v)) return 1;
    // The truth is taken from a copy so that the caller's value stays as it is. The copy is freed
    // here, and a copy that fails counts as false.
    ScriptValue copy;
    if (ev_value_copy(&copy, v)) return 0;
    const int t = ev_value_truth(&copy);
    ev_value_free(&copy);
    return t ? 1 : 0;
}

bool time_mode(NodeId child) { return nd_get_prop(child, EXSYNC_PROP_MODE) == 1; }

// Reads the trigger's flags first and changes one bit, so the other flags survive.
void set_suspended(NodeId child, bool on) {
    const uint16_t f = extrig_get_flags(child, EXSYNC_EXPR_CONDITION);
    extrig_set_flags(child, EXSYNC_EXPR_CONDITION,
                     static_cast<uint16_t>(on ? f | EXTRIG_FLAG_SUSPENDED : f & ~EXTRIG_FLAG_SUSPENDED));
}

// Stored as integer 0 or 1. resume_after_branch later compares the condition with this value to
// see whether it changed during the branch.
void store_truth(NodeId child, int truth) {
    ScriptValue v;
    ev_value_set_int(truth ? 1 : 0, &v);
    extrig_set_value(child, EXSYNC_EXPR_CONDITION, &v);
}

void arm(NodeId child) {
    set_bits(child, EXSYNC_ARMED);
    if (time_mode(child)) {
        if (g_clock.start) g_clock.start(child, exeval_time_limit_ms(child, EXSYNC_EXPR_TIME));
        return;
    }
    // The present truth is stored only once the trigger has been added. It is the starting value
    // for later comparisons.
    if (extrig_add(EXTRIG_KIND_SYNC, child, EXSYNC_EXPR_CONDITION, EXTRIG_FLAG_TRUTH, 0))
        store_truth(child, exeval_eval_bool(child, EXSYNC_EXPR_CONDITION, 0));
}

// Both suspension bits go, whichever was set, so that a later arming does not start out suspended.
// The trigger's suspended flag is lifted before the trigger is removed, while there is still one
// to address.
void disarm(NodeId child) {
    clear_bits(child, EXSYNC_BRANCH | EXSYNC_PAUSE);
    if (time_mode(child)) {
        exobj_erase(child, EXOBJ_SUB_CLOCK);
        return;
    }
    set_suspended(child, false);
    extrig_remove_kind(child, EXTRIG_KIND_SYNC);
}

void suspend(NodeId child, uint16_t bit) {
    // Branch and pause have separate bits because they can overlap, while a condition child has
    // just one suspended flag for both. The bits record which reason still holds: with both set
    // the word contains 0x3000.
    set_bits(child, bit);
    if (time_mode(child)) {
        if (g_clock.pause) g_clock.pause(child);
    } else {
        set_suspended(child, true);
    }
}

// Back from a branch: a condition that turned true meanwhile fires on the
// next trigger pass; one that changed otherwise is only noted.
void resume_after_branch(NodeId child) {
    clear_bits(child, EXSYNC_BRANCH);
    if (time_mode(child)) {
        if (g_clock.resume) g_clock.resume(child);
        return;
    }
    ScriptValue stored;
    if (!extrig_get_value(child, EXSYNC_EXPR_CONDITION, &stored)) return;
    const int was = truth_of(&stored);
    const int now = exeval_eval_bool(child, EXSYNC_EXPR_CONDITION, 0) ? 1 : 0;
    // A pause that still holds keeps the trigger suspended; resume_after_pause lifts it later.
    if (!has_bit(child, EXSYNC_PAUSE)) set_suspended(child, false);
    // From 0 to 1, the stored value is set to 0 and the trigger marked, so the next pass still
    // finds the change to true. From 1 to 0, just the new value is noted and the child is not
    // entered. With equal values nothing is written.
    if (!was && now) {
        store_truth(child, 0);
        extrig_mark(child, EXSYNC_EXPR_CONDITION);
    } else if (was != now) {
        store_truth(child, now);
    }
}

void resume_after_pause(NodeId child) {
    clear_bits(child, EXSYNC_PAUSE);
    // The pause ended inside a branch: 0x3000 has become 0x1000, and the child stays suspended
    // until the branch ends.
    if (has_bit(child, EXSYNC_BRANCH)) return;
    if (time_mode(child)) {
        if (g_clock.resume) g_clock.resume(child);
    } else {
        set_suspended(child, false);
    }
}

bool is_media(NodeId icon) {
    const int t = nd_get_type(icon);
    return t == ICON_MOVIE || t == ICON_SOUND;
}

}  // namespace

void exsync_set_clock_hooks(const ExsyncClockHooks* hooks) {
    // Null removes all three hooks; a non-null argument replaces just the hooks it fills in.
    if (!hooks) {
        g_clock = ExsyncClockHooks{};
        return;
    }
    if (hooks->start) g_clock.start = hooks->start;
    if (hooks->pause) g_clock.pause = hooks->pause;
    if (hooks->resume) g_clock.resume = hooks->resume;
}

int exsync_reset() {
    g_top = -1;
    // A leftover overflow count would make the next exsync_leave_level skip its pop.
    g_overflow = 0;
    return 1;
}

int exsync_push() {
    if (g_top >= EXSYNC_LEVELS - 1) return 0;
    g_counters[++g_top] = 0;
    return 1;
}

int exsync_pop() {
    if (g_top < 0) return 0;
    --g_top;
    return 1;
}

NodeId exsync_next_child(NodeId media_icon) {
    if (g_top < 0) return 0;
    // Counts before looking up, so a fresh level starts with child 1. With three children the
    // fourth call asks for position 4 and gets 0, and so do later calls until
    // exsync_restart_level.
    const int n = ++g_counters[g_top];
    return nd_get_nth_child(n, media_icon, 2);
}

void exsync_restart_level() {
    if (g_top >= 0) g_counters[g_top] = 0;
}

int exsync_depth() { return g_top + 1; }

int exsync_enter_level() {
    // After one failed push no further push is tried until the overflow is used up, so that leaves
    // match entries in reverse order. Entries 11 and 12 raise it to 2, their leaves bring it back
    // to 0, and the next leave pops the tenth level.
    if (g_overflow == 0 && exsync_push()) return 1;
    ++g_overflow;
    return 0;
}

void exsync_leave_level() {
    if (g_overflow > 0) {
        --g_overflow;
        return;
    }
    exsync_pop();
}

int exsync_entry_has_level() { return g_overflow == 0 && g_top >= 0; }

void exsync_send(NodeId media_icon, int code) {
    // The next sibling is read after the child has handled the message, so handling must not
    // unlink the child. Each child gets a fresh message, and nothing written into it reaches the
    // next one.
    for (NodeId child = nd_get_first_child(media_icon); child; child = nd_get_next(child)) {
        ExsyncMessage m;
        m.code = code;
        m.parent = media_icon;
        exsync_handle(child, &m);
    }
}

int exsync_handle(NodeId child, ExsyncMessage* m) {
    switch (m->code) {
    case EXSYNC_ARM: arm(child); break;
    case EXSYNC_DISARM:
    case EXSYNC_DISARM_ALSO: disarm(child); break;
    case EXSYNC_BRANCH_START: suspend(child, EXSYNC_BRANCH); break;
    case EXSYNC_PAUSE_START: suspend(child, EXSYNC_PAUSE); break;
    case EXSYNC_BRANCH_END:
    case EXSYNC_RESUME: resume_after_branch(child); break;
    case EXSYNC_PAUSE_END: resume_after_pause(child); break;
    case EXSYNC_CLOCK_EXPIRED:
        m->clock_word = 0;
        exsync_enter_child(child);
        break;
    case EXSYNC_CONDITION:
        // Only a condition that became true enters the child; a change to false has no effect
        // here.
        if (m->args && m->args[0]) exsync_enter_child(child);
        break;
    default: break;
    }
    return 1;
}

int exsync_is_child(NodeId icon) { return icon && nd_is_valid(icon) && is_media(nd_get_parent(icon)) ? 1 : 0; }

void exsync_trigger_handler(NodeId child, int property, const ScriptValue* value, int32_t) {
    const int truth = truth_of(value);
    const NodeId parent = nd_get_parent(child);
    if (property == EXSYNC_EXPR_CONDITION) {
        // The array lives on this stack frame, so a receiver must not keep the args pointer after
        // exsync_handle returns.
        const int32_t args[1] = {truth};
        ExsyncMessage m;
        m.code = EXSYNC_CONDITION;
        m.parent = parent;
        m.args = args;
        exsync_handle(child, &m);
    } else if (property == EXSYNC_PROP_RESPONSE_CONDITION) {
        if (auto send = evsf_services().exans_send_to_response_type)
            send(child, truth ? kResponseTrue : kResponseFalse, parent);
    }
}

void exsync_enter_child(NodeId child) { exk_enter_child(nd_get_parent(child), child, EXK_GOTO_ERASE); }

void exsync_icon_finished(int type, NodeId icon) {
    // The second event is sent only when the first call answers nonzero, so a finish taken by the
    // first is not reported twice.
    if (experm_sync_event(kSyncEnters, type, icon)) experm_sync_event(kSyncFinishes, type, icon);
}

void exsync_register() {
    extrig_set_handler(EXTRIG_KIND_SYNC, exsync_trigger_handler);
    ExkServices s;
    s.sync_reset = [] { exsync_reset(); };
    s.sync_icon_finished = exsync_icon_finished;
    exk_set_services(&s);
    exsync_reset();
}

void exsync_unregister() {
    extrig_set_handler(EXTRIG_KIND_SYNC, nullptr);
    // Null clears the clock hooks, so a time child armed after this starts no clock.
    exsync_set_clock_hooks(nullptr);
    exsync_reset();
}
