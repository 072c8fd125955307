// The FFmpeg movie driver's entry points: discovery of its one movie type,
// and the commands of one movie.  Its picture follows the player's clock
// (XmoHost::ticks) from the moment the player lets it play on (command
// 16); its sound, when the player lets the movie take it (command 13),
// plays on a streamed voice of the player's mixer from the same place at
// the same moment.  With L6_XMO_LOG set, it writes a line per opening,
// per frame it comes to (with the clock and the sound's place), per stop
// and end, and the cause of each failure.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/ffxmo/ffxmo.h"

extern "C" {
#include <libavutil/log.h>
}

#define FFXMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kTypeName[] = "FFmpeg movies";
const char kFilter[] = "Movies|*.avi;*.cel;*.stg;*.flc;*.fli;*.qmv;*.mov;*.mpg;*.mve|";
static_assert(sizeof kFilter <= 80 && sizeof kTypeName <= 22, "discovery texts fit their fields");

const XmoHost* g_host = nullptr;

// FFmpeg keeps state for the process's life (its log level, tables and
// objects it makes once); unloaded under it, that state would be cut off
// and made again on the next load.  So the driver, once used, stays loaded
// with its libraries until the process ends.
void stay_loaded() {
    static bool done = false;
    if (done) return;
    done = true;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&stay_loaded), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

struct Movie {
    FfVideo video;
    FfSound sound;
    std::string name;
    bool has_sound = false;
    bool takes_sound = false;   // command 13 with 3
    bool playing = false;
    bool paused = false;        // the player's pause (command 42)
    bool changed = true;        // the picture changed since the last drawing
    bool sound_on = false;      // its voice plays
    int64_t current = 0, start = 0, end = 0;
    bool forward = true;
    double speed = 0;           // frames a second while playing; 0 at the movie's own
    uint32_t started_at = 0, paused_at = 0;
    // Where the voice last stood and when it got there: a device takes
    // its sound in blocks, so its position stands still between them.
    uint32_t heard_frame = 0, heard_at = 0;
    int64_t dropped = 0;        // frames passed over while playing
};

void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* fmt, ...) {
    const char* path = std::getenv("L6_XMO_LOG");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
}

uint32_t now() {
    if (g_host && g_host->ticks) return g_host->ticks();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Movie* movie_of(XmoContext* c) {
    Movie* m = nullptr;
    std::memcpy(&m, &c->words[0], sizeof m);
    return m;
}

double speed_of(const Movie* m) { return m->speed != 0 ? std::fabs(m->speed) : m->video.rate; }

// The sound plays only with the picture at the movie's own speed, forward.
bool sound_follows(const Movie* m) {
    return m->sound.voice && m->takes_sound && m->forward && std::fabs(speed_of(m) - m->video.rate) < 1e-9;
}

// A device's position moves only a block at a time; between moves, the time
// since the last one is added (up to a quarter second).
constexpr uint32_t kBetweenBlocksMs = 250;
// The picture follows the sound once they are this far apart.
constexpr double kDriftMs = 15;
// Frames a late step still shows one by one rather than passing over.
constexpr int64_t kCatchUpFrames = 4;

// The place of the playing sound in the movie, in ms; -1 when none plays.
double sound_place(Movie* m) {
    if (!m->sound_on || !g_host) return -1;
    const uint32_t frame = g_host->sound_position(m->sound.voice), t = now();
    if (frame != m->heard_frame) {
        m->heard_frame = frame;
        m->heard_at = t;
    }
    return double(frame) * 1000.0 / FF_SOUND_RATE + std::min(t - m->heard_at, kBetweenBlocksMs);
}

// The voice's position itself, in ms, for the log; -1 without a voice.
int32_t mixed_ms(const Movie* m) {
    if (!m->sound.voice || !g_host) return -1;
    return static_cast<int32_t>(uint64_t{g_host->sound_position(m->sound.voice)} * 1000 / FF_SOUND_RATE);
}

void sound_pause(Movie* m) {
    if (m->sound.voice && g_host) g_host->sound_pause(m->sound.voice);
    m->sound_on = false;
}

// The sound from the current frame's time, started now (a voice already
// playing goes on as it is).
void sound_start(Movie* m) {
    if (!sound_follows(m) || m->paused || m->sound_on) return;
    m->sound_on = true;
    const auto frame = static_cast<uint32_t>(double(m->current) / m->video.rate * FF_SOUND_RATE);
    g_host->sound_seek(m->sound.voice, frame);
    m->heard_frame = frame;
    m->heard_at = now();
    ffs_feed(&m->sound, g_host);
    g_host->sound_play(m->sound.voice);
}

void open_sound(Movie* m, const char* path) {
    std::string why;
    m->has_sound = ffs_open(&m->sound, path, double(m->video.frames) / m->video.rate, &why);
    if (!m->has_sound) {
        if (why != "no sound in the file") log_line("%s plays without sound: %s", m->name.c_str(), why.c_str());
        return;
    }
    if (g_host) m->sound.voice = g_host->sound_open(FF_SOUND_RATE, FF_SOUND_CHANNELS, m->sound.frames);
    if (!m->sound.voice) log_line("%s plays without sound: the player has no voice for it", m->name.c_str());
}

int16_t open_file(Movie* m, const XmoFileRecord* f) {
    if (!f || !f->full_path) return FF_ERR_OPEN;
    const char* slash = std::strrchr(f->full_path, '/');
    m->name = slash ? slash + 1 : f->full_path;
    std::string why;
    const int r = ffv_open(&m->video, f->full_path, &why);
    if (r != FF_OK) {
        log_line("cannot play %s: %s", m->name.c_str(), why.c_str());
        return static_cast<int16_t>(r);
    }
    open_sound(m, f->full_path);
    log_line("open %s %dx%d %lld frames %g fps sound %s", m->name.c_str(), m->video.width, m->video.height,
             static_cast<long long>(m->video.frames), m->video.rate, m->sound.voice ? "yes" : "no");
    return 0;
}

void close_movie(Movie* m) {
    if (m->sound.voice && g_host) g_host->sound_close(m->sound.voice);
    m->sound.voice = 0;
    ffs_close(&m->sound);
    ffv_close(&m->video);
}

// The picture stops; a stop by the player stops the sound too, while at
// the movie's own end the sound of its last frame plays out (the voice is
// the movie's length and ends by itself).
void finish(Movie* m, const char* how) {
    m->playing = false;
    if (std::strcmp(how, "end") != 0) sound_pause(m);
    else m->sound_on = false;   // its voice ends by itself
    log_line("%s at frame %lld, %u ms, dropped %lld", how, static_cast<long long>(m->current), now(),
             static_cast<long long>(m->dropped));
}

// Where the clock says the picture should be.  The end frame shows for
// its own time too: the movie ends when the frame after it would be due.
void advance(Movie* m) {
    if (m->paused) return;
    double elapsed = double(uint32_t(now() - m->started_at));
    // With its sound playing, the picture keeps to the sound's place: a
    // device whose clock runs apart from the player's takes the picture
    // with it, which then waits on a frame rather than passing one.
    const double heard = sound_place(m);
    if (heard >= 0) {
        const double shown = double(m->start) * 1000.0 / m->video.rate + elapsed;
        if (std::fabs(shown - heard) > kDriftMs) {
            m->started_at += static_cast<uint32_t>(static_cast<int32_t>(std::lround(shown - heard)));
            elapsed -= shown - heard;
        }
    }
    const auto passed = static_cast<int64_t>(std::floor(elapsed * speed_of(m) / 1000.0 + 1e-9));
    int64_t due = m->forward ? m->start + passed : m->start - passed;
    const bool done = m->forward ? due > m->end : due < m->end;
    if (done) due = m->end;
    // Never back: a frame shown stays until the next is due.  A step that
    // came late (the player was busy) shows the frames it missed one a
    // step, each step a millisecond apart, as long as they are few; only
    // further behind are frames passed over.
    if (!done && (m->forward ? due < m->current : due > m->current)) due = m->current;
    const int64_t behind = m->forward ? due - m->current : m->current - due;
    if (!done && behind > 1 && behind <= kCatchUpFrames) due = m->forward ? m->current + 1 : m->current - 1;
    if (due != m->current) {
        const int64_t step = due > m->current ? due - m->current : m->current - due;
        if (ffv_go_to(&m->video, due)) {
            m->dropped += step - 1;
            m->current = due;
            m->changed = true;
            log_line("frame %lld at %u ms sound %d ms mixed %d ms", static_cast<long long>(due), now(),
                     static_cast<int32_t>(std::floor(heard)), mixed_ms(m));
        } else {
            done ? void() : log_line("frame %lld cannot be decoded", static_cast<long long>(due));
            finish(m, "damaged");
            return;
        }
    }
    if (done) finish(m, "end");
    else if (sound_follows(m)) ffs_feed(&m->sound, g_host);
}

void play_to(Movie* m, const XmoPlayTo* p) {
    if (!p) return;
    m->end = std::min<int64_t>(p->end, m->video.frames - 1);
    m->forward = p->forward != 0;
    m->start = m->current;
    m->started_at = now();
    m->playing = speed_of(m) > 0;
    m->dropped = 0;
    log_line("play from %lld to %lld at %u ms", static_cast<long long>(m->start), static_cast<long long>(m->end),
             m->started_at);
    if (m->playing) sound_start(m);
}

void set_paused(Movie* m, bool paused) {
    if (paused == m->paused) return;
    m->paused = paused;
    if (paused) {
        m->paused_at = now();
        sound_pause(m);
    } else if (m->playing) {
        // The clock's pause is not the movie's time.
        m->started_at += now() - m->paused_at;
        if (sound_follows(m)) {
            g_host->sound_play(m->sound.voice);
            m->sound_on = true;
            m->heard_at = now();
        }
    }
}

int16_t set_frame(Movie* m, intptr_t frame) {
    if (frame < 0 || frame >= m->video.frames || !ffv_go_to(&m->video, frame)) return 1;
    if (m->current != frame) m->changed = true;
    m->current = frame;
    if (m->video.scaled_index < 0) m->changed = true;
    return 0;
}

int16_t discovery(int32_t command, intptr_t argument) {
    if (!argument) return 1;
    if (command == XMO_CMD_INFO) {
        auto* info = reinterpret_cast<XmoInfo*>(argument);
        info->version = XMO_INFO_VERSION;
        info->type_count = 1;
        return 0;
    }
    if (command == XMO_CMD_TYPE) {
        auto* t = reinterpret_cast<XmoTypeRecord*>(argument);
        if (t->index != 1) return 1;
        std::memcpy(t->name, kTypeName, sizeof kTypeName);
        t->index = 1;
        t->value = 0;
        return 0;
    }
    if (command == XMO_CMD_FILTER) {
        auto* f = reinterpret_cast<XmoFilterRecord*>(argument);
        if (f->index != 1) return 1;
        std::memcpy(f->filter, kFilter, sizeof kFilter);
        return 0;
    }
    return 1;
}

int16_t play(Movie* m, int32_t command, intptr_t argument) {
    switch (command) {
    case XMO_CMD_FILE: return open_file(m, reinterpret_cast<const XmoFileRecord*>(argument));
    case XMO_CMD_MOVIE_INFO: {
        if (!m->video.codec || !argument) return 1;
        auto* i = reinterpret_cast<XmoMovieInfo*>(argument);
        *i = XmoMovieInfo{0, 0, m->video.width, m->video.height, static_cast<uint32_t>(m->video.frames), m->video.rate, 0};
        return 0;
    }
    case XMO_CMD_OPTIONS: {
        if (!argument) return 1;
        auto* o = reinterpret_cast<XmoOptions*>(argument);
        *o = XmoOptions{};
        o->sound = m->sound.voice ? 1 : 0;
        return 0;
    }
    case XMO_CMD_SOUND_MODE:
        if (argument) reinterpret_cast<XmoSoundMode*>(argument)->height = 0;   // no controller of its own
        return 0;
    case XMO_CMD_SOUND:
        m->takes_sound = argument == 3;
        if (!m->takes_sound) sound_pause(m);
        else if (m->playing) sound_start(m);   // shown again while it plays
        return 0;
    case XMO_CMD_GET_FRAME:
        if (!argument) return 1;
        *reinterpret_cast<int32_t*>(argument) = static_cast<int32_t>(m->current);
        return 0;
    case XMO_CMD_OPTION: {
        const auto* l = reinterpret_cast<const XmoOptionList*>(argument);
        if (l && l->code == XMO_OPTION_RATE && std::isfinite(l->value)) {
            if (m->playing) {
                m->start = m->current;
                m->started_at = now();
            }
            m->speed = l->value;
            if (m->speed == 0) m->speed = 1e-300;   // given, and stopped
            if (!sound_follows(m)) sound_pause(m);
            else if (m->playing) sound_start(m);
        }
        return 0;
    }
    case XMO_CMD_PLAY_TO: play_to(m, reinterpret_cast<const XmoPlayTo*>(argument)); return 0;
    case XMO_CMD_SET_FRAME: return set_frame(m, argument);
    case XMO_CMD_STOP:
        if (m->playing) finish(m, "stop");
        return 0;
    case XMO_CMD_IS_PLAYING:
        if (m->playing) advance(m);
        return m->playing ? 0 : 1;
    case XMO_CMD_DRAW: {
        const auto* d = reinterpret_cast<const XmoDraw*>(argument);
        if (d) ffv_draw(&m->video, d->surface, d->left, d->top, d->right, d->bottom);
        m->changed = false;
        return 0;
    }
    case XMO_CMD_CHANGED:
        if (!argument) return 1;
        *reinterpret_cast<int32_t*>(argument) = m->changed ? 1 : 0;
        return 0;
    case XMO_CMD_PAUSE: set_paused(m, argument != 0); return 0;
    case XMO_CMD_INSTANCE:
        if (argument) *reinterpret_cast<int32_t*>(argument) = 0;
        return 0;
    default: return 0;   // placing, showing, the palette and events need nothing of it
    }
}

}  // namespace

FFXMO_EXPORT uint32_t xmo_host(const XmoHost* host) {
    stay_loaded();
    // Only a record of the layout this driver knows is used.
    g_host = host && host->size >= sizeof(XmoHost) && host->version == XMO_HOST_VERSION ? host : nullptr;
    av_log_set_level(AV_LOG_QUIET);   // causes go to the driver's own log
    return g_host ? XMO_CAN_CHANGED : 0;
}

FFXMO_EXPORT int16_t xmo_entry(XmoContext* context, int32_t command, intptr_t argument) {
    stay_loaded();
    if (!context) return discovery(command, argument);
    Movie* m = movie_of(context);
    if (command == XMO_CMD_OPEN) {
        if (m) return 1;
        m = new (std::nothrow) Movie;
        if (!m) return FF_ERR_MEMORY;
        std::memcpy(&context->words[0], &m, sizeof m);
        return 0;
    }
    if (!m) return 1;
    if (command == XMO_CMD_CLOSE) {
        close_movie(m);
        return 0;
    }
    if (command == XMO_CMD_CLOSE_END) {
        close_movie(m);
        delete m;
        std::memset(context, 0, sizeof *context);
        return 0;
    }
    return play(m, command, argument);
}
