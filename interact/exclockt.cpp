// The inactivity time-out, module 19, the clock's variables and
// TimeOutGoTo, and the hooks by which the layers below reach them.
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "interact/exclock.h"
#include "script/cmi.h"
#include "script/evsf.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/sfstrint.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/svset.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "store/open.h"

namespace {

struct Timeout {
    NodeId target = 0;
    int32_t limit = 0;      // ms, 0 off
    int32_t task_a = 0;     // (1, 1) while it runs, (0, 0) stopped
    int32_t task_b = 0;
};
Timeout g_to;
uint32_t g_start_tick = 0;
bool g_skip_first = false;

bool running() { return g_to.task_a == 1; }

// The time-out may run: set, a run that goes on, a window to show it.
bool may_run() { return exclock_timeout_is_set() && !exk_get_suspended() && exk_has_presentation(); }

// Stops it, stores the settings and starts it again when it may.
void set_timeout(NodeId target, int32_t limit) {
    if (running()) exclock_stop_timeout();
    g_to.target = target;
    g_to.limit = limit;
    if (target && limit && !exk_flow_ended() && exk_has_presentation()) exclock_start_timeout();
}

void write_block(uint8_t* p) {
    mem_put_u32(p, g_to.target);
    mem_put_u32(p + 4, static_cast<uint32_t>(g_to.limit));
    mem_put_u32(p + 8, static_cast<uint32_t>(g_to.task_a));
    mem_put_u32(p + 12, static_cast<uint32_t>(g_to.task_b));
}

// A saved record is taken only when it could have been written: a valid
// target or none, a limit of at least 0, task words (1, 1) or (0, 0).
int read_block(const uint8_t* p) {
    Timeout t;
    t.target = mem_get_u32(p);
    t.limit = static_cast<int32_t>(mem_get_u32(p + 4));
    t.task_a = static_cast<int32_t>(mem_get_u32(p + 8));
    t.task_b = static_cast<int32_t>(mem_get_u32(p + 12));
    const bool words = (t.task_a == 1 && t.task_b == 1) || (t.task_a == 0 && t.task_b == 0);
    if ((t.target && !nd_is_valid(t.target)) || t.limit < 0 || !words) return EX_ERR_STATE_SIZE;
    g_to = t;
    g_start_tick = running() ? clk_get_ticks() : 0;
    g_skip_first = false;
    return 0;
}

int read_var(int id, NodeId icon, ScriptValue* out) {
    switch (id) {
    case SVID_TimeRemaining: ev_value_set_real(exclock_remaining(icon) / 1000.0, out); return 1;
    case SVID_TimeOutLimit: ev_value_set_real(exclock_get_timeout_limit(), out); return 1;
    case SVID_TimeOutRemaining: ev_value_set_real(exclock_get_timeout_remaining(), out); return 1;
    default: return 0;
    }
}

int write_var(int id, NodeId, const ScriptValue* value) {
    if (id != SVID_TimeOutLimit) return 0;
    exclock_set_timeout_limit(ev_get_real(value));
    return 1;
}

const SysvarOwner kOwner{read_var, write_var, nullptr, nullptr};

// TimeOutGoTo([icon]): without an icon, or with one that is no icon of
// the piece, the time-out has no target.
int32_t sf_timeout_goto(int argc, ScriptValue* argv) {
    const auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    exclock_set_timeout_target(icon);
    return 0;
}

void clear_target() { exclock_set_timeout_target(0); }

void start_decision_clock(NodeId icon, int32_t limit, int show) { exclock_start_clock(icon, limit, show, 0); }

}  // namespace

ExclockTimeout exclock_timeout_settings() { return ExclockTimeout{g_to.target, g_to.limit}; }
int exclock_timeout_is_set() { return g_to.target && g_to.limit ? 1 : 0; }
int exclock_timeout_running() { return running() ? 1 : 0; }

void exclock_set_timeout_target(NodeId icon) {
    // Only a valid icon is kept: the saved record of any other could not
    // be taken back on restore.
    if (icon && !nd_is_valid(icon)) icon = 0;
    if (running() && icon) {
        g_to.target = icon;
        return;
    }
    if (icon != g_to.target) set_timeout(icon, g_to.limit);
}

void exclock_set_timeout_limit(double seconds) {
    const int32_t limit = exeval_seconds_to_ms(seconds);
    if (limit != g_to.limit) set_timeout(g_to.target, limit);
}

double exclock_get_timeout_limit() { return g_to.limit * 0.001; }

double exclock_get_timeout_remaining() {
    if (!running()) return g_to.limit * 0.001;
    const int64_t left = static_cast<int64_t>(g_to.limit) - static_cast<int64_t>(clk_get_ticks() - g_start_tick);
    return left > 0 ? left * 0.001 : 0.0;
}

void exclock_start_timeout() {
    if (running()) return;
    g_start_tick = clk_get_ticks();
    g_skip_first = true;
    g_to.task_a = g_to.task_b = 1;
    extask_add(EXTASK_CLOCK, 1, 1, g_to.limit > 0 ? g_to.limit : 1);
}

void exclock_stop_timeout() {
    extask_remove(EXTASK_CLOCK, 1, 1);
    g_to.task_a = g_to.task_b = 0;
    g_start_tick = 0;
    g_skip_first = false;
}

void exclock_timeout_activity() {
    if (!may_run()) return;
    if (running()) exclock_stop_timeout();
    exclock_start_timeout();
}

void exclock_timeout_ensure() {
    if (may_run() && !running()) exclock_start_timeout();
}

int exclock_timeout_task() {
    if (!running()) return 0;
    // The first tick after a start is skipped when it comes before the
    // limit has run: a task may tick at once when it is added.  One that
    // first ticks a whole period later is on time.
    if (g_skip_first) {
        g_skip_first = false;
        if (static_cast<int64_t>(clk_get_ticks() - g_start_tick) < g_to.limit) return 1;
    }
    if (!g_to.limit || !g_to.target || exk_flow_ended() || !exk_has_presentation()) return 1;
    const NodeId target = g_to.target;
    g_to.target = 0;
    g_to.limit = 0;
    exclock_stop_timeout();
    const int slot = open_current_slot();
    if (slot && nd_get_prop(nd_get_root(slot), EXCLOCK_PROP_CMI_TIMEOUT)) cmi_set_timed_out();
    if (nd_get_prop(target, EXCLOCK_PROP_BRANCH) == 3) exk_call_icon(target, 0);
    else exk_jump_to_icon(target, 1);
    return 0;
}

int exclock_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        m->state_size = EXCLOCK_STATE_SIZE;
        exclock_stop_timeout();
        g_to = Timeout{};
        if (m->state) write_block(m->state);
        return 0;
    case EXOP_RESTORE:
        if (m->state_size != EXCLOCK_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
        return read_block(m->state);
    case EXOP_SAVE:
        if (m->state_size == EXCLOCK_STATE_SIZE && m->state) write_block(m->state);
        return 0;
    default: return 0;
    }
}

int exclock_register() {
    dobj_set_handler(EXCLOCK_HANDLER, exclock_proc);
    exobj_set_kind(EXCLOCK_KIND, EXCLOCK_HANDLER);
    extask_set_handler(EXTASK_CLOCK, exclock_clock_task);
    evsf_set_handler(EXCLOCK_SF_TIMEOUT_GOTO, {.integer = sf_timeout_goto});
    ExkServices k;
    k.timeout_idle = exclock_timeout_ensure;
    k.start_clock = start_decision_clock;
    exk_set_services(&k);
    MainDispatchHooks d;
    d.timeout_restart = exclock_timeout_activity;
    d.timeout_ensure = exclock_timeout_ensure;
    main_set_dispatch_hooks(&d);
    SysvarSetters setters = *sysvar_get_setters();
    setters.clear_timeout_target = clear_target;
    sysvar_set_setters(&setters);
    if (sysvar_add_owner(&kOwner)) return -1;
    return ex_register_module(EXMOD_TIME_LIMITS, exclock_state) ? -1 : 0;
}

void exclock_unregister() {
    ex_register_module(EXMOD_TIME_LIMITS, nullptr);
    sysvar_remove_owner(&kOwner);
    extask_set_handler(EXTASK_CLOCK, nullptr);
    exobj_set_kind(EXCLOCK_KIND, 0);
    dobj_set_handler(EXCLOCK_HANDLER, nullptr);
}
