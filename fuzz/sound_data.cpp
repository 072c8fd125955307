// Sound data as pieces and files give it: the input is read as an L3Snd
// content (a Sound icon's own data) and as a WAVE file.  Each reading goes
// through the layout reader, then through the media provider's reader into
// a sound asset whose properties are read, and, when it reads, is played
// for one second under the fake clock through the sound player, paused,
// sought and resumed: on the headless backend's clock, or through the
// mixer of a device whose output the target mixes itself.  Layouts must
// stay inside the input, positions inside the sound, a sound played fewer
// times than the second holds must have ended (and mix to silence after),
// and a sound looping until stopped must still play.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/media_world.h"
#include "playback/exsound.h"
#include "playback/mobj.h"
#include "playback/msndfmt.h"
#include "playback/mview.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "shell/mem.h"
#include "shell/symd.h"

namespace {

SoundPlayer* g_player = nullptr;

// Passes by the first byte's bits 4-5: once, twice, until stopped, once.
constexpr uint32_t kLoops[4] = {1, 2, 0, 1};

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

// A backend whose audio callback the target runs itself: the voices are
// mixed into device frames, so the mixer makes their time.
class MixingBackend final : public pf::Backend {
public:
    const char* name() const override { return "mixing"; }
    pf::SIZE screen_size() const override { return {16, 16}; }
    void present(const pf::Surface&, const std::vector<pf::RECT>&) override {}
    void wait(int, const int*, int) override {}
    bool poll_input(pf::InputEvent&) override { return false; }
    void wake() override {}
    void set_cursor(int, const pf::Surface*, pf::POINT) override {}
    void show_cursor(bool) override {}
    void set_title(const std::string&) override {}
    pf::WaveOutput wave_output() override { return pf::WaveOutput::Device; }
};

// Time passes for the voice: the fake clock moves on, and on a device the
// mixer writes that much output.  A voice that had finished before adds
// nothing to the output.
void pass_time(uint32_t ms, bool device) {
    pf::clock_advance(ms);
    if (!device) return;
    static std::vector<int16_t> out;
    const uint32_t frames = ms * pf::WAVE_OUT_RATE / 1000;
    out.assign(size_t{frames} * 2, 1);
    const bool silent = g_player->vt->Status(g_player, 0) == 0;
    pf::wave_mix_device(out.data(), frames);
    if (silent)
        for (int16_t v : out)
            if (v) std::abort();
}

// One second of play, as the Sound icon's poll makes it: the first polls
// come at an eighth of the sound's length so that the pause, the seek to
// its middle and the resume fall while it plays, then every 100 ms.
void play_second(AssetWrapper* w, const SoundData& d, int32_t rate, uint32_t loops, bool device) {
    IVeaActor* actor = nullptr;
    if (xasset_new_actor(w, &actor) != VEA_OK || !actor) return;
    g_player->vt->Service(g_player);
    const uint64_t lasts_ms = static_cast<uint64_t>(d.frames) * 1000 * 65536 / (uint64_t{d.format.rate} * rate);
    const uint32_t first_steps = static_cast<uint32_t>(std::clamp<uint64_t>(lasts_ms / 8, 1, 100));
    uint32_t elapsed = 0;
    for (int i = 0; elapsed < 1000; ++i) {
        const uint32_t ms = std::min<uint32_t>(i < 5 ? first_steps : 100, 1000 - elapsed);
        pass_time(ms, device);
        elapsed += ms;
        int32_t at = -1;
        if (g_player->vt->GetPosition(g_player, 0, &at) && (at < 0 || static_cast<uint32_t>(at) > d.frames))
            std::abort();
        if (i == 2) g_player->vt->Pause(g_player, 0);
        if (i == 3) {
            g_player->vt->Seek(g_player, 0, static_cast<int32_t>(d.frames / 2));
            g_player->vt->Resume(g_player, 0);
        }
    }
    // Played at its rate for more time than its passes last, it has ended
    // (the pause and the seek cost at most a poll and half a pass); looping
    // until stopped, a sound with frames plays on.
    const int32_t status = g_player->vt->Status(g_player, 0);
    if (loops && (lasts_ms * (2 * loops + 1)) / 2 + 200 < 800 && status != 0) std::abort();
    if (!loops && d.frames && status != 1) std::abort();
    g_player->vt->Stop(g_player, 0);
    xasset_release_actor(w, actor);
}

void through_provider(const uint8_t* data, size_t size, const char* format, const SoundData* layout, int32_t rate,
                      uint32_t loops, bool device) {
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
            set_prop(&w, "playCount", static_cast<int32_t>(loops));
            play_second(&w, *layout, rate, loops, device);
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
    g_player = media_sound_world_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // The first byte sets the play rate (1/8 to 2 times, low bits), the
    // passes (1, 2, until stopped) and the output (clock or mixer); the
    // rest is the sound.
    const int32_t rate = size ? 0x2000 * (1 + (data[0] & 15)) : 0x10000;
    const uint32_t loops = size ? kLoops[(data[0] >> 4) & 3] : 1;
    const bool device = size && (data[0] & 0x40) != 0;
    const uint8_t* p = size ? data + 1 : data;
    const size_t n = size ? size - 1 : 0;
    SoundData l3, wave;
    const bool l3_ok = msnd_read_l3snd(p, static_cast<uint32_t>(n), &l3) == VEA_OK;
    const bool wave_ok = msnd_read_wave(p, static_cast<uint32_t>(n), &wave) == VEA_OK;
    if (l3_ok) check_layout(l3, n);
    if (wave_ok) check_layout(wave, n);
    format_record(p, n);
    if (device) pf::backend_install(std::make_unique<MixingBackend>());
    through_provider(p, n, "kVeaCfFormat_L3Snd", l3_ok ? &l3 : nullptr, rate, loops, device);
    through_provider(p, n, "kVeaCfFormat_WAVE", wave_ok ? &wave : nullptr, rate, loops, device);
    if (device) pf::backend_install(pf::backend_create_headless());
    pf::wave_reset();
    if (pf::backend_headless()) pf::backend_headless()->clear_voices();
    return 0;
}
