/*
 * Encodes a synthetic movie from a small spec: painted RGB pictures go through a scaler into a
 * video encoder, a generated square tone goes into a PCM encoder, and the packets of both are
 * interleaved into one container file. tk_encode_movie runs the steps in a fixed order: streams
 * set up, file opened, header written, then each picture followed by the sound of its time, and at
 * the end both encoders flushed and the trailer written. One Encoder object carries the shared
 * FFmpeg state through the helpers and frees it on every return. Failures travel up as text, with
 * an empty string for success.
 */
#include "testkit/movenc/movenc.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "testkit/demo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace tk {

namespace {

// The encoders, the muxer and their frames, freed together.
struct Encoder {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* sound_stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Set only after avio_open succeeds, so the destructor closes just what was opened.
    bool opened = false;
    // Also runs after a partial set-up, as FFmpeg's free functions accept null pointers. The file
    // is closed before the format context is freed, because pb is reached through out.
    ~Encoder() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        if (out && opened && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
        avformat_free_context(out);
    }
};

std::string error_text(const char* what, int code) {
    char text[128] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// Sends one frame (or the end, null) and writes what comes out.
int drain(Encoder& e, AVCodecContext* c, AVStream* st, AVFrame* f) {
    int r = avcodec_send_frame(c, f);
    if (r < 0) return r;
    for (;;) {
        // One frame may yield no packet, one or several. EAGAIN means the encoder wants more input
        // and EOF that a flush is complete, so both are normal ends.
        r = avcodec_receive_packet(c, e.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) return r;
        // The muxer may change the stream's time base when the header is written. From 1/25 in the
        // encoder to 1/12800 in the stream, pts 3 becomes 1536.
        av_packet_rescale_ts(e.packet, c->time_base, st->time_base);
        e.packet->stream_index = st->index;
        r = av_interleaved_write_frame(e.out, e.packet);
        if (r < 0) return r;
    }
}

std::string open_video(Encoder& e, const EncodedMovie& s) {
    const bool jpeg = s.codec == "mjpeg";
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
    if (!codec) return "no encoder for " + s.codec;
    e.video = avcodec_alloc_context3(codec);
    e.video_stream = avformat_new_stream(e.out, nullptr);
    if (!e.video || !e.video_stream) return "out of memory";
    e.video->width = s.width;
    e.video->height = s.height;
    e.video->time_base = AVRational{1, s.rate};
    e.video->framerate = AVRational{s.rate, 1};
    e.video->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    e.video->gop_size = 12;
    e.video->max_b_frames = 0;
    e.video->thread_count = 1;
    e.video->flags |= AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag the quantiser is fixed, given here in lambda units: quality 2 becomes 2
    // * 118 = 236.
    e.video->global_quality = FF_QP2LAMBDA * s.quality;
    // Has to be set before avcodec_open2, which then puts the codec headers in extradata; the
    // parameters are copied to the stream after opening for the same reason.
    if (e.out->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(e.video, codec, nullptr);
    if (r < 0) return error_text("video encoder", r);
    e.video_stream->time_base = e.video->time_base;
    r = avcodec_parameters_from_context(e.video_stream->codecpar, e.video);
    return r < 0 ? error_text("video parameters", r) : "";
}

std::string open_sound(Encoder& e, const EncodedMovie& s) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec) return "no PCM encoder";
    e.sound = avcodec_alloc_context3(codec);
    e.sound_stream = avformat_new_stream(e.out, nullptr);
    if (!e.sound || !e.sound_stream) return "out of memory";
    e.sound->sample_fmt = AV_SAMPLE_FMT_S16;
    e.sound->sample_rate = s.sound_rate;
    av_channel_layout_default(&e.sound->ch_layout, s.sound_channels);
    e.sound->time_base = AVRational{1, s.sound_rate};
    int r = avcodec_open2(e.sound, codec, nullptr);
    if (r < 0) return error_text("sound encoder", r);
    e.sound_stream->time_base = e.sound->time_base;
    r = avcodec_parameters_from_context(e.sound_stream->codecpar, e.sound);
    return r < 0 ? error_text("sound parameters", r) : "";
}

std::string write_picture(Encoder& e, const EncodedMovie& s, int i) {
    std::vector<uint8_t> rgb(size_t(s.width) * s.height * 3);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint32_t c = tk_movie_colour(s, i, x);
            // One offset from -48 to 47 for all three channels. At x 10, y 5, frame 2 it is (145 ^
            // 2) % 96 - 48 = 3.
            const int t = s.textured ? ((x * 7 + y * 13 + i * 5) ^ (x * y / 17)) % 96 - 48 : 0;
            uint8_t* p = rgb.data() + (size_t(y) * s.width + x) * 3;
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(int((c >> (16 - 8 * k)) & 0xFF) + t, 0, 255));
        }
    AVFrame* f = av_frame_alloc();
    if (!f) return "out of memory";
    f->format = e.video->pix_fmt;
    f->width = s.width;
    f->height = s.height;
    int r = av_frame_get_buffer(f, 0);
    if (r >= 0) {
        const uint8_t* src[1] = {rgb.data()};
        const int lines[1] = {s.width * 3};
        sws_scale(e.scaler, src, lines, 0, s.height, f->data, f->linesize);
        // The encoder's time base is 1/rate, so the frame index is already the time.
        f->pts = i;
        r = drain(e, e.video, e.video_stream, f);
    }
    av_frame_free(&f);
    return r < 0 ? error_text("video frame", r) : "";
}

// The sound of frame i's time: a square tone.
std::string write_sound(Encoder& e, const EncodedMovie& s, int64_t from, int64_t to) {
    const int block = 1024;
    for (int64_t at = from; at < to; at += block) {
        // The last block is shorter: 4410 samples go out as four blocks of 1024 and one of 314.
        const int n = static_cast<int>(std::min<int64_t>(block, to - at));
        AVFrame* f = av_frame_alloc();
        if (!f) return "out of memory";
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = s.sound_rate;
        av_channel_layout_copy(&f->ch_layout, &e.sound->ch_layout);
        f->nb_samples = n;
        int r = av_frame_get_buffer(f, 0);
        if (r >= 0) {
            auto* p = reinterpret_cast<int16_t*>(f->data[0]);
            // Half a period in samples: 22050 Hz with a 440 Hz tone gives 25. The phase below
            // comes from the absolute sample number, so the wave runs on unbroken across blocks
            // and pictures.
            const int64_t half = std::max<int64_t>(1, s.sound_rate / (2 * std::max(1, s.tone_hz)));
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < s.sound_channels; ++c)
                    p[k * s.sound_channels + c] = int16_t(((at + k) / half) % 2 ? -8192 : 8192);
            f->pts = at;
            r = drain(e, e.sound, e.sound_stream, f);
        }
        av_frame_free(&f);
        if (r < 0) return error_text("sound frame", r);
    }
    return "";
}

}  // namespace

EncodedMovie tk_demo_movie() {
    EncodedMovie m;
    m.width = kDemoMovieWidth;
    m.height = kDemoMovieHeight;
    m.rate = kDemoMovieRate;
    m.frames = kDemoMovieFrames;
    m.sound_rate = kDemoMovieSoundRate;
    m.tone_hz = 330;
    const uint32_t left[] = {0xE05030, 0xF0C040, 0x40B060, 0x3070D0, 0xA050C0};
    // The left colours moved on by three places, so the two halves differ in every frame.
    const uint32_t right[] = {0x3070D0, 0xA050C0, 0xE05030, 0xF0C040, 0x40B060};
    // A new spec already holds one colour, which would put the list one place out of step with the
    // frames.
    m.left.clear();
    for (int i = 0; i < m.frames; ++i) {
        m.left.push_back(left[size_t(i / kDemoMovieHold) % 5]);
        m.right.push_back(right[size_t(i / kDemoMovieHold) % 5]);
    }
    return m;
}

uint32_t tk_movie_colour(const EncodedMovie& s, int frame, int x) {
    const auto pick = [frame](const std::vector<uint32_t>& v) { return v[size_t(frame) % v.size()]; };
    // At an odd width the right half gets the extra column: with width 5, columns 0 and 1 are left
    // and 2 to 4 right.
    if (s.right.empty() || x < s.width / 2) return s.left.empty() ? 0 : pick(s.left);
    return pick(s.right);
}

std::string tk_encode_movie(const std::string& path, const EncodedMovie& s) {
    if (s.width <= 0 || s.height <= 0 || s.rate <= 0 || s.frames <= 0 || s.left.empty()) return "bad spec";
    // The level is global to the process, so it is only ever made quieter here, and a stricter
    // setting is kept.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    Encoder e;
    int r = avformat_alloc_output_context2(&e.out, nullptr, nullptr, path.c_str());
    if (r < 0 || !e.out) return error_text("container", r);
    std::string why = open_video(e, s);
    if (why.empty() && s.sound_rate > 0) why = open_sound(e, s);
    if (!why.empty()) return why;
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.width, s.height, e.video->pix_fmt, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
    if (!e.frame || !e.packet || !e.scaler) return "out of memory";
    if (!(e.out->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&e.out->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return error_text("file", r);
        e.opened = true;
    }
    r = avformat_write_header(e.out, nullptr);
    if (r < 0) return error_text("header", r);
    // Each sound range ends where the next begins, and multiplying before dividing keeps rounding
    // from adding up: 22050 Hz at 12 frames a second gives 0 to 1837, then 1837 to 3675.
    for (int i = 0; i < s.frames && why.empty(); ++i) {
        why = write_picture(e, s, i);
        if (why.empty() && e.sound)
            why = write_sound(e, s, int64_t(i) * s.sound_rate / s.rate, int64_t(i + 1) * s.sound_rate / s.rate);
    }
    if (!why.empty()) return why;
    // A null frame makes an encoder give up the packets it still holds, which must be written
    // before the trailer.
    if ((r = drain(e, e.video, e.video_stream, nullptr)) < 0) return error_text("video end", r);
    if (e.sound && (r = drain(e, e.sound, e.sound_stream, nullptr)) < 0) return error_text("sound end", r);
    r = av_write_trailer(e.out);
    return r < 0 ? error_text("trailer", r) : "";
}

}  // namespace tk
