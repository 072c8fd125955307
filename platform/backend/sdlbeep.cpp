// The samples are queued with SDL_QueueAudio: there is no callback of ours,
// so SDL's audio thread only reads its own queue and never touches the
// engine.
#include "platform/backend/sdlbeep.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace pf {
namespace {

constexpr int kRate = 22050;
constexpr int kToneMs = 120;
constexpr Uint32 kMaxQueued = kRate * 2;   // one second of 16-bit samples

SDL_AudioDeviceID g_device = 0;
bool g_failed = false;   // audio could not start: stay silent, do not retry

bool open_device() {
    if (g_device) return true;
    if (g_failed) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_failed = true;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!g_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_failed = true;
        return false;
    }
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

// A higher pitch for warnings, a lower one for questions and information.
int frequency_of(uint32_t type) {
    switch (type & 0xF0) {
    case 0x10: return 440;   // stop
    case 0x30: return 660;   // exclamation
    case 0x20:               // question
    case 0x40: return 550;   // information
    default: return 880;     // plain beep
    }
}

void queue_square(int frequency, int ms) {
    if (!open_device()) return;
    // Beeps in quick succession do not pile up beyond a second of sound.
    if (SDL_GetQueuedAudioSize(g_device) > kMaxQueued) return;
    const int n = kRate * ms / 1000;
    const int period = std::max(2, kRate / frequency);
    std::vector<Sint16> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) samples[i] = (i % period) < period / 2 ? 6000 : -6000;
    SDL_QueueAudio(g_device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
}

}  // namespace

void sdl_beep_play(uint32_t type) { queue_square(frequency_of(type), kToneMs); }

void sdl_tone_play(uint32_t frequency, uint32_t ms) {
    const int f = static_cast<int>(std::clamp<uint32_t>(frequency, 37, 32767));
    queue_square(f, static_cast<int>(std::min<uint32_t>(ms, 1000)));
}

void sdl_beep_close() {
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_device = 0;
    }
    g_failed = false;
}

}  // namespace pf
