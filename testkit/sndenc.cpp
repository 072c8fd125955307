/*
 * Makes and reads sound data wholly in memory: a sine tone encoded by libsndfile, samples decoded
 * back from file bytes, and a small MIDI file put together by hand. The tone writer and the reader
 * both give libsndfile the callbacks in g_io, with a Memory on their own stack as the user data,
 * so each call has its own bytes and position. The MIDI writer needs neither. When libsndfile
 * refuses a format or file, the result is an empty vector.
 */
#include "testkit/sndenc.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk {
namespace {

// A file in memory that libsndfile writes and reads through its virtual I/O.
struct Memory {
    std::vector<uint8_t> bytes;
    // Shared by reading and writing. A seek can leave it past the end, where a read returns 0 and
    // a write fills the gap with zeros.
    sf_count_t at = 0;
};

sf_count_t m_length(void* u) { return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes.size()); }
sf_count_t m_seek(sf_count_t offset, int whence, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m_length(u);
    // Held at 0 from below only; seeking -4 from the end of 100 bytes gives 96.
    m->at = std::max<sf_count_t>(0, base + offset);
    return m->at;
}
sf_count_t m_read(void* out, sf_count_t count, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t n = std::clamp<sf_count_t>(m_length(u) - m->at, 0, count);
    if (n > 0) std::memcpy(out, m->bytes.data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
}
sf_count_t m_write(const void* in, sf_count_t count, void* u) {
    auto* m = static_cast<Memory*>(u);
    // Grows but never shrinks, so libsndfile can go back and rewrite a header without losing the
    // data after it.
    if (m->bytes.size() < static_cast<size_t>(m->at + count)) m->bytes.resize(static_cast<size_t>(m->at + count));
    std::memcpy(m->bytes.data() + m->at, in, static_cast<size_t>(count));
    m->at += count;
    return count;
}
sf_count_t m_tell(void* u) { return static_cast<Memory*>(u)->at; }

SF_VIRTUAL_IO g_io = {m_length, m_seek, m_read, m_write, m_tell};

void put_be32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A variable-length number as MIDI writes it.
void put_vlq(std::vector<uint8_t>& b, uint32_t v) {
    // Five groups of seven bits are enough for 32 bits. They are collected lowest first and
    // written highest first: 480 becomes 0x83, 0x60.
    uint8_t parts[5];
    int n = 0;
    do {
        parts[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) b.push_back(static_cast<uint8_t>(parts[--n] | 0x80));
    // The last byte has no continuation bit; zero is this byte alone.
    b.push_back(parts[0]);
}

}  // namespace

std::vector<uint8_t> tk_sndfile_tone(int format, uint32_t rate, uint16_t channels, uint32_t frames) {
    Memory m;
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info)) return {};
    SNDFILE* f = sf_open_virtual(&g_io, SFM_WRITE, &info, &m);
    if (!f) return {};
    std::vector<short> block(size_t{4096} * channels);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min<uint32_t>(4096, frames - done);
        // The phase runs on from `done`, so blocks join without a jump. Channel 0 is 440 Hz,
        // channel 1 is 880 Hz.
        for (uint32_t i = 0; i < n; ++i)
            for (uint16_t c = 0; c < channels; ++c)
                block[size_t{i} * channels + c] = static_cast<short>(
                    12000 * std::sin(2 * M_PI * (440.0 * (c + 1)) * (done + i) / static_cast<double>(rate)));
        sf_writef_short(f, block.data(), n);
        done += n;
    }
    // Closing completes the file through the callbacks, so the bytes are taken only afterwards.
    sf_close(f);
    return m.bytes;
}

std::vector<int16_t> tk_sndfile_read(const std::vector<uint8_t>& file, int raw_format, uint32_t raw_rate,
                                     uint16_t raw_channels) {
    Memory m;
    m.bytes = file;
    SF_INFO info{};
    // These three describe headerless data; for a file with a header libsndfile fills `info` from
    // it.
    info.format = raw_format;
    info.samplerate = static_cast<int>(raw_rate);
    info.channels = raw_channels;
    SNDFILE* f = sf_open_virtual(&g_io, SFM_READ, &info, &m);
    if (!f) return {};
    // As the player reads: floating-point data clips at full scale.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<int16_t> out(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_short(f, out.data(), info.frames);
    // The count is in frames, so it is multiplied by the channels; a short read trims the result
    // and a negative count empties it.
    out.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * static_cast<size_t>(info.channels));
    sf_close(f);
    return out;
}

std::vector<uint8_t> tk_midi_file(uint32_t notes, uint32_t ticks, uint32_t usec, uint16_t division) {
    std::vector<uint8_t> track;
    // Delta 0: the tempo, then a piano on channel 0.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    // Three bytes, high first: 500000 microseconds per quarter note is 07 A1 20.
    track.push_back(static_cast<uint8_t>(usec >> 16));
    track.push_back(static_cast<uint8_t>(usec >> 8));
    track.push_back(static_cast<uint8_t>(usec));
    track.insert(track.end(), {0x00, 0xC0, 0x00});
    for (uint32_t i = 0; i < notes; ++i) {
        const uint8_t key = static_cast<uint8_t>(60 + (i % 12));
        track.insert(track.end(), {0x00, 0x90, key, 0x64});
        // The delta stands before the note-off, so it is the note's length; the next note starts
        // at delta 0, right as this one ends.
        put_vlq(track, ticks);
        track.insert(track.end(), {0x80, key, 0x40});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    b.push_back(static_cast<uint8_t>(division >> 8));
    b.push_back(static_cast<uint8_t>(division));
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    // The track is built first because its length goes in front of it.
    put_be32(b, static_cast<uint32_t>(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

}  // namespace tk
