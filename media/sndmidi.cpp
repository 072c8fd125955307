// MIDI: the file's own events time it (every track walked, tempo changes
// from any track applied in tick order), so its length is known before a
// note sounds; FluidSynth's player renders it, driven by the samples it
// writes, and a move elsewhere restarts the player at the tick of the
// frame wanted.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "media/sndint.h"
#include "media/sndlib.h"
#include "shell/ini.h"

namespace {

// FluidSynth's functions: reached only once make_synth or the font search
// made sure the library is there.
const FluidApi& fl() { return *sndlib_fluid(); }

__extension__ typedef unsigned __int128 Wide;

constexpr uint32_t kDefaultTempo = 500000;   // microseconds a quarter note

struct Tempo {
    uint64_t tick;
    uint32_t usec;   // per quarter note from this tick on
};

struct Timing {
    uint32_t division = 0;        // ticks a quarter note
    std::vector<Tempo> tempos;    // in tick order
    uint64_t end_tick = 0;
};

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

// A variable-length number of at most four bytes within [at, end).
bool vlq(const uint8_t* p, uint32_t end, uint32_t& at, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const uint8_t b = p[at++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = v;
            return true;
        }
    }
    return false;
}

// One track's events, from `at` to `end`: its tempo changes go into t,
// and its last tick raises t's end.
int walk_track(const uint8_t* p, uint32_t at, uint32_t end, Timing* t) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (at < end) {
        uint32_t delta = 0;
        if (!vlq(p, end, at, &delta) || at >= end) return SNDDEC_ERR_DAMAGED;
        tick += delta;
        uint8_t status = p[at];
        if (status & 0x80) {
            ++at;
        } else if (running) {
            status = running;
        } else {
            return SNDDEC_ERR_DAMAGED;
        }
        if (status == 0xFF) {
            if (at >= end) return SNDDEC_ERR_DAMAGED;
            const uint8_t type = p[at++];
            uint32_t len = 0;
            if (!vlq(p, end, at, &len) || len > end - at) return SNDDEC_ERR_DAMAGED;
            if (type == 0x51 && len == 3) {
                const uint32_t usec = (uint32_t{p[at]} << 16) | (uint32_t{p[at + 1]} << 8) | p[at + 2];
                if (usec == 0) return SNDDEC_ERR_DAMAGED;
                t->tempos.push_back({tick, usec});
            }
            at += len;
            if (type == 0x2F) break;   // the end of the track
            running = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t len = 0;
            if (!vlq(p, end, at, &len) || len > end - at) return SNDDEC_ERR_DAMAGED;
            at += len;
            running = 0;
        } else if (status >= 0xF0) {
            return SNDDEC_ERR_DAMAGED;   // no system message belongs in a file
        } else {
            const uint32_t data = (status & 0xE0) == 0xC0 ? 1 : 2;   // program and pressure take one
            if (data > end - at) return SNDDEC_ERR_DAMAGED;
            at += data;
            running = status;
        }
    }
    t->end_tick = std::max(t->end_tick, tick);
    return SNDDEC_OK;
}

int read_timing(const uint8_t* p, uint32_t n, Timing* t) {
    if (!p || n < 14 || std::memcmp(p, "MThd", 4) != 0) return SNDDEC_ERR_DAMAGED;
    const uint32_t head = be32(p + 4);
    if (head < 6 || head > n - 8) return SNDDEC_ERR_DAMAGED;
    const uint32_t division = be16(p + 12);
    // Time-code divisions are not played here.
    if (division & 0x8000) return SNDDEC_ERR_UNKNOWN;
    if (division == 0) return SNDDEC_ERR_DAMAGED;
    t->division = division;
    uint32_t at = 8 + head, tracks = 0;
    while (n - at >= 8) {
        const uint32_t len = be32(p + at + 4);
        if (len > n - at - 8) return SNDDEC_ERR_DAMAGED;
        if (std::memcmp(p + at, "MTrk", 4) == 0) {
            if (const int r = walk_track(p, at + 8, at + 8 + len, t)) return r;
            ++tracks;
        }
        at += 8 + len;
    }
    if (tracks == 0) return SNDDEC_ERR_DAMAGED;
    std::stable_sort(t->tempos.begin(), t->tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    return SNDDEC_OK;
}

// Microseconds from tick 0 to `tick`, in units of 1/division.
Wide usec_times_division(const Timing& t, uint64_t tick) {
    Wide sum = 0;
    uint64_t from = 0;
    uint32_t usec = kDefaultTempo;
    for (const Tempo& c : t.tempos) {
        if (c.tick >= tick) break;
        sum += static_cast<Wide>(c.tick - from) * usec;
        from = c.tick;
        usec = c.usec;
    }
    return sum + static_cast<Wide>(tick - from) * usec;
}

// The frame at which a tick sounds, at the render rate.
Wide frame_of_tick(const Timing& t, uint64_t tick) {
    return usec_times_division(t, tick) * SNDDEC_MIDI_RATE / (Wide{1000000} * t.division);
}

// The last tick that sounds at or before `frame`.
uint64_t tick_of_frame(const Timing& t, uint32_t frame) {
    uint64_t lo = 0, hi = t.end_tick;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (frame_of_tick(t, mid) <= frame) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

}  // namespace

struct SndMidi {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    Timing timing;
    SnddecInfo info;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    uint32_t cursor = 0;
};

namespace {

int time_file(const uint8_t* p, uint32_t n, Timing* t, SnddecInfo* out) {
    if (const int r = read_timing(p, n, t)) return r;
    const Wide frames = frame_of_tick(*t, t->end_tick);
    if (frames > 0xFFFFFFFFu) return SNDDEC_ERR_DAMAGED;
    out->rate = SNDDEC_MIDI_RATE;
    out->channels = 2;
    out->frames = static_cast<uint32_t>(frames);
    return SNDDEC_OK;
}

// FluidSynth writes its complaints to stderr unless told otherwise.
void quiet_fluidsynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fl().fluid_set_log_function(level, nullptr, nullptr);
    });
}

// A new player over the file that starts at `tick`, the synthesiser reset.
bool start_player(SndMidi* m, uint64_t tick) {
    if (m->player) {
        fl().fluid_player_stop(m->player);
        fl().delete_fluid_player(m->player);
        m->player = nullptr;
    }
    fl().fluid_synth_system_reset(m->synth);
    m->player = fl().new_fluid_player(m->synth);
    if (!m->player || fl().fluid_player_add_mem(m->player, m->bytes, m->size) != FLUID_OK) return false;
    if (tick && fl().fluid_player_seek(m->player, static_cast<int>(std::min<uint64_t>(tick, 0x7FFFFFFF))) != FLUID_OK)
        return false;
    return fl().fluid_player_play(m->player) == FLUID_OK;
}

int make_synth(SndMidi* m) {
    if (!sndlib_fluid()) return SNDDEC_ERR_UNKNOWN;   // no library in the system renders it
    char font[1024];
    if (snddec_font_path(font, sizeof font) == 0) return SNDDEC_ERR_NO_FONT;
    quiet_fluidsynth();
    m->settings = fl().new_fluid_settings();
    if (!m->settings) return SNDDEC_ERR_NO_MEMORY;
    fl().fluid_settings_setnum(m->settings, "synth.sample-rate", SNDDEC_MIDI_RATE);
    // The player's time is the samples written, not the wall clock.
    fl().fluid_settings_setstr(m->settings, "player.timing-source", "sample");
    fl().fluid_settings_setint(m->settings, "synth.lock-memory", 0);
    m->synth = fl().new_fluid_synth(m->settings);
    if (!m->synth) return SNDDEC_ERR_NO_MEMORY;
    if (fl().fluid_synth_sfload(m->synth, font, 1) == FLUID_FAILED) return SNDDEC_ERR_NO_FONT;
    return start_player(m, 0) ? SNDDEC_OK : SNDDEC_ERR_DAMAGED;
}

}  // namespace

int sndmidi_probe(const uint8_t* bytes, uint32_t size, SnddecInfo* out) {
    Timing t;
    try {
        return time_file(bytes, size, &t, out);
    } catch (const std::bad_alloc&) {
        return SNDDEC_ERR_NO_MEMORY;
    }
}

SndMidi* sndmidi_open(const uint8_t* bytes, uint32_t size, int* error) {
    auto* m = new (std::nothrow) SndMidi;
    if (!m) {
        *error = SNDDEC_ERR_NO_MEMORY;
        return nullptr;
    }
    m->bytes = bytes;
    m->size = size;
    try {
        *error = time_file(bytes, size, &m->timing, &m->info);
    } catch (const std::bad_alloc&) {
        *error = SNDDEC_ERR_NO_MEMORY;
    }
    if (*error == SNDDEC_OK) *error = make_synth(m);
    if (*error != SNDDEC_OK) {
        sndmidi_close(m);
        return nullptr;
    }
    return m;
}

uint32_t sndmidi_read(SndMidi* m, uint32_t frame, int16_t* out, uint32_t frames) {
    if (frame >= m->info.frames) return 0;
    frames = std::min(frames, m->info.frames - frame);
    if (frame != m->cursor) {
        if (!start_player(m, tick_of_frame(m->timing, frame))) return 0;
        m->cursor = frame;
    }
    // Written in blocks, as the synthesiser's own buffers are small.
    constexpr uint32_t kBlock = 4096;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        int16_t* at = out + size_t{done} * 2;
        if (fl().fluid_synth_write_s16(m->synth, static_cast<int>(n), at, 0, 2, at, 1, 2) != FLUID_OK) {
            m->cursor += done;
            return done;
        }
        done += n;
    }
    m->cursor += frames;
    return frames;
}

const SnddecInfo& sndmidi_info(const SndMidi* m) { return m->info; }

void sndmidi_close(SndMidi* m) {
    if (!m) return;
    if (m->player) {
        fl().fluid_player_stop(m->player);
        fl().delete_fluid_player(m->player);
    }
    if (m->synth) fl().delete_fluid_synth(m->synth);
    if (m->settings) fl().delete_fluid_settings(m->settings);
    delete m;
}

std::size_t snddec_font_path(char* out, std::size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!sndlib_fluid()) return 0;
    char named[1024] = {};
    ini_read_string(named, sizeof named, INI_OPTIONS, "SoundFont", "");
    const char* const candidates[] = {named, "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                      "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    for (const char* path : candidates) {
        if (!path[0] || !fl().fluid_is_soundfont(path) || std::strlen(path) >= size) continue;
        std::strcpy(out, path);
        return std::strlen(out);
    }
    return 0;
}
