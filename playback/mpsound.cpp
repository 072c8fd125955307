// The provider's sounds: an asset holding the bytes of an L3Snd content
// or a sound file, which answers its size, format, channels, sample size,
// sample rate and data rate and takes a play rate and a play count; and
// its actor, which plays the asset on a voice of the wave output from the
// moment it is made until it is released.
//
// PCM (the system's own content and plain WAVE PCM) goes to its voice
// whole; every other encoding is decoded as it plays: the actor keeps a
// decoder over its own copy of the file and hands the voice blocks of
// frames whenever the voice has room (each time the sound player is
// serviced or asked about the sound).
#include <algorithm>
#include <cstring>
#include <vector>

#include "playback/mimpint.h"
#include "playback/mobj.h"
#include "playback/mpclass.h"
#include "playback/mpslots.h"
#include "playback/mpsound.h"
#include "playback/msndfmt.h"
#include "media/snddec.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "shell/symd.h"

namespace {

struct Asset {
    MpAsset base;            // the content's bytes
    int32_t kind;            // an MPROV_FORMAT_ sound code
    SoundData data;          // the frames' layout; for a decoded sound, as decoded
    bool decoded;            // decoded as it plays, not PCM handed over whole
    SnddecKind decoder;
    int32_t rate;            // 16.16; 0 until set (1.0)
    int32_t count;           // passes; -1 until set (once)
    pf::WaveVoice voice;     // the voice of its latest actor, 0 none
};

struct Actor {
    MpActor base;
    pf::WaveVoice voice;
    MemHandle copy;          // a decoded sound: its own copy of the file, locked
    SnddecStream* stream;    // and the decoder over it
};

pf::WaveVoice g_current = 0;
std::vector<Actor*> g_streaming;   // actors that decode as they play

const MpSoundFormat kFormats[] = {
    {MPROV_FORMAT_L3SND, MPROV_L3SND_FORMAT, "", "L3Snd"},
    {MPROV_FORMAT_WAVE, MPROV_WAVE_FORMAT, MPROV_WAVE_EXTS, "WAVE"},
    {MPROV_FORMAT_AIFF, "kVeaCfFormat_AIFF", "aif aiff aifc", "AIFF"},
    {MPROV_FORMAT_AU, "kVeaCfFormat_AU", "au snd", "AU"},
    {MPROV_FORMAT_MP3, "kVeaCfFormat_MP3", "mp3", "MP3"},
    {MPROV_FORMAT_VOX, "kVeaCfFormat_VOX", "vox", "VOX"},
    {MPROV_FORMAT_MIDI, "kVeaCfFormat_MIDI", "mid midi", "MIDI"},
};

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
        const MpSoundFormat* fmt = mpsound_format_of_code(a->kind);
        if (!ev_value_set_text(&v, fmt ? fmt->text : "L3Snd")) return VEA_E_OUT_OF_MEMORY;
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

// Frames a feed decodes at a time.
constexpr uint32_t kFeedFrames = 8192;

// Decodes what the actor's voice has room for.  Frames the data does not
// give (a damaged stretch) go to the voice as silence, so the sound keeps
// its length.
void feed(Actor* t) {
    static std::vector<int16_t> block;
    const uint32_t channels = snddec_info(t->stream).channels;
    const uint32_t frames = snddec_info(t->stream).frames;
    if (block.size() < size_t{kFeedFrames} * channels) block.resize(size_t{kFeedFrames} * channels);
    for (;;) {
        uint32_t at = 0;
        const uint32_t room = pf::wave_stream_room(t->voice, &at);
        const uint32_t n = std::min({room, kFeedFrames, frames - std::min(at, frames)});
        if (n == 0) return;
        const uint32_t got = snddec_read(t->stream, at, block.data(), n);
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(size_t{got} * channels),
                  block.begin() + static_cast<std::ptrdiff_t>(size_t{n} * channels), int16_t{0});
        if (pf::wave_stream_put(t->voice, at, block.data(), n) != pf::WAVE_OK) return;
    }
}

VeaResult vea_of(int snddec_error) {
    switch (snddec_error) {
    case SNDDEC_OK: return VEA_OK;
    case SNDDEC_ERR_UNKNOWN: return VEA_E_TYPE_UNKNOWN;
    case SNDDEC_ERR_NO_MEMORY: return VEA_E_OUT_OF_MEMORY;
    case SNDDEC_ERR_NO_FONT: return VEA_E_NOT_FOUND;
    default: return VEA_E_BAD_FORMAT;   // the data's fault, which alert 90 then names
    }
}

// A streamed voice over a decoder of the actor's own copy of the file.
VeaResult open_decoded(Asset* a, Actor* t, pf::WaveVoice* v) {
    t->copy = mem_duplicate(a->base.file);
    if (!t->copy) return VEA_E_OUT_OF_MEMORY;
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(t->copy));
    int err = SNDDEC_OK;
    t->stream = snddec_open(a->decoder, bytes, static_cast<uint32_t>(std::max<int32_t>(0, mem_get_size(t->copy))), &err);
    if (!t->stream) return vea_of(err);
    const int r = pf::wave_open_stream(a->data.format, a->data.frames, v);
    if (r == pf::WAVE_ERR_NO_MEMORY) return VEA_E_OUT_OF_MEMORY;
    return r == pf::WAVE_OK ? VEA_OK : VEA_E_BAD_FORMAT;   // a layout the mixer refuses
}

// The actor's sound on a new voice, started.
VeaResult start_voice(Asset* a, Actor* t) {
    pf::WaveVoice v = 0;
    t->voice = 0;
    if (!a->base.file) return VEA_E_NOT_READY;
    if (a->decoded) {
        const VeaResult r = open_decoded(a, t, &v);
        if (r != VEA_OK) return r;
    } else {
        const auto* bytes = static_cast<const uint8_t*>(mem_lock(a->base.file));
        const int r = pf::wave_open(a->data.format, bytes + a->data.offset, a->data.bytes(), &v);
        mem_unlock(a->base.file);
        if (r == pf::WAVE_ERR_NO_MEMORY) return VEA_E_OUT_OF_MEMORY;
        if (r != pf::WAVE_OK) return VEA_E_BAD_FORMAT;   // a layout the mixer refuses
    }
    t->voice = v;
    pf::wave_set_rate(v, rate_of(a));
    pf::wave_set_loops(v, count_of(a));
    if (t->stream) {
        g_streaming.push_back(t);
        feed(t);   // the first frames are there before it starts
    }
    pf::wave_start(v);
    return VEA_OK;
}

// The decoder and the copy an actor holds, and its voice.
void drop_voice(Actor* t) {
    if (t->voice) pf::wave_close(t->voice);
    t->voice = 0;
    g_streaming.erase(std::remove(g_streaming.begin(), g_streaming.end(), t), g_streaming.end());
    snddec_close(t->stream);
    t->stream = nullptr;
    if (t->copy) {
        mem_unlock(t->copy);
        mem_free(t->copy);
        t->copy = 0;
    }
}

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    Asset* a = mpslot_owner<Asset>(self);
    void* p = nullptr;
    VeaResult r = mpslot_new_actor(self, MPROV_CLSID_SOUND_ACTOR, MPROV_IID_SOUND_ACTOR, &p);
    if (r != VEA_OK) return r;
    Actor* actor = mpslot_owner<Actor>(p);
    r = start_voice(a, actor);
    if (r != VEA_OK) {
        drop_voice(actor);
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
        if (g_current == a->voice) g_current = 0;
        if (Asset* s = mpslot_asset_of<Asset>(&a->base)) {
            if (s->voice == a->voice) s->voice = 0;
        }
    }
    drop_voice(a);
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
    const MpSoundFormat* f = mpsound_format_of_code(a->kind);
    return f ? f->name : MPROV_L3SND_FORMAT;
}

namespace {

// The layout of a decoded sound, read from its header (MIDI: its events).
VeaResult probe_decoded(SnddecKind kind, const uint8_t* bytes, uint32_t n, SoundData* out) {
    SnddecInfo info;
    const int r = snddec_probe(kind, bytes, n, &info);
    if (r != SNDDEC_OK) return vea_of(r);
    *out = SoundData{};
    out->format.rate = info.rate;
    out->format.channels = info.channels;
    out->format.bits = 16;
    out->frames = info.frames;
    return VEA_OK;
}

// Reads the bytes as the format says: PCM the mixer takes whole, else a
// file for a decoder (a WAVE of another encoding among them).
VeaResult read_layout(int kind, const uint8_t* bytes, uint32_t n, SoundData* data, bool* decoded, SnddecKind* dec) {
    *decoded = false;
    if (kind == MPROV_FORMAT_L3SND) {
        // A layout of the system's own sound that the mixer does not take
        // is the data's fault.
        const VeaResult r = msnd_read_l3snd(bytes, n, data);
        return r == VEA_E_TYPE_UNKNOWN ? VEA_E_BAD_FORMAT : r;
    }
    if (kind == MPROV_FORMAT_WAVE) {
        const VeaResult r = msnd_read_wave(bytes, n, data);
        if (r != VEA_E_TYPE_UNKNOWN) return r;
    } else if (!mpsound_format_of_code(kind)) {
        return VEA_E_TYPE_UNKNOWN;
    }
    *decoded = true;
    *dec = kind == MPROV_FORMAT_MIDI ? SnddecKind::Midi : kind == MPROV_FORMAT_VOX ? SnddecKind::Vox : SnddecKind::File;
    return probe_decoded(*dec, bytes, n, data);
}

}  // namespace

int mpsound_format_count() { return static_cast<int>(sizeof kFormats / sizeof kFormats[0]); }
const MpSoundFormat* mpsound_format_at(int index) {
    return index >= 0 && index < mpsound_format_count() ? &kFormats[index] : nullptr;
}
const MpSoundFormat* mpsound_format_of_code(int code) {
    for (const MpSoundFormat& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}
const MpSoundFormat* mpsound_format_of_name(const char* name) {
    for (const MpSoundFormat& f : kFormats)
        if (name && std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}
const MpSoundFormat* mpsound_format_of_ext(const char* ext) {
    for (const MpSoundFormat& f : kFormats)
        if (f.exts[0] && mobj_ext_in_list(ext, f.exts)) return &f;
    return nullptr;
}

void mpsound_feed() {
    // A copy: feeding never adds or removes actors, but stay safe anyway.
    const std::vector<Actor*> now = g_streaming;
    for (Actor* t : now) feed(t);
}

bool mpsound_frame_count(VeaUnknown* asset, uint32_t* out) {
    const VeaGuid iid = MPROV_IID_SOUND_ASSET;
    void* p = nullptr;
    if (!asset || !out || asset->vt->QueryInterface(asset, &iid, &p) != VEA_OK || !p) return false;
    const Asset* a = mpslot_owner<Asset>(p);
    static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
    if (!a->base.file) return false;
    *out = a->data.frames;
    return true;
}

VeaResult mpsound_take_bytes(VeaUnknown* asset, int kind, MemHandle block) {
    if (!asset || !block) {
        if (block) mem_free(block);
        return VEA_E_INVALID_ARG;
    }
    const int32_t n = std::max<int32_t>(0, mem_get_size(block));
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    SoundData data;
    bool decoded = false;
    SnddecKind dec = SnddecKind::File;
    const VeaResult r = read_layout(kind, bytes, static_cast<uint32_t>(n), &data, &decoded, &dec);
    mem_unlock(block);
    if (r != VEA_OK) {
        mem_free(block);
        // Bytes of a sound format this class reads that it cannot decode
        // (damage, or a layout no decoder takes): the data is the cause, and
        // the player's text for it says so, not that a plug-in failed.  A
        // kind no reader has, missing memory and a missing sound font say
        // what they are.
        const bool own_cause = r == VEA_E_TYPE_UNKNOWN || r == VEA_E_OUT_OF_MEMORY || r == VEA_E_NOT_FOUND;
        return own_cause ? r : VEA_E_BAD_FORMAT;
    }
    Asset* a = mpslot_owner<Asset>(asset);
    if (a->base.file) mem_free(a->base.file);
    a->base.file = block;
    a->base.size = static_cast<uint32_t>(n);
    a->kind = kind;
    a->data = data;
    a->decoded = decoded;
    a->decoder = dec;
    a->count = -1;
    return VEA_OK;
}
