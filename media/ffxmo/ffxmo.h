// The FFmpeg movie driver: an external movie driver (media/include/xmo.h)
// that plays every movie file FFmpeg's libraries read.  One movie is a
// video reader (its own demuxer and decoder, the current frame and its
// scaled copy) and, when the file has sound, a sound reader (a second
// demuxer over the same file, its decoder and a resampler to 16-bit
// stereo at 44,100 Hz) feeding a streamed voice of the player's mixer.
// Its picture follows the player's clock from the moment it starts to
// play; its sound starts at the same moment at the same place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/include/xmo.h"

struct AVFormatContext;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

// Limits on what a file may ask for before anything is allocated for it.
constexpr int FF_MAX_SIDE = 8192;                         // pixels of width or height
constexpr int64_t FF_MAX_PIXELS = int64_t{4096} * 4096;   // of one picture
constexpr int64_t FF_MAX_FRAMES = 10'000'000;             // of a movie
constexpr double FF_MAX_SECONDS = 24.0 * 3600.0;          // of a movie's sound
constexpr uint32_t FF_SOUND_RATE = 44100;                 // of the voice
constexpr int FF_SOUND_CHANNELS = 2;

// Results of opening, named in the driver's log; each is also the status
// its command answers.
enum FfError : int {
    FF_OK = 0,
    FF_ERR_OPEN = 2,        // the file cannot be read as a movie
    FF_ERR_NO_VIDEO = 3,    // no picture stream
    FF_ERR_CODEC = 4,       // no decoder in this build for the picture's codec
    FF_ERR_SIZE = 5,        // a picture size or frame count out of bounds
    FF_ERR_MEMORY = 8,
};

struct FfVideo {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;      // the current picture
    AVFrame* incoming = nullptr;   // the decoder's next
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int width = 0, height = 0;
    double rate = 0;          // frames a second
    int64_t frames = 0;       // in the movie
    double start_seconds = 0; // the stream's first time
    double time_base = 0;     // seconds of one timestamp unit
    int64_t index = -1;       // the frame `frame` holds, -1 for none
    int64_t sequence = 0;     // frames decoded since the last seek (when timestamps are missing)
    bool ended = false;       // the decoder gave its last frame
    // The current frame scaled for the last drawing: its BGRA rows.
    std::vector<uint8_t> scaled;
    int scaled_width = 0, scaled_height = 0;
    int64_t scaled_index = -1;
};

struct FfSound {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    int stream = -1;
    double start_seconds = 0;
    double time_base = 0;
    uint32_t frames = 0;            // of the voice, at FF_SOUND_RATE
    uint32_t next = 0;              // the voice frame `pending` starts at
    std::vector<int16_t> pending;   // decoded, not yet handed over (interleaved)
    bool ended = false;
    uint32_t voice = 0;
};

// Opens a movie file for reading: only as a local file (the name comes
// from the piece, so FFmpeg's other protocols, network ones among them,
// and playlists that name them are refused); FFmpeg's status.
int ff_open_file(AVFormatContext** format, const char* path);
// The file's best stream of `type` (an AVMediaType) with a decoder of
// this build for it in `decoder`: its index; AVERROR_DECODER_NOT_FOUND
// with the codec's name in `codec_name` when there is no such decoder;
// another negative when the file has no such stream.
int ff_find_stream(AVFormatContext* format, int type, const AVCodec** decoder, std::string* codec_name);
// One step of decoding `stream`: a frame into `frame` (0), or, while the
// decoder wants more (AVERROR(EAGAIN)), the next packet of the file fed to
// it (at the file's end, the decoder told to give what it still holds);
// any other status ends the stream.  Callers bound the steps they take.
int ff_decode_step(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, AVFrame* frame);

// Opens the file's picture stream: FF_OK or an FfError, with the cause in
// `why`.
int ffv_open(FfVideo* v, const char* path, std::string* why);
void ffv_close(FfVideo* v);
// Makes frame `n` (0..frames-1) the current one; false when it cannot be
// had (the frame stays what it was).
bool ffv_go_to(FfVideo* v, int64_t n);
// Paints the current frame scaled to w x h into the surface's clip.
void ffv_draw(FfVideo* v, XmoSurface* s, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Opens the file's sound stream, if it has one a decoder of this build
// reads: false leaves the movie silent (the cause in `why`).  `seconds` is
// the movie's length.
bool ffs_open(FfSound* s, const char* path, double seconds, std::string* why);
void ffs_close(FfSound* s);
// Hands the voice what it has room for, decoding as needed.
void ffs_feed(FfSound* s, const XmoHost* host);
