// The asset store's and the asset type registry's calls that the script
// functions reach through their hook table, in the forms those callers
// use: runtime values in and out, opaque node and sprite handles.
#include "plugin/xasssvc.h"

#include <vector>

#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veaval.h"
#include "plugin/xasstreg.h"
#include "script/sfsvc.h"

namespace {

// Bridges the script functions' hook table to the asset store and to the actors of asset sprites.
// xasssvc_install hands over the hooks; callers then pass opaque handles, which are plain casts of
// AssetNode and AssetActor pointers with no handle table behind them. Node hooks forward straight
// to the store, while sprite hooks call the actor's own interface and convert values between
// ScriptValue and VeaValue around the call.
AssetNode* node_of(SfAssetNode* n) { return reinterpret_cast<AssetNode*>(n); }
SfAssetNode* handle_of(AssetNode* n) { return reinterpret_cast<SfAssetNode*>(n); }
// Null both for a null sprite and for one whose actor is not set; the sprite hooks answer
// VEA_E_NOT_READY to either.
IVeaActor* actor_of(SfSprite* s) { return s ? reinterpret_cast<AssetActor*>(s)->actor : nullptr; }

int32_t get_node(NodeId icon, int flags, SfAssetNode** out) {
    // Starts null because *out is written whatever the result, so a failed call that sets no node
    // gives the caller a null handle.
    AssetNode* n = nullptr;
    VeaResult r = ixasset_get_node(icon, flags, &n);
    *out = handle_of(n);
    return r;
}

SfAssetNode* find_node(NodeId icon) { return handle_of(ixasset_find_node(icon)); }
SfSprite* get_sprite(SfAssetNode* n) { return reinterpret_cast<SfSprite*>(ixasset_get_sprite(node_of(n))); }

int32_t get_prop(SfAssetNode* n, uint32_t symbol, ScriptValue* out) {
    return xasset_get_prop(&node_of(n)->base, symbol, out);
}
int32_t set_prop(SfAssetNode* n, uint32_t symbol, const ScriptValue* value) {
    return xasset_set_prop(&node_of(n)->base, symbol, value);
}
int32_t call(SfAssetNode* n, uint32_t symbol, int argc, const ScriptValue* argv, ScriptValue* out) {
    return xasset_call(&node_of(n)->base, symbol, argc, argv, out);
}
int32_t reload(SfAssetNode* n) { return xasset_reload_media(&node_of(n)->base); }

int32_t sprite_get(SfSprite* s, uint32_t symbol, ScriptValue* out) {
    ev_value_clear(out);
    IVeaActor* a = actor_of(s);
    if (!a) return VEA_E_NOT_READY;
    VeaValue v{};
    VeaResult r = a->vt->GetProperty(a, symbol, &v);
    vea_door_rethrow();
    if (r == VEA_OK) return vea_value_to_runtime(&v, out, 1);
    vea_value_free(&v);
    return r;
}

int32_t sprite_set(SfSprite* s, uint32_t symbol, const ScriptValue* value) {
    IVeaActor* a = actor_of(s);
    if (!a) return VEA_E_NOT_READY;
    // vea_value_from_runtime takes a modifiable value, so it gets a copy of the caller's const
    // one.
    ScriptValue copy = *value;
    VeaValue v{};
    VeaResult r = vea_value_from_runtime(&copy, &v, 0);
    if (r == VEA_OK) r = a->vt->SetProperty(a, symbol, &v);
    vea_value_free(&v);
    vea_door_rethrow();
    return r;
}

// The arguments follow one reserved empty value.
int32_t sprite_call(SfSprite* s, uint32_t symbol, int argc, const ScriptValue* argv, ScriptValue* out) {
    ev_value_clear(out);
    IVeaActor* a = actor_of(s);
    if (!a || argc < 0) return VEA_E_NOT_READY;
    // Slot 0 stays empty and argv[i] goes to slot i + 1: for argc 2 the vector has three values
    // and CallMethod is told 3; for argc 0 it still gets one.
    std::vector<VeaValue> values(static_cast<size_t>(argc) + 1, VeaValue{});
    VeaResult r = VEA_OK;
    for (int i = 0; i < argc && r == VEA_OK; ++i) {
        ScriptValue copy = argv[i];
        r = vea_value_from_runtime(&copy, &values[static_cast<size_t>(i) + 1], 0);
    }
    VeaValue result{};
    // After a failed conversion the method is not called; slots not yet filled are still empty
    // values, so the loop below can free the whole vector.
    if (r == VEA_OK) r = a->vt->CallMethod(a, symbol, argc + 1, values.data(), &result);
    vea_door_rethrow();
    for (VeaValue& v : values) vea_value_free(&v);
    if (r == VEA_OK) r = vea_value_to_runtime(&result, out, 1);
    vea_value_free(&result);
    // A failure past the argument check gives the caller integer 0, whereas the early return above
    // leaves out cleared.
    if (r != VEA_OK) ev_value_set_int(0, out);
    return r;
}

}  // namespace

void xasssvc_install() {
    SfServices s;
    s.ixasset_get_node = get_node;
    s.ixasset_find_node = find_node;
    s.ixasset_get_sprite = get_sprite;
    s.xasset_get_prop = get_prop;
    s.xasset_set_prop = set_prop;
    s.xasset_call = call;
    s.xasset_reload_media = reload;
    s.sprite_get_prop = sprite_get;
    s.sprite_set_prop = sprite_set;
    s.sprite_call = sprite_call;
    s.xasstreg_get_at = xasstreg_get_at;
    s.ixasset_preload_icon = ixasset_preload_icon;
    s.ixasset_unload_icon = ixasset_unload_icon;
    s.ixasset_total_size = ixasset_total_size;
    s.ixasset_drop_idle = ixasset_drop_idle;
    evsf_set_services(&s);
}
