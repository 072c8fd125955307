// libsndfile reads the files from the caller's bytes through its virtual
// I/O, so nothing is copied and a long sound is decoded only as far as it
// is played.
#include "media/snddec.h"


#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "media/sndint.h"
#include "media/sndlib.h"

struct SnddecStream {
    SnddecKind kind = SnddecKind::File;
    // A file or VOX stream:
    const uint8_t* bytes = nullptr;
    sf_count_t size = 0;
    sf_count_t at = 0;              // the virtual file's position
    SNDFILE* file = nullptr;
    uint32_t file_channels = 0;     // channels in the file, folded to info's
    bool decode_to_seek = false;    // seeking gives wrong frames: decode up to them
    uint32_t cursor = 0;            // the next frame it decodes
    std::vector<int16_t> wide;      // a block of more than two channels, or of VOX samples
    // VOX is decoded a byte (two samples) at a time: asked for an odd count
    // libsndfile decodes and writes one sample more, so it is only ever
    // asked for even counts and the sample past what was wanted waits here.
    int16_t carry = 0;
    bool has_carry = false;
    SnddecInfo info;
    // A MIDI stream:
    SndMidi* midi = nullptr;
};

namespace {

// libsndfile's functions: reached only through a stream that opened a
// file, which first made sure the library is there.
const SndfileApi& api() { return *sndlib_sndfile(); }

constexpr uint32_t kBlock = 4096;   // frames folded at a time

sf_count_t v_length(void* user) { return static_cast<SnddecStream*>(user)->size; }

sf_count_t v_seek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<SnddecStream*>(user);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->at + offset : s->size + offset;
    s->at = std::clamp<sf_count_t>(to, 0, s->size);
    return s->at;
}

sf_count_t v_read(void* out, sf_count_t count, void* user) {
    auto* s = static_cast<SnddecStream*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, s->size - s->at);
    if (n > 0) std::memcpy(out, s->bytes + s->at, static_cast<size_t>(n));
    s->at += n;
    return n;
}

sf_count_t v_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t v_tell(void* user) { return static_cast<SnddecStream*>(user)->at; }

SF_VIRTUAL_IO g_io = {v_length, v_seek, v_read, v_write, v_tell};

// The file's error as ours: libsndfile says "unrecognised" for bytes of
// no layout it knows, and names damage otherwise.
int error_of(int sf) {
    switch (sf) {
    case SF_ERR_UNRECOGNISED_FORMAT: return SNDDEC_ERR_UNKNOWN;
    case SF_ERR_UNSUPPORTED_ENCODING: return SNDDEC_ERR_UNKNOWN;
    default: return SNDDEC_ERR_DAMAGED;
    }
}

// Opens libsndfile over the stream's bytes and checks what the header
// says before anyone sizes a buffer by it.
int open_file(SnddecStream* s) {
    if (!sndlib_sndfile()) return SNDDEC_ERR_UNKNOWN;   // no library in the system reads it
    SF_INFO info{};
    if (s->kind == SnddecKind::Vox) {
        info.format = SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM;
        info.samplerate = 8000;
        info.channels = 1;
    }
    s->has_carry = false;
    s->file = api().sf_open_virtual(&g_io, SFM_READ, &info, s);
    if (!s->file) return error_of(api().sf_error(nullptr));
    if (info.channels < 1 || static_cast<uint32_t>(info.channels) > SNDDEC_MAX_CHANNELS) return SNDDEC_ERR_UNKNOWN;
    if (info.samplerate < 1 || static_cast<uint32_t>(info.samplerate) > SNDDEC_MAX_RATE) return SNDDEC_ERR_DAMAGED;
    if (info.frames < 0 || info.frames > 0xFFFFFFFF) return SNDDEC_ERR_DAMAGED;
    // Floating-point data past full scale clips instead of wrapping.
    api().sf_command(s->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    s->file_channels = static_cast<uint32_t>(info.channels);
    // MPEG read through virtual I/O decodes silence after a seek.
    s->decode_to_seek = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    s->info.rate = static_cast<uint32_t>(info.samplerate);
    s->info.channels = static_cast<uint16_t>(std::min(s->file_channels, 2u));
    s->info.frames = static_cast<uint32_t>(info.frames);
    return SNDDEC_OK;
}

// Even channels go left, odd ones right, each side the mean of its own.
void fold(const int16_t* in, uint32_t channels, int16_t* out, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        int32_t sum[2] = {0, 0};
        for (uint32_t c = 0; c < channels; ++c) sum[c & 1] += in[size_t{f} * channels + c];
        out[2 * f] = static_cast<int16_t>(sum[0] / static_cast<int32_t>((channels + 1) / 2));
        out[2 * f + 1] = static_cast<int16_t>(sum[1] / static_cast<int32_t>(channels / 2));
    }
}

// Up to `frames` VOX samples into `out`: the waiting sample first, then
// even counts from libsndfile; the count given.
uint32_t vox_read(SnddecStream* s, int16_t* out, uint32_t frames) {
    uint32_t done = 0;
    if (s->has_carry && frames) {
        out[done++] = s->carry;
        s->has_carry = false;
    }
    while (done < frames) {
        const uint32_t want = std::min(kBlock, frames - done);
        const uint32_t even = want + (want & 1);
        const sf_count_t n = api().sf_readf_short(s->file, s->wide.data(), even);
        if (n <= 0) break;
        const uint32_t got = std::min(static_cast<uint32_t>(n), want);
        std::memcpy(out + done, s->wide.data(), size_t{got} * sizeof(int16_t));
        done += got;
        if (static_cast<uint32_t>(n) > want) {
            s->carry = s->wide[want];
            s->has_carry = true;
        }
        if (static_cast<uint32_t>(n) < even) break;
    }
    return done;
}

// Decodes and drops the frames up to `frame`.
bool skip_to(SnddecStream* s, uint32_t frame) {
    std::vector<int16_t> skip(size_t{kBlock} * s->file_channels);
    while (s->cursor < frame) {
        const uint32_t want = std::min(kBlock, frame - s->cursor);
        const sf_count_t n = s->kind == SnddecKind::Vox ? vox_read(s, skip.data(), want)
                                                         : api().sf_readf_short(s->file, skip.data(), want);
        if (n <= 0) return false;
        s->cursor += static_cast<uint32_t>(n);
    }
    return true;
}

// Moves the decoder to a frame.  A file it cannot seek in (raw VOX, and
// MPEG as read here) is decoded up to there, from its start when it is
// past it (opened again).
bool move_to(SnddecStream* s, uint32_t frame) {
    if (s->decode_to_seek && frame > s->cursor) return skip_to(s, frame);
    if (!s->decode_to_seek && api().sf_seek(s->file, frame, SEEK_SET) >= 0) {
        s->cursor = frame;
        return true;
    }
    api().sf_close(s->file);
    s->file = nullptr;
    s->at = 0;
    s->cursor = 0;
    if (open_file(s) != SNDDEC_OK) return false;
    return skip_to(s, frame);
}

uint32_t read_file(SnddecStream* s, uint32_t frame, int16_t* out, uint32_t frames) {
    if (frame >= s->info.frames) return 0;
    frames = std::min(frames, s->info.frames - frame);
    if (frame != s->cursor && !move_to(s, frame)) return 0;
    uint32_t done = 0;
    if (s->kind == SnddecKind::Vox) {
        done = vox_read(s, out, frames);
    } else if (s->file_channels <= 2) {
        const sf_count_t n = api().sf_readf_short(s->file, out, frames);
        done = n > 0 ? static_cast<uint32_t>(n) : 0;
    } else {
        while (done < frames) {
            const uint32_t want = std::min(kBlock, frames - done);
            const sf_count_t n = api().sf_readf_short(s->file, s->wide.data(), want);
            if (n <= 0) break;
            fold(s->wide.data(), s->file_channels, out + size_t{done} * 2, static_cast<uint32_t>(n));
            done += static_cast<uint32_t>(n);
            if (static_cast<uint32_t>(n) < want) break;
        }
    }
    s->cursor += done;
    return done;
}

}  // namespace

int snddec_probe(SnddecKind kind, const uint8_t* bytes, uint32_t size, SnddecInfo* out) {
    // MIDI is timed from its events alone, without loading a sound font.
    if (kind == SnddecKind::Midi) {
        SnddecInfo info;
        const int r = bytes || !size ? sndmidi_probe(bytes, size, &info) : SNDDEC_ERR_DAMAGED;
        if (r == SNDDEC_OK && out) *out = info;
        return r;
    }
    int error = SNDDEC_OK;
    SnddecStream* s = snddec_open(kind, bytes, size, &error);
    if (!s) return error;
    if (out) *out = snddec_info(s);
    snddec_close(s);
    return SNDDEC_OK;
}

SnddecStream* snddec_open(SnddecKind kind, const uint8_t* bytes, uint32_t size, int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = SNDDEC_OK;
    if (!bytes && size) {
        err = SNDDEC_ERR_DAMAGED;
        return nullptr;
    }
    auto* s = new (std::nothrow) SnddecStream;
    if (!s) {
        err = SNDDEC_ERR_NO_MEMORY;
        return nullptr;
    }
    s->kind = kind;
    if (kind == SnddecKind::Midi) {
        s->midi = sndmidi_open(bytes, size, &err);
        if (!s->midi) {
            delete s;
            return nullptr;
        }
        s->info = sndmidi_info(s->midi);
        return s;
    }
    s->bytes = bytes;
    s->size = size;
    err = open_file(s);
    if (err == SNDDEC_OK && (s->file_channels > 2 || kind == SnddecKind::Vox)) {
        try {
            s->wide.resize(size_t{kBlock} * s->file_channels);
        } catch (const std::bad_alloc&) {
            err = SNDDEC_ERR_NO_MEMORY;
        }
    }
    if (err != SNDDEC_OK) {
        snddec_close(s);
        return nullptr;
    }
    return s;
}

uint32_t snddec_read(SnddecStream* s, uint32_t frame, int16_t* out, uint32_t frames) {
    if (!s || !out || !frames) return 0;
    return s->midi ? sndmidi_read(s->midi, frame, out, frames) : read_file(s, frame, out, frames);
}

const SnddecInfo& snddec_info(const SnddecStream* s) { return s->info; }

void snddec_close(SnddecStream* s) {
    if (!s) return;
    if (s->file) api().sf_close(s->file);
    if (s->midi) sndmidi_close(s->midi);
    delete s;
}
