// Playing a movie through the FFmpeg movie driver against FFmpeg's own
// decoding and scaling of the same frames.  The movie: five seconds of
// 640 x 480 MPEG-4 at 25 frames a second with PCM sound, made by FFmpeg's
// encoders.
//
// On the virtual clock: the driver (ffmovie.xmo, loaded as the player
// loads it, with the player's own services: its clock, and streamed
// voices of the mixer on the headless backend) is asked each millisecond
// whether it still plays, as the player's animation step does, and paints
// a 640 x 480 surface whenever its picture changed; against a decoder and
// a scaler to 32-bit BGRA of the same size over the same file, each frame
// once.  Process CPU time per frame, each side at least five times in turn;
// the ratio is of the medians (goal: at most 1.3).
//
// On the real clock, with SDL's dummy video and audio drivers: the movie
// plays once with its sound through a device that the dummy driver mixes,
// the player's step coming each millisecond; the driver's log counts the
// frames it passed over (goal: none) and shows how far the sound was from
// the picture (L6_BENCH_MOVIE_LOG=1 prints that log).
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "flow/xmoint.h"
#include "platform/backend/backend.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "testkit/movenc/movenc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 640, kHeight = 480, kRate = 25, kFrames = 125, kRuns = 5;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Driver {
    void* library = nullptr;
    XmoEntry entry = nullptr;
};

Driver load_driver() {
    Driver d;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return d;
    // The driver sits in the build's top folder, beside the player.
    const std::string path = (std::filesystem::path(self).parent_path().parent_path() / "ffmovie.xmo").string();
    d.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!d.library) return d;
    auto host = reinterpret_cast<XmoHostEntry>(dlsym(d.library, XMO_HOST_NAME));
    d.entry = reinterpret_cast<XmoEntry>(dlsym(d.library, XMO_ENTRY_NAME));
    if (!host || host(xmo_host_services()) != XMO_CAN_CHANGED) d.entry = nullptr;
    return d;
}

int16_t call(const Driver& d, XmoContext* c, int32_t command, const void* argument) {
    return d.entry(c, command, reinterpret_cast<intptr_t>(argument));
}

// Plays the movie as the player does: open, start, a step each
// millisecond (`tick` moves the clock one millisecond on), a painting
// whenever the picture changed.  The frames painted.
template <class Tick> int play(const Driver& d, const std::string& path, Tick tick) {
    XmoContext c{};
    XmoOpenRecord o{};
    o.one = 1;
    if (call(d, &c, XMO_CMD_OPEN, &o) != 0) return -1;
    XmoFileRecord f{path.c_str(), "C:\\BENCH.AVI"};
    int painted = 0;
    if (call(d, &c, XMO_CMD_FILE, &f) == 0) {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        XmoSurface s{reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight, 0, 0, kWidth, kHeight};
        XmoDraw draw{&s, 0, 0, kWidth, kHeight};
        XmoOptions opt{};
        call(d, &c, XMO_CMD_OPTIONS, &opt);
        d.entry(&c, XMO_CMD_SOUND, 3);
        d.entry(&c, XMO_CMD_SET_FRAME, 0);
        XmoPlayTo to{kFrames - 1, 1};
        call(d, &c, XMO_CMD_PLAY_TO, &to);
        for (;;) {
            const bool playing = d.entry(&c, XMO_CMD_IS_PLAYING, 0) == 0;
            int32_t changed = 0;
            call(d, &c, XMO_CMD_CHANGED, &changed);
            if (changed) {
                call(d, &c, XMO_CMD_DRAW, &draw);
                ++painted;
            }
            if (!playing) break;
            tick();
        }
    }
    d.entry(&c, XMO_CMD_CLOSE, 0);
    d.entry(&c, XMO_CMD_CLOSE_END, 0);
    return painted;
}

// FFmpeg alone: every frame of the picture stream decoded and scaled to
// BGRA at the same size, on one thread as the driver decodes.
int decode_alone(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    const int stride = (kWidth * 4 + 63) & ~63;
    std::vector<uint8_t> out(size_t(stride) * kHeight + 64);
    int frames = 0;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kWidth, kHeight,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
            const int lines[4] = {stride, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
            ++frames;
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == stream) avcodec_send_packet(dec, packet);
        av_packet_unref(packet);
        take();
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return frames;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
    const std::string dir = (std::filesystem::temp_directory_path() / ("l6bench_movie_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string movie = dir + "/bench.avi";
    tk::EncodedMovie spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.rate = kRate;
    spec.frames = kFrames;
    spec.left = {0x806040, 0x408060, 0x604080, 0x808020};
    spec.right = {0x204080, 0x802040};
    spec.textured = true;
    spec.sound_rate = 44100;
    spec.sound_channels = 2;
    spec.quality = 4;
    if (const std::string why = tk::tk_encode_movie(movie, spec); !why.empty()) {
        std::fprintf(stderr, "bench_movie: cannot make the movie: %s\n", why.c_str());
        return 1;
    }
    const Driver d = load_driver();
    if (!d.entry) {
        std::fprintf(stderr, "bench_movie: ffmovie.xmo not found beside the build\n");
        return 1;
    }

    // The virtual clock: the headless backend's voices follow it.
    pf::clock_use_fake(1000);
    pf::backend_install(pf::backend_create_headless(16, 16));
    std::vector<double> ours, alone;
    for (int run = 0; run < kRuns; ++run) {
        double t = cpu_seconds();
        const int painted = play(d, movie, [] { pf::clock_advance(1); });
        ours.push_back((cpu_seconds() - t) / std::max(painted, 1));
        t = cpu_seconds();
        const int decoded = decode_alone(movie);
        alone.push_back((cpu_seconds() - t) / std::max(decoded, 1));
        if (painted != kFrames || decoded != kFrames)
            std::fprintf(stderr, "bench_movie: %d frames painted, %d decoded of %d\n", painted, decoded, kFrames);
    }
    pf::wave_reset();
    pf::backend_install(nullptr);
    const double a = median(ours), b = median(alone);
    std::printf("movie 640x480 MPEG-4 with sound through the driver: %.3f ms CPU a frame (median of %d)\n", a * 1e3, kRuns);
    std::printf("FFmpeg's decode and scale of the same frames alone: %.3f ms CPU a frame (median of %d)\n", b * 1e3, kRuns);
    std::printf("ratio driver / decode and scale alone: %.2f (goal <= 1.3)\n", a / b);

    // The real clock, SDL's dummy drivers: no frame passed over.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string log = dir + "/xmo.log";
    ::setenv("L6_XMO_LOG", log.c_str(), 1);
    pf::clock_use_real();
    auto sdl = pf::backend_create_sdl();
    if (!sdl) {
        std::printf("real clock, SDL dummy drivers: no SDL backend\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    pf::backend_install(std::move(sdl));
    const int painted = play(d, movie, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    pf::wave_reset();
    pf::backend_install(nullptr);
    std::smatch m;
    const std::string text = read_text(log);
    const std::regex end("end at frame [0-9]+, [0-9]+ ms, dropped ([0-9]+)");
    if (std::getenv("L6_BENCH_MOVIE_LOG")) std::fputs(text.c_str(), stderr);
    // How far the sound's place (what the device has mixed, in the steps
    // of its buffer) was from the picture's.
    const std::regex frame("frame ([0-9]+) at [0-9]+ ms sound ([0-9]+) ms");
    long gap = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), frame); it != std::sregex_iterator(); ++it)
        gap = std::max(gap, std::labs(std::stol((*it)[2]) - std::stol((*it)[1]) * 1000 / kRate));
    std::printf("real clock, SDL dummy drivers: sound at most %ld ms from the picture\n", gap);
    if (std::regex_search(text, m, end))
        std::printf("real clock, SDL dummy drivers: %d frames painted, %s dropped (goal 0)\n", painted, m[1].str().c_str());
    else
        std::printf("real clock, SDL dummy drivers: the driver's log has no end (%d frames painted)\n", painted);
    std::filesystem::remove_all(dir);
    return 0;
}
