// The bridges and the hooks the Vea host fills.
#include "plugin/veabridge.h"

#include <cstring>
#include <vector>

#include "flow/eevthost.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/qplux.h"
#include "plugin/vasset.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "plugin/veapiece.h"
#include "plugin/veaplay.h"
#include "plugin/veaurl.h"
#include "plugin/veautil.h"
#include "plugin/veaval.h"
#include "plugin/viewer.h"
#include "plugin/vsprite.h"
#include "plugin/xasssvc.h"
#include "plugin/xasstreg.h"
#include "plugin/xnotify.h"
#include "script/sfsvc.h"
#include "store/open.h"

namespace {

// The asset types (step 3), the plug-in media store (step 4), the
// scripting bridge (step 6) and the viewer (step 7) are the host's own;
// the transitions' step is set by its subsystem.
VeaResult start_types() { return xasstreg_init(); }
VeaResult start_store() { return ixasset_init(); }
// The entries stand in VeaBridgeId order, because vea_set_bridge and vea_bridges_stop index by id
// while vea_bridges_start runs from front to back. The empty third entry, VEA_BRIDGE_FX, is passed
// over until it is set.
VeaBridge g_bridges[VEA_BRIDGES] = {{start_types, xasstreg_free},
                                    {start_store, ixasset_shutdown},
                                    {},
                                    {qplux_bridge_start, qplux_shutdown},
                                    {viewer_init, viewer_shutdown}};

// The piece's asset objects go when the piece closes; what the close
// did before is kept.
void (*g_piece_closed)() = nullptr;
void piece_closed() {
    ixasset_clear_store();
    if (g_piece_closed) g_piece_closed();
}
// Changes one member in a copy of the open services and sets the copy, so the other services stay
// as they were.
void install_piece_close() {
    OpenServices o = *open_get_services();
    // Without this check a second start would save piece_closed as its own predecessor, and
    // closing a piece would then call itself without end.
    if (o.piece_closed == piece_closed) return;
    g_piece_closed = o.piece_closed;
    o.piece_closed = piece_closed;
    open_set_services(&o);
}

// ---- event senders ---------------------------------------------------------------

IVeaEventSender* sender_of(EevtSender* s) { return reinterpret_cast<IVeaEventSender*>(s); }

// A text a plug-in wrote is ended inside its buffer whatever it did.
int32_t text_call(EevtSender* s, char* buffer, int32_t size, int slot) {
    if (!s || !buffer || size <= 0) return VEA_E_INVALID_ARG;
    // A sender that writes nothing leaves an empty text, not old bytes.
    buffer[0] = '\0';
    IVeaEventSender* e = sender_of(s);
    // Slot 3 asks for the class events and slot 4 for the instance events; anything else, in
    // practice 5, asks for the name.
    VeaResult r = slot == 3   ? e->vt->ClassEvents(e, buffer, size)
                  : slot == 4 ? e->vt->InstanceEvents(e, buffer, size)
                              : e->vt->Name(e, buffer, size);
    buffer[size - 1] = '\0';
    vea_door_rethrow();
    return r;
}

std::vector<VeaGuid> g_sender_classes;

// Rebuilds the list that create_sender indexes, so it must run first, and an index from an earlier
// count may mean another class afterwards. A class registered twice for the sender interface is
// counted twice. Without a runtime the count is 0.
int32_t count_senders() {
    g_sender_classes.clear();
    if (!vea_get_callback()) return 0;
    vea_enum_plux_folders(
        [](PluxLibrary*, const char*, const uint32_t*, VeaDict*, VeaDict*, const VeaGuid* class_id,
           const VeaGuid* iid, void*) -> int32_t {
            const VeaGuid sender = VEA_IID_EVENT_SENDER;
            if (class_id && iid && veak_guid_equal(iid, &sender)) g_sender_classes.push_back(*class_id);
            return 0;
        },
        nullptr, 3);
    return static_cast<int32_t>(g_sender_classes.size());
}

// Takes an index from 0 to the last count minus 1; others give null. A failed creation shows as
// null too, as `out` starts that way. The caller ends the reference through the sender_release
// slot.
EevtSender* create_sender(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_sender_classes.size() || !vea_get_callback()) return nullptr;
    const VeaGuid iid = VEA_IID_EVENT_SENDER;
    void* out = nullptr;
    veak_create_instance(vea_get_callback(), &g_sender_classes[static_cast<size_t>(index)], &iid, &out);
    vea_door_rethrow();
    return static_cast<EevtSender*>(out);
}

// Fills the table through which the event code reaches senders and converts values without knowing
// the plug-in interfaces.
EevtHost event_host() {
    EevtHost h;
    h.value_to_runtime = [](const EevtValue* v, ScriptValue* out) -> int32_t {
        VeaValue copy{v->type, v->payload};
        return vea_value_to_runtime(&copy, out, 0);
    };
    h.value_from_runtime = [](const ScriptValue* v, EevtValue* out) -> int32_t {
        ScriptValue copy = *v;
        VeaValue made{};
        VeaResult r = vea_value_from_runtime(&copy, &made, 0);
        // `out` is written only when the conversion worked.
        if (r == VEA_OK) *out = {made.type, made.payload};
        return r;
    };
    h.sender_class_events = [](EevtSender* s, char* b, int32_t n) { return text_call(s, b, n, 3); };
    h.sender_instance_events = [](EevtSender* s, char* b, int32_t n) { return text_call(s, b, n, 4); };
    h.sender_name = [](EevtSender* s, char* b, int32_t n) { return text_call(s, b, n, 5); };
    // The reply's value is lent to the sender, and freed after the call.
    h.sender_reply = [](EevtSender* s, uint32_t symbol, const EevtValue* v, int32_t reference) -> int32_t {
        VeaValue value{v->type, v->payload};
        VeaResult r = VEA_E_INVALID_ARG;
        if (s) r = sender_of(s)->vt->Reply(sender_of(s), symbol, &value, reference);
        // Also reached when there is no sender, so the payload is gone after this call in either
        // case and the caller must not free it again.
        vea_value_free(&value);
        vea_door_rethrow();
        return r;
    };
    h.sender_release = [](EevtSender* s) {
        if (s) sender_of(s)->vt->Release(sender_of(s));
        vea_door_rethrow();
    };
    h.plux_sender_count = count_senders;
    h.plux_sender_create = create_sender;
    h.sprite_sender = vsprite_icon_sender;
    return h;
}

}  // namespace

// Replaces both functions of the entry; an id out of range is ignored. A bridge set after
// vea_bridges_start misses its start, but its stop is still called.
void vea_set_bridge(VeaBridgeId id, const VeaBridge& bridge) {
    if (id >= 0 && id < VEA_BRIDGES) g_bridges[id] = bridge;
}

VeaResult vea_bridges_start() {
    for (const VeaBridge& b : g_bridges)
        if (b.start)
            if (VeaResult r = b.start()) return r;
    return VEA_OK;
}

// Calls the stop functions without knowing which bridges started, so each must cope with a start
// that failed or never ran. The order is not the start order reversed: media starts second but
// stops last, after assets and transitions.
void vea_bridges_stop() {
    const VeaBridgeId order[] = {VEA_BRIDGE_SPRITES, VEA_BRIDGE_SCRIPT, VEA_BRIDGE_ASSETS, VEA_BRIDGE_FX,
                                 VEA_BRIDGE_MEDIA};
    for (VeaBridgeId id : order)
        if (g_bridges[id].stop) g_bridges[id].stop();
}

void vea_host_install_hooks() {
    // The host callback's services and the piece access class.
    veautil_install();
    veaplay_install();
    veaurl_install();
    veapiece_install();
    vea_value_install_formatter();
    xnotify_install_hooks();
    // Filled in full before it is handed over, so the event code is not given a half-set table.
    EevtHost h = event_host();
    eevt_set_host(&h);
    SfServices s;
    s.vea_plux_file_of_type = vea_plux_file_of_type;
    evsf_set_services(&s);
    // Assets, their services, the sprite services and the Sprite icons.
    vasset_install();
    vsprite_install();
    xasssvc_install();
    exsprite_install();
    install_piece_close();
}

// The piece-close hook stays in the open services; install_piece_close recognises it at the next
// start.
void vea_host_remove_hooks() {
    xnotify_remove_hooks();
    vasset_remove();
    exsprite_remove();
    // Old sender indexes now give null from create_sender until the senders are counted again.
    g_sender_classes.clear();
}
