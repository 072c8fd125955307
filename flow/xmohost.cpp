// The services the player hands to drivers that export xmo_host: its
// clock, and streamed voices of the one mixer for a movie's sound, so that
// a movie's sound plays (and is logged, and follows the virtual clock)
// like every other sound of the player.
#include <algorithm>
#include <vector>

#include "flow/xmoint.h"
#include "platform/backend/wave.h"
#include "shell/clk.h"

namespace {

// The voices drivers opened: those still open when the drivers go are
// closed then, so a driver that forgot one leaves no sound playing.
std::vector<uint32_t> g_voices;

bool known(uint32_t voice) { return voice && std::find(g_voices.begin(), g_voices.end(), voice) != g_voices.end(); }

uint32_t host_ticks() { return clk_get_ticks(); }

uint32_t host_sound_open(uint32_t rate, uint32_t channels, uint32_t frames) {
    if (channels < 1 || channels > 2 || rate < 1 || rate > pf::WAVE_MAX_RATE || frames == 0) return 0;
    pf::WaveFormat f;
    f.rate = rate;
    f.channels = static_cast<uint16_t>(channels);
    f.bits = 16;
    pf::WaveVoice v = 0;
    if (pf::wave_open_stream(f, frames, &v) != pf::WAVE_OK) return 0;
    g_voices.push_back(v);
    return v;
}

uint32_t host_sound_room(uint32_t voice, uint32_t* frame) {
    uint32_t at = 0;
    const uint32_t room = known(voice) ? pf::wave_stream_room(voice, &at) : 0;
    if (frame) *frame = at;
    return room;
}

int32_t host_sound_put(uint32_t voice, uint32_t frame, const int16_t* samples, uint32_t frames) {
    if (!known(voice) || !samples) return pf::WAVE_ERR_NO_VOICE;
    return pf::wave_stream_put(voice, frame, samples, frames);
}

// A paused voice resumes; a voice not yet started (or stopped) starts.
int32_t host_sound_play(uint32_t voice) {
    if (!known(voice)) return pf::WAVE_ERR_NO_VOICE;
    return pf::wave_state(voice) == pf::WaveState::Paused ? pf::wave_resume(voice) : pf::wave_start(voice);
}

int32_t host_sound_pause(uint32_t voice) {
    if (!known(voice)) return pf::WAVE_ERR_NO_VOICE;
    return pf::wave_state(voice) == pf::WaveState::Playing ? pf::wave_pause(voice) : pf::WAVE_OK;
}

int32_t host_sound_seek(uint32_t voice, uint32_t frame) {
    return known(voice) ? pf::wave_seek(voice, frame) : pf::WAVE_ERR_NO_VOICE;
}

uint32_t host_sound_position(uint32_t voice) { return known(voice) ? pf::wave_position(voice) : 0; }

void host_sound_close(uint32_t voice) {
    if (!known(voice)) return;
    pf::wave_close(voice);
    g_voices.erase(std::find(g_voices.begin(), g_voices.end(), voice));
}

const XmoHost kHost = {sizeof(XmoHost),   XMO_HOST_VERSION, host_ticks,        host_sound_open,
                       host_sound_room,   host_sound_put,   host_sound_play,   host_sound_pause,
                       host_sound_seek,   host_sound_position, host_sound_close};

}  // namespace

const XmoHost* xmo_host_services() { return &kHost; }

void xmo_close_driver_voices() {
    for (uint32_t v : g_voices) pf::wave_close(v);
    g_voices.clear();
}
