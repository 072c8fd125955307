// External events joining the run: the idle pump's hooks, the variable
// store's hooks, EventQueue and EventLastMatched, SendEventReply and
// FlushEventQueue, BackDoor 12 and the byte-order converter.
#include "flow/exksvc.h"
#include "interact/eevt.h"
#include "script/evsf.h"
#include "script/exvevt.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/svset.h"
#include "store/swap.h"

namespace {

constexpr int kSendEventReply = 31241;
constexpr int kFlushEventQueue = 31242;

// Returns 1 only for the two ids it fills in, and 0 leaves out untouched. The value written is
// then owned by the caller. Only the last-matched variable depends on the icon.
int read(int id, NodeId icon, ScriptValue* out) {
    if (id == SVID_EventQueue) {
        eevt_get_queue(out);
        return 1;
    }
    if (id == SVID_EventLastMatched) {
        eevt_get_last_matched(icon, out);
        return 1;
    }
    return 0;
}

// One static object, because joining and leaving the run must pass the same address.
const SysvarOwner kOwner{read, nullptr, nullptr, nullptr};

int32_t send_reply(int argc, ScriptValue* argv) {
    // With fewer than two arguments nothing is sent. The outcome of the reply is dropped, so the
    // script gets 0 either way.
    if (argc >= 2) eevt_send_reply(&argv[0], &argv[1]);
    return 0;
}

int32_t flush_queue(int, ScriptValue*) {
    eevt_flush_queue();
    return 0;
}

// The hook returns nothing, so the matched response is dropped here.
void take_events() { eevt_dispatch(); }

void set_suspension_setter(void (*setter)()) {
    // Copies the current set, changes one slot and writes it all back, so setters put there by
    // others survive.
    SysvarSetters s = *sysvar_get_setters();
    s.events_suspended = setter;
    sysvar_set_setters(&s);
}

void set_store_hooks(bool on) {
    // The same read, change and write back as for the setters; hooks not named here keep their
    // values.
    ExvarEventHooks h = *exvar_get_event_hooks();
    h.init = on ? eevt_init : nullptr;
    h.save = on ? eevt_save_active : nullptr;
    h.restore = on ? eevt_restore_active : nullptr;
    h.clear_sender = on ? eevt_clear_sender : nullptr;
    h.close = on ? eevt_close : nullptr;
    exvar_set_event_hooks(&h);
}

}  // namespace

int eevt_register() {
    // The one step whose failure is checked comes first, so a return of 8 leaves no hook or
    // handler installed.
    if (sysvar_add_owner(&kOwner)) return 8;
    eevt_set_poster(eevt_post_event);
    ExkServices k;
    k.plugin_take_events = take_events;
    k.plugin_event_pending = eevt_has_pending;
    exk_set_services(&k);
    set_suspension_setter(eevt_reset_suspension);
    set_store_hooks(true);
    evsf_set_handler(kSendEventReply, {.integer = send_reply});
    evsf_set_handler(kFlushEventQueue, {.integer = flush_queue});
    SfServices sf;
    sf.eevt_catalogue = eevt_catalogue;
    evsf_set_services(&sf);
    swap_set_external(SWAP_EXT_EVENTS, eevt_swap_sprite_senders);
    return 0;
}

void eevt_unregister() {
    sysvar_remove_owner(&kOwner);
    set_suspension_setter(nullptr);
    set_store_hooks(false);
    swap_set_external(SWAP_EXT_EVENTS, nullptr);
}
