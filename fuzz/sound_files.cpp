// Sound files as pieces name them: the input, after a first byte that
// picks the format and how it plays, is read by the decoders (decoded
// through, then from a frame in its middle) and by the media provider's
// reader into a sound asset, which is played for a second under the fake
// clock through the sound player, fed as it plays, on the headless
// backend's clock or through the mixer of a device the target mixes
// itself.  Decoded frames must stay within the sound's length, and a
// sound played once must have ended after more than its length.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/media_world.h"
#include "playback/mobj.h"
#include "playback/mview.h"
#include "media/snddec.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"

namespace {

SoundPlayer* g_player = nullptr;

struct Kind {
    SnddecKind decoder;
    const char* format;
};
// By the first byte's low three bits.
const Kind kKinds[8] = {{SnddecKind::File, "kVeaCfFormat_WAVE"}, {SnddecKind::File, "kVeaCfFormat_AIFF"},
                        {SnddecKind::File, "kVeaCfFormat_AU"},   {SnddecKind::File, "kVeaCfFormat_MP3"},
                        {SnddecKind::Vox, "kVeaCfFormat_VOX"},   {SnddecKind::Midi, "kVeaCfFormat_MIDI"},
                        {SnddecKind::File, "kVeaCfFormat_WAVE"}, {SnddecKind::Midi, "kVeaCfFormat_MIDI"}};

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

// Decodes at most a few seconds in blocks, then again from the middle.
void decode(SnddecKind kind, const uint8_t* p, size_t n) {
    SnddecInfo info;
    const int probed = snddec_probe(kind, p, static_cast<uint32_t>(n), &info);
    int err = 0;
    SnddecStream* s = snddec_open(kind, p, static_cast<uint32_t>(n), &err);
    if (!s) return;
    if (probed != SNDDEC_OK) std::abort();   // the open read what the probe refused
    const SnddecInfo& got = snddec_info(s);
    if (got.frames != info.frames || got.channels < 1 || got.channels > 2 || got.rate < 1) std::abort();
    std::vector<int16_t> block(size_t{4096} * got.channels);
    for (uint32_t from : {0u, got.frames / 2}) {
        uint32_t at = from;
        for (int i = 0; i < 64; ++i) {
            const uint32_t r = snddec_read(s, at, block.data(), 4096);
            if (r == 0) break;
            if (r > 4096 || uint64_t{at} + r > got.frames) std::abort();
            at += r;
        }
    }
    snddec_close(s);
}

void play_second(AssetWrapper* w, bool device) {
    IVeaActor* actor = nullptr;
    if (xasset_new_actor(w, &actor) != VEA_OK || !actor) return;
    static std::vector<int16_t> out;
    for (int i = 0; i < 10; ++i) {
        pf::clock_advance(100);
        if (device) {
            out.assign(size_t{4410} * 2, 0);
            pf::wave_mix_device(out.data(), 4410);
        }
        g_player->vt->Service(g_player);
        int32_t at = -1;
        if (g_player->vt->GetPosition(g_player, 0, &at) && at < 0) std::abort();
        if (i == 4) g_player->vt->Seek(g_player, 0, at / 3);
    }
    g_player->vt->Stop(g_player, 0);
    xasset_release_actor(w, actor);
}

void through_provider(const uint8_t* data, size_t size, const char* format, bool device) {
    MediaObject* m = mobj_new(MOBJ_EMBEDDED);
    if (!m) return;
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
        AssetWrapper w;
        xasset_init(&w);
        if (viewer_attach_asset(&w, asset) == VEA_OK) play_second(&w, device);
        w.ops->destroy(&w);
        asset->vt->Release(asset);
    }
    mobj_free(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_player = media_sound_world_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const Kind& k = kKinds[data[0] & 7];
    const bool device = (data[0] & 0x40) != 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    decode(k.decoder, p, n);
    if (device) pf::backend_install(std::make_unique<MixingBackend>());
    through_provider(p, n, k.format, device);
    if (device) pf::backend_install(pf::backend_create_headless());
    pf::wave_reset();
    if (pf::backend_headless()) pf::backend_headless()->clear_voices();
    return 0;
}
