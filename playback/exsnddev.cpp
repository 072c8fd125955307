// The Sound module's device: the sound media object (imported media that
// carries a rate and a loop count) attached to a display record of its
// own, whose actor plays the voice, and the viewer's sound player that
// services, queries and stops that voice.
#include <cstring>
#include <new>

#include "playback/exsndint.h"
#include "playback/mimpint.h"
#include "playback/mpclass.h"
#include "playback/mview.h"
#include "platform/ui/beep.h"
#include "plugin/veahost.h"
#include "plugin/viewer.h"
#include "store/clib.h"

namespace {

struct Device {
    ImportedMedia* object = nullptr;   // owned unless it is the caller's
    bool owned = false;
    uint8_t* display = nullptr;        // the object's display record
    SoundPlayer* player = nullptr;
    int32_t rate = EXSOUND_RATE_ONE;
    int32_t loops = 1;
};
Device g;

int32_t rate_of(ImportedMedia*) { return g.rate; }
int32_t loops_of(ImportedMedia*) { return g.loops; }

const MimpOps* sound_ops() {
    static const MimpOps ops = [] {
        MimpOps o = *media_imported_plain_ops();
        o.play_rate = rate_of;
        o.play_count = loops_of;
        return o;
    }();
    return &ops;
}

SoundPlayer* player() {
    if (!g.player) {
        auto* v = reinterpret_cast<MviewIface*>(viewer_get());
        if (v && v->vt->SoundServices(v, &g.player) != VEA_OK) g.player = nullptr;
    }
    return g.player;
}

void release_object() {
    if (g.display) {
        mimp_release_asset(g.display);
        delete[] g.display;
        g.display = nullptr;
    }
    if (g.object && g.owned) g.object->ops->destroy(g.object, 1);
    g.object = nullptr;
    g.owned = false;
}

// The caller's data in the format its media names (a button's
// description of its sound), else in the system's own sound format.
int use_data(ImportedMedia* o, const ExsoundStart* s, MemHandle block) {
    char format[MOBJ_FORMAT_MAX + 1] = {};
    if (s->media) media_imported_get_format(s->media, format, sizeof format);
    return format[0] ? media_imported_use_block_in_format(o, block, format) : media_imported_use_block(o, block);
}

// Loads the new object from the icon's stored sound record, else the
// caller's data (a copy: the play state keeps its own block), else the
// icon's content.
int load(ImportedMedia* o, const ExsoundStart* s) {
    const NodeId lib = s->icon ? clib_resolve_icon(s->icon) : 0;
    if (lib) o->ops->set_icon(o, lib);
    uint16_t length = 0;
    if (uint8_t* rec = lib ? nd_lock_attr(lib, EXSOUND_ATTR_RECORD, &length) : nullptr) {
        const int r = o->ops->load(o, rec, length);
        nd_unlock_attr(lib, EXSOUND_ATTR_RECORD, 0, rec);
        return r;
    }
    if (s->data) {
        const MemHandle copy = mem_duplicate(s->data);
        if (!copy) return MOBJ_ERR_NO_MEMORY;
        const int r = use_data(o, s, copy);
        if (r) mem_free(copy);
        return r;
    }
    return lib ? media_imported_use_icon_data(o, lib) : EXSOUND_ERR_REFUSED;
}

int dev_start(const ExsoundStart* s) {
    release_object();
    g.rate = s->rate;
    g.loops = s->loops;
    // The caller's media plays as it is unless data comes with it: then
    // the media only tells how the data is read.
    ImportedMedia* o = s->data ? nullptr : s->media;
    if (!o) {
        o = media_imported_new();
        if (!o) return MOBJ_ERR_NO_MEMORY;
        o->ops = sound_ops();
        if (const int r = load(o, s)) {
            o->ops->destroy(o, 1);
            return r;
        }
        g.owned = true;
    }
    g.object = o;
    g.display = new (std::nothrow) uint8_t[MIMP_DISPLAY_SIZE]();
    if (!g.display) {
        release_object();
        return MOBJ_ERR_NO_MEMORY;
    }
    if (const int r = o->ops->attach_to_display(o, 0, g.display)) {
        delete[] g.display;
        g.display = nullptr;
        release_object();
        return r;
    }
    return 0;
}

int dev_service() { return player() ? player()->vt->Service(player()) : 0; }
int dev_status() { return player() ? player()->vt->Status(player(), 0) : 0; }
int dev_position(int32_t* out) { return player() ? player()->vt->GetPosition(player(), 0, out) : 0; }
int dev_seek(int32_t samples) { return player() ? player()->vt->Seek(player(), 0, samples) : 0; }
int dev_pause() { return player() ? player()->vt->Pause(player(), 0) : 0; }
int dev_resume() { return player() ? player()->vt->Resume(player(), 0) : 0; }
void dev_stop() {
    if (player()) player()->vt->Stop(player(), 0);
}
void dev_set_rate(int32_t rate) {
    g.rate = rate;
    if (g.display) media_imported_set_play_rate(mimp_wrapper_of(g.display), rate);
}
int dev_devices() { return static_cast<int>(pf::waveOutGetNumDevs()); }

// The length in frames the reader's asset tells, when it tells one (the
// provider's sounds do: a compressed or rendered sound's length is not its
// bytes over its frame size).
bool asset_frames(ImportedMedia* o, uint32_t* frames) {
    if (!o->source) return false;
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    if (o->source->ops->make_reader(o->source, &asset, name, sizeof name) || !asset) return false;
    const bool ok = mpsound_frame_count(reinterpret_cast<VeaUnknown*>(asset), frames);
    asset->vt->Release(asset);
    return ok;
}

// The media information of the icon's stored sound record: 1 when it has
// one that reads.  *frames takes the asset's own length, else 0xFFFFFFFF.
int stored_info(NodeId icon, uint8_t info[MIMP_INFO_SIZE], uint32_t* frames = nullptr) {
    const NodeId lib = icon ? clib_resolve_icon(icon) : 0;
    if (!lib || nd_get_attr_size_bytes(lib, EXSOUND_ATTR_RECORD) == 0) return 0;
    ImportedMedia* o = media_imported_new();
    if (!o) return 0;
    ExsoundStart s;
    s.icon = icon;
    const int ok = load(o, &s) == 0 && media_imported_get_info(o, info, MIMP_INFO_SIZE) == 0;
    if (ok && frames && !asset_frames(o, frames)) *frames = 0xFFFFFFFFu;
    o->ops->destroy(o, 1);
    vea_door_rethrow();
    return ok;
}

// The stored record's media information as a format record: length in
// samples, channels, bits and samples per second.
int dev_info(NodeId icon, uint8_t out[EXSOUND_FORMAT_SIZE]) {
    uint8_t info[MIMP_INFO_SIZE] = {};
    uint32_t frames = 0;
    if (!stored_info(icon, info, &frames)) return 0;
    const uint32_t channels = mem_get_u32(info + 8), bits = mem_get_u32(info + 12), rate = mem_get_u32(info + 16);
    const uint32_t frame = channels * (bits / 8);
    if (frames == 0xFFFFFFFFu) frames = frame ? mem_get_u32(info + 4) / frame : 0;
    std::memset(out, 0, EXSOUND_FORMAT_SIZE);
    mem_put_u32(out + 0, frames);
    mem_put_u32(out + 8, channels);
    mem_put_u32(out + 12, bits);
    mem_put_u32(out + 16, rate);
    mem_put_u32(out + 20, rate);
    return 1;
}

// Its size in bytes (a sound on the Internet is not fetched to count it).
int dev_info_bytes(NodeId icon, uint32_t* out) {
    uint8_t info[MIMP_INFO_SIZE] = {};
    if (!stored_info(icon, info)) return 0;
    *out = mem_get_u32(info + 4);
    return 1;
}

}  // namespace

void exsound_use_provider() {
    ExsoundDevice d;
    d.start = dev_start;
    d.service = dev_service;
    d.status = dev_status;
    d.position = dev_position;
    d.seek = dev_seek;
    d.pause = dev_pause;
    d.resume = dev_resume;
    d.stop = dev_stop;
    d.set_rate = dev_set_rate;
    d.release = release_object;
    d.devices = dev_devices;
    d.info = dev_info;
    d.info_bytes = dev_info_bytes;
    exsound_set_device(&d);
}

void exsound_drop_provider() {
    release_object();
    if (g.player) g.player->vt->Release(g.player);
    g.player = nullptr;
}
