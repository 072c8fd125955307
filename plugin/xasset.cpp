// The asset wrapper (see xasset.h): attaching, properties and functions,
// bounds, change marks, loading and freeing, and the actor list.
#include "plugin/xasset.h"

#include <unordered_set>
#include <vector>

#include "platform/backend/vkeys.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "plugin/pluxcache.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veaval.h"
#include "plugin/vgctx.h"
#include "present/scr.h"
#include "shell/mainwnd.h"

namespace {

const VeaGuid kIidAsset = VEA_IID_ASSET;
const VeaGuid kServicesClass = VEA_CLSID_ASSET_SERVICES;
const VeaGuid kIidBinding = VEA_IID_ASSET_BINDING;
const VeaGuid kIidCallback2 = VEA_IID_ASSET_CALLBACK2;

// Wrappers that exist now: the asset services hold a wrapper's address
// that the wrapper never takes back, so they ask here first.
std::unordered_set<const AssetWrapper*> g_live;
// May be null; xasset_done tests it before each call.
void (*g_actor_gone)(IVeaActor*) = nullptr;

void nothing(AssetWrapper*) {}
NodeId no_icon(AssetWrapper*) { return 0; }
// Fills the load and save slots of the base table. A plain wrapper therefore counts its data as
// loaded or saved although nothing was moved.
VeaResult answer_ok(AssetWrapper*) { return VEA_OK; }
void base_destroy(AssetWrapper* w) { xasset_done(w); }

// Creates the services object with two interfaces: one ties it to the wrapper, the other is handed
// to the asset. Both references taken here are released before returning.
VeaResult connect_services(AssetWrapper* w) {
    void* binding = nullptr;
    void* callback = nullptr;
    VeaResult r = vea_create_and_query(&kServicesClass, &kIidBinding, &binding, &kIidCallback2, &callback);
    if (r != VEA_OK) return r;
    auto* b = static_cast<IVeaAssetBinding*>(binding);
    // Binding comes first, so the services already know their wrapper when the asset receives them
    // and may call back.
    r = b->vt->Bind(b, w);
    if (r == VEA_OK) r = w->asset->vt->SetServices(w->asset, static_cast<VeaUnknown*>(callback));
    b->vt->Release(b);
    static_cast<VeaUnknown*>(callback)->vt->Release(static_cast<VeaUnknown*>(callback));
    vea_door_rethrow();
    return r;
}

const AssetOps kBase = {base_destroy, no_icon,     nothing,     nothing,     nothing,     nothing,
                        nothing,      answer_ok,   answer_ok,   answer_ok,   answer_ok,   connect_services};

// The low 16 bits of a word, sign-extended.
int32_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF); }

void release_asset(AssetWrapper* w) {
    if (IVeaAsset* a = w->asset) {
        // The field is cleared before the release, so code that runs during it finds no asset on
        // the wrapper.
        w->asset = nullptr;
        a->vt->Release(a);
        vea_door_rethrow();
    }
}

}  // namespace

const AssetOps* xasset_base_ops() { return &kBase; }

void xasset_init(AssetWrapper* w) {
    *w = AssetWrapper{};
    w->ops = &kBase;
    // The set holds the wrapper's address, so a wrapper must stay where it was constructed until
    // xasset_done removes it.
    g_live.insert(w);
}

// Media and properties are freed while the asset is still attached, then the actors go, and the
// asset last. Nothing is saved on the way, so changed data must be saved beforehand. The operation
// table is still called here and must still work.
void xasset_done(AssetWrapper* w) {
    if (w->media_loaded) xasset_free_media(w);
    if (w->props_loaded) xasset_free_props(w);
    // Actors left over are released with the asset.
    while (AssetActor* a = w->actors) {
        // The entry leaves the list before foreign code runs, and the loop reads the head afresh
        // each time, so a list changed meanwhile does no harm.
        w->actors = a->next;
        // The hook runs before the release, while the actor pointer is still good.
        if (g_actor_gone) g_actor_gone(a->actor);
        a->actor->vt->Release(a->actor);
        delete a;
    }
    release_asset(w);
    // Taken out last, so the wrapper still counts as live for services called during the teardown.
    g_live.erase(w);
}

void xasset_set_actor_gone_hook(void (*hook)(IVeaActor* actor)) { g_actor_gone = hook; }

int xasset_is_live(const AssetWrapper* w) { return w && g_live.count(w) ? 1 : 0; }

VeaResult xasset_attach_registration(AssetWrapper* w, VeaDict* registration) {
    VeaPluxManager* m = vea_get_plux_manager();
    if (!m || !registration) return VEA_E_NOT_READY;
    void* out = nullptr;
    VeaResult r = m->vt->NewRegistrationInstance(m, registration, &kIidAsset, &out);
    vea_door_rethrow();
    if (r != VEA_OK) return r;
    if (!out) return VEA_E_NO_INTERFACE;
    uint8_t raw[4] = {};
    uint32_t caps = 0;
    // A registration without "assetCaps" leaves the capabilities at 0 and is no error.
    if (registration->vt->Get(registration, VEA_TYPE_BYTES, raw, 4, "assetCaps") == VEA_OK) caps = mem_get_u32(raw);
    auto* asset = static_cast<IVeaAsset*>(out);
    r = xasset_attach(w, asset, caps);
    // Drops the reference from creation. After a successful attach the wrapper's own reference
    // remains; after a failed one nothing here keeps the instance.
    asset->vt->Release(asset);
    vea_door_rethrow();
    return r;
}

// The caller must hold its own reference throughout: the old asset is released first and the new
// one is referenced only at the very end.
VeaResult xasset_attach(AssetWrapper* w, IVeaAsset* asset, uint32_t caps) {
    if (!asset) return VEA_E_INVALID_ARG;
    release_asset(w);
    // Only the operation table and the actor list survive the reset. Loaded flags, change bits and
    // cached bounds start again from zero.
    const AssetOps* ops = w->ops;
    AssetActor* actors = w->actors;
    *w = AssetWrapper{};
    w->ops = ops;
    w->actors = actors;
    w->asset = asset;
    w->caps = caps;
    VeaResult r = w->ops->connect_services(w);
    if (r != VEA_OK) {
        // The wrapper has not added its reference yet, so the pointer is dropped without a
        // release.
        w->asset = nullptr;
        return r;
    }
    asset->vt->AddRef(asset);
    return VEA_OK;
}

VeaResult xasset_get_prop(AssetWrapper* w, uint32_t symbol, ScriptValue* out) {
    ev_value_clear(out);
    if (!w->asset) return VEA_E_NOT_READY;
    w->ops->touch(w);
    VeaValue v{};
    VeaResult r = w->asset->vt->GetProperty(w->asset, symbol, &v);
    vea_door_rethrow();
    if (r != VEA_OK) {
        // The value is freed on failure too, since the asset may have filled it before failing.
        vea_value_free(&v);
        return r;
    }
    return vea_value_to_runtime(&v, out, 1);
}

VeaResult xasset_set_prop(AssetWrapper* w, uint32_t symbol, const ScriptValue* value) {
    if (!w->asset) return VEA_E_NOT_READY;
    w->ops->touch(w);
    // The converter takes a non-const pointer, so it works on a copy of the caller's value.
    ScriptValue copy = *value;
    VeaValue v{};
    VeaResult r = vea_value_from_runtime(&copy, &v, 0);
    if (r != VEA_OK) return r;
    r = w->asset->vt->SetProperty(w->asset, symbol, &v);
    vea_value_free(&v);
    vea_door_rethrow();
    return r;
}

VeaResult xasset_call(AssetWrapper* w, uint32_t symbol, int count, const ScriptValue* args, ScriptValue* out) {
    ev_value_clear(out);
    VeaResult r = w->asset ? VEA_OK : VEA_E_NOT_READY;
    if (r == VEA_OK && count < 0) r = VEA_E_INVALID_ARG;
    std::vector<VeaValue> values;
    if (r == VEA_OK) {
        w->ops->touch(w);
        // Slot 0 stays an empty value and the arguments start at slot 1. For a count of 2 there
        // are three values, args[0] is in slot 1, and CallFunction is told 3.
        values.assign(static_cast<size_t>(count) + 1, VeaValue{});
        for (int i = 0; i < count && r == VEA_OK; ++i) {
            ScriptValue copy = args[i];
            r = vea_value_from_runtime(&copy, &values[static_cast<size_t>(i) + 1], 0);
        }
    }
    VeaValue result{};
    if (r == VEA_OK) {
        r = w->asset->vt->CallFunction(w->asset, symbol, count + 1, values.data(), &result);
        vea_door_rethrow();
    }
    // Runs on every path, so it also frees slot 0 and entries that a failed conversion never
    // reached; those are still empty values.
    for (VeaValue& v : values) vea_value_free(&v);
    if (r == VEA_OK) r = vea_value_to_runtime(&result, out, 1);
    vea_value_free(&result);
    if (r != VEA_OK) ev_value_set_int(0, out);
    return r;
}

VeaResult xasset_get_bounds(AssetWrapper* w, AssetRect* out) {
    if (!w->bounds_known) {
        if (!w->asset) return VEA_E_NOT_READY;
        int32_t r4[4] = {};
        VeaResult r = w->asset->vt->GetBounds(w->asset, r4);
        vea_door_rethrow();
        if (r != VEA_OK) return r;
        // The asset answers top, left, bottom, right: {10, 20, 110, 220} becomes left 20, top 10,
        // right 220, bottom 110. Each number keeps only its signed low half, so 65535 becomes -1.
        // A failed request caches nothing, and the next call asks again.
        w->bounds = AssetRect{low16(r4[1]), low16(r4[0]), low16(r4[3]), low16(r4[2])};
        w->bounds_known = 1;
    }
    *out = w->bounds;
    return VEA_OK;
}

void xasset_forget_bounds(AssetWrapper* w) { w->bounds_known = 0; }

VeaResult xasset_first_init(AssetWrapper* w, int32_t argument) {
    xasset_forget_bounds(w);
    VeaResult r = w->asset ? w->asset->vt->Initialise(w->asset, argument) : VEA_E_NOT_READY;
    vea_door_rethrow();
    if (r == VEA_OK) {
        // After its initialisation the asset already holds its data, so both kinds count as loaded
        // and no later ensure call loads over them.
        w->props_loaded = w->media_loaded = 1;
        // The bits are set directly, not through xasset_mark_changed, so actors get no event. They
        // make both saves below run; a save that fails or is skipped leaves its bit set for a
        // later attempt.
        w->state = XASSET_MEDIA_CHANGED | XASSET_PROPS_CHANGED;
        r = xasset_save_props_if_changed(w);
        if (r == VEA_OK) r = xasset_save_media_if_changed(w);
    }
    w->ops->recompute_size(w);
    return r;
}

// Adds the bits, then lets the operation table react to the new state, and last tells the actors.
// Cached bounds stay valid until xasset_forget_bounds is called.
void xasset_mark_changed(AssetWrapper* w, uint32_t bits) {
    w->state |= bits;
    w->ops->update_purge(w);
    if (bits & XASSET_MEDIA_CHANGED) w->ops->recompute_size(w);
    // The list may change while an actor answers: walk a copy.
    std::vector<IVeaActor*> actors;
    for (AssetActor* a = w->actors; a; a = a->next) actors.push_back(a->actor);
    for (IVeaActor* a : actors) xasset_send_actor_event(a, 22, nullptr);
}

uint32_t xasset_get_state(const AssetWrapper* w) { return w->state; }

VeaResult xasset_notify_actors(AssetWrapper* w, int32_t code, intptr_t argument) {
    std::vector<IVeaActor*> actors;
    for (AssetActor* a = w->actors; a; a = a->next) actors.push_back(a->actor);
    for (IVeaActor* a : actors) a->vt->Notice(a, code, argument);
    // Waits until all actors have been told. Their individual answers are not looked at.
    vea_door_rethrow();
    return VEA_OK;
}

void xasset_set_caps_flag(AssetWrapper* w, int on) {
    w->caps = on ? (w->caps | XASSET_CAP_FLAG) : (w->caps & ~XASSET_CAP_FLAG);
}

// ---- loading, freeing and saving --------------------------------------------------------

VeaResult xasset_ensure_props(AssetWrapper* w) {
    if (w->props_loaded) return VEA_OK;
    VeaResult r = w->ops->load_props(w);
    if (r != VEA_OK) return r;
    w->props_loaded = 1;
    // Data just loaded matches what is stored, so there is nothing to save.
    w->state &= ~XASSET_PROPS_CHANGED;
    return VEA_OK;
}

void xasset_free_props(AssetWrapper* w) {
    w->props_loaded = 0;
    if (w->asset) w->asset->vt->FreeProperties(w->asset);
    vea_door_rethrow();
}

VeaResult xasset_ensure_media(AssetWrapper* w) {
    if (w->media_loaded) return VEA_OK;
    VeaResult r = w->ops->load_media(w);
    if (r != VEA_OK) return r;
    w->media_loaded = 1;
    w->ops->update_purge(w);
    w->ops->recompute_size(w);
    return VEA_OK;
}

void xasset_free_media(AssetWrapper* w) {
    // The flag is cleared first, so the purge and size operations see the media as unloaded; the
    // asset frees it only after them.
    w->media_loaded = 0;
    w->ops->update_purge(w);
    w->ops->recompute_size(w);
    if (w->asset) w->asset->vt->FreeMedia(w->asset);
    vea_door_rethrow();
}

VeaResult xasset_reload_media(AssetWrapper* w) {
    // Clearing the flag forces the load to run again without FreeMedia being called first. If the
    // load fails, the media counts as not loaded.
    w->media_loaded = 0;
    return xasset_ensure_media(w);
}

VeaResult xasset_save_props_if_changed(AssetWrapper* w) {
    if (!(w->state & XASSET_PROPS_CHANGED)) return VEA_OK;
    VeaResult r = w->ops->save_props(w);
    // The bit is cleared only after a successful save, so a failed one is tried again by the next
    // call.
    if (r == VEA_OK) w->state &= ~XASSET_PROPS_CHANGED;
    return r;
}

VeaResult xasset_save_media_if_changed(AssetWrapper* w) {
    if (!(w->state & XASSET_MEDIA_CHANGED)) return VEA_OK;
    VeaResult r = w->ops->save_media(w);
    if (r == VEA_OK) {
        w->state &= ~XASSET_MEDIA_CHANGED;
        // Called after the bit is cleared, so the operation sees the media as saved.
        w->ops->update_purge(w);
    }
    return r;
}

// ---- actors ----------------------------------------------------------------------------

VeaResult xasset_new_actor(AssetWrapper* w, IVeaActor** out) {
    *out = nullptr;
    if (!w->asset) return VEA_E_NOT_READY;
    // A temporary hold covers the load and the creation. With the actor's own hold below and the
    // release at the end, success leaves one more hold than before and failure leaves none.
    w->ops->hold(w);
    VeaResult r = xasset_ensure_media(w);
    if (r == VEA_OK) {
        r = w->asset->vt->NewActor(w->asset, out);
        vea_door_rethrow();
        // Success without an actor is turned into an error, so no null pointer enters the list.
        if (r == VEA_OK && !*out) r = VEA_E_NO_INTERFACE;
    }
    if (r == VEA_OK) {
        // The list takes over the reference from NewActor. The caller's pointer is good until
        // xasset_release_actor or xasset_done gives that reference up.
        w->actors = new AssetActor{w->actors, *out};
        w->ops->hold(w);   // each actor holds the node while it lives
    }
    w->ops->release_hold(w);
    return r;
}

VeaResult xasset_release_actor(AssetWrapper* w, IVeaActor* actor) {
    // Walks the links themselves, so the head and later entries are unlinked in the same way.
    for (AssetActor** p = &w->actors; *p; p = &(*p)->next) {
        if ((*p)->actor != actor) continue;
        AssetActor* node = *p;
        *p = node->next;
        delete node;
        actor->vt->Release(actor);
        vea_door_rethrow();
        // Dropped last, because the wrapper's node may go once its hold is gone; w is not touched
        // afterwards.
        w->ops->release_hold(w);
        return VEA_OK;
    }
    return 1;
}

// ---- events ----------------------------------------------------------------------------

int32_t xasset_modifier_keys() {
    int32_t m = 0;
    // A negative key state means the key is down. Ctrl comes first because it assigns while the
    // others add: all three give 10 + 1 + 4 = 15, Shift with Alt gives 5.
    if (pf::GetKeyState(pf::VK_CONTROL) < 0) m = 10;
    if (pf::GetKeyState(pf::VK_SHIFT) < 0) m += 1;
    if (pf::GetKeyState(pf::VK_MENU) < 0) m += 4;
    return m;
}

void xasset_window_state(int32_t out[2]) {
    pf::HWND main = main_get_window();
    // A disabled window also gives 0, as when a modal dialog has disabled it.
    out[0] = main && pf::IsWindow(main) && pf::IsWindowEnabled(main) ? 1 : 0;
    out[1] = 1;
}

void xasset_build_snapshot(VeaSpriteEvent* out, int32_t code) {
    *out = VeaSpriteEvent{};
    out->kind = code;
    pf::POINT p{};
    pf::GetCursorPos(&p);
    pf::HWND window = scr_get_window();
    // The cursor position becomes relative to the window's client area; without a window it stays
    // in screen coordinates.
    if (window) pf::ScreenToClient(window, &p);
    out->y = p.y;
    out->x = p.x;
    out->ticks = pf::GetTickCount();
    out->modifiers = xasset_modifier_keys();
    if (code == 0 && window) {
        if (pf::HDC dc = pf::GetDC(window)) {
            IVeaGraphicsContext* gc = nullptr;
            // On success the device context stays out until xasset_snapshot_done returns it; if no
            // graphics context could be made, it is returned at once.
            if (vea_new_graphics_context(dc, window, &gc) == VEA_OK) out->context = gc;
            else pf::ReleaseDC(window, dc);
        }
    }
}

void xasset_snapshot_done(VeaSpriteEvent* snapshot) {
    IVeaGraphicsContext* gc = snapshot->context;
    if (!gc) return;
    // Cleared first, so a second call on the same snapshot does nothing.
    snapshot->context = nullptr;
    VeaDrawTarget t{};
    // The target is read before the release, because the device context and its window are needed
    // afterwards to give the device context back.
    gc->vt->GetTarget(gc, &t);
    gc->vt->Release(gc);
    if (t.dc) pf::ReleaseDC(static_cast<pf::HWND>(t.word2), t.dc);
    vea_door_rethrow();
}

VeaResult xasset_send_actor_event(IVeaActor* actor, int32_t code, int32_t* handled) {
    if (handled) *handled = 0;
    if (!actor) return VEA_E_INVALID_ARG;
    VeaSpriteEvent event;
    xasset_build_snapshot(&event, code);
    VeaSpriteInfo info{};
    xasset_window_state(info.window_state);
    int32_t answer = 0;
    VeaResult r = actor->vt->Event(actor, &info, &event, &answer);
    // Comes before the rethrow, so the device context is returned even when the actor's call ends
    // in one.
    xasset_snapshot_done(&event);
    vea_door_rethrow();
    if (handled) *handled = answer;
    return r;
}
