// The sound side of the FFmpeg movie driver: the file's sound stream
// decoded and resampled to 16-bit stereo at 44,100 Hz, handed to the
// player's streamed voice as it asks.  The voice says which frame it wants
// next; when that is not where the decoding stands (the movie was moved
// to another frame), the reader seeks there.
#include <algorithm>
#include <cmath>

#include "media/ffxmo/ffxmo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxSourceRate = 384000;
// Packets read in one feed before the stream counts as ended.
constexpr int kPacketsPerFeed = 4096;

bool fail(FfSound* s, std::string* why, std::string text) {
    ffs_close(s);
    if (why) *why = std::move(text);
    return false;
}

// The voice frame of the decoded frame's first sample, from its time.
bool frame_position(FfSound* s, uint32_t* at) {
    const int64_t ts = s->frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return false;
    const double v = (double(ts) * s->time_base - s->start_seconds) * FF_SOUND_RATE;
    if (!std::isfinite(v)) return false;
    *at = static_cast<uint32_t>(std::clamp(v, 0.0, double(s->frames)));
    return true;
}

// Resamples the decoded frame onto the end of `pending`.
void take_frame(FfSound* s) {
    const int room = swr_get_out_samples(s->resampler, s->frame->nb_samples);
    if (room <= 0) return;
    const size_t had = s->pending.size();
    s->pending.resize(had + size_t(room) * FF_SOUND_CHANNELS);
    auto* out = reinterpret_cast<uint8_t*>(s->pending.data() + had);
    const int got = swr_convert(s->resampler, &out, room, const_cast<const uint8_t**>(s->frame->extended_data),
                                s->frame->nb_samples);
    s->pending.resize(had + size_t(std::max(got, 0)) * FF_SOUND_CHANNELS);
}

// Decodes one more frame into `pending`; false at the end.
bool decode_more(FfSound* s, bool* placed) {
    for (int packets = 0; packets < kPacketsPerFeed; ++packets) {
        const int r = ff_decode_step(s->format, s->codec, s->packet, s->stream, s->frame);
        if (r == 0) {
            uint32_t at = 0;
            // After a seek the first frame says where the samples stand.
            if (!*placed && s->pending.empty() && frame_position(s, &at)) s->next = at;
            *placed = true;
            take_frame(s);
            return true;
        }
        if (r != AVERROR(EAGAIN)) return false;
    }
    return false;
}

void seek_to(FfSound* s, uint32_t frame, bool* placed) {
    const double seconds = double(frame) / FF_SOUND_RATE + s->start_seconds;
    const auto ts = static_cast<int64_t>(std::floor(seconds / s->time_base));
    s->pending.clear();
    s->ended = false;
    if (av_seek_frame(s->format, s->stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(s->codec);
        swr_init(s->resampler);   // drops what the resampler held
        *placed = false;
    }
    s->next = frame;
}

}  // namespace

bool ffs_open(FfSound* s, const char* path, double seconds, std::string* why) {
    *s = FfSound{};
    if (ff_open_file(&s->format, path) < 0 || avformat_find_stream_info(s->format, nullptr) < 0)
        return fail(s, why, "the file cannot be read again for its sound");
    const AVCodec* decoder = nullptr;
    std::string codec_name;
    s->stream = ff_find_stream(s->format, AVMEDIA_TYPE_AUDIO, &decoder, &codec_name);
    if (s->stream == AVERROR_DECODER_NOT_FOUND) return fail(s, why, "no decoder for the sound codec " + codec_name);
    if (s->stream < 0) return fail(s, why, "no sound in the file");
    AVStream* st = s->format->streams[s->stream];
    const int channels = st->codecpar->ch_layout.nb_channels, rate = st->codecpar->sample_rate;
    if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxSourceRate)
        return fail(s, why, "sound format out of bounds");
    s->time_base = av_q2d(st->time_base);
    if (!(s->time_base > 0)) return fail(s, why, "no time base for the sound");
    s->start_seconds = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * s->time_base : 0;
    if (!(seconds > 0) || seconds > FF_MAX_SECONDS) return fail(s, why, "sound length out of bounds");
    s->frames = static_cast<uint32_t>(std::ceil(seconds * FF_SOUND_RATE));
    s->codec = avcodec_alloc_context3(decoder);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->codec || !s->frame || !s->packet) return fail(s, why, "out of memory");
    if (avcodec_parameters_to_context(s->codec, st->codecpar) < 0) return fail(s, why, "damaged sound stream");
    s->codec->thread_count = 1;
    if (avcodec_open2(s->codec, decoder, nullptr) < 0)
        return fail(s, why, std::string("the sound codec ") + decoder->name + " cannot open");
    AVChannelLayout in{}, out{};
    if (s->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, s->codec->ch_layout.nb_channels);
    else av_channel_layout_copy(&in, &s->codec->ch_layout);
    av_channel_layout_default(&out, FF_SOUND_CHANNELS);
    const int r = swr_alloc_set_opts2(&s->resampler, &out, AV_SAMPLE_FMT_S16, FF_SOUND_RATE, &in, s->codec->sample_fmt,
                                      s->codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (r < 0 || !s->resampler || swr_init(s->resampler) < 0) return fail(s, why, "the sound cannot be resampled");
    return true;
}

void ffs_close(FfSound* s) {
    swr_free(&s->resampler);
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    avcodec_free_context(&s->codec);
    avformat_close_input(&s->format);
    s->pending.clear();
    s->pending.shrink_to_fit();
}

void ffs_feed(FfSound* s, const XmoHost* host) {
    if (!s->voice || !host || !s->codec) return;
    static const std::vector<int16_t> silence(size_t(8192) * FF_SOUND_CHANNELS, 0);
    bool placed = true;
    for (int rounds = 0; rounds < 64; ++rounds) {
        uint32_t at = 0;
        const uint32_t room = host->sound_room(s->voice, &at);
        if (room == 0) return;
        // Decoded frames start where the voice wants them, or the reader
        // goes there.
        const uint32_t held = static_cast<uint32_t>(s->pending.size() / FF_SOUND_CHANNELS);
        if (at < s->next || at > s->next + held) seek_to(s, at, &placed);
        while (!s->ended && s->pending.size() / FF_SOUND_CHANNELS < size_t(at - std::min(at, s->next)) + room)
            if (!decode_more(s, &placed)) s->ended = true;
        // Samples before the wanted frame go.
        const size_t drop = std::min<size_t>(at > s->next ? at - s->next : 0, s->pending.size() / FF_SOUND_CHANNELS);
        s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(drop * FF_SOUND_CHANNELS));
        s->next += static_cast<uint32_t>(drop);
        uint32_t n = 0;
        if (s->next > at) {
            // A gap before the decoded sound (it starts late): silence.
            n = std::min({room, s->next - at, uint32_t(8192)});
            if (host->sound_put(s->voice, at, silence.data(), n) != 0) return;
            continue;
        }
        n = std::min<uint32_t>(room, static_cast<uint32_t>(s->pending.size() / FF_SOUND_CHANNELS));
        if (n > 0) {
            if (host->sound_put(s->voice, at, s->pending.data(), n) != 0) return;
            s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(size_t(n) * FF_SOUND_CHANNELS));
            s->next += n;
            continue;
        }
        // The stream has ended before the movie: the rest is silence, so
        // the voice keeps the movie's length.
        n = std::min(room, uint32_t(8192));
        if (host->sound_put(s->voice, at, silence.data(), n) != 0) return;
        s->next = at + n;
    }
}
