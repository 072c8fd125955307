// Attaching imported media to a display object: the reader makes an
// asset, the asset is wrapped and given a sprite actor, and the display
// record keeps the ids of all three in the table of live attachments.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "playback/mimpint.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/viewer.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/symd.h"

namespace {

// Display records keep 32-bit ids from this table instead of pointers. An id is the slot index
// plus one, so 0 in a record means nothing attached. The table owns nothing and reuses free slots,
// so whoever drops an id must also clear the record's copy.
std::vector<void*> g_live;   // id - 1 -> pointer; null when free

// Takes only wrappers made with new: the table's destroy clears the contents, then delete frees
// the memory.
void destroy_wrapper(AssetWrapper* w) {
    if (!w) return;
    w->ops->destroy(w);
    delete w;
}

bool empty(const Rect& r) { return r.left == r.right || r.top == r.bottom; }

// The icon's Preroll, else GlobalPreroll, as an integer.
int32_t preroll(NodeId icon) {
    ScriptValue v;
    ScriptValue copy;
    if (exvar_get_preroll(icon, &v)) {
        ev_value_copy(&copy, &v);
    } else {
        sysvar_get_value(0, SVID_GlobalPreroll, icon, &copy);
    }
    // A value that does not convert to an integer counts as 0, which the attach treats as no
    // preroll.
    ev_value_convert(&copy, EV_INT);
    const int32_t n = ev_type(&copy) == EV_INT ? ev_get_int(&copy) : 0;
    ev_value_free(&copy);
    return n;
}

// A wrapper without an asset, or a name without a symbol, returns 0 as if set; only a refusal by
// the asset gives 8008.
int set_int_prop(AssetWrapper* w, const char* name, int32_t n) {
    if (!w || !w->asset) return 0;
    const uint32_t symbol = symd_string_to_symbol(name, 0);
    if (!symbol) return 0;
    ScriptValue v;
    ev_value_set_int(n, &v);
    return xasset_set_prop(w, symbol, &v) == VEA_OK ? 0 : 8008;
}

// Display-icon variant: a missing file keeps the object, without media,
// drawing itself in layer 4.
int display_attach_failed(ImportedMedia*, uint8_t* display, int32_t, int status) {
    // Other failures pass through and end the attach. A missing file ends in 0, so build_member
    // keeps the member and registers its file watch, and a changed file name can then reload it.
    if (status != MOBJ_ERR_NOT_FOUND) return status;
    DisplayMessage m;
    dobj_send(display, 7, &m);
    dobj_set_flags(display, DOBJ_LEVEL4 | DOBJ_DRAWS);
    return 0;
}

MimpOps make_display_ops() {
    MimpOps ops = *media_imported_plain_ops();
    ops.on_attach_failed = display_attach_failed;
    return ops;
}

// Filled during static initialization, so media_imported_plain_ops must be able to return its
// finished table that early.
const MimpOps kDisplay = make_display_ops();

}  // namespace

// ---- live attachments ------------------------------------------------------------------

uint32_t mimp_handle_put(void* p) {
    if (!p) return 0;
    // The lowest free slot is taken first: with slots A, null, C the new pointer gets id 2, and
    // with no gap it would get id 4.
    for (size_t i = 0; i < g_live.size(); ++i)
        if (!g_live[i]) {
            g_live[i] = p;
            return static_cast<uint32_t>(i + 1);
        }
    g_live.push_back(p);
    return static_cast<uint32_t>(g_live.size());
}

// Id 0 and ids past the end give null, so a cleared record word can be looked up without a check.
void* mimp_handle_get(uint32_t id) { return id >= 1 && id <= g_live.size() ? g_live[id - 1] : nullptr; }

void mimp_handle_drop(uint32_t id) {
    if (id >= 1 && id <= g_live.size()) g_live[id - 1] = nullptr;
}

// The table stores untyped pointers, so this cast and the two below are right only while each
// record offset holds an id of its own kind.
ImportedMedia* mimp_object_of(const uint8_t* d) {
    return static_cast<ImportedMedia*>(mimp_handle_get(mem_get_u32(d + MIMP_D_OBJECT)));
}
AssetWrapper* mimp_wrapper_of(const uint8_t* d) {
    return static_cast<AssetWrapper*>(mimp_handle_get(mem_get_u32(d + MIMP_D_WRAPPER)));
}
IVeaActor* mimp_actor_of(const uint8_t* d) {
    return static_cast<IVeaActor*>(mimp_handle_get(mem_get_u32(d + MIMP_D_ACTOR)));
}

// Both pointers are fetched before their ids are dropped, and the actor goes back through the
// wrapper while that still exists. The object's id stays in the record, so the same object can be
// attached again.
void mimp_release_asset(uint8_t* d) {
    AssetWrapper* w = mimp_wrapper_of(d);
    IVeaActor* actor = mimp_actor_of(d);
    if (w && actor) xasset_release_actor(w, actor);
    mimp_handle_drop(mem_get_u32(d + MIMP_D_ACTOR));
    mimp_handle_drop(mem_get_u32(d + MIMP_D_WRAPPER));
    mem_put_u32(d + MIMP_D_ACTOR, 0);
    mem_put_u32(d + MIMP_D_WRAPPER, 0);
    destroy_wrapper(w);
    vea_door_rethrow();
}

const MimpOps* mimp_display_ops() { return &kDisplay; }

int media_imported_set_play_rate(AssetWrapper* w, int32_t rate) { return set_int_prop(w, "playRate", rate); }
int media_imported_set_play_count(AssetWrapper* w, int32_t count) { return set_int_prop(w, "playCount", count); }

// An explicit rectangle wins over the asset's bounds. With neither, the display rectangle itself
// is returned, so placement works even without a wrapper.
Rect mimp_natural_rect(ImportedMedia* o, AssetWrapper* w, const Rect& display) {
    Rect n{};
    if (media_imported_get_rect(o, &n)) return n;
    AssetRect b{};
    if (w && w->asset && xasset_get_bounds(w, &b) == VEA_OK) return Rect{b.left, b.top, b.right, b.bottom};
    return display;
}

// Each step runs only if the ones before gave 0, and r carries the first failure to the common
// clean-up. The kernel value is not used; the failure hook receives 0 in its place.
int mimp_attach_to_display(ImportedMedia* o, int32_t, uint8_t* display) {
    if (!o->source) return MOBJ_ERR_FAILED;
    if (!display) return MOBJ_ERR_NULL;
    MediaObject* src = o->source;
    mem_put_u32(display + MIMP_D_ICON, o->icon);
    char described[256] = {};
    // The description is not used further; the call serves as a check that must succeed before a
    // reader is made.
    if (const int r = src->ops->describe(src, described, sizeof described)) return r;
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    int r = src->ops->make_reader(src, &asset, name, sizeof name);
    // A reader that reports success but gives no asset counts as MOBJ_ERR_FAILED. No wrapper
    // exists yet, so there is nothing to undo.
    if (r || !asset) return o->ops->on_attach_failed(o, display, 0, r ? r : MOBJ_ERR_FAILED);
    auto* w = new (std::nothrow) AssetWrapper;
    if (!w) {
        asset->vt->Release(asset);
        return MOBJ_ERR_NO_MEMORY;
    }
    xasset_init(w);
    mem_put_u32(display + MIMP_D_WRAPPER, mimp_handle_put(w));
    VeaResult vr = viewer_attach_asset(w, asset);
    if (vr == VEA_OK) vr = asset->vt->LoadMedia(asset, nullptr);
    r = vea_map_error(vr);
    // Download state 2 turns any load error into "not found", the one status that the display
    // table's hook forgives.
    if (vr != VEA_OK && src->ops->download_state(src) == 2) r = MOBJ_ERR_NOT_FOUND;
    if (r == 0) {
        const int32_t ahead = preroll(o->icon);
        if (ahead >= 1) src->ops->set_stream_option(src, ahead);
        Rect d = dobj_get_rect(display, DOBJ_OFF_BOUNDS);
        AssetRect b{};
        // An empty display rectangle takes the asset's size and keeps its corner: left 10, top 20
        // with a 320 by 240 asset gives right 330, bottom 260.
        if (empty(d) && xasset_get_bounds(w, &b) == VEA_OK) {
            d.right = d.left + (b.right - b.left);
            d.bottom = d.top + (b.bottom - b.top);
        }
        // In mode 2 the bounds become T itself. Other modes leave them alone and are placed each
        // time draw_info runs.
        if (o->mode == 2) {
            Rect s{}, t{};
            media_imported_place(2, o->align, mimp_natural_rect(o, w, d), d, &s, &t);
            d = t;
        }
        dobj_put_rect(display, DOBJ_OFF_BOUNDS, d);
        // The defaults, rate 0x10000 and count 1, are not sent. Any other value has to be
        // accepted, since a refusal fails the whole attach.
        if (o->ops->play_rate(o) != MIMP_RATE_ONE) r = media_imported_set_play_rate(w, o->ops->play_rate(o));
        if (!r && o->ops->play_count(o) != 1) r = media_imported_set_play_count(w, o->ops->play_count(o));
    }
    if (r == 0) {
        IVeaActor* actor = nullptr;
        vr = xasset_new_actor(w, &actor);
        r = vea_map_error(vr);
        if (r == 0) mem_put_u32(display + MIMP_D_ACTOR, mimp_handle_put(actor));
    }
    vea_door_rethrow();
    // The actor is the last thing made, so on failure only the wrapper needs undoing. That happens
    // before the hook runs, which may turn the error into 0 and keep a record without media.
    if (r) {
        mimp_handle_drop(mem_get_u32(display + MIMP_D_WRAPPER));
        mem_put_u32(display + MIMP_D_WRAPPER, 0);
        destroy_wrapper(w);
        r = o->ops->on_attach_failed(o, display, 0, r);
    }
    asset->vt->Release(asset);
    vea_door_rethrow();
    // A record not yet in a list has no id: its builder watches the file
    // once the list has given it one.
    if (r == 0 && dml_rec_id(display)) mimp_watch_file(o, dml_rec_id(display));
    return r;
}

// The trigger is added only for a file source whose object wants watching and whose stored word is
// not 0. The display id travels as the trigger's data and comes back in media_imported_refresh.
void mimp_watch_file(ImportedMedia* o, uint32_t display_id) {
    MediaObject* src = o->source;
    if (!src || src->ops->type_code(src) != MOBJ_FILE || !o->ops->watch_file_name(o) || !src->ops->stored_word(src))
        return;
    extrig_add(EXTRIG_KIND_MEDIA_OBJECT, o->icon, src->ops->stored_word(src), 0, static_cast<int32_t>(display_id));
}

// ---- media information ---------------------------------------------------------------------

namespace {

// An integer property by name; 8006 when the asset cannot give it.
int int_prop(AssetWrapper* w, const char* name, uint32_t* out) {
    ScriptValue v;
    const uint32_t symbol = symd_string_to_symbol(name, 0);
    if (!symbol || xasset_get_prop(w, symbol, &v) != VEA_OK) return MOBJ_ERR_FAILED;
    *out = static_cast<uint32_t>(ev_get_int(&v));
    ev_value_free(&v);
    return 0;
}

// At most size - 1 characters are copied and no end mark is added to a longer text, so the caller
// must pass a zeroed buffer.
int text_prop(AssetWrapper* w, const char* name, uint8_t* out, int size) {
    ScriptValue v;
    const uint32_t symbol = symd_string_to_symbol(name, 0);
    if (!symbol || xasset_get_prop(w, symbol, &v) != VEA_OK || ev_type(&v) != EV_STRING) return MOBJ_ERR_FAILED;
    const char* text = ev_text_kind(&v) == EV_TEXT_INLINE ? reinterpret_cast<const char*>(v.bytes + 8)
                                                          : ev_text_pointer(&v);
    if (text) std::strncpy(reinterpret_cast<char*>(out), text, static_cast<size_t>(size) - 1);
    ev_value_free(&v);
    return text ? 0 : MOBJ_ERR_FAILED;
}

}  // namespace

// Works on a temporary asset and wrapper, apart from any display. Without a source or an asset the
// record is left untouched, even when the result is 0.
int media_imported_get_info(ImportedMedia* o, uint8_t* record, uint32_t size) {
    if (!record) return MOBJ_ERR_NULL;
    if (!o->source) return 0;
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    int r = o->source->ops->make_reader(o->source, &asset, name, sizeof name);
    if (r || !asset) return r;
    AssetWrapper w;
    xasset_init(&w);
    r = vea_map_error(viewer_attach_asset(&w, asset));
    if (!r) asset->vt->LoadMedia(asset, nullptr);
    // Cleared before the properties are read, so a failure there leaves zeros rather than old
    // contents.
    std::memset(record, 0, size);
    uint8_t full[MIMP_INFO_SIZE] = {};
    uint32_t v[5] = {};
    const char* names[5] = {"size", "channelCount", "sampleSize", "sampleRate", "dataRate"};
    for (int i = 0; i < 5 && !r; ++i) r = int_prop(&w, names[i], &v[i]);
    if (!r) r = text_prop(&w, "format", full + 24, 40);
    if (!r) {
        mem_put_u32(full, v[0]);
        // The loop starts at offset 8 (channelCount) and ends at 20 (dataRate). Offset 4 is left
        // for the byte count from data_size, and the format text starts at 24.
        for (int i = 1; i < 5; ++i) mem_put_u32(full + 4 + 4 * i, v[i]);
        uint32_t bytes = 0;
        r = o->source->ops->data_size(o->source, &bytes, 1);
        mem_put_u32(full + 4, bytes);
        // A smaller record gets a prefix: 24 bytes hold the six numbers without the format.
        std::memcpy(record, full, std::min<uint32_t>(size, MIMP_INFO_SIZE));
    }
    // This wrapper lives on the stack, so only its contents are destroyed; destroy_wrapper would
    // also delete it.
    w.ops->destroy(&w);
    asset->vt->Release(asset);
    vea_door_rethrow();
    return r;
}
