// The picture side of the FFmpeg movie driver: opening the file's picture
// stream, going to a frame (decoding on, or seeking back to a key frame
// and decoding up to it) and painting the current frame scaled into the
// player's surface.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/ffxmo/ffxmo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Frames decoded on rather than seeking, when the frame asked for lies
// ahead of the current one.
constexpr int64_t kDecodeAhead = 48;
// Packets read for one frame before the file counts as damaged.
constexpr int kPacketsPerFrame = 4096;

bool size_ok(int w, int h) {
    return w > 0 && h > 0 && w <= FF_MAX_SIDE && h <= FF_MAX_SIDE && int64_t{w} * h <= FF_MAX_PIXELS;
}

double rate_of(AVFormatContext* f, AVStream* st) {
    AVRational r = av_guess_frame_rate(f, st, nullptr);
    if (r.num <= 0 || r.den <= 0) r = st->r_frame_rate;
    const double fps = r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
    return std::isfinite(fps) && fps >= 0.1 && fps <= 1000 ? fps : 0;
}

// The movie's frame count: the stream's own, else its length at its rate.
int64_t frames_of(AVFormatContext* f, AVStream* st, double fps) {
    if (st->nb_frames > 0) return st->nb_frames;
    double seconds = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) seconds = double(st->duration) * av_q2d(st->time_base);
    else if (f->duration != AV_NOPTS_VALUE && f->duration > 0) seconds = double(f->duration) / AV_TIME_BASE;
    const double n = std::floor(seconds * fps + 0.5);
    return std::isfinite(n) && n > 0 && n <= double(FF_MAX_FRAMES) ? static_cast<int64_t>(n) : (n > 0 ? FF_MAX_FRAMES + 1 : 0);
}

int fail(FfVideo* v, int code, std::string* why, std::string text) {
    ffv_close(v);
    if (why) *why = std::move(text);
    return code;
}

// The frame index of the frame just decoded: from its time where it has
// one, else one past the last.
int64_t index_of(FfVideo* v) {
    const int64_t ts = v->frame->best_effort_timestamp;
    int64_t i = v->index + 1;
    if (ts != AV_NOPTS_VALUE) {
        const double at = (double(ts) * v->time_base - v->start_seconds) * v->rate;
        if (std::isfinite(at) && std::fabs(at) < double(FF_MAX_FRAMES) * 2) i = std::llround(at);
    }
    // Two frames at one time (a damaged or variable-rate stream) still
    // follow one another.
    if (v->index >= 0 && i <= v->index) i = v->index + 1;
    return std::max<int64_t>(i, 0);
}

// Decodes the next frame of the picture stream: false at its end or on
// damage that yields nothing.
bool decode_next(FfVideo* v) {
    for (int packets = 0; packets < kPacketsPerFrame; ++packets) {
        // Into a frame of its own: the decoder empties the frame it is
        // given on every call, and the current picture must outlast a
        // failed one.
        const int r = ff_decode_step(v->format, v->codec, v->packet, v->stream, v->incoming);
        if (r == 0) {
            if (v->incoming->format < 0 || !size_ok(v->incoming->width, v->incoming->height) ||
                !sws_isSupportedInput(static_cast<AVPixelFormat>(v->incoming->format))) {
                av_frame_unref(v->incoming);
                continue;
            }
            av_frame_unref(v->frame);
            av_frame_move_ref(v->frame, v->incoming);
            v->index = index_of(v);
            return true;
        }
        if (r != AVERROR(EAGAIN)) {
            v->ended = true;
            return false;
        }
    }
    v->ended = true;
    return false;
}

bool seek_to(FfVideo* v, double seconds) {
    const auto ts = static_cast<int64_t>(std::floor((seconds + v->start_seconds) / v->time_base));
    if (av_seek_frame(v->format, v->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(v->codec);
    v->index = -1;
    v->ended = false;
    return true;
}

// Decodes on until frame n (or the last there is before it).
bool decode_to(FfVideo* v, int64_t n) {
    while (v->index < n)
        if (!decode_next(v)) return v->index >= 0;
    return true;
}

}  // namespace

int ff_open_file(AVFormatContext** format, const char* path) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int r = avformat_open_input(format, path, nullptr, &options);
    av_dict_free(&options);
    return r;
}

int ff_find_stream(AVFormatContext* format, int type, const AVCodec** decoder, std::string* codec_name) {
    const auto media = static_cast<AVMediaType>(type);
    *decoder = nullptr;
    const int stream = av_find_best_stream(format, media, -1, -1, decoder, 0);
    if (stream != AVERROR_DECODER_NOT_FOUND && (stream < 0 || *decoder)) return stream;
    const int s = av_find_best_stream(format, media, -1, -1, nullptr, 0);
    *codec_name = s >= 0 ? avcodec_get_name(format->streams[s]->codecpar->codec_id) : "unknown";
    return AVERROR_DECODER_NOT_FOUND;
}

int ff_decode_step(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, AVFrame* frame) {
    const int r = avcodec_receive_frame(codec, frame);
    if (r != AVERROR(EAGAIN)) return r;
    if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(codec, nullptr);   // the decoder gives what it still holds
        return r;
    }
    if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
    return r;
}

int ffv_open(FfVideo* v, const char* path, std::string* why) {
    *v = FfVideo{};
    if (ff_open_file(&v->format, path) < 0)
        return fail(v, FF_ERR_OPEN, why, "not a movie file FFmpeg reads");
    if (avformat_find_stream_info(v->format, nullptr) < 0) return fail(v, FF_ERR_OPEN, why, "damaged movie file");
    const AVCodec* decoder = nullptr;
    std::string codec_name;
    v->stream = ff_find_stream(v->format, AVMEDIA_TYPE_VIDEO, &decoder, &codec_name);
    if (v->stream == AVERROR_DECODER_NOT_FOUND)
        return fail(v, FF_ERR_CODEC, why, "no decoder for the picture codec " + codec_name);
    if (v->stream < 0) return fail(v, FF_ERR_NO_VIDEO, why, "no pictures in the file");
    AVStream* st = v->format->streams[v->stream];
    v->width = st->codecpar->width;
    v->height = st->codecpar->height;
    if (!size_ok(v->width, v->height)) return fail(v, FF_ERR_SIZE, why, "picture size out of bounds");
    v->rate = rate_of(v->format, st);
    if (v->rate <= 0) return fail(v, FF_ERR_SIZE, why, "no frame rate");
    v->frames = frames_of(v->format, st, v->rate);
    if (v->frames <= 0 || v->frames > FF_MAX_FRAMES) return fail(v, FF_ERR_SIZE, why, "frame count out of bounds");
    v->time_base = av_q2d(st->time_base);
    if (!(v->time_base > 0)) return fail(v, FF_ERR_SIZE, why, "no time base");
    v->start_seconds = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * v->time_base : 0;
    v->codec = avcodec_alloc_context3(decoder);
    v->frame = av_frame_alloc();
    v->incoming = av_frame_alloc();
    v->packet = av_packet_alloc();
    if (!v->codec || !v->frame || !v->incoming || !v->packet) return fail(v, FF_ERR_MEMORY, why, "out of memory");
    if (avcodec_parameters_to_context(v->codec, st->codecpar) < 0) return fail(v, FF_ERR_OPEN, why, "damaged stream");
    v->codec->thread_count = 1;   // frames come one at a time, in the player's thread
    if (avcodec_open2(v->codec, decoder, nullptr) < 0)
        return fail(v, FF_ERR_CODEC, why, std::string("the picture codec ") + decoder->name + " cannot open");
    return FF_OK;
}

void ffv_close(FfVideo* v) {
    sws_freeContext(v->scaler);
    av_packet_free(&v->packet);
    av_frame_free(&v->frame);
    av_frame_free(&v->incoming);
    avcodec_free_context(&v->codec);
    avformat_close_input(&v->format);
    v->scaler = nullptr;
    v->scaled.clear();
    v->scaled.shrink_to_fit();
}

bool ffv_go_to(FfVideo* v, int64_t n) {
    if (!v->codec || n < 0 || n >= v->frames) return false;
    if (n == v->index) return true;
    if (v->index >= 0 && n > v->index && n - v->index <= kDecodeAhead && !v->ended) return decode_to(v, n);
    // Back to the key frame at or before it, then on.
    if (!seek_to(v, double(n) / v->rate)) return false;
    if (!decode_next(v)) return false;
    if (v->index > n) {
        // The seek landed past the frame: from the start.
        if (!seek_to(v, 0) || !decode_next(v)) return false;
    }
    return decode_to(v, n);
}

void ffv_draw(FfVideo* v, XmoSurface* s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int w = right - left, h = bottom - top;
    if (!s || !s->pixels || v->index < 0 || !size_ok(w, h) || v->frame->format < 0) return;
    const int stride = (w * 4 + 63) & ~63;
    if (v->scaled_index != v->index || v->scaled_width != w || v->scaled_height != h) {
        v->scaler = sws_getCachedContext(v->scaler, v->frame->width, v->frame->height,
                                         static_cast<AVPixelFormat>(v->frame->format), w, h, AV_PIX_FMT_BGRA,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!v->scaler) return;
        v->scaled.resize(size_t(stride) * size_t(h) + 64);
        uint8_t* dst[4] = {v->scaled.data(), nullptr, nullptr, nullptr};
        const int lines[4] = {stride, 0, 0, 0};
        if (sws_scale(v->scaler, v->frame->data, v->frame->linesize, 0, v->frame->height, dst, lines) != h) return;
        v->scaled_index = v->index;
        v->scaled_width = w;
        v->scaled_height = h;
    }
    // Only the clip, within the surface, gets the picture.
    const int x0 = std::max({left, s->clip_left, 0}), x1 = std::min({right, s->clip_right, s->width});
    const int y0 = std::max({top, s->clip_top, 0}), y1 = std::min({bottom, s->clip_bottom, s->height});
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y)
        std::memcpy(s->pixels + size_t(y) * size_t(s->pitch) + size_t(x0) * 4,
                    v->scaled.data() + size_t(y - top) * size_t(stride) + size_t(x0 - left) * 4, size_t(x1 - x0) * 4);
}
