// The process's wave output (see wave.h).  The voices live in one table
// under one lock: the GUI thread changes them, and a device's audio
// callback mixes them.  A clock-driven voice is never mixed; its position
// is worked out from the platform clock since its last change (its
// anchor), exactly, so the same clock moves give the same log.
#include "platform/backend/wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/wavemix.h"
#include "platform/sys/clock.h"

namespace pf {
namespace {

__extension__ typedef unsigned __int128 Wide;

struct Voice {
    WaveVoice id = 0;
    std::vector<uint8_t> bytes;   // the platform's own copy of the samples
    WaveMixVoice mix;
    WaveState state = WaveState::Ready;
    int32_t rate = WAVE_RATE_NORMAL;
    bool clocked = false;         // positions follow the platform clock
    bool tone = false;            // a beep: freed at its end
    bool end_noted = false;
    bool stream = false;          // frames arrive as it plays, into `bytes` as a ring
    WaveMixRing ring;             // stream: the frames held
    uint32_t anchor_tick = 0;     // clocked: when `anchor` was reached
    Wide anchor = 0;              // clocked: 32.32 frames played over all passes
};

std::mutex g_mu;
std::vector<std::unique_ptr<Voice>> g_voices;
WaveVoice g_next_id = 1;
std::vector<int32_t> g_acc;   // the device's mixing sums

Voice* find(WaveVoice id) {
    for (auto& v : g_voices)
        if (v->id == id) return v.get();
    return nullptr;
}

Wide pass_size(const Voice& v) { return static_cast<Wide>(v.mix.frames) << 32; }

Wide played(const Voice& v) { return static_cast<Wide>(v.mix.pass) * pass_size(v) + v.mix.pos; }

// Frames (32.32) a clocked voice plays in `ms` at its rate.
Wide advance_of(const Voice& v, uint32_t ms) {
    return static_cast<Wide>(ms) * v.mix.format.rate * static_cast<uint32_t>(v.rate) * 65536u / 1000u;
}

// The end of the last pass, or none (0) for a voice that loops forever.
bool limit_of(const Voice& v, Wide* limit) {
    if (v.mix.loops == 0 && v.mix.frames != 0) return false;
    *limit = static_cast<Wide>(v.mix.loops) * pass_size(v);
    return true;
}

void set_played(Voice& v, Wide t) {
    const Wide size = pass_size(v);
    if (size == 0) {
        v.mix.pass = 0;
        v.mix.pos = 0;
        return;
    }
    const Wide pass = t / size;
    v.mix.pass = pass > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(pass);
    v.mix.pos = static_cast<uint64_t>(t % size);
    Wide limit;
    // At the very end the position is the pass's end, not the next start.
    if (limit_of(v, &limit) && t >= limit && v.mix.loops > 0) {
        v.mix.pass = v.mix.loops - 1;
        v.mix.pos = static_cast<uint64_t>(size);
    }
}

uint32_t frame_of(const Voice& v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v.mix.pos >> 32, v.mix.frames));
}

// Beeps are the backend's own business: only sounds are noted.
void note(const Voice& v, WaveNoteKind kind, uint32_t tick) {
    if (v.tone) return;
    WaveNote n;
    n.tick = tick;
    n.voice = v.id;
    n.kind = kind;
    n.frame = frame_of(v);
    n.format = v.mix.format;
    n.frames = v.mix.frames;
    n.rate = v.rate;
    n.loops = v.mix.loops;
    backend().wave_note(n);
}

// The tick at which a playing clocked voice ends; false when it never does.
bool end_tick(const Voice& v, uint32_t* tick) {
    Wide limit;
    if (!limit_of(v, &limit)) return false;
    if (v.anchor >= limit) {
        *tick = v.anchor_tick;
        return true;
    }
    const Wide per = static_cast<Wide>(v.mix.format.rate) * static_cast<uint32_t>(v.rate) * 65536u;
    const Wide ms = ((limit - v.anchor) * 1000u + per - 1) / per;
    *tick = v.anchor_tick + static_cast<uint32_t>(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms);
    return true;
}

bool due_by(uint32_t tick, uint32_t now) { return static_cast<int32_t>(now - tick) >= 0; }

// Brings a clocked voice's position up to `now`.
void follow_clock(Voice& v, uint32_t now) {
    if (!v.clocked || v.state != WaveState::Playing) return;
    Wide t = v.anchor + advance_of(v, now - v.anchor_tick);
    Wide limit;
    if (limit_of(v, &limit) && t >= limit) t = limit;
    set_played(v, t);
}

// Notes every end that has come by `now`, earliest first, so the log
// stays in clock order whatever call noticed them.
void settle(uint32_t now) {
    for (;;) {
        Voice* first = nullptr;
        uint32_t first_tick = 0;
        for (auto& p : g_voices) {
            Voice& v = *p;
            if (v.clocked && v.state == WaveState::Playing) {
                uint32_t t;
                if (end_tick(v, &t) && due_by(t, now) && (!first || static_cast<int32_t>(t - first_tick) < 0)) {
                    first = &v;
                    first_tick = t;
                }
            } else if (!v.clocked && v.state == WaveState::Playing && v.mix.ended) {
                v.state = WaveState::Ended;
            }
        }
        if (!first) break;
        follow_clock(*first, first_tick);
        first->state = WaveState::Ended;
        first->anchor = played(*first);
        first->anchor_tick = first_tick;
        note(*first, WaveNoteKind::End, first_tick);
        first->end_noted = true;
    }
    for (auto& p : g_voices) {
        follow_clock(*p, now);
        if (p->state == WaveState::Ended && !p->end_noted) {
            p->end_noted = true;
            note(*p, WaveNoteKind::End, now);
        }
    }
    // Beeps go once they have been heard.
    g_voices.erase(std::remove_if(g_voices.begin(), g_voices.end(),
                                  [](const std::unique_ptr<Voice>& v) { return v->tone && v->state == WaveState::Ended; }),
                   g_voices.end());
}

// Fixes a clocked voice's position as its new anchor before a change.
void reanchor(Voice& v, uint32_t now) {
    follow_clock(v, now);
    v.anchor = played(v);
    v.anchor_tick = now;
}

// The voice, settled up to now; null when unknown.
Voice* settled(WaveVoice id, uint32_t now) {
    settle(now);
    return find(id);
}

// The frame a voice has reached, counted over all its passes.
uint64_t reached(const Voice& v) { return static_cast<uint64_t>(played(v) >> 32); }

// Drops the frames a streamed voice has played; after a move outside what
// it holds (a seek, a restart, a clock that ran past) it holds nothing.
void sync_ring(Voice& v) {
    const uint64_t at = reached(v);
    if (at < v.ring.head || at > v.ring.tail) v.ring.tail = at;
    v.ring.head = at;
}

// Adds a voice made by the caller: settled, numbered, noted, kept.
WaveVoice add_voice(std::unique_ptr<Voice> v, uint32_t now) {
    settle(now);
    v->id = g_next_id++;
    if (g_next_id == 0) g_next_id = 1;
    v->anchor_tick = now;
    note(*v, WaveNoteKind::Open, now);
    const WaveVoice id = v->id;
    g_voices.push_back(std::move(v));
    return id;
}

// Two seconds of the source, within the sound's length.
uint32_t ring_frames(const WaveFormat& f, uint32_t frames) {
    return std::min(frames, std::max<uint32_t>(f.rate * 2, 4096));
}

int open_voice(const WaveFormat& f, const void* data, uint32_t bytes, bool tone, WaveVoice* out) {
    if (out) *out = 0;
    if (!out || !wavemix_format_ok(f) || (bytes && !data)) return WAVE_ERR_FORMAT;
    const WaveOutput output = backend().wave_output();
    auto v = std::unique_ptr<Voice>(new (std::nothrow) Voice);
    if (!v) return WAVE_ERR_NO_MEMORY;
    const uint32_t frame = wavemix_frame_bytes(f);
    const uint32_t frames = bytes / frame;
    try {
        v->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size_t{frames} * frame);
    } catch (const std::bad_alloc&) {
        return WAVE_ERR_NO_MEMORY;
    }
    v->mix.data = v->bytes.data();
    v->mix.frames = frames;
    v->mix.format = f;
    v->mix.step = wavemix_step(f.rate, WAVE_RATE_NORMAL);
    // Without a device the sound still takes its time, silently.
    v->clocked = output != WaveOutput::Device;
    v->tone = tone;
    std::lock_guard<std::mutex> lock(g_mu);
    *out = add_voice(std::move(v), GetTickCount());
    return WAVE_OK;
}

void begin(Voice& v, uint32_t now) {
    if (v.state == WaveState::Stopped || v.state == WaveState::Ended) {
        v.mix.pos = 0;
        v.mix.pass = 0;
    }
    v.mix.ended = false;
    v.end_noted = false;
    v.anchor = played(v);
    v.anchor_tick = now;
    v.state = WaveState::Playing;
}

}  // namespace

int wave_open_stream(const WaveFormat& f, uint32_t frames, WaveVoice* out) {
    if (out) *out = 0;
    if (!out || !wavemix_format_ok(f)) return WAVE_ERR_FORMAT;
    const WaveOutput output = backend().wave_output();
    auto v = std::unique_ptr<Voice>(new (std::nothrow) Voice);
    if (!v) return WAVE_ERR_NO_MEMORY;
    const uint32_t cap = ring_frames(f, frames);
    try {
        v->bytes.resize(size_t{cap} * wavemix_frame_bytes(f));
    } catch (const std::bad_alloc&) {
        return WAVE_ERR_NO_MEMORY;
    }
    v->stream = true;
    v->ring.data = v->bytes.data();
    v->ring.cap = cap;
    v->mix.frames = frames;
    v->mix.format = f;
    v->mix.step = wavemix_step(f.rate, WAVE_RATE_NORMAL);
    // Without a device the sound still takes its time, silently.
    v->clocked = output != WaveOutput::Device;
    std::lock_guard<std::mutex> lock(g_mu);
    *out = add_voice(std::move(v), GetTickCount());
    return WAVE_OK;
}

uint32_t wave_stream_room(WaveVoice id, uint32_t* frame) {
    if (frame) *frame = 0;
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, GetTickCount());
    if (!v || !v->stream || v->mix.frames == 0) return 0;
    sync_ring(*v);
    uint64_t room = v->ring.cap - (v->ring.tail - v->ring.head);
    if (v->mix.loops != 0) {
        const uint64_t total = static_cast<uint64_t>(v->mix.loops) * v->mix.frames;
        room = v->ring.tail >= total ? 0 : std::min(room, total - v->ring.tail);
    }
    if (frame) *frame = static_cast<uint32_t>(v->ring.tail % v->mix.frames);
    return static_cast<uint32_t>(room);
}

int wave_stream_put(WaveVoice id, uint32_t frame, const void* data, uint32_t frames) {
    uint32_t want = 0;
    const uint32_t room = wave_stream_room(id, &want);
    if (frames == 0) return WAVE_OK;
    if (!data || frame != want || frames > room) return WAVE_ERR_FORMAT;
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = find(id);
    if (!v) return WAVE_ERR_NO_VOICE;
    const uint32_t fb = wavemix_frame_bytes(v->mix.format);
    const auto* src = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t at = static_cast<uint32_t>(v->ring.tail % v->ring.cap);
        const uint32_t n = std::min(frames - done, v->ring.cap - at);
        std::memcpy(v->bytes.data() + size_t{at} * fb, src + size_t{done} * fb, size_t{n} * fb);
        v->ring.tail += n;
        done += n;
    }
    return WAVE_OK;
}

std::string wave_note_line(const WaveNote& n) {
    char line[160];
    const unsigned tick = n.tick, id = n.voice, frame = n.frame;
    switch (n.kind) {
    case WaveNoteKind::Open:
        std::snprintf(line, sizeof line, "%u voice %u open %u Hz %u-bit %u ch %u frames", tick, id, n.format.rate,
                      unsigned{n.format.bits}, unsigned{n.format.channels}, n.frames);
        break;
    case WaveNoteKind::Start:
        std::snprintf(line, sizeof line, "%u voice %u start at %u rate 0x%X loops %u", tick, id, frame,
                      static_cast<unsigned>(n.rate), n.loops);
        break;
    case WaveNoteKind::Pause: std::snprintf(line, sizeof line, "%u voice %u pause at %u", tick, id, frame); break;
    case WaveNoteKind::Resume: std::snprintf(line, sizeof line, "%u voice %u resume at %u", tick, id, frame); break;
    case WaveNoteKind::Seek: std::snprintf(line, sizeof line, "%u voice %u seek to %u", tick, id, frame); break;
    case WaveNoteKind::Rate:
        std::snprintf(line, sizeof line, "%u voice %u rate 0x%X", tick, id, static_cast<unsigned>(n.rate));
        break;
    case WaveNoteKind::Loops: std::snprintf(line, sizeof line, "%u voice %u loops %u", tick, id, n.loops); break;
    case WaveNoteKind::Stop: std::snprintf(line, sizeof line, "%u voice %u stop at %u", tick, id, frame); break;
    case WaveNoteKind::End: std::snprintf(line, sizeof line, "%u voice %u end at %u", tick, id, frame); break;
    }
    return line;
}

uint32_t wave_device_count() { return backend().wave_output() == WaveOutput::Absent ? 0 : 1; }

int wave_open(const WaveFormat& format, const void* data, uint32_t bytes, WaveVoice* out) {
    return open_voice(format, data, bytes, false, out);
}

int wave_start(WaveVoice id) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (v->state == WaveState::Playing) return WAVE_OK;
    if (v->state == WaveState::Paused) {
        v->anchor_tick = now;
        v->state = WaveState::Playing;
        note(*v, WaveNoteKind::Resume, now);
        return WAVE_OK;
    }
    begin(*v, now);
    note(*v, WaveNoteKind::Start, now);
    settle(now);   // a voice with nothing to play ends at once
    return WAVE_OK;
}

int wave_pause(WaveVoice id) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (v->state != WaveState::Playing) return WAVE_OK;
    reanchor(*v, now);
    v->state = WaveState::Paused;
    note(*v, WaveNoteKind::Pause, now);
    return WAVE_OK;
}

int wave_resume(WaveVoice id) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (v->state != WaveState::Paused) return WAVE_OK;
    v->anchor_tick = now;
    v->state = WaveState::Playing;
    note(*v, WaveNoteKind::Resume, now);
    return WAVE_OK;
}

int wave_stop(WaveVoice id) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (v->state == WaveState::Stopped || v->state == WaveState::Ended) return WAVE_OK;
    reanchor(*v, now);
    v->state = WaveState::Stopped;
    note(*v, WaveNoteKind::Stop, now);
    return WAVE_OK;
}

void wave_close(WaveVoice id) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return;
    if (v->state == WaveState::Playing || v->state == WaveState::Paused) {
        reanchor(*v, now);
        note(*v, WaveNoteKind::Stop, now);
    }
    g_voices.erase(std::find_if(g_voices.begin(), g_voices.end(),
                                [id](const std::unique_ptr<Voice>& p) { return p->id == id; }));
}

int wave_seek(WaveVoice id, uint32_t frame) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    const uint32_t to = std::min(frame, v->mix.frames);
    if (v->state == WaveState::Stopped || v->state == WaveState::Ended) {
        // A finished voice sought to a frame is ready to play from there.
        v->mix.pass = 0;
        v->state = WaveState::Ready;
    }
    v->mix.pos = static_cast<uint64_t>(to) << 32;
    v->mix.ended = false;
    v->anchor = played(*v);
    v->anchor_tick = now;
    note(*v, WaveNoteKind::Seek, now);
    settle(now);   // sought to the end of the last pass: it ends here
    return WAVE_OK;
}

int wave_set_rate(WaveVoice id, int32_t rate) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    rate = std::max<int32_t>(rate, 1);
    if (rate == v->rate) return WAVE_OK;
    reanchor(*v, now);
    v->rate = rate;
    v->mix.step = wavemix_step(v->mix.format.rate, rate);
    note(*v, WaveNoteKind::Rate, now);
    return WAVE_OK;
}

int wave_set_loops(WaveVoice id, uint32_t count) {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = settled(id, now);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (count == v->mix.loops) return WAVE_OK;
    reanchor(*v, now);
    v->mix.loops = count;
    note(*v, WaveNoteKind::Loops, now);
    settle(now);   // fewer passes than already played: it ends here
    return WAVE_OK;
}

uint32_t wave_position(WaveVoice id) {
    std::lock_guard<std::mutex> lock(g_mu);
    const Voice* v = settled(id, GetTickCount());
    return v ? frame_of(*v) : 0;
}

WaveState wave_state(WaveVoice id) {
    std::lock_guard<std::mutex> lock(g_mu);
    const Voice* v = settled(id, GetTickCount());
    return v ? v->state : WaveState::Unknown;
}

int wave_info(WaveVoice id, WaveFormat* format, uint32_t* frames) {
    std::lock_guard<std::mutex> lock(g_mu);
    const Voice* v = find(id);
    if (!v) return WAVE_ERR_NO_VOICE;
    if (format) *format = v->mix.format;
    if (frames) *frames = v->mix.frames;
    return WAVE_OK;
}

int wave_next_end_ms() {
    const uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> lock(g_mu);
    settle(now);
    int best = -1;
    for (auto& p : g_voices) {
        uint32_t t;
        if (!p->clocked || p->state != WaveState::Playing || !end_tick(*p, &t)) continue;
        const int32_t left = std::max<int32_t>(0, static_cast<int32_t>(t - now));
        if (best < 0 || left < best) best = left;
    }
    return best;
}

int wave_tone(uint32_t frequency, uint32_t ms) {
    {
        // Tones queued for more than a second already: this one is dropped,
        // so beeps in quick succession do not pile up.
        std::lock_guard<std::mutex> lock(g_mu);
        settle(GetTickCount());
        uint64_t waiting = 0;
        for (auto& p : g_voices)
            if (p->tone && p->state == WaveState::Playing)
                waiting += p->mix.frames - std::min<uint64_t>(p->mix.pos >> 32, p->mix.frames);
        if (waiting > WAVE_TONE_RATE) return WAVE_OK;
    }
    std::vector<int16_t> samples(WAVE_TONE_RATE);
    const uint32_t n = wavemix_square(frequency, std::min<uint32_t>(ms, 1000), samples.data(), WAVE_TONE_RATE);
    WaveFormat f;
    f.rate = WAVE_TONE_RATE;
    f.channels = 1;
    f.bits = 16;
    std::vector<uint8_t> bytes(size_t{n} * 2);
    for (uint32_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(samples[i]) >> 8) & 0xFF);
    }
    WaveVoice v = 0;
    const int r = open_voice(f, bytes.data(), static_cast<uint32_t>(bytes.size()), true, &v);
    return r == WAVE_OK ? wave_start(v) : r;
}

void wave_reset() {
    std::lock_guard<std::mutex> lock(g_mu);
    g_voices.clear();
    g_next_id = 1;
}

void wave_mix_device(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto playing = [](const std::unique_ptr<Voice>& p) {
        return !p->clocked && p->state == WaveState::Playing && !p->mix.ended;
    };
    const auto n = std::count_if(g_voices.begin(), g_voices.end(), playing);
    if (n == 0) {
        std::fill(out, out + size_t{frames} * 2, int16_t{0});
        return;
    }
    if (n == 1) {
        // The usual case: one sound, written without sums.
        Voice& v = **std::find_if(g_voices.begin(), g_voices.end(), playing);
        if (v.stream) {
            sync_ring(v);
            wavemix_put_ring(v.mix, v.ring, out, frames);
        } else {
            wavemix_put(v.mix, out, frames);
        }
        return;
    }
    if (g_acc.size() < size_t{frames} * 2) g_acc.resize(size_t{frames} * 2);
    std::fill(g_acc.begin(), g_acc.begin() + size_t{frames} * 2, 0);
    for (auto& p : g_voices) {
        if (!playing(p)) continue;
        if (p->stream) {
            sync_ring(*p);
            wavemix_add_ring(p->mix, p->ring, g_acc.data(), frames);
        } else {
            wavemix_add(p->mix, g_acc.data(), frames);
        }
    }
    wavemix_clip(g_acc.data(), out, frames);
}

}  // namespace pf
