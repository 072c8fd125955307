// Sound data as pieces and files give it: the input is read as an L3Snd
// content (a Sound icon's own data) and as a WAVE file.  Each reading goes
// through the layout reader, then through the media provider's reader into
// a sound asset whose properties are read, and, when it reads, is played
// for one second on the headless backend under the fake clock through the
// sound player.  Layouts must stay inside the input, positions inside the
// sound, and a sound shorter than the second must have ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/link/inet.h"
#include "media/play/exsound.h"
#include "media/play/mobj.h"
#include "media/play/mprov.h"
#include "media/play/msndfmt.h"
#include "media/play/mview.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "plugin/veahost.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

SoundPlayer* g_player = nullptr;

void check_layout(const SoundData& d, size_t size) {
    if (static_cast<uint64_t>(d.offset) + d.bytes() > size) std::abort();
    if (d.format.rate < 1 || d.format.rate > pf::WAVE_MAX_RATE) std::abort();
}

void read_props(AssetWrapper* w) {
    for (const char* name : {"size", "format", "channelCount", "sampleSize", "sampleRate", "dataRate"}) {
        ScriptValue v;
        if (xasset_get_prop(w, symd_string_to_symbol(name, 0), &v) == VEA_OK) ev_value_free(&v);
    }
}

void set_prop(AssetWrapper* w, const char* name, int32_t n) {
    ScriptValue v;
    ev_value_set_int(n, &v);
    xasset_set_prop(w, symd_string_to_symbol(name, 0), &v);
}

// One second of play in 100 ms polls, as the Sound icon's poll makes it.
void play_second(AssetWrapper* w, const SoundData& d, int32_t rate) {
    IVeaActor* actor = nullptr;
    if (xasset_new_actor(w, &actor) != VEA_OK || !actor) return;
    g_player->vt->Service(g_player);
    for (int i = 0; i < 10; ++i) {
        pf::clock_advance(100);
        int32_t at = -1;
        if (g_player->vt->GetPosition(g_player, 0, &at) && (at < 0 || static_cast<uint32_t>(at) > d.frames))
            std::abort();
        if (i == 3) g_player->vt->Pause(g_player, 0);
        if (i == 4) {
            g_player->vt->Seek(g_player, 0, static_cast<int32_t>(d.frames / 2));
            g_player->vt->Resume(g_player, 0);
        }
    }
    // Played once at its rate for more time than it lasts, it has ended
    // (the pause and the seek cost at most the second half again).
    const uint64_t lasts_ms = static_cast<uint64_t>(d.frames) * 1000 * 65536 / (uint64_t{d.format.rate} * rate);
    if (lasts_ms * 3 / 2 + 200 < 800 && g_player->vt->Status(g_player, 0) != 0) std::abort();
    g_player->vt->Stop(g_player, 0);
    xasset_release_actor(w, actor);
}

void through_provider(const uint8_t* data, size_t size, const char* format, const SoundData* layout, int32_t rate) {
    MediaObject* m = mobj_new(MOBJ_EMBEDDED);
    if (!m) return;
    // The embedded form: the file reference's part, the format name, the
    // length, then the bytes.
    std::vector<uint8_t> form(270, 0);
    form[0] = 2;
    std::memcpy(form.data() + 10, format, std::strlen(format));
    const uint32_t n = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) form[266 + i] = static_cast<uint8_t>(n >> (8 * i));
    form.insert(form.end(), data, data + size);
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    if (m->ops->init(m, 0x10001, 0) == 0 && m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())) == 0 &&
        m->ops->make_reader(m, &asset, name, sizeof name) == 0 && asset) {
        if (!layout) std::abort();   // the provider read what the layout reader refused
        AssetWrapper w;
        xasset_init(&w);
        if (viewer_attach_asset(&w, asset) == VEA_OK) {
            read_props(&w);
            set_prop(&w, "playRate", rate);
            play_second(&w, *layout, rate);
        }
        w.ops->destroy(&w);
        asset->vt->Release(asset);
    }
    mobj_free(m);
}

// The Sound icon's format record of the same input as its content: a
// content shorter than the header gives a zeroed record and 8006; a
// longer one the header's length, channels, bits and rates.
void format_record(const uint8_t* p, size_t n) {
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    const int32_t length = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
    const int r = exsound_format_from_header(p, length, rec);
    if (n < EXSOUND_HEADER_SIZE) {
        if (r != EXSOUND_ERR_REFUSED) std::abort();
        for (uint8_t b : rec)
            if (b) std::abort();
        return;
    }
    if (r != 0 || mem_get_u32(rec) != mem_get_u32(p + 6) || mem_get_u32(rec + 8) != p[24] ||
        mem_get_u32(rec + 12) != p[26] || mem_get_u32(rec + 20) != mem_get_u32(p + 38))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("L6_BACKEND", "headless", 1);
    str_init(0, 7);
    mem_init_budget();
    symd_create_global();
    list_store_init();
    pf::clock_use_fake(1000);
    inet_test_set_trust_mode(1);   // no cache file
    mprov_register();
    if (vea_start_host() != VEA_OK) std::abort();
    auto* viewer = reinterpret_cast<MviewIface*>(viewer_get());
    if (!viewer || viewer->vt->SoundServices(viewer, &g_player) != VEA_OK) std::abort();
    std::atexit([] {
        g_player->vt->Release(g_player);
        pf::wave_reset();
        vea_stop_host();
        vea_clear_builtin_providers();
        list_store_free();
        symd_free_global();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // The first byte sets the play rate (1/8 to 2 times), the rest is the sound.
    const int32_t rate = size ? 0x2000 * (1 + (data[0] & 15)) : 0x10000;
    const uint8_t* p = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;
    SoundData l3, wave;
    const bool l3_ok = msnd_read_l3snd(p, static_cast<uint32_t>(n), &l3) == VEA_OK;
    const bool wave_ok = msnd_read_wave(p, static_cast<uint32_t>(n), &wave) == VEA_OK;
    if (l3_ok) check_layout(l3, n);
    if (wave_ok) check_layout(wave, n);
    format_record(p, n);
    through_provider(p, n, "kVeaCfFormat_L3Snd", l3_ok ? &l3 : nullptr, rate);
    through_provider(p, n, "kVeaCfFormat_WAVE", wave_ok ? &wave : nullptr, rate);
    pf::wave_reset();
    if (pf::backend_headless()) pf::backend_headless()->clear_voices();
    return 0;
}
