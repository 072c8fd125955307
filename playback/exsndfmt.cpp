// Formats, rates and positions of Sound icons: the format record, the
// rate codes of the system's own sound header, sample and millisecond
// conversions, and the media functions over the playing sound.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "playback/exsndint.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "script/svid.h"
#include "shell/mem.h"
#include "store/chunk.h"
#include "store/clib.h"

namespace {

bool is_sound_icon(NodeId icon) { return icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_SOUND; }

// Up to `want` bytes from the start of a content's chunks, in order: the
// count read.
int32_t read_chunks(LongList list, uint8_t* out, int32_t want) {
    int32_t got = 0;
    // Chunk numbers start at 1. The loop ends once `want` bytes are in, so later chunks of a long
    // sound are not loaded.
    for (int i = 1, n = chunk_get_count(list); i <= n && got < want; ++i) {
        const MemHandle h = chunk_load(list, i);
        if (!h) break;
        const int32_t size = mem_get_size(h);
        const auto* p = static_cast<const uint8_t*>(mem_lock(h));
        // The last chunk is cut to the room left: with `want` at 10 and chunks of 6 and 8 bytes,
        // the takes are 6 and 4. A failed lock or an empty chunk takes 0.
        const int32_t take = p && size > 0 ? std::min(size, want - got) : 0;
        if (take > 0) std::memcpy(out + got, p, static_cast<size_t>(take));
        if (p) mem_unlock(h);
        chunk_unlock(list, i);
        // Tested only after the unlocks above, so a chunk that gives nothing is still let go
        // before the read ends short.
        if (take <= 0) break;
        got += take;
    }
    return got;
}

// The format record of an icon, its content read from `chunks` (a chunk
// list of the caller's), else from the icon's own: 0, 8004 or 8006.
int format_of(NodeId icon, uint8_t rec[EXSOUND_FORMAT_SIZE], LongList chunks = 0) {
    // Cleared before any check, because exsound_get_format copies the record out even when this
    // returns an error.
    std::memset(rec, 0, EXSOUND_FORMAT_SIZE);
    if (!is_sound_icon(icon)) return EXSOUND_ERR_NULL;
    const NodeId lib = clib_resolve_icon(icon);
    // A stored sound record decides alone: the header is then not read, even if the caller passed
    // `chunks`. The device gets the icon as given, not `lib`.
    if (lib && nd_get_attr_size_bytes(lib, EXSOUND_ATTR_RECORD) > 0) {
        const ExsoundDevice& d = exsound_device();
        return d.info && d.info(icon, rec) ? 0 : EXSOUND_ERR_REFUSED;
    }
    uint8_t header[EXSOUND_HEADER_SIZE] = {};
    int32_t got = 0;
    if (chunks) {
        got = read_chunks(chunks, header, EXSOUND_HEADER_SIZE);
    } else if (lib) {
        // Only the list made here is freed; one passed in stays the caller's.
        const LongList own = chunk_get_node_list(lib);
        got = read_chunks(own, header, EXSOUND_HEADER_SIZE);
        chunk_free_list(own);
    }
    // `got` may be short or 0, which the header reader refuses.
    return exsound_format_from_header(header, got, rec);
}

// Samples per second of a format record: its u32 at 20, else its rate
// code's rate (a header whose rate word is 0).
double rate_of(const uint8_t rec[EXSOUND_FORMAT_SIZE]) {
    const uint32_t r = mem_get_u32(rec + 20);
    return r ? static_cast<double>(r) : static_cast<double>(mem_get_u32(rec + 16));
}

int32_t clamp_i32(double v) {
    // Only NaN differs from itself. It and the range ends are caught first because converting such
    // a double to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// Writes *out in both cases; the result only tells whether the code was a known one (1) or the
// rate came from the two words (0). Code 4 with factor 1.0 gives 22050.
int exsound_rate_from_code(double* out, int code, uint32_t low, uint32_t high, double factor) {
    switch (code) {
    case 1: *out = 5563.6363525390625 * factor; return 1;
    case 2: *out = 7418.18180847168 * factor; return 1;
    case 3:
    case 5: *out = 11025.0 * factor; return 1;
    case 4:
    case 6: *out = 22050.0 * factor; return 1;
    default: break;
    }
    // The two words are the halves of a double, copied as bits. Any pattern can turn up, NaN
    // included, so a caller that needs an integer must clamp.
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    *out = d * factor;
    return 0;
}

int exsound_format_from_header(const uint8_t* h, int32_t length, uint8_t out[EXSOUND_FORMAT_SIZE]) {
    std::memset(out, 0, EXSOUND_FORMAT_SIZE);
    // A content shorter than the header has no format to tell.
    if (!h || length < EXSOUND_HEADER_SIZE) return EXSOUND_ERR_REFUSED;
    mem_put_u32(out + 0, mem_get_u32(h + 6));
    mem_put_u32(out + 8, h[24]);
    mem_put_u32(out + 12, h[26]);
    double rate = 0;
    exsound_rate_from_code(&rate, h[27], mem_get_u32(h + 28), mem_get_u32(h + 32), 1.0);
    // The fraction is dropped (code 1 gives 5563), and a negative or NaN rate becomes 0.
    mem_put_u32(out + 16, static_cast<uint32_t>(clamp_i32(rate) < 0 ? 0 : clamp_i32(rate)));
    // May be 0; rate_of then falls back on the rate stored at 16.
    mem_put_u32(out + 20, mem_get_u32(h + 38));
    return 0;
}

// Percent to 16.16 fixed point: 100 gives 65536, 50 gives 32768. NaN and anything too small give
// 1, so the result is never zero or negative.
int32_t exsound_rate_from_percent(double percent) {
    const double fixed = percent * 655.36;
    if (!(fixed == fixed) || fixed < 1.0) return 1;
    if (fixed >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(fixed);
}

int exsound_get_format(NodeId icon, uint8_t* out, int size, LongList chunks) {
    if (!out) return EXSOUND_ERR_NULL;
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    const int r = format_of(icon, rec, chunks);
    // A smaller `size` gets only the front of the record; bytes past the record's end are left
    // untouched.
    if (size > 0) std::memcpy(out, rec, static_cast<size_t>(std::min(size, EXSOUND_FORMAT_SIZE)));
    return r;
}

int exsound_get_length(NodeId icon, int32_t* out) {
    if (!out) return EXSOUND_ERR_NULL;
    *out = 0;
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    if (const int r = format_of(icon, rec)) return r;
    *out = static_cast<int32_t>(mem_get_u32(rec));
    return 0;
}

int exsound_samples_to_ms(NodeId icon, int32_t samples, int32_t* out) {
    if (!out) return EXSOUND_ERR_NULL;
    *out = 0;
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    if (const int r = format_of(icon, rec)) return r;
    const double rate = rate_of(rec);
    // Keeps a zero rate out of the division below. At 11025 per second, 22050 samples make 2000
    // ms.
    if (rate <= 0) return EXSOUND_ERR_REFUSED;
    *out = clamp_i32(static_cast<double>(samples) * 1000.0 / rate);
    return 0;
}

// Answers 1 for success and 0 for failure, the reverse of exsound_samples_to_ms. At 22050 per
// second, 500 ms make 11025 samples.
int exsound_ms_to_samples(NodeId icon, int32_t ms, int32_t* out) {
    if (!out) return 0;
    *out = 0;
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    if (format_of(icon, rec)) return 0;
    *out = clamp_i32(rate_of(rec) * ms * 0.001);
    return 1;
}

int exsound_devices() {
    PlayState& g = exsound_state();
    // A negative count means not asked yet; the answer is kept, 0 included.
    if (g.devices < 0) {
        const ExsoundDevice& d = exsound_device();
        g.devices = d.devices ? d.devices() : 0;
    }
    return g.devices;
}

// ---- media functions over the playing sound ----

int exsound_pause(int pause) {
    PlayState& g = exsound_state();
    const ExsoundDevice& d = exsound_device();
    if (!g.playing || !g.started) return EXSOUND_ERR_REFUSED;
    if (pause) {
        // The device answers 0 on failure; the state then stays as it was and no event fires.
        if (!d.pause || !d.pause()) return EXSOUND_ERR_REFUSED;
    } else if (!d.resume || !d.resume()) {
        return EXSOUND_ERR_REFUSED;
    }
    // Set before the events fire, so whatever they run sees the new state.
    g.paused = pause ? 1 : 0;
    extrig_fire(EXTRIG_EVENT_PLAY_STATE, g.icon);
    extrig_mark_event(EXTRIG_EVENT_VARIABLE, SVID_SoundPlaying);
    return 0;
}

int exsound_seek(int32_t samples) {
    PlayState& g = exsound_state();
    const ExsoundDevice& d = exsound_device();
    if (!g.playing || !g.started || !d.seek || !d.seek(samples)) return EXSOUND_ERR_REFUSED;
    return 0;
}

int exsound_get_position(int32_t* out) {
    if (!out) return EXSOUND_ERR_NULL;
    *out = 0;
    PlayState& g = exsound_state();
    const ExsoundDevice& d = exsound_device();
    if (!g.playing || !g.started || !d.position || !d.position(out)) return EXSOUND_ERR_REFUSED;
    return 0;
}

int exsound_get_rate(NodeId icon, int32_t* out) {
    if (!out) return EXSOUND_ERR_NULL;
    *out = 0;
    if (!is_sound_icon(icon)) return EXSOUND_ERR_NULL;
    PlayState& g = exsound_state();
    int32_t rate = EXSOUND_RATE_ONE;
    // The sound now playing answers its live rate, which may differ from the icon's expression. An
    // icon with no expression keeps 65536, reported as 100; the product is taken in 64 bits
    // because a large rate times 100 would overflow.
    if (g.playing && g.icon == icon) {
        rate = g.rate;
    } else if (nd_get_attr_size_bytes(icon, EXSOUND_EXPR_RATE) > 0) {
        rate = exsound_rate_from_percent(exeval_eval_real(icon, EXSOUND_EXPR_RATE, 100.0));
    }
    *out = static_cast<int32_t>(static_cast<int64_t>(rate) * 100 / 65536);
    return 0;
}
