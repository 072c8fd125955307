// The provider's sounds: an asset holding the bytes of an L3Snd content
// or a WAVE file, which answers its size, format, channels, sample size,
// sample rate and data rate and takes a play rate and a play count; and
// its actor, which plays the asset on a voice of the wave output from the
// moment it is made until it is released.
#include <algorithm>

#include "media/play/mimpint.h"
#include "media/play/mpclass.h"
#include "media/play/mpslots.h"
#include "media/play/mpsound.h"
#include "media/play/msndfmt.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "shell/symd.h"

namespace {

struct Asset {
    MpAsset base;            // the content's bytes
    int32_t kind;            // MPROV_FORMAT_L3SND or MPROV_FORMAT_WAVE
    SoundData data;
    int32_t rate;            // 16.16; 0 until set (1.0)
    int32_t count;           // passes; -1 until set (once)
    pf::WaveVoice voice;     // the voice of its latest actor, 0 none
};

struct Actor {
    MpActor base;
    pf::WaveVoice voice;
};

pf::WaveVoice g_current = 0;

int32_t rate_of(const Asset* a) { return a->rate > 0 ? a->rate : pf::WAVE_RATE_NORMAL; }
uint32_t count_of(const Asset* a) { return a->count >= 0 ? static_cast<uint32_t>(a->count) : 1u; }

// ---- the asset -------------------------------------------------------------------------

void asset_destroy(VeaClassInstance* i) { mpslot_asset_destroy(reinterpret_cast<MpAsset*>(i)); }

VeaResult int_value(int32_t n, VeaValue* out) {
    ScriptValue v;
    ev_value_set_int(n, &v);
    return vea_value_from_runtime(&v, out, 1);
}

VeaResult a_get_property(IVeaAsset* self, uint32_t symbol, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    Asset* a = mpslot_owner<Asset>(self);
    if (!a->base.file) return VEA_E_NOT_READY;
    const pf::WaveFormat& f = a->data.format;
    if (mpslot_named(symbol, "size")) return int_value(static_cast<int32_t>(a->base.size), out);
    if (mpslot_named(symbol, "channelCount")) return int_value(f.channels, out);
    if (mpslot_named(symbol, "sampleSize")) return int_value(f.bits, out);
    if (mpslot_named(symbol, "sampleRate")) return int_value(static_cast<int32_t>(f.rate), out);
    if (mpslot_named(symbol, "dataRate"))
        return int_value(static_cast<int32_t>(f.rate * f.channels * (f.bits / 8u)), out);
    if (mpslot_named(symbol, "playRate")) return int_value(rate_of(a), out);
    if (mpslot_named(symbol, "playCount")) return int_value(static_cast<int32_t>(count_of(a)), out);
    if (mpslot_named(symbol, "format")) {
        ScriptValue v;
        if (!ev_value_set_text(&v, a->kind == MPROV_FORMAT_WAVE ? "WAVE" : "L3Snd")) return VEA_E_OUT_OF_MEMORY;
        return vea_value_from_runtime(&v, out, 1);
    }
    return VEA_E_NO_PROPERTY;
}

// A rate or count for the asset's sound; the voice of its latest actor
// follows at once.
VeaResult set_play(Asset* a, uint32_t symbol, const VeaValue* value) {
    const bool rate = mpslot_named(symbol, "playRate");
    if (!rate && !mpslot_named(symbol, "playCount")) return VEA_E_NO_PROPERTY;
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
    return set_play(mpslot_owner<Asset>(self), symbol, value);
}

// A sound has no picture: its bounds are empty.
VeaResult a_get_bounds(IVeaAsset*, int32_t* rect) {
    if (!rect) return VEA_E_INVALID_ARG;
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return VEA_OK;
}

// The asset's sound on a new voice, started.
VeaResult start_voice(Asset* a, pf::WaveVoice* out) {
    *out = 0;
    if (!a->base.file) return VEA_E_NOT_READY;
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(a->base.file));
    pf::WaveVoice v = 0;
    const int r = pf::wave_open(a->data.format, bytes + a->data.offset, a->data.bytes(), &v);
    mem_unlock(a->base.file);
    if (r == pf::WAVE_ERR_NO_MEMORY) return VEA_E_OUT_OF_MEMORY;
    if (r != pf::WAVE_OK) return VEA_E_BAD_FORMAT;   // a layout the mixer refuses
    pf::wave_set_rate(v, rate_of(a));
    pf::wave_set_loops(v, count_of(a));
    pf::wave_start(v);
    *out = v;
    return VEA_OK;
}

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    Asset* a = mpslot_owner<Asset>(self);
    void* p = nullptr;
    VeaResult r = mpslot_new_actor(self, MPROV_CLSID_SOUND_ACTOR, MPROV_IID_SOUND_ACTOR, &p);
    if (r != VEA_OK) return r;
    Actor* actor = mpslot_owner<Actor>(p);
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

const IVeaAssetVtbl kAsset = mpslot_asset_table(a_get_property, a_set_property, a_get_bounds, a_new_actor);

// ---- the actor ---------------------------------------------------------------------------

// Releasing the actor silences its sound.
void actor_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Actor*>(i);
    if (a->voice) {
        pf::wave_close(a->voice);
        if (g_current == a->voice) g_current = 0;
        if (Asset* s = mpslot_asset_of<Asset>(&a->base)) {
            if (s->voice == a->voice) s->voice = 0;
        }
        a->voice = 0;
    }
    mpslot_actor_destroy(&a->base);
}

// The actor takes the play rate and count too, for its own voice.
VeaResult t_set_property(IVeaActor* self, uint32_t symbol, const VeaValue* value) {
    Actor* a = mpslot_owner<Actor>(self);
    Asset* s = mpslot_asset_of<Asset>(&a->base);
    if (!s) return VEA_E_NO_PROPERTY;
    const pf::WaveVoice keep = s->voice;
    s->voice = a->voice;
    const VeaResult r = set_play(s, symbol, value);
    s->voice = keep;
    return r;
}

// Nothing to see or to hit.
VeaResult t_hit(IVeaActor*, const VeaSpriteInfo*, const int32_t*, int32_t* hit) {
    if (hit) *hit = 0;
    return VEA_OK;
}
VeaResult t_draw(IVeaActor*, const VeaSpriteInfo*, IVeaGraphicsContext*) { return VEA_OK; }

const IVeaActorVtbl kActor = mpslot_actor_table(t_set_property, t_hit, t_draw);

const MprovIface kAssetIfaces[] = {{VEA_IID_ASSET, 21, &kAsset}, {MPROV_IID_SOUND_ASSET, 21, &kAsset}};
const MprovIface kActorIfaces[] = {{MPROV_IID_SOUND_ACTOR, 13, &kActor}};
const MprovClass kAssetClass = {MPROV_CLSID_SOUND_ASSET, mprov_size(sizeof(Asset) - sizeof(VeaClassInstance)),
                                mpslot_init, asset_destroy, kAssetIfaces, 2};
const MprovClass kActorClass = {MPROV_CLSID_SOUND_ACTOR, mprov_size(sizeof(Actor) - sizeof(VeaClassInstance)),
                                mpslot_init, actor_destroy, kActorIfaces, 1};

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
    const Asset* a = mpslot_owner<Asset>(p);
    static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
    return a->kind == MPROV_FORMAT_WAVE ? MPROV_WAVE_FORMAT : MPROV_L3SND_FORMAT;
}

VeaResult mpsound_take_bytes(VeaUnknown* asset, int kind, MemHandle block) {
    if (!asset || !block || (kind != MPROV_FORMAT_WAVE && kind != MPROV_FORMAT_L3SND)) {
        if (block) mem_free(block);
        return asset && block ? VEA_E_TYPE_UNKNOWN : VEA_E_INVALID_ARG;
    }
    const int32_t n = std::max<int32_t>(0, mem_get_size(block));
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    SoundData data;
    const VeaResult r = kind == MPROV_FORMAT_WAVE ? msnd_read_wave(bytes, static_cast<uint32_t>(n), &data)
                                                  : msnd_read_l3snd(bytes, static_cast<uint32_t>(n), &data);
    mem_unlock(block);
    if (r != VEA_OK) {
        mem_free(block);
        // Bytes of a sound format this class reads that it cannot decode (an
        // encoding other than PCM, or damage): the data is the cause, and
        // the player's text for it says so, not that a plug-in failed.
        return VEA_E_BAD_FORMAT;
    }
    Asset* a = mpslot_owner<Asset>(asset);
    if (a->base.file) mem_free(a->base.file);
    a->base.file = block;
    a->base.size = static_cast<uint32_t>(n);
    a->kind = kind;
    a->data = data;
    a->count = -1;
    return VEA_OK;
}
