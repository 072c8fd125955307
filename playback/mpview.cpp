// The provider's viewer, the media services object: it lists the classes
// that read formats (the Plux cache manager's registrations, then its own
// reader's), reads a located file into a reader's media object, and turns
// a reader's media object into an asset, and makes the sound player.
// Text services are not offered here.
#include <cstring>
#include <string>

#include "playback/mobj.h"
#include "playback/mpclass.h"
#include "playback/mview.h"
#include "plugin/veahost.h"
#include "plugin/veakdict.h"
#include "plugin/veakrt.h"

namespace {

// Its reader's registrations, one per format named by extension:
// "FileExts" and "Format"; room for BMP, the pictures and every sound
// format.
constexpr int kOwnMax = 16;

// The common head must stay first: the casts between VeaClassInstance and Viewer rely on both
// having the same address. Slots of own past the last registration must be null, since v_enum and
// v_destroy tell used slots from unused ones by that.
struct Viewer {
    VeaClassInstance head;
    VeaDict* own[kOwnMax];
};

struct Named {
    const char* exts;
    const char* format;
};

// The registration at k: BMP, the pictures the platform decodes, then each
// sound format that a file extension names.
Named named_at(int k) {
    if (k == 0) return {MPROV_BMP_EXTS, MPROV_BMP_FORMAT};
    if (k <= MPROV_PICTURE_COUNT) return {MPROV_PICTURES[k - 1].exts, MPROV_PICTURES[k - 1].format};
    // seen starts at the k of the first sound format and grows only for formats with an extension,
    // so the numbering has no gaps. With 4 pictures, for instance, the first such format answers k
    // = 5. Past the table the texts are null, which ends the loop in v_init.
    for (int i = 0, seen = 1 + MPROV_PICTURE_COUNT; const MpSoundFormat* f = mpsound_format_at(i); ++i) {
        if (!f->exts[0]) continue;
        if (seen++ == k) return {f->exts, f->name};
    }
    return {nullptr, nullptr};
}

Viewer* viewer_of(void* self) { return reinterpret_cast<Viewer*>(vea_iface_owner(self)); }

// The length counts the closing NUL.
VeaResult put_text(VeaDict* d, const char* key, const char* text) {
    return d->vt->Put(d, VEA_TYPE_TEXT, text, static_cast<uint32_t>(std::strlen(text) + 1), key);
}

// Makes one dictionary per format until named_at runs out or own is full. On a failure the
// dictionaries made so far stay in own, where v_destroy releases them.
VeaResult v_init(VeaClassInstance* i) {
    auto* v = reinterpret_cast<Viewer*>(i);
    VeaRuntime* rt = vea_get_callback();
    for (int k = 0; k < kOwnMax; ++k) {
        const Named n = named_at(k);
        if (!n.exts) break;
        // The dictionary needs the runtime's keys, so a missing runtime is answered like a lack of
        // memory.
        v->own[k] = rt ? veak_dict_new(i->allocator, rt->keys, 4) : nullptr;
        if (!v->own[k]) return VEA_E_OUT_OF_MEMORY;
        VeaResult r = put_text(v->own[k], "FileExts", n.exts);
        if (r == VEA_OK) r = put_text(v->own[k], "Format", n.format);
        if (r != VEA_OK) return r;
    }
    return VEA_OK;
}

void v_destroy(VeaClassInstance* i) {
    auto* v = reinterpret_cast<Viewer*>(i);
    for (VeaDict*& d : v->own) {
        if (d) d->vt->Release(d);
        d = nullptr;
    }
}

VeaResult v_ok(MviewIface*) { return VEA_OK; }
VeaResult v_not_offered(MviewIface*) { return MVIEW_NOT_OFFERED; }

// Carries the caller's callback through the manager's single data pointer. stopped keeps the
// callback's last answer, so that a stop during the first listing also holds for the second.
struct Walk {
    const VeaGuid* iid;
    MviewEnumFn fn;
    void* data;
    int32_t stopped = 0;
};

// Lists the manager's registrations first, then the viewer's own. The answer is VEA_OK even when
// there is no manager or when fn ended the listing early.
VeaResult v_enum(MviewIface* self, const VeaGuid* iid, MviewEnumFn fn, void* data) {
    if (!iid || !fn) return VEA_E_INVALID_ARG;
    Walk w{iid, fn, data};
    if (VeaPluxManager* m = vea_get_plux_manager()) {
        m->vt->EnumRegistrations(
            m,
            [](VeaDict* reg, const VeaGuid*, const VeaGuid* offered, void* p) -> int32_t {
                auto* w = static_cast<Walk*>(p);
                // A registration that offers another interface, or none, is passed over without
                // reaching fn.
                if (!offered || std::memcmp(offered, w->iid, sizeof(VeaGuid)) != 0) return 0;
                w->stopped = w->fn(reg, w->data);
                return w->stopped;
            },
            &w);
    }
    // The own dictionaries describe format readers only, so they are added just for this
    // interface.
    const VeaGuid formats = MVIEW_IID_FORMAT_CLASS;
    if (std::memcmp(iid, &formats, sizeof formats) == 0)
        for (VeaDict* d : viewer_of(self)->own)
            if (!w.stopped && d) w.stopped = fn(d, data);
    return VEA_OK;
}

// The text after the last dot, without the dot. A dot in a folder name does not count: "a.b/tune"
// gives an empty text, "a.b/tune.wav" gives "wav".
std::string extension(const char* path) {
    const std::string p = path;
    const size_t slash = p.find_last_of("\\/");
    const size_t dot = p.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : p.substr(dot + 1);
}

// The extension alone picks the kind of asset, with BMP tried before pictures and pictures before
// sounds; the contents are first looked at when the asset takes the block.
VeaResult v_media_from_path(MviewIface*, const char* path, VeaUnknown** out) {
    if (!path || !out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    const std::string ext = extension(path);
    const bool bmp = mobj_ext_in_list(ext.c_str(), MPROV_BMP_EXTS) != 0;
    const int picture = bmp ? 0 : mppic_format_for_ext(ext.c_str());
    const MpSoundFormat* sound = bmp || picture ? nullptr : mpsound_format_of_ext(ext.c_str());
    // An unknown extension is refused before the file is read.
    if (!bmp && !picture && !sound) return VEA_E_TYPE_UNKNOWN;
    MemHandle block = 0;
    VeaResult r = mpbmp_read_file(path, &block);
    if (r != VEA_OK) return r;
    VeaUnknown* asset = nullptr;
    r = bmp ? mpbmp_new_asset(&asset) : picture ? mppic_new_asset(&asset) : mpsound_new_asset(&asset);
    if (r != VEA_OK) {
        // No asset has taken the block yet, so it is freed here.
        mem_free(block);
        return r;
    }
    // This call hands the block over: from here on only the asset is released, also when taking
    // the bytes fails.
    r = bmp       ? mpbmp_take_file(asset, block)
        : picture ? mppic_take_file(asset, picture, block)
                  : mpsound_take_bytes(asset, sound->code, block);
    if (r != VEA_OK) {
        asset->vt->Release(asset);
        return r;
    }
    *out = asset;
    return VEA_OK;
}

VeaResult v_make_asset(MviewIface*, VeaUnknown* media, char* name, int32_t size, IVeaAsset** out) {
    if (!media || !out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    // A reader's media box gives the asset its read made; a located file's
    // media object is the asset itself.
    if (VeaUnknown* inner = mpbox_asset(media)) media = inner;
    const VeaGuid iid = VEA_IID_ASSET;
    void* p = nullptr;
    // The pointer goes to the caller as QueryInterface gives it, with no further AddRef or Release
    // here.
    const VeaResult r = media->vt->QueryInterface(media, &iid, &p);
    if (r != VEA_OK) return r;
    if (name && size > 0) {
        // The sound formats are asked first, then the pictures; an asset neither knows is named as
        // BMP.
        const char* format = mpsound_format_name(media);
        if (!format) format = mppic_format_name(media);
        // strncpy adds no NUL when it cuts, so the last byte is set by hand: a size of 4 holds
        // three characters and the NUL.
        std::strncpy(name, format ? format : MPROV_BMP_FORMAT, static_cast<size_t>(size) - 1);
        name[size - 1] = 0;
    }
    *out = static_cast<IVeaAsset*>(p);
    return VEA_OK;
}

VeaResult v_sound_services(MviewIface*, SoundPlayer** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaGuid cls = MSPLAY_CLSID, iid = MSPLAY_IID;
    void* p = nullptr;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    // *out is set only after this call, so it stays null if control leaves from here.
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<SoundPlayer*>(p);
    return r;
}

// The entries follow the slot order of MviewVtbl. Slots without a service answer
// MVIEW_NOT_OFFERED, so calling one is harmless.
const MviewVtbl kViewer = {reinterpret_cast<VeaResult (*)(MviewIface*, const VeaGuid*, void**)>(vea_iface_query),
                           reinterpret_cast<uint32_t (*)(MviewIface*)>(vea_iface_add_ref),
                           reinterpret_cast<uint32_t (*)(MviewIface*)>(vea_iface_release),
                           v_ok,
                           v_ok,
                           v_enum,
                           {v_not_offered, v_not_offered},
                           v_media_from_path,
                           {v_not_offered, v_not_offered, v_not_offered, v_not_offered, v_not_offered, v_not_offered,
                            v_not_offered, v_not_offered},
                           v_make_asset,
                           v_not_offered,
                           v_not_offered,
                           v_sound_services};

// 21 is the slot count of MviewVtbl, reserved arrays included; the two must change together.
const MprovIface kIfaces[] = {{VEA_IID_VIEWER, 21, &kViewer}};
// The size given is what Viewer adds to the common head.
const MprovClass kClass = {VEA_CLSID_VIEWER, mprov_size(sizeof(Viewer) - sizeof(VeaClassInstance)), v_init,
                           v_destroy, kIfaces, 1};

}  // namespace

const MprovClass* mpview_class() { return &kClass; }
