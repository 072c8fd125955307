// The provider's sound player: each operation acts on the voice that a
// sound actor last started, so one player made at start-up serves every
// sound the player plays one after another.
#include "playback/msplay.h"

#include "playback/mpsound.h"
#include "plugin/veahost.h"

namespace {

struct Player {
    VeaClassInstance head;
    pf::WaveVoice reported;   // the last voice Service reported as audible
};

Player* player_of(SoundPlayer* self) { return reinterpret_cast<Player*>(vea_iface_owner(self)); }

VeaResult p_init(VeaClassInstance*) { return VEA_OK; }
void p_destroy(VeaClassInstance*) {}

int32_t p_service(SoundPlayer* self) {
    Player* p = player_of(self);
    mpsound_feed();
    const pf::WaveVoice v = mpsound_current_voice();
    const pf::WaveState s = pf::wave_state(v);
    if (!v || v == p->reported || s == pf::WaveState::Unknown || s == pf::WaveState::Ready) return 0;
    p->reported = v;
    return 1;
}

int32_t p_reserved(SoundPlayer*) { return 0; }

int32_t p_position(SoundPlayer*, int32_t, int32_t* out) {
    const pf::WaveVoice v = mpsound_current_voice();
    if (!out || pf::wave_state(v) == pf::WaveState::Unknown) return 0;
    *out = static_cast<int32_t>(pf::wave_position(v));
    return 1;
}

bool live(pf::WaveState s) { return s == pf::WaveState::Playing || s == pf::WaveState::Paused; }

// Only a sound that still plays moves: a finished one stays finished.
int32_t p_seek(SoundPlayer*, int32_t, int32_t position) {
    const pf::WaveVoice v = mpsound_current_voice();
    if (!live(pf::wave_state(v))) return 0;
    const bool ok = pf::wave_seek(v, position < 0 ? 0u : static_cast<uint32_t>(position)) == pf::WAVE_OK;
    mpsound_feed();   // a decoded sound goes on from there at once
    return ok;
}

int32_t p_resume(SoundPlayer*, int32_t) { return pf::wave_resume(mpsound_current_voice()) == pf::WAVE_OK; }

int32_t p_status(SoundPlayer*, int32_t) {
    mpsound_feed();
    return live(pf::wave_state(mpsound_current_voice())) ? 1 : 0;
}

int32_t p_stop(SoundPlayer*, int32_t) { return pf::wave_stop(mpsound_current_voice()) == pf::WAVE_OK; }

int32_t p_pause(SoundPlayer*, int32_t) { return pf::wave_pause(mpsound_current_voice()) == pf::WAVE_OK; }

const SoundPlayerVtbl kPlayer = {
    reinterpret_cast<VeaResult (*)(SoundPlayer*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(SoundPlayer*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(SoundPlayer*)>(vea_iface_release),
    p_service, p_reserved, p_position, p_seek, p_resume, p_status, p_stop, p_pause};

const MprovIface kIfaces[] = {{MSPLAY_IID, 11, &kPlayer}};
const MprovClass kClass = {MSPLAY_CLSID, mprov_size(sizeof(Player) - sizeof(VeaClassInstance)), p_init, p_destroy,
                           kIfaces, 1};

}  // namespace

const MprovClass* msplay_class() { return &kClass; }
