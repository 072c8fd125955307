// The asset services class: the host side of an asset plug-in, bound to
// the wrapper that holds the asset.  Through it the asset reads and marks
// its changes, talks to its actors, reads and watches the properties of
// its icon, and finds and opens its external media file.
#include "plugin/vasset.h"

#include <cstring>
#include <string>

#include "flow/exasset.h"
#include "hostlink/inet.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/veaslots.h"
#include "plugin/veaval.h"
#include "plugin/xfsp.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "script/exvars.h"

namespace {

// Implements the interfaces through which an asset plug-in reaches its host. One Services instance
// stands behind five interface tables and keeps the address of the asset's wrapper; bind sets it,
// and methods that need it fetch it through bound on each call. Property methods turn a number
// into an icon and a property id for the script evaluator and the trigger table. A fired trigger
// comes back through on_trigger, which finds the asset by its icon and sends it a notice.
// vasset_install registers the class, its tables and the trigger handler, and has to run before
// any of this can be used.
constexpr int kFirstProperty = 1599;
constexpr int kPathSize = XFSP_STORED_PATH_MAX;

// The wrapper is kept by address; it is looked at only while it lives.
struct Services {
    // Must stay the first member, because pointers to the class instance and to Services are cast
    // into each other.
    VeaClassInstance header;
    AssetWrapper* wrapper;
};

Services* services_of(void* iface) { return reinterpret_cast<Services*>(vea_iface_owner(iface)); }

AssetWrapper* bound(void* iface) {
    AssetWrapper* w = services_of(iface)->wrapper;
    return xasset_is_live(w) ? w : nullptr;
}

// Runs the body with the live wrapper, or answers VEA_E_NOT_READY without running it. Bodies can
// therefore use w without a null test, and a missing wrapper is reported ahead of a bad argument.
template <class F>
VeaResult with_wrapper(void* self, F&& body) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        AssetWrapper* w = bound(self);
        return w ? body(w) : VEA_E_NOT_READY;
    });
}

// ---- the callback --------------------------------------------------------------------

template <class T>
VeaResult get_flags(T* self, uint32_t* out) {
    return with_wrapper(self, [&](AssetWrapper* w) {
        if (!out) return VEA_E_INVALID_ARG;
        *out = xasset_get_state(w);
        return VEA_OK;
    });
}
template <class T>
VeaResult mark_changed(T* self, uint32_t bits) {
    return with_wrapper(self, [&](AssetWrapper* w) {
        xasset_mark_changed(w, bits);
        return VEA_OK;
    });
}
template <class T>
VeaResult tell_actors(T* self, int32_t code, intptr_t argument) {
    return with_wrapper(self, [&](AssetWrapper* w) { return xasset_notify_actors(w, code, argument); });
}
template <class T>
VeaResult forget_bounds(T* self) {
    return with_wrapper(self, [&](AssetWrapper* w) {
        xasset_forget_bounds(w);
        return VEA_OK;
    });
}
VeaResult reload_media(IVeaAssetCallback2* self) {
    return with_wrapper(self, [&](AssetWrapper* w) { return xasset_reload_media(w); });
}
VeaResult unload_media(IVeaAssetCallback2* self) {
    return with_wrapper(self, [&](AssetWrapper* w) {
        xasset_free_media(w);
        return VEA_OK;
    });
}

const IVeaAssetCallback2Vtbl kCallback2 = {VEA_GENERIC_SLOTS(IVeaAssetCallback2), get_flags<IVeaAssetCallback2>,
                                           mark_changed<IVeaAssetCallback2>,      tell_actors<IVeaAssetCallback2>,
                                           forget_bounds<IVeaAssetCallback2>,     reload_media,
                                           unload_media};

// The first callback interface is the second's first seven slots.
struct Callback1Vtbl {
    // The generic head takes three slots and the four methods below make up the seven. Their order
    // must stay that of the second interface, as a plug-in calls by position.
    VEA_IFACE_HEAD(IVeaAssetCallback2);
    VeaResult (*GetChangeFlags)(IVeaAssetCallback2*, uint32_t*);
    VeaResult (*MarkChanged)(IVeaAssetCallback2*, uint32_t);
    VeaResult (*TellActors)(IVeaAssetCallback2*, int32_t, intptr_t);
    VeaResult (*ForgetBounds)(IVeaAssetCallback2*);
};
const Callback1Vtbl kCallback1 = {VEA_GENERIC_SLOTS(IVeaAssetCallback2), get_flags<IVeaAssetCallback2>,
                                  mark_changed<IVeaAssetCallback2>, tell_actors<IVeaAssetCallback2>,
                                  forget_bounds<IVeaAssetCallback2>};

VeaResult bind(IVeaAssetBinding* self, void* wrapper) {
    // The pointer is stored without a check or a reference, so binding does not keep the wrapper
    // alive. Binding again replaces the former one.
    services_of(self)->wrapper = static_cast<AssetWrapper*>(wrapper);
    return VEA_OK;
}
const IVeaAssetBindingVtbl kBinding = {VEA_GENERIC_SLOTS(IVeaAssetBinding), bind};

// ---- the icon's properties -----------------------------------------------------------

NodeId icon_of(void* self) {
    AssetWrapper* w = bound(self);
    return w ? w->ops->icon_id(w) : 0;
}

VeaResult get_icon(IVeaAssetIcon* self, int32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!out) return VEA_E_INVALID_ARG;
        *out = 0;
        // No live wrapper gives VEA_E_NO_ICON, but a live one may still report icon 0 with VEA_OK,
        // which is why property_of tests the id as well.
        if (!bound(self)) return VEA_E_NO_ICON;
        *out = static_cast<int32_t>(icon_of(self));
        return VEA_OK;
    });
}

// These four fill the slots between get_icon and get_property. Removing one would shift the later
// methods to slots where a plug-in does not expect them.
VeaResult na5(IVeaAssetIcon*, void*, void*, void*, void*, void*) { return VEA_E_NOT_OFFERED; }
VeaResult na2(IVeaAssetIcon*, void*, void*) { return VEA_E_NOT_OFFERED; }
VeaResult na3(IVeaAssetIcon*, void*, void*, void*) { return VEA_E_NOT_OFFERED; }
VeaResult na1(IVeaAssetIcon*, void*) { return VEA_E_NOT_OFFERED; }

// The icon and the property id of an asset property number; 0 or the
// refusal.
VeaResult property_of(IVeaAssetIcon* self, int32_t number, NodeId* icon, int* property) {
    int32_t id = 0;
    if (get_icon(self, &id) != VEA_OK || !id) return VEA_E_NO_ICON;
    // The low 16 bits are read as a signed number: 0x10005 becomes 5, while 0xFFFF becomes -1 and
    // is refused. Numbers 1 to 100 give property ids 1600 to 1699, so 5 gives 1604.
    const int16_t n = static_cast<int16_t>(static_cast<uint32_t>(number) & 0xFFFF);
    if (n < 1 || n > 100) return VEA_E_INVALID_ARG;
    *icon = static_cast<NodeId>(id);
    *property = kFirstProperty + n;
    return VEA_OK;
}

VeaResult get_property(IVeaAssetIcon* self, int32_t number, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        // Cleared ahead of the checks, so a refusal leaves an empty value instead of the caller's
        // old contents.
        if (out) *out = VeaValue{};
        NodeId icon = 0;
        int property = 0;
        if (VeaResult r = property_of(self, number, &icon, &property)) return r;
        ScriptValue v;
        ev_value_clear(&v);
        const int error = exeval_eval_property(icon, static_cast<uint16_t>(property), &v, icon);
        VeaResult r = vea_map_script_error(error);
        // With a null out the property is still evaluated and its error returned, just without the
        // conversion. The runtime value is freed on both paths, after the conversion has read it.
        if (r == VEA_OK && out) r = vea_value_from_runtime(&v, out, 1);
        ev_value_free(&v);
        return r;
    });
}

// VEA_OK means that the icon and the number were accepted. A trigger that was not added, or an
// initial value that did not convert, does not show in the result.
VeaResult watch_property(IVeaAssetIcon* self, int32_t number, const VeaValue* initial) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        NodeId icon = 0;
        int property = 0;
        if (VeaResult r = property_of(self, number, &icon, &property)) return r;
        // The trigger's data is the icon: trigger records are saved with
        // the run, so they hold no address.
        if (extrig_add(EXTRIG_KIND_ASSET, icon, property, 0, static_cast<int32_t>(icon)) && initial) {
            // The conversion takes a non-const pointer, so it is given a copy of the caller's
            // structure. The runtime value is freed only where the conversion succeeded.
            VeaValue copy = *initial;
            ScriptValue v;
            if (vea_value_to_runtime(&copy, &v, 0) == VEA_OK) {
                extrig_set_value(icon, property, &v);
                ev_value_free(&v);
            }
        }
        return VEA_OK;
    });
}

VeaResult stop_watching(IVeaAssetIcon* self, int32_t number) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        NodeId icon = 0;
        int property = 0;
        if (VeaResult r = property_of(self, number, &icon, &property)) return r;
        extrig_remove_property(icon, property);
        return VEA_OK;
    });
}

const IVeaAssetIconVtbl kIcon = {VEA_GENERIC_SLOTS(IVeaAssetIcon), get_icon, na5, na2, na3, na1,
                                 get_property, watch_property, stop_watching};

// ---- paths ---------------------------------------------------------------------------

// Slots of the file and stream objects a plug-in hands in.
using PathLengthFn = VeaResult (*)(VeaUnknown*, uint32_t*);
using PathTextFn = VeaResult (*)(VeaUnknown*, char*, uint32_t);
using OpenPathFn = VeaResult (*)(VeaUnknown*, const char*, int32_t, int32_t, int32_t);

template <class F>
F slot_of(VeaUnknown* object, int slot) {
    // Treats the method table as an array of pointers, counted from 0 with the generic slots
    // included. The slot number and the function type must both fit the object's real interface;
    // the compiler checks neither.
    return reinterpret_cast<F>(reinterpret_cast<void* const*>(object->vt)[slot]);
}

VeaResult open_named(IVeaPaths*, VeaUnknown* file, void*, VeaUnknown* stream) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!file || !stream) return VEA_E_INVALID_ARG;
        char path[260] = {};
        VeaResult r = slot_of<PathTextFn>(file, 19)(file, path, sizeof path);
        // Ends the text even if the plug-in filled all 260 bytes, which leaves at most 259
        // characters.
        path[sizeof path - 1] = '\0';
        if (r == VEA_OK) r = slot_of<OpenPathFn>(stream, 3)(stream, path, -1, 0, 0);
        return r;
    });
}

int32_t has_external(IVeaPaths* self) {
    // Without a live wrapper the icon is 0, and the answer is the same as for an icon without
    // external media.
    NodeId icon = icon_of(self);
    return icon && nd_has_external_media(icon) ? 1 : 0;
}

VeaResult ignored7(IVeaPaths*, int32_t) { return VEA_OK; }
VeaResult ignored10(IVeaPaths*, void*, void*, void*, void*) { return VEA_OK; }

// Stores the file's path as text in the icon's EXASSET_FILE_VARIABLE. The media is reloaded when
// the icon already had an external file; a first file is just recorded.
VeaResult set_external(IVeaPaths* self, VeaUnknown* file) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        AssetWrapper* w = bound(self);
        if (!w) return VEA_E_NOT_READY;
        const NodeId icon = w->ops->icon_id(w);
        // Has to be asked before the variable is stored, since the new path could change the
        // answer.
        const bool had = has_external(self) != 0;
        if (!file) return VEA_E_INVALID_ARG;
        ignored7(self, 1);
        uint32_t length = 0;
        if (VeaResult r = slot_of<PathLengthFn>(file, 18)(file, &length)) return r;
        std::string text(kPathSize, '\0');
        const uint32_t want = std::min<uint32_t>(length + 1, kPathSize);
        if (VeaResult r = slot_of<PathTextFn>(file, 19)(file, text.data(), want)) return r;
        // Plug-in code filled the buffer, so this NUL bounds the strlen below. The resize then
        // drops the padding: "a.avi" leaves 5 characters.
        text[kPathSize - 1] = '\0';
        text.resize(std::strlen(text.c_str()));
        ScriptValue v;
        ev_value_set_text(&v, text.c_str());
        exvar_store_value(icon, EXASSET_FILE_VARIABLE, &v);
        ev_value_free(&v);
        if (had) return xasset_reload_media(w);
        ignored7(self, 0);
        return VEA_OK;
    });
}

VeaResult open_external(IVeaPaths* self, VeaUnknown* stream) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        AssetWrapper* w = bound(self);
        if (!w) return VEA_E_NOT_READY;
        if (!stream) return VEA_E_INVALID_ARG;
        char path[kPathSize] = {};
        const NodeId icon = w->ops->icon_id(w);
        if (ixasset_external_path(icon, path, sizeof path) != VEA_OK) return VEA_E_INVALID_ARG;
        ExtFileRef ref;
        xfsp_extfile_init(&ref, icon, IXASSET_FILE_PROPERTY);
        // The stream gets 4 for a URL and -1 for anything else, the same -1 that open_named
        // passes.
        const int32_t kind = xfsp_extfile_is_url(&ref) ? 4 : -1;
        return slot_of<OpenPathFn>(stream, 3)(stream, path, kind, 0, 0);
    });
}

// Opens the icon's external file as a stream when it is a URL. The refusals here share
// VEA_E_INVALID_ARG, so a caller cannot tell a missing wrapper from a local file; after the checks
// the opener's own result is returned.
VeaResult open_url(IVeaPaths* self, IVeaStream** out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (out) *out = nullptr;
        AssetWrapper* w = bound(self);
        // The caps test reads through w, so it must stay behind the null test.
        if (!w || !out || (w->caps & 0x8000)) return VEA_E_INVALID_ARG;
        const NodeId icon = w->ops->icon_id(w);
        if (!icon || !nd_has_external_media(icon)) return VEA_E_INVALID_ARG;
        ExtFileRef ref;
        xfsp_extfile_init(&ref, icon, IXASSET_FILE_PROPERTY);
        char path[kPathSize] = {};
        if (!xfsp_extfile_is_url(&ref) || ixasset_external_path(icon, path, sizeof path) != VEA_OK || !path[0])
            return VEA_E_INVALID_ARG;
        IxassetUrlOpener open = ixasset_url_opener();
        if (!open) return VEA_E_INVALID_ARG;
        return open(path, out);
    });
}

VeaResult set_flag(IVeaPaths* self, int32_t on) {
    return with_wrapper(self, [&](AssetWrapper* w) {
        xasset_set_caps_flag(w, on);
        return VEA_OK;
    });
}

// Returns a plain number instead of a result code, so a missing wrapper reads the same as a
// cleared flag.
int32_t get_flag(IVeaPaths* self) {
    AssetWrapper* w = bound(self);
    return w && (w->caps & XASSET_CAP_FLAG) ? 1 : 0;
}

// open_external fills two neighbouring slots, so a change to it alters both.
const IVeaPathsVtbl kPaths = {VEA_GENERIC_SLOTS(IVeaPaths), open_named, set_external, open_external, open_external,
                              ignored7, has_external, open_url, ignored10, set_flag, get_flag};

// ---- the trigger notice --------------------------------------------------------------

void on_trigger(NodeId, int property, const ScriptValue* value, int32_t data) {
    if (property < kFirstProperty + 1 || property > kFirstProperty + 100) return;
    // data is the icon that watch_property gave to extrig_add. The node is looked up at each
    // firing, so an asset that has gone in the meantime gets no notice.
    AssetNode* node = ixasset_find_node(static_cast<NodeId>(data));
    if (!node || !node->base.asset) return;
    VeaValue v{};
    if (value) {
        // A value that does not convert drops the notice, while a null value is sent as an empty
        // VeaValue.
        ScriptValue copy = *value;
        if (vea_value_from_runtime(&copy, &v, 0) != VEA_OK) return;
    }
    // Undoes the shift made in property_of, so id 1604 is reported as number 5. The notice points
    // at a local value that is freed after the call; the asset must copy what it wants to keep.
    VeaPropertyNotice notice{static_cast<uint32_t>(property - kFirstProperty), &v};
    node->base.asset->vt->Notify(node->base.asset, VEA_NOTICE_PROPERTY, &notice);
    vea_value_free(&v);
    // Stands last so that the value is already freed if the rethrow leaves the function.
    vea_door_rethrow();
}

VeaResult init_services(VeaClassInstance* inst) {
    reinterpret_cast<Services*>(inst)->wrapper = nullptr;
    return VEA_OK;
}
// The wrapper is not owned here, so its address is cleared and nothing is freed.
void destroy_services(VeaClassInstance* inst) { reinterpret_cast<Services*>(inst)->wrapper = nullptr; }

}  // namespace

void vasset_install() {
    const VeaGuid cls = VEA_CLSID_ASSET_SERVICES;
    const VeaGuid cb1 = VEA_IID_ASSET_CALLBACK, cb2 = VEA_IID_ASSET_CALLBACK2, binding = VEA_IID_ASSET_BINDING;
    const VeaGuid icon = VEA_IID_ASSET_ICON, paths = VEA_IID_PATHS;
    // The size must be that of Services, not of the header alone, or init_services would write its
    // pointer past the end of the instance.
    vea_set_class_form(&cls, sizeof(Services), init_services, destroy_services);
    vea_set_interface_table(&cls, &cb1, &kCallback1);
    vea_set_interface_table(&cls, &cb2, &kCallback2);
    vea_set_interface_table(&cls, &binding, &kBinding);
    vea_set_interface_table(&cls, &icon, &kIcon);
    vea_set_interface_table(&cls, &paths, &kPaths);
    extrig_set_handler(EXTRIG_KIND_ASSET, on_trigger);
}

// Takes back the trigger handler alone; the class form and the interface tables are left
// registered.
void vasset_remove() { extrig_set_handler(EXTRIG_KIND_ASSET, nullptr); }
