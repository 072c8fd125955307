// The provider's sounds: an asset holding the bytes of an L3Snd content
// or a WAVE file, which answers its size, format, channels, sample size,
// sample rate and data rate and takes a play rate and a play count; and
// its actor, which plays the asset on a voice of the wave output from the
// moment it is made until it is released.
#include <algorithm>

#include "media/play/mimpint.h"
#include "media/play/mpclass.h"
#include "media/play/mpsound.h"
#include "media/play/msndfmt.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "shell/symd.h"

namespace {

struct Asset {
    VeaClassInstance head;
    MemHandle file;          // the content's bytes
    uint32_t size;
    int32_t kind;            // MPROV_FORMAT_L3SND or MPROV_FORMAT_WAVE
    SoundData data;
    int32_t rate;            // 16.16; 0 until set (1.0)
    int32_t count;           // passes; -1 until set (once)
    pf::WaveVoice voice;     // the voice of its latest actor, 0 none
    VeaUnknown* services;
};

struct Actor {
    VeaClassInstance head;
    VeaUnknown* asset;       // the asset instance, held
    VeaUnknown* services;
    pf::WaveVoice voice;
};

pf::WaveVoice g_current = 0;

template <class T>
T* owner(void* self) {
    return reinterpret_cast<T*>(vea_iface_owner(self));
}

void drop(VeaUnknown*& u) {
    if (u) u->vt->Release(u);
    u = nullptr;
}

bool named(uint32_t symbol, const char* name) { return symbol && symbol == symd_string_to_symbol(name, 0); }

int32_t rate_of(const Asset* a) { return a->rate > 0 ? a->rate : pf::WAVE_RATE_NORMAL; }
uint32_t count_of(const Asset* a) { return a->count >= 0 ? static_cast<uint32_t>(a->count) : 1u; }

// ---- the asset -------------------------------------------------------------------------

VeaResult asset_init(VeaClassInstance*) { return VEA_OK; }

void asset_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Asset*>(i);
    if (a->file) mem_free(a->file);
    a->file = 0;
    drop(a->services);
}

VeaResult int_value(int32_t n, VeaValue* out) {
    ScriptValue v;
    ev_value_set_int(n, &v);
    return vea_value_from_runtime(&v, out, 1);
}

VeaResult a_get_property(IVeaAsset* self, uint32_t symbol, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    Asset* a = owner<Asset>(self);
    if (!a->file) return VEA_E_NOT_READY;
    const pf::WaveFormat& f = a->data.format;
    if (named(symbol, "size")) return int_value(static_cast<int32_t>(a->size), out);
    if (named(symbol, "channelCount")) return int_value(f.channels, out);
    if (named(symbol, "sampleSize")) return int_value(f.bits, out);
    if (named(symbol, "sampleRate")) return int_value(static_cast<int32_t>(f.rate), out);
    if (named(symbol, "dataRate"))
        return int_value(static_cast<int32_t>(f.rate * f.channels * (f.bits / 8u)), out);
    if (named(symbol, "playRate")) return int_value(rate_of(a), out);
    if (named(symbol, "playCount")) return int_value(static_cast<int32_t>(count_of(a)), out);
    if (named(symbol, "format")) {
        ScriptValue v;
        if (!ev_value_set_text(&v, a->kind == MPROV_FORMAT_WAVE ? "WAVE" : "L3Snd")) return VEA_E_OUT_OF_MEMORY;
        return vea_value_from_runtime(&v, out, 1);
    }
    return VEA_E_NO_PROPERTY;
}

// A rate or count for the asset's sound; the voice of its latest actor
// follows at once.
VeaResult set_play(Asset* a, uint32_t symbol, const VeaValue* value) {
    const bool rate = named(symbol, "playRate");
    if (!rate && !named(symbol, "playCount")) return VEA_E_NO_PROPERTY;
    if (!value || value->type != VEA_VALUE_INTEGER) return VEA_E_NOT_INTEGER;
    const auto n = static_cast<int32_t>(value->payload);
    if (rate) {
        a->rate = std::max<int32_t>(n, 1);
        if (a->voice) pf::wave_set_rate(a->voice, a->rate);
    } else {
        a->count = std::max<int32_t>(n, 0);
        if (a->voice) pf::wave_set_loops(a->voice, count_of(a));
    }
    return VEA_OK;
}

VeaResult a_set_property(IVeaAsset* self, uint32_t symbol, const VeaValue* value) {
    return set_play(owner<Asset>(self), symbol, value);
}

VeaResult a_call(IVeaAsset*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }

VeaResult a_set_services(IVeaAsset* self, VeaUnknown* services) {
    Asset* a = owner<Asset>(self);
    if (services) services->vt->AddRef(services);
    drop(a->services);
    a->services = services;
    return VEA_OK;
}

VeaResult a_ok_notify(IVeaAsset*, uint32_t, void*) { return VEA_OK; }

// A sound has no picture: its bounds are empty.
VeaResult a_get_bounds(IVeaAsset*, int32_t* rect) {
    if (!rect) return VEA_E_INVALID_ARG;
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return VEA_OK;
}

VeaResult a_ok_int(IVeaAsset*, int32_t) { return VEA_OK; }
VeaResult a_no_save(IVeaAsset*, IVeaStream*) { return VEA_E_NOT_OFFERED; }
VeaResult a_ready(IVeaAsset* self, IVeaStream*) { return owner<Asset>(self)->file ? VEA_OK : VEA_E_NOT_READY; }
VeaResult a_ok(IVeaAsset*) { return VEA_OK; }
VeaResult a_media_size(IVeaAsset* self, int32_t* out) {
    if (out) *out = static_cast<int32_t>(owner<Asset>(self)->size);
    return VEA_OK;
}
VeaResult a_zero_size(IVeaAsset*, int32_t* out) {
    if (out) *out = 0;
    return VEA_OK;
}
VeaResult a_ok_stream(IVeaAsset*, IVeaStream*) { return VEA_OK; }

// The asset's sound on a new voice, started.
VeaResult start_voice(Asset* a, pf::WaveVoice* out) {
    *out = 0;
    if (!a->file) return VEA_E_NOT_READY;
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(a->file));
    pf::WaveVoice v = 0;
    const int r = pf::wave_open(a->data.format, bytes + a->data.offset, a->data.bytes(), &v);
    mem_unlock(a->file);
    if (r == pf::WAVE_ERR_NO_MEMORY) return VEA_E_OUT_OF_MEMORY;
    if (r != pf::WAVE_OK) return VEA_E_NOT_READY;   // no device, or a layout the mixer refuses
    pf::wave_set_rate(v, rate_of(a));
    pf::wave_set_loops(v, count_of(a));
    pf::wave_start(v);
    *out = v;
    return VEA_OK;
}

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    Asset* a = owner<Asset>(self);
    const VeaGuid cls = MPROV_CLSID_SOUND_ACTOR, iid = MPROV_IID_SOUND_ACTOR;
    void* p = nullptr;
    VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    if (r != VEA_OK) return r;
    Actor* actor = owner<Actor>(p);
    actor->asset = reinterpret_cast<VeaUnknown*>(&a->head);
    actor->asset->vt->AddRef(actor->asset);
    r = start_voice(a, &actor->voice);
    if (r != VEA_OK) {
        static_cast<IVeaActor*>(p)->vt->Release(static_cast<IVeaActor*>(p));
        return r;
    }
    a->voice = actor->voice;
    g_current = actor->voice;
    *out = static_cast<IVeaActor*>(p);
    return VEA_OK;
}

const IVeaAssetVtbl kAsset = {
    reinterpret_cast<VeaResult (*)(IVeaAsset*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_release),
    a_get_property, a_set_property, a_call, a_set_services, a_ok_notify, a_get_bounds, a_ok_int, a_no_save,
    a_ready, a_ok, a_media_size, a_zero_size, a_ok_stream, a_ok_stream, a_ok, a_ok, a_zero_size, a_new_actor};

// ---- the actor ---------------------------------------------------------------------------

VeaResult actor_init(VeaClassInstance*) { return VEA_OK; }

// Releasing the actor silences its sound.
void actor_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Actor*>(i);
    if (a->voice) {
        pf::wave_close(a->voice);
        if (g_current == a->voice) g_current = 0;
        if (a->asset) {
            Asset* s = reinterpret_cast<Asset*>(a->asset);
            if (s->voice == a->voice) s->voice = 0;
        }
        a->voice = 0;
    }
    drop(a->services);
    drop(a->asset);
}

VeaResult t_no_property(IVeaActor*, uint32_t, VeaValue*) { return VEA_E_NO_PROPERTY; }

// The actor takes the play rate and count too, for its own voice.
VeaResult t_set_property(IVeaActor* self, uint32_t symbol, const VeaValue* value) {
    Actor* a = owner<Actor>(self);
    if (!a->asset) return VEA_E_NO_PROPERTY;
    Asset* s = reinterpret_cast<Asset*>(a->asset);
    const pf::WaveVoice keep = s->voice;
    s->voice = a->voice;
    const VeaResult r = set_play(s, symbol, value);
    s->voice = keep;
    return r;
}

VeaResult t_no_call(IVeaActor*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_set_services(IVeaActor* self, VeaUnknown* services) {
    Actor* a = owner<Actor>(self);
    if (services) services->vt->AddRef(services);
    drop(a->services);
    a->services = services;
    return VEA_OK;
}
VeaResult t_notice(IVeaActor*, int32_t, intptr_t) { return VEA_OK; }
VeaResult t_caps(IVeaActor*, VeaActorCaps* out) {
    if (out) *out = VeaActorCaps{};
    return VEA_OK;
}
VeaResult t_region(IVeaActor*, const VeaSpriteInfo*, IVeaUpdateRegion*) { return VEA_OK; }
// Nothing to see or to hit.
VeaResult t_hit(IVeaActor*, const VeaSpriteInfo*, const int32_t*, int32_t* hit) {
    if (hit) *hit = 0;
    return VEA_OK;
}
VeaResult t_draw(IVeaActor*, const VeaSpriteInfo*, IVeaGraphicsContext*) { return VEA_OK; }
VeaResult t_event(IVeaActor*, const VeaSpriteInfo*, const VeaSpriteEvent*, int32_t* handled) {
    if (handled) *handled = 0;
    return VEA_OK;
}

const IVeaActorVtbl kActor = {
    reinterpret_cast<VeaResult (*)(IVeaActor*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_release),
    t_no_property, t_set_property, t_no_call, t_set_services, t_notice, t_caps, t_region, t_hit, t_draw, t_event};

const MprovIface kAssetIfaces[] = {{VEA_IID_ASSET, 21, &kAsset}, {MPROV_IID_SOUND_ASSET, 21, &kAsset}};
const MprovIface kActorIfaces[] = {{MPROV_IID_SOUND_ACTOR, 13, &kActor}};
const MprovClass kAssetClass = {MPROV_CLSID_SOUND_ASSET, mprov_size(sizeof(Asset) - sizeof(VeaClassInstance)),
                                asset_init, asset_destroy, kAssetIfaces, 2};
const MprovClass kActorClass = {MPROV_CLSID_SOUND_ACTOR, mprov_size(sizeof(Actor) - sizeof(VeaClassInstance)),
                                actor_init, actor_destroy, kActorIfaces, 1};

}  // namespace

const MprovClass* mpsound_asset_class() { return &kAssetClass; }
const MprovClass* mpsound_actor_class() { return &kActorClass; }
pf::WaveVoice mpsound_current_voice() { return g_current; }

VeaResult mpsound_new_asset(VeaUnknown** out) {
    const VeaGuid cls = MPROV_CLSID_SOUND_ASSET, iid = VEA_IID_ASSET;
    void* p = nullptr;
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<VeaUnknown*>(p);
    return r;
}

const char* mpsound_format_name(VeaUnknown* asset) {
    const VeaGuid iid = MPROV_IID_SOUND_ASSET;
    void* p = nullptr;
    if (!asset || asset->vt->QueryInterface(asset, &iid, &p) != VEA_OK || !p) return nullptr;
    const Asset* a = owner<Asset>(p);
    static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
    return a->kind == MPROV_FORMAT_WAVE ? MPROV_WAVE_FORMAT : MPROV_L3SND_FORMAT;
}

VeaResult mpsound_take_bytes(VeaUnknown* asset, int kind, MemHandle block) {
    if (!asset || !block) {
        if (block) mem_free(block);
        return VEA_E_INVALID_ARG;
    }
    const int32_t n = std::max<int32_t>(0, mem_get_size(block));
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    SoundData data;
    VeaResult r = kind == MPROV_FORMAT_WAVE ? msnd_read_wave(bytes, static_cast<uint32_t>(n), &data)
                  : kind == MPROV_FORMAT_L3SND ? msnd_read_l3snd(bytes, static_cast<uint32_t>(n), &data)
                                               : VEA_E_TYPE_UNKNOWN;
    mem_unlock(block);
    if (r != VEA_OK) {
        mem_free(block);
        return r;
    }
    Asset* a = owner<Asset>(asset);
    if (a->file) mem_free(a->file);
    a->file = block;
    a->size = static_cast<uint32_t>(n);
    a->kind = kind;
    a->data = data;
    a->count = -1;
    return VEA_OK;
}
