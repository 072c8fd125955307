// The kernel's messages to icon executors, its deferred request, and the
// small queries other modules ask it.
#include "flow/exkint.h"

#include "flow/exidle.h"
#include "script/exstate.h"

// Holds the kernel's position in one shared set of variables and routes messages through a table
// indexed by icon type. A sender looks up the executor, builds the message and passes back its
// answer, while executors move the flow by changing the current icon and state. The wait functions
// are guarded transitions on that state, and a single request slot is filled by one function and
// emptied by another.
KernelVars exk_vars_data;

namespace {

KernelVars& g_vars = exk_vars_data;
IconKindHandler g_exec[EXK_KIND_COUNT] = {};

void install_defaults() {
    for (auto& h : g_exec) h = nullptr;
    g_exec[ICON_MAP] = exk_map_handler;
    g_exec[ICON_KNOWLEDGE] = exk_map_handler;
}

// Fills the table during static initialisation. Executors must be installed after that, since the
// order between source files is not fixed and this constructor clears the other slots.
struct TableStart {
    TableStart() { install_defaults(); }
} g_table_start;

}  // namespace


// ---- the executor table ----

IconKindHandler exk_set_executor(int kind, IconKindHandler handler) {
    // Slot 0 stays empty because exk_type_of answers 0 for no icon, so a message about icon 0
    // finds no executor.
    if (kind < 1 || kind >= EXK_KIND_COUNT) return nullptr;
    IconKindHandler old = g_exec[kind];
    g_exec[kind] = handler;
    return old;
}

IconKindHandler exk_get_executor(int kind) {
    return kind >= 1 && kind < EXK_KIND_COUNT ? g_exec[kind] : nullptr;
}

void exk_reset_executors() { install_defaults(); }

// Erase and navigate trade places between the two layouts: EXK_GOTO_ERASE | EXK_GOTO_CALL is 3 and
// becomes 4 + 2 = 6.
int16_t exk_message_goto_flags(int flags) {
    int bits = 0;
    if (flags & EXK_GOTO_NAVIGATE) bits |= 1;
    if (flags & EXK_GOTO_CALL) bits |= 2;
    if (flags & EXK_GOTO_ERASE) bits |= 4;
    return static_cast<int16_t>(bits);
}

int exk_type_of(NodeId icon) { return icon ? nd_get_type(icon) : 0; }
// The low word alone decides: 0x30001 is a root, 0x30002 is not.
int exk_is_root(NodeId icon) { return icon && (icon & 0xFFFF) == 1; }
int exk_is_container_type(int t) {
    return t == ICON_INTERACTION || t == ICON_DECISION || t == ICON_MOVIE || t == ICON_SOUND || t == ICON_FRAMEWORK;
}

int exk_send_to_icon(KernelMessage* m) {
    IconKindHandler h = exk_get_executor(exk_type_of(static_cast<NodeId>(m->icon)));
    if (!h) return 0;
    int answer = h(m);
    // Traced after the handler returns, so messages the handler itself sends reach the trace
    // before this one.
    exk_trace_message(m, answer);
    return answer;
}

int exk_send(int code, NodeId icon, int argument, int goto_flags) {
    // Most messages are about the current icon, whose type is known; a
    // type without an executor gets no message at all.
    int type = icon == g_vars.current ? g_vars.type : exk_type_of(icon);
    if (!exk_get_executor(type)) return 0;
    KernelMessage m;
    m.code = code;
    m.icon = static_cast<int32_t>(icon);
    m.argument = argument;
    m.goto_flags = exk_message_goto_flags(goto_flags);
    return exk_send_to_icon(&m);
}

int exk_send_code(int code, NodeId icon, int argument) { return exk_send(code, icon, argument, 0); }

// A Map or Knowledge Object enters its first child; without children it
// is simply left.
int exk_map_handler(KernelMessage* m) {
    if (m->code != EXK_ENTER) return 0;
    NodeId child = nd_get_first_child(static_cast<NodeId>(m->icon));
    // The child only becomes current here; its own enter message is left to a later step. Without
    // a child, icon and state stay as they were.
    if (child) exk_make_current(child, EXK_ST_ENTER);
    return 0;
}

// ---- current icon and state ----

void exk_make_current(NodeId icon, int state) {
    // Icon and type must change together, because exk_send trusts the stored type for the current
    // icon and would otherwise consult the wrong executor slot.
    g_vars.current = icon;
    g_vars.type = static_cast<int16_t>(exk_type_of(icon));
    g_vars.last_entered = icon;
    g_vars.state = state;
}

NodeId exk_get_current_icon() { return g_vars.current; }
int exk_get_current_type() { return g_vars.type; }
int exk_get_state() { return g_vars.state; }
void exk_set_state(int state) { g_vars.state = state; }
NodeId exk_get_last_entered() { return g_vars.last_entered; }
int exk_get_suspended() { return g_vars.suspended; }
void exk_set_suspended_flag(int on) { g_vars.suspended = on ? 1 : 0; }
int exk_flow_ended() { return g_vars.state == EXK_ST_ENDED; }

int exk_input_allowed() {
    int s = g_vars.state;
    return s != EXK_ST_DRAWING && s != EXK_ST_ENTERED && s != EXK_ST_SYNC_WAIT;
}

void exk_stop() { g_vars.state = EXK_ST_STOPPED; }
void exk_begin_script_drawing() { g_vars.state = EXK_ST_DRAWING; }
int exk_end_script_drawing() {
    // A state that has already moved on is left alone, and 0 tells the caller that no drawing was
    // ended.
    if (g_vars.state != EXK_ST_DRAWING) return 0;
    g_vars.state = EXK_ST_ENTERED;
    return 1;
}
void exk_begin_sync_wait() { g_vars.state = EXK_ST_SYNC_WAIT; }
void exk_end_sync_wait() {
    if (g_vars.state == EXK_ST_SYNC_WAIT) g_vars.state = EXK_ST_ENTERED;
}
void exk_begin_sound_wait() { g_vars.state = EXK_ST_SOUND_WAIT; }
int exk_end_sound_wait() {
    if (g_vars.state != EXK_ST_SOUND_WAIT) return 0;
    // Goes back to ENTER, not ENTERED as the other waits do, so that the waiting icon is entered
    // afresh.
    g_vars.state = EXK_ST_ENTER;
    return 1;
}

// ---- watched icons ----

namespace {

// The icon's watched bit is read only while some trigger listens to
// event 16 at all.
bool watched(NodeId icon) {
    const ExkServices& s = exk_svc();
    // Without a trigger_mask service the icon's own bit still decides; with one, bit 16 (0x10000)
    // must be set first.
    if (!icon || !s.trigger_fire || (s.trigger_mask && !(s.trigger_mask() & (1u << EXK_EV_WATCHED)))) return false;
    return (exdata_get_word2(icon) & 0x100) != 0;
}

}  // namespace
void exk_fire_watched(NodeId icon) {
    if (watched(icon)) exk_trig_fire(EXK_EV_WATCHED, icon);
}
void exk_mark_watched(NodeId icon) {
    if (watched(icon)) exk_trig_mark(EXK_EV_WATCHED, icon);
}

// ---- remembered containers ----

void exk_note_container(NodeId icon, int type) {
    NodeId* slot = nullptr;
    int event = 0;
    if (type == ICON_INTERACTION) slot = &g_vars.interaction, event = EXK_EV_INTERACTION;
    else if (type == ICON_DECISION) slot = &g_vars.decision, event = EXK_EV_DECISION;
    else if (type == ICON_FRAMEWORK) slot = &g_vars.framework, event = EXK_EV_FRAMEWORK;
    // Noting the same container again raises no event, and types other than these three are
    // ignored.
    if (!slot || *slot == icon) return;
    *slot = icon;
    // The slot already holds the new container here, so whatever the event runs reads the new
    // value.
    exk_trig_fire(event, icon);
}

NodeId exk_get_current_interaction() { return g_vars.interaction; }
NodeId exk_get_current_decision() { return g_vars.decision; }
NodeId exk_get_current_framework() { return g_vars.framework; }

// ---- navigation ----

int32_t exk_get_nav_from() { return g_vars.nav_from; }
int32_t exk_get_nav_to() { return g_vars.nav_to; }
int32_t exk_get_navigating() { return g_vars.navigating; }
void exk_set_navigation(int32_t from, int32_t to, int32_t navigating) {
    g_vars.nav_from = from;
    g_vars.nav_to = to;
    g_vars.navigating = navigating;
    exk_trig_mark(EXK_EV_NAVIGATE, 0);
}

// ---- the Decision interrupt ----

void exk_set_decision_interrupt(NodeId decision) {
    // Arming clears the flag, so a key taken for an earlier Decision does not count for this one;
    // passing 0 disarms.
    g_vars.interrupt_decision = decision;
    g_vars.interrupt_flag = 0;
}
int exk_note_user_interrupt() {
    // Only a Decision that repeats until a key or click takes the key.
    if (!g_vars.interrupt_decision || g_vars.interrupt_flag) return 0;
    // The first key is taken with answer 1; later ones get 0 until the interrupt is armed again.
    g_vars.interrupt_flag = 1;
    return 1;
}
int exk_decision_interrupted() { return g_vars.interrupt_decision && g_vars.interrupt_flag; }

// ---- deferred requests ----

int exk_post_request(const KernelRequest* r) {
    if (!r || g_vars.request.type != EXK_REQ_NONE) return 0;
    g_vars.request = *r;
    return 1;
}

int exk_request_pending() { return g_vars.request.type != EXK_REQ_NONE; }

// Runs the pending request and clears it: 1 when one ran.
int exk_run_request() {
    KernelRequest r = g_vars.request;
    if (r.type == EXK_REQ_NONE) return 0;
    // The slot is emptied before the request runs, so the action can post a new request, which
    // then waits for the next run instead of being refused or wiped.
    g_vars.request = KernelRequest{};
    exk_trace_note("request", static_cast<NodeId>(r.icon), r.type);
    switch (r.type) {
    case EXK_REQ_GOTO: {
        auto icon = static_cast<NodeId>(r.icon);
        // A perpetual response is called; another valid icon is jumped to. An invalid icon is
        // dropped, yet the request still counts as run.
        if (nd_is_valid(icon) && nd_get_prop(icon, EXK_PROP_RESPONSE) == 3) exk_call_icon(icon, 1);
        else if (nd_is_valid(icon)) exk_jump_to_icon(icon, EXK_GOTO_ERASE | EXK_GOTO_CALL);
        break;
    }
    case EXK_REQ_QUIT:
        ex_do_quit(0, 0);
        break;
    case EXK_REQ_RESTART:
        ex_restart_state();
        break;
    case EXK_REQ_CALLBACK:
        if (r.callback) r.callback(r.data);
        break;
    default:
        break;
    }
    return 1;
}
