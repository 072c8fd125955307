// The asset wrapper: the one object through which the program reaches an
// asset plug-in's instance.  It attaches the instance and connects it to
// the host's asset services, converts property values, caches the asset's
// bounds, keeps the list of the asset's sprite actors, and moves the
// asset's two kinds of stored data (properties and media data) between
// the instance and memory blocks, icon attributes and store objects.
//
// The wrapper's operations that the plug-in media store overrides go
// through its operation table; the base table's bookkeeping slots do
// nothing.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

struct AssetWrapper;

struct AssetOps {
    void (*destroy)(AssetWrapper* w);
    NodeId (*icon_id)(AssetWrapper* w);
    void (*touch)(AssetWrapper* w);
    void (*update_purge)(AssetWrapper* w);
    void (*hold)(AssetWrapper* w);
    void (*release_hold)(AssetWrapper* w);
    void (*recompute_size)(AssetWrapper* w);
    VeaResult (*load_props)(AssetWrapper* w);
    VeaResult (*save_props)(AssetWrapper* w);
    VeaResult (*load_media)(AssetWrapper* w);
    VeaResult (*save_media)(AssetWrapper* w);
    VeaResult (*connect_services)(AssetWrapper* w);
};

// One sprite actor of the asset.
struct AssetActor {
    AssetActor* next;
    IVeaActor* actor;
};

// State bits.
constexpr uint32_t XASSET_MEDIA_CHANGED = 1;
constexpr uint32_t XASSET_PROPS_CHANGED = 2;
// Capability bits the wrapper and its services use.
constexpr uint32_t XASSET_CAP_NO_EXTERNAL = 0x8000;
constexpr uint32_t XASSET_CAP_FLAG = 0x4000;

struct AssetRect {
    int32_t left, top, right, bottom;
};

struct AssetWrapper {
    const AssetOps* ops;
    IVeaAsset* asset;
    uint32_t caps;
    uint32_t state;
    uint32_t props_loaded;
    uint32_t media_loaded;
    AssetRect bounds;
    uint32_t bounds_known;
    AssetActor* actors;
};

// The base table (a derived table starts from a copy of it).
const AssetOps* xasset_base_ops();
// Constructs an empty wrapper with the base table.
void xasset_init(AssetWrapper* w);
// Frees the media and the properties when loaded and releases the asset.
void xasset_done(AssetWrapper* w);
// 1 while the wrapper is constructed and not yet done: the host services
// bound to it ask before they touch it.
int xasset_is_live(const AssetWrapper* w);

// A new instance of the registration (VEA_IID_ASSET) attached with the
// registration's "assetCaps".
VeaResult xasset_attach_registration(AssetWrapper* w, VeaDict* registration);
// Resets the wrapper and attaches the instance: the host's asset services
// are made, bound to the wrapper and handed to the asset; the wrapper adds
// its own reference.  A failure leaves the wrapper empty.
VeaResult xasset_attach(AssetWrapper* w, IVeaAsset* asset, uint32_t caps);

// Properties and functions, with runtime values.
VeaResult xasset_get_prop(AssetWrapper* w, uint32_t symbol, ScriptValue* out);
VeaResult xasset_set_prop(AssetWrapper* w, uint32_t symbol, const ScriptValue* value);
// The result is integer 0 on any failure.
VeaResult xasset_call(AssetWrapper* w, uint32_t symbol, int count, const ScriptValue* args, ScriptValue* out);

// The asset's bounds as a RECT, asked once and kept until forgotten.
VeaResult xasset_get_bounds(AssetWrapper* w, AssetRect* out);
void xasset_forget_bounds(AssetWrapper* w);
// The asset's first initialisation: both kinds of data then saved.
VeaResult xasset_first_init(AssetWrapper* w, int32_t argument);
// The asset reported changes (state bits).
void xasset_mark_changed(AssetWrapper* w, uint32_t bits);
uint32_t xasset_get_state(const AssetWrapper* w);
VeaResult xasset_notify_actors(AssetWrapper* w, int32_t code, intptr_t argument);
void xasset_set_caps_flag(AssetWrapper* w, int on);

// Loading, freeing and saving the two kinds of data.
VeaResult xasset_ensure_props(AssetWrapper* w);
void xasset_free_props(AssetWrapper* w);
VeaResult xasset_ensure_media(AssetWrapper* w);
void xasset_free_media(AssetWrapper* w);
VeaResult xasset_reload_media(AssetWrapper* w);
VeaResult xasset_save_props_if_changed(AssetWrapper* w);
VeaResult xasset_save_media_if_changed(AssetWrapper* w);

// Actors: a new one at the head of the list (held while it lives), and
// its release (1 when the actor is not in the list).
VeaResult xasset_new_actor(AssetWrapper* w, IVeaActor** out);
VeaResult xasset_release_actor(AssetWrapper* w, IVeaActor* actor);
// Called for each actor a wrapper releases when it is destroyed while the
// actor is still listed, so that whoever keeps it by handle lets go.
void xasset_set_actor_gone_hook(void (*hook)(IVeaActor* actor));
// The actor's event with the snapshot of this moment; handled may be null.
VeaResult xasset_send_actor_event(IVeaActor* actor, int32_t code, int32_t* handled);

// The event snapshot: code, cursor, ticks, modifiers; for code 0 a
// graphics context over the main window, which the caller releases with
// xasset_snapshot_done.
void xasset_build_snapshot(VeaSpriteEvent* out, int32_t code);
void xasset_snapshot_done(VeaSpriteEvent* snapshot);
// Ctrl 10, Shift + 1, Alt + 4.
int32_t xasset_modifier_keys();
// {1 when the main window exists and runs, 1}.
void xasset_window_state(int32_t out[2]);

// ---- stored data ---------------------------------------------------------------------

constexpr uint16_t XASSET_ATTR_TYPE = 74;
constexpr uint16_t XASSET_ATTR_PROPS = 76;
constexpr uint16_t XASSET_OBJECT_TYPE = 59;
constexpr uint32_t XASSET_PROPS_MAX = 65498;

// A new block of the data (0 and size 0 when the asset saves nothing).
VeaResult xasset_props_to_block(AssetWrapper* w, MemHandle* block, uint32_t* size);
VeaResult xasset_media_to_block(AssetWrapper* w, MemHandle* block, uint32_t* size);
// The block is consumed on every path; an empty one does nothing.
VeaResult xasset_props_from_block(AssetWrapper* w, MemHandle block, uint32_t size);
VeaResult xasset_media_from_block(AssetWrapper* w, MemHandle block, uint32_t size);
VeaResult xasset_props_to_attr(AssetWrapper* w, NodeId icon);
VeaResult xasset_props_from_attr(AssetWrapper* w, NodeId icon);
// The bytes written into the store object (0 when the asset saved none).
VeaResult xasset_media_to_object(AssetWrapper* w, uint32_t object, uint32_t* written);
VeaResult xasset_media_from_object(AssetWrapper* w, uint32_t object);
