// SDL's audio callback runs on SDL's audio thread: it only mixes the wave
// output's voices, which are copies of the samples that the platform owns,
// under the output's lock (wave_mix_device), and never calls the engine.
#include "platform/backend/sdlbeep.h"

#include <cstdio>
#include <string>

#include "platform/backend/sdlapi.h"
#include "platform/backend/wave.h"

namespace pf {
namespace {

constexpr int kToneMs = 120;

SDL_AudioDeviceID g_device = 0;
bool g_failed = false;   // audio could not start: stay silent, do not retry
bool g_told = false;     // the learner was told there is no sound output

// Sounds then play silently on the player's clock (wave.h); a machine
// without sound (a virtual X server, a server room) is no error to show
// in a dialog, but whoever reads the output should know why all is quiet.
void tell_no_output(const char* why) {
    if (g_told) return;
    g_told = true;
    std::fprintf(stderr, "runl6w32: no sound output (%s); sounds play silently\n", why && *why ? why : "no device");
}

bool fail(const char* why) {
    g_failed = true;
    tell_no_output(why);
    return false;
}

void SDLCALL mix(void*, Uint8* stream, int len) {
    wave_mix_device(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}

// A higher pitch for warnings, a lower one for questions and information.
uint32_t frequency_of(uint32_t type) {
    switch (type & 0xF0) {
    case 0x10: return 440;   // stop
    case 0x30: return 660;   // exclamation
    case 0x20:               // question
    case 0x40: return 550;   // information
    default: return 880;     // plain beep
    }
}

}  // namespace

bool sdl_audio_open() {
    if (g_device) return true;
    if (g_failed) return false;
    if (!sdl_api_load()) return fail(sdl_api_error().c_str());
    if (sdl_api().InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(sdl_api().GetError());
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(WAVE_OUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = mix;
    // SDL converts when the device wants another format: the mixer always
    // sees the one it makes.
    g_device = sdl_api().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!g_device) {
        const std::string why = sdl_api().GetError();
        sdl_api().QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why.c_str());
    }
    sdl_api().PauseAudioDevice(g_device, 0);
    return true;
}

void sdl_beep_play(uint32_t type) {
    if (sdl_audio_open()) wave_tone(frequency_of(type), kToneMs);
}

void sdl_tone_play(uint32_t frequency, uint32_t ms) {
    if (sdl_audio_open()) wave_tone(frequency, ms);
}

void sdl_beep_close() {
    if (g_device) {
        // Closing waits for a callback in progress; after it none runs.
        sdl_api().CloseAudioDevice(g_device);
        sdl_api().QuitSubSystem(SDL_INIT_AUDIO);
        g_device = 0;
    }
    g_failed = false;
    g_told = false;
}

}  // namespace pf
