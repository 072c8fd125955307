// External events: the queue, posting and dispatching, the active Event
// responses and the suspension of dispatching (see eevt.h).
#include <cctype>
#include <cstring>

#include "flow/exidle.h"
#include "flow/exk.h"
#include "interact/eevti.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/keyset.h"
#include "shell/symd.h"

namespace {

ScriptValue g_queue{};        // the linear list of pending events; empty: none
LongList g_active = 0;        // response icons of the active Event responses
// Only eevt_reset_suspension sets this back to -1, so it has to be called after EventsSuspended
// changes, or eevt_suspended keeps giving the old answer.
int g_suspended = -1;         // EventsSuspended as last read; -1: read again
ScriptValue g_judged{};       // the event of the dispatch in progress

bool have_queue() { return list_value_is_current(&g_queue) != 0; }

void free_queue() {
    if (!have_queue()) {
        ev_value_clear(&g_queue);
        return;
    }
    // Every pending event gives its sender reference back.
    const int32_t n = list_value_count(&g_queue);
    for (int32_t i = 1; i <= n; ++i) {
        ScriptValue e;
        if (list_value_get_at(&g_queue, i, &e) == 0) {
            eevthdl_drop(eevt_field_int(&e, EEVT_KEY_SENDER, nullptr));
            ev_value_free(&e);
        }
    }
    list_value_release(&g_queue);
    ev_value_clear(&g_queue);
}

void free_active() {
    if (g_active) set_free(g_active);
    // At 0 the next activation creates a new set, and until then eevt_post_event discards events
    // unless dispatching is suspended.
    g_active = 0;
}

// ---- building an event --------------------------------------------------------

int add_field(const ScriptValue* event, const char* key, const ScriptValue* value) {
    ScriptValue name;
    const uint32_t symbol = eevt_symbol(key);
    // Zero means success in the add functions, while eevt_get_field returns 1 for a field it
    // found. An empty key or a missing symbol table fails before the event is touched.
    if (!symbol) return EV_ERR_BAD;
    ev_value_set_symbol(symbol, &name);
    return list_value_add_prop(event, &name, value);
}

int add_int(const ScriptValue* event, const char* key, int32_t n) {
    ScriptValue v;
    ev_value_set_int(n, &v);
    return add_field(event, key, &v);
}

int add_text(const ScriptValue* event, const char* key, const std::string& text) {
    ScriptValue v;
    // Cleared first, so the free below has a defined value to work on even when setting the text
    // fails.
    ev_value_clear(&v);
    int rc = ev_value_set_text(&v, text.c_str()) ? add_field(event, key, &v) : EV_ERR_NO_MEMORY;
    ev_value_free(&v);
    return rc;
}

// What one posting hands to add_head and add_args. The pointers are borrowed from the caller, and
// `handle` is the number that stands for the sender inside the event.
struct PostInput {
    uint32_t event_symbol;
    EevtSender* sender;
    const EevtValue* args;
    int32_t count;
    int32_t handle;
    NodeId icon;
};

// The fixed keys ahead of the arguments: 0, or nonzero on a failure.
int add_head(const ScriptValue* event, const PostInput& in, const std::string& sender_name) {
    ScriptValue name;
    ev_value_set_symbol(in.event_symbol, &name);
    if (add_int(event, EEVT_KEY_SENDER, in.handle) || add_text(event, EEVT_KEY_PLUX_NAME, sender_name)) return 1;
    // Without an icon the key is left out. eevt_response_matches then reads 0 and skips its test
    // by icon.
    if (in.icon && add_int(event, EEVT_KEY_ICON, static_cast<int32_t>(in.icon))) return 1;
    return add_field(event, EEVT_KEY_NAME, &name) || add_int(event, EEVT_KEY_COUNT, in.count) ? 1 : 0;
}

// The arguments: 0, EEVT_ERR_FAILED, or the failed conversion's result.
int32_t add_args(const ScriptValue* event, const PostInput& in, const std::string& sender_name) {
    const std::string event_name = eevt_symbol_text(in.event_symbol);
    for (int32_t i = 0; i < in.count; ++i) {
        ScriptValue v;
        ev_value_clear(&v);
        const EevtHost* h = eevt_host();
        int32_t rc = h->value_to_runtime ? h->value_to_runtime(&in.args[i], &v) : EEVT_ERR_FAILED;
        if (rc) {
            ev_value_free(&v);
            return rc;
        }
        std::string key = eevt_arg_name(in.sender, in.icon, sender_name, event_name, i);
        // Arguments without a name are numbered from 0, so the third one gets the key "arg2".
        if (key.empty()) key = "arg" + std::to_string(i);
        rc = event_name.empty() || add_field(event, key.c_str(), &v) ? EEVT_ERR_FAILED : 0;
        ev_value_free(&v);
        if (rc) return rc;
    }
    return 0;
}

int32_t queue_event(const ScriptValue* event) {
    // The list is made by the first event and made again by the next one after a flush.
    if (!have_queue() && !list_value_new(EV_LIST, 0, &g_queue)) return EEVT_ERR_FAILED;
    if (list_value_append(&g_queue, event)) return EEVT_ERR_FAILED;
    ex_post_idle_timer();
    return 0;
}

// ---- dispatching ----------------------------------------------------------------

NodeId find_candidate(const ScriptValue* event) {
    // The set's size counts a header of 4 bytes and 4 bytes for each icon: 16 bytes give (16 - 4)
    // / 4 = 3 icons, read at positions 1 to 3. The first match in set order ends the search.
    const int32_t n = g_active ? (set_get_size_long(g_active) - 4) / 4 : 0;
    for (int32_t k = 1; k <= n; ++k)
        if (NodeId r = eevt_response_matches(event, set_get_long(g_active, k))) return r;
    return 0;
}

NodeId judge(const ScriptValue* event, NodeId candidate) {
    // The candidate only shows that an active response subscribes to the event. It is not handed
    // on, so the response the judging picks may be a different one.
    if (!candidate) return 0;
    JudgeRecord record;
    record.kind = JUDGE_EVENT;
    record.event = list_value_is_current(event);
    JudgeMatch match;
    // A plain copy that lends the event to eevt_judged_event while the judging runs. It is cleared
    // afterwards and not freed, because eevt_dispatch still owns the event.
    g_judged = *event;
    const NodeId r = exjudge_judge_action(&record, &match) ? match.response : 0;
    ev_value_clear(&g_judged);
    return r;
}

// The matched event's sender stays reachable for a reply until the next
// event is matched; an event nobody takes gives its sender back at once.
int32_t g_matched_handle = 0;

void note_matched(const ScriptValue* event, NodeId response) {
    exvar_store_value(0, SVID_EventLastMatched, event);
    exvar_set_event_value(response, event);
    const NodeId parent = nd_get_parent(response);
    if (parent && nd_get_type(parent) == ICON_INTERACTION) exvar_set_event_value(parent, event);
    eevthdl_drop(g_matched_handle);
    // Takes over the sender reference the queued event held, which is why eevt_dispatch drops the
    // handle only for events nobody takes.
    g_matched_handle = eevt_field_int(event, EEVT_KEY_SENDER, nullptr);
}

bool is_event_response(NodeId icon) {
    if (!nd_is_valid(icon) || !nd_is_response(icon) || nd_get_response_type(icon) != EEVT_RESPONSE_TYPE) return false;
    const NodeId parent = nd_get_parent(icon);
    return parent && nd_get_type(parent) == ICON_INTERACTION;
}

void assign_suspended(int32_t n) {
    ScriptValue v;
    ev_value_set_int(n, &v);
    // The cached answer in g_suspended is not updated here; it changes only when the variable is
    // read again after a reset.
    exvar_set_value(exvar_resolve_scope(0, 0), SVID_EventsSuspended, 0, &v);
}

}  // namespace

// ---- symbols and fields -----------------------------------------------------------

uint32_t eevt_symbol(const char* name) {
    return name && name[0] && symd_global() ? symd_intern(symd_global(), name) : 0;
}

std::string eevt_symbol_text(uint32_t symbol) {
    char name[EEVT_NAME_MAX] = {};
    if (symbol && symd_global()) symd_get_name(symd_global(), symbol, name, sizeof name);
    return name;
}

int eevt_get_field(const ScriptValue* event, const char* key, ScriptValue* out) {
    // Cleared before any test, so callers can free the result even when the field was not found.
    ev_value_clear(out);
    const uint32_t symbol = eevt_symbol(key);
    if (!symbol || !event || !list_value_is_current(event)) return 0;
    ScriptValue name;
    ev_value_set_symbol(symbol, &name);
    return list_value_get_prop(event, &name, out) == 0 ? 1 : 0;
}

int32_t eevt_field_int(const ScriptValue* event, const char* key, int* present) {
    ScriptValue v;
    const int found = eevt_get_field(event, key, &v);
    // A missing field and one of another type both read as 0, and `present` is the only way to
    // tell them from a stored 0.
    if (present) *present = found && ev_type(&v) == EV_INT;
    const int32_t n = found && ev_type(&v) == EV_INT ? ev_get_int(&v) : 0;
    ev_value_free(&v);
    return n;
}

std::string eevt_field_text(const ScriptValue* event, const char* key, int* present) {
    ScriptValue v;
    const int found = eevt_get_field(event, key, &v);
    std::string text;
    if (found && ev_type(&v) == EV_SYMBOL) text = eevt_symbol_text(ev_get_word(&v));
    if (found && ev_type(&v) == EV_STRING) {
        // The text is copied while the value is locked, so it outlives the unlock and the free
        // below.
        text = exvar_lock_text(&v);
        exvar_unlock_text(&v);
    }
    if (present) *present = found && (ev_type(&v) == EV_SYMBOL || ev_type(&v) == EV_STRING);
    ev_value_free(&v);
    return text;
}

bool eevt_same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // The casts above are needed because std::tolower is undefined for negative char values, which
    // bytes over 0x7F may be.
    return true;
}

// ---- posting ------------------------------------------------------------------------

int32_t eevt_post_event(uint32_t event_symbol, EevtSender* sender, const EevtValue* args, int32_t count,
                        int32_t reply_reference, int reply_wanted, NodeId sender_icon) {
    // A piece that never activated an Event response does not hear events.
    if (!g_active && !eevt_suspended()) {
        // The function takes over the caller's sender reference: the early returns release it
        // directly, and once eevthdl_add has run a failure drops the handle instead. An event
        // discarded here still reports 0, as a queued one does.
        eevt_release_sender(sender);
        return 0;
    }
    // A full queue refuses the new event and keeps the older ones. Null arguments are accepted
    // only with a count of 0.
    if (eevt_queue_count() >= EEVT_QUEUE_MAX || count < 0 || (count > 0 && !args)) {
        eevt_release_sender(sender);
        return EEVT_ERR_FAILED;
    }
    const std::string sender_name = eevt_sender_plux_name(sender);
    PostInput in{event_symbol, sender, args, count, eevthdl_add(sender), sender_icon};
    ScriptValue event;
    // The first failure stays in rc and skips the later steps, so the cleanup at the end serves a
    // half-built event as well as a complete one.
    int32_t rc = list_value_new(EV_EVENT, 0, &event) ? 0 : EEVT_ERR_FAILED;
    if (!rc && add_head(&event, in, sender_name)) rc = EEVT_ERR_FAILED;
    if (!rc) rc = add_args(&event, in, sender_name);
    if (!rc && reply_wanted && add_int(&event, EEVT_KEY_REFCON, reply_reference)) rc = EEVT_ERR_FAILED;
    if (!rc) rc = queue_event(&event);
    // After a success the reference belongs to the queued event, and dispatching or flushing gives
    // it back.
    if (rc) eevthdl_drop(in.handle);
    if (list_value_is_current(&event)) list_value_release(&event);
    return rc;
}

int32_t eevt_queue_count() { return have_queue() ? list_value_count(&g_queue) : 0; }

// ---- dispatching ---------------------------------------------------------------------

NodeId eevt_dispatch() {
    // While dispatching is suspended or input is not allowed, the events wait in the queue.
    // eevt_has_pending makes the same tests and has to stay in step with these.
    if (!have_queue() || list_value_count(&g_queue) < 1 || eevt_suspended() || !exk_input_allowed()) return 0;
    ScriptValue event;
    if (list_value_get_at(&g_queue, 1, &event)) return 0;
    // Taken out before it is judged, so a dispatch or flush that runs inside the response does not
    // meet this event again.
    list_value_delete_at(&g_queue, 1);
    const NodeId response = judge(&event, g_active ? find_candidate(&event) : 0);
    if (response) {
        // The event variables are set before the response is taken, so they already hold this
        // event when it runs.
        note_matched(&event, response);
        exques_take_response(response, 1);
    } else {
        // Nobody takes it: the event is lost.
        eevthdl_drop(eevt_field_int(&event, EEVT_KEY_SENDER, nullptr));
    }
    ev_value_free(&event);
    return response;
}

int eevt_has_pending() {
    return have_queue() && list_value_count(&g_queue) > 0 && !eevt_suspended() && exk_input_allowed() ? 1 : 0;
}

const ScriptValue* eevt_judged_event() { return &g_judged; }

// ---- active responses -----------------------------------------------------------------

int eevt_activate_response(NodeId response) {
    if (!g_active && !(g_active = set_create())) return 0;
    return set_add_long(g_active, response);
}

void eevt_deactivate_response(NodeId response) {
    // The set is kept even when its last response leaves, so events posted afterwards are still
    // queued and not discarded at once.
    if (g_active) set_delete_long(g_active, response);
}

int eevt_is_active(NodeId response) { return g_active && set_contains_long(g_active, response) ? 1 : 0; }

NodeId eevt_response_matches(const ScriptValue* event, NodeId response) {
    int has_name = 0, has_event = 0;
    const std::string sender = eevt_field_text(event, EEVT_KEY_PLUX_NAME, &has_name);
    const std::string name = eevt_field_text(event, EEVT_KEY_NAME, &has_event);
    // Both fields must be present as text or symbol. A subscription by sender name is tried first,
    // then one by icon with an empty sender name.
    if (!has_name || !has_event) return 0;
    const NodeId icon = static_cast<NodeId>(eevt_field_int(event, EEVT_KEY_ICON, nullptr));
    if (!sender.empty() && eevt_subscribes(response, sender, 0, name)) return response;
    return icon && eevt_subscribes(response, "", icon, name) ? response : 0;
}

// ---- suspension -----------------------------------------------------------------------

int eevt_suspended() {
    if (g_suspended < 0) {
        ScriptValue v;
        sysvar_get_value(exvar_resolve_scope(0, 0), SVID_EventsSuspended, 0, &v);
        ev_value_convert(&v, EV_INT);
        // Only a positive integer suspends: 1 and 5 do, while 0, -1 and a value that does not
        // convert to an integer do not.
        g_suspended = ev_type(&v) == EV_INT && ev_get_int(&v) > 0 ? 1 : 0;
        ev_value_free(&v);
    }
    return g_suspended;
}

void eevt_reset_suspension() { g_suspended = -1; }

void eevt_suspend_for_response(NodeId icon) {
    if (is_event_response(icon) && nd_get_prop(icon, EEVT_PROP_SUSPEND)) assign_suspended(1);
}

void eevt_resume_for_response(NodeId icon, int force) {
    // `force` skips the tests, so any icon will do. This assigns 0 and counts nothing, so one
    // resume ends the suspension however many responses asked for it.
    if (force || (is_event_response(icon) && nd_get_prop(icon, EEVT_PROP_SUSPEND))) assign_suspended(0);
}

// ---- lifecycle ----------------------------------------------------------------------------

void eevt_init() {
    // The plug-in host posts through the seam from the run's start on.
    eevt_set_poster(eevt_post_event);
    eevt_forget_senders();
    free_active();
    // Destroyed and created again, so names and subscriptions cached by an earlier run do not
    // carry over.
    eevt_cache_destroy(eevt_arg_cache());
    eevt_cache_destroy(eevt_sub_cache());
    eevt_cache_create(eevt_arg_cache());
    eevt_cache_create(eevt_sub_cache());
    eevt_reset_suspension();
}

void eevt_close() {
    free_active();
    eevt_reset_suspension();
    // Goes before eevthdl_drop_all, because the pending events drop their handles one by one. It
    // also needs the global symbol table, without which the sender fields read as 0.
    free_queue();
    eevthdl_drop(g_matched_handle);
    g_matched_handle = 0;
    eevthdl_drop_all();
    eevt_forget_senders();
    eevt_cache_destroy(eevt_arg_cache());
    eevt_cache_destroy(eevt_sub_cache());
}

int eevt_save_active(MemHandle* block, uint32_t* size) {
    *block = 0;
    *size = 0;
    // No set is a success with an empty block. Only a failed copy returns 0, and a block handed
    // out belongs to the caller.
    if (!g_active) return 1;
    const int32_t bytes = set_get_size_long(g_active);
    MemHandle copy = mem_duplicate(g_active);
    if (!copy) return 0;
    *block = copy;
    *size = static_cast<uint32_t>(bytes);
    return 1;
}

int eevt_restore_active(const uint8_t* block, uint32_t size) {
    free_active();
    // Returns with no active set. The size test also keeps the unsigned `size - 4` below from
    // wrapping round to a huge number.
    if (!block || size < 4) return 0;
    // A stored count is never trusted beyond the bytes there are.
    int32_t n = static_cast<int16_t>(mem_get_u16(block));
    // The count is a signed 16-bit number, so 0xFFFF reads as -1 and becomes 0. A block of 12
    // bytes has room for (12 - 4) / 4 = 2 icons, which cuts a count of 5 to 2.
    if (n < 0) n = 0;
    if (static_cast<uint32_t>(n) > (size - 4) / 4) n = static_cast<int32_t>((size - 4) / 4);
    // Created even for a count of 0, so a restored piece whose set was empty still has its events
    // queued.
    if (!(g_active = set_create())) return 0;
    for (int32_t k = 0; k < n; ++k) {
        const NodeId icon = mem_get_u32(block + 4 + 4 * k);
        if (icon) set_add_long(g_active, icon);
    }
    return 1;
}

void eevt_clear_sender(ScriptValue* event) {
    if (!event || ev_type(event) != EV_EVENT || !list_value_is_current(event)) return;
    ScriptValue name, zero;
    const uint32_t symbol = eevt_symbol(EEVT_KEY_SENDER);
    if (!symbol) return;
    ev_value_set_symbol(symbol, &name);
    ScriptValue old;
    if (list_value_get_prop(event, &name, &old) != 0) return;
    ev_value_free(&old);
    ev_value_set_int(0, &zero);
    // With 0 in place of the handle a later eevt_send_reply finds no sender. The reference itself
    // is not dropped here.
    list_value_set_prop(event, &name, &zero);
}

// ---- variables and functions ---------------------------------------------------------------

void eevt_get_queue(ScriptValue* out) {
    ev_value_clear(out);
    if (have_queue()) ev_value_copy(out, &g_queue);
}

void eevt_get_last_matched(NodeId icon, ScriptValue* out) {
    ScriptValue lent;
    ev_value_clear(out);
    // Only the low 16 bits decide: 0x00030000 counts as no icon and gives the last event matched
    // anywhere.
    if (icon & 0xFFFF) exvar_get_event_value(icon, &lent);
    else exvar_get_stored_value(0, SVID_EventLastMatched, &lent);
    if (!ev_value_is_empty(&lent)) ev_value_copy(out, &lent);
}

// The handle of the last matched event is not dropped, so a reply to that event can still find its
// sender.
void eevt_flush_queue() { free_queue(); }

int32_t eevt_send_reply(const ScriptValue* event, const ScriptValue* value) {
    int has_name = 0, has_ref = 0, has_sender = 0;
    ScriptValue name;
    if (!eevt_get_field(event, EEVT_KEY_NAME, &name)) return 0;
    const uint32_t symbol = ev_type(&name) == EV_SYMBOL ? ev_get_word(&name) : 0;
    has_name = symbol != 0;
    ev_value_free(&name);
    // The reference is stored only when the sender asked for a reply, so for other events has_ref
    // stays 0 and nothing is sent.
    const int32_t ref = eevt_field_int(event, EEVT_KEY_REFCON, &has_ref);
    const int32_t handle = eevt_field_int(event, EEVT_KEY_SENDER, &has_sender);
    // A stale, restored (0) or made-up handle finds no sender.
    EevtSender* sender = has_name && has_ref && has_sender ? eevthdl_find(handle) : nullptr;
    const EevtHost* h = eevt_host();
    EevtValue v;
    // The value is converted last, once there is a sender and a host able to reply. Every path
    // returns 0, so the caller cannot tell whether a reply went out.
    if (!sender || !h->value_from_runtime || !h->sender_reply || h->value_from_runtime(value, &v)) return 0;
    h->sender_reply(sender, symbol, &v, ref);
    return 0;
}
