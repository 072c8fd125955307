// Movie files as the FFmpeg movie driver reads them: the input is a file
// the driver opens (through a memory file) and plays for its first frames
// as the player drives it, on a clock the target moves, its sound handed
// to voices the target keeps.  Whatever the bytes, the driver either
// refuses the file or reports a movie within its limits, and painting and
// playing stay inside the surface and the voices' lengths.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "media/ffxmo/ffxmo.h"

extern "C" int16_t xmo_entry(XmoContext* context, int32_t command, intptr_t argument);
extern "C" uint32_t xmo_host(const XmoHost* host);

namespace {

uint32_t g_clock = 0;
struct Voice {
    uint32_t frames = 0, wanted = 0;
};
std::map<uint32_t, Voice> g_voices;
uint32_t g_next_voice = 1;

uint32_t ticks() { return g_clock; }
uint32_t sound_open(uint32_t, uint32_t channels, uint32_t frames) {
    if (channels < 1 || channels > 2 || frames == 0) std::abort();
    g_voices[g_next_voice] = Voice{frames, 0};
    return g_next_voice++;
}
uint32_t sound_room(uint32_t v, uint32_t* frame) {
    Voice& x = g_voices.at(v);
    *frame = x.wanted;
    const uint32_t limit = std::min(x.frames, x.wanted + 4096);
    return limit - x.wanted;
}
int32_t sound_put(uint32_t v, uint32_t frame, const int16_t* samples, uint32_t frames) {
    Voice& x = g_voices.at(v);
    // The driver hands over only what was asked for.
    if (!samples || frame != x.wanted || frames > x.frames - x.wanted) std::abort();
    volatile int16_t last = samples[size_t(frames) * 2 - 1];
    (void)last;
    x.wanted += frames;
    return 0;
}
int32_t sound_play(uint32_t) { return 0; }
int32_t sound_pause(uint32_t) { return 0; }
int32_t sound_seek(uint32_t v, uint32_t frame) {
    Voice& x = g_voices.at(v);
    x.wanted = std::min(frame, x.frames);
    return 0;
}
uint32_t sound_position(uint32_t) { return 0; }
void sound_close(uint32_t v) { g_voices.erase(v); }

const XmoHost kHost = {sizeof(XmoHost), XMO_HOST_VERSION, ticks,      sound_open,     sound_room,  sound_put,
                       sound_play,      sound_pause,      sound_seek, sound_position, sound_close};

int16_t call(XmoContext* c, int32_t command, const void* argument) {
    return xmo_entry(c, command, reinterpret_cast<intptr_t>(argument));
}

// Paints into a small surface with a guard row above and below.
void draw(XmoContext* c) {
    constexpr int w = 24, h = 16;
    std::vector<uint8_t> pixels(size_t(w) * (h + 2) * 4, 0xEE);
    XmoSurface s{pixels.data() + w * 4, w * 4, w, h, 0, 0, w, h};
    XmoDraw d{&s, 0, 0, w, h};
    call(c, XMO_CMD_DRAW, &d);
    for (int i = 0; i < w * 4; ++i)
        if (pixels[size_t(i)] != 0xEE || pixels[pixels.size() - 1 - size_t(i)] != 0xEE) std::abort();
}

void play(const char* path) {
    XmoContext c{};
    XmoOpenRecord o{};
    o.one = 1;
    if (call(&c, XMO_CMD_OPEN, &o) != 0) return;
    XmoFileRecord f{path, "C:\\FUZZ.AVI"};
    if (call(&c, XMO_CMD_FILE, &f) == 0) {
        XmoMovieInfo info{};
        if (call(&c, XMO_CMD_MOVIE_INFO, &info) != 0) std::abort();
        const int w = info.right - info.left, h = info.bottom - info.top;
        if (w <= 0 || h <= 0 || w > FF_MAX_SIDE || h > FF_MAX_SIDE || info.frames == 0 || info.frames > FF_MAX_FRAMES)
            std::abort();
        xmo_entry(&c, XMO_CMD_SOUND, 3);
        xmo_entry(&c, XMO_CMD_SET_FRAME, 0);
        draw(&c);
        XmoPlayTo to{std::min<uint32_t>(info.frames - 1, 12), 1};
        call(&c, XMO_CMD_PLAY_TO, &to);
        for (int i = 0; i < 16 && xmo_entry(&c, XMO_CMD_IS_PLAYING, 0) == 0; ++i) {
            g_clock += 40;
            draw(&c);
        }
        // Back to a frame behind, as a seek does.
        xmo_entry(&c, XMO_CMD_SET_FRAME, info.frames > 2 ? 1 : 0);
        draw(&c);
    }
    xmo_entry(&c, XMO_CMD_CLOSE, 0);
    xmo_entry(&c, XMO_CMD_CLOSE_END, 0);
    if (!g_voices.empty()) std::abort();   // every voice closed with the movie
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool attached = xmo_host(&kHost) == XMO_CAN_CHANGED;
    if (!attached) std::abort();
    const int fd = memfd_create("movie", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done == size) play(("/proc/self/fd/" + std::to_string(fd)).c_str());
    close(fd);
    return 0;
}
