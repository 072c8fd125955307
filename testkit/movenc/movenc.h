// Movies for tests, the bench and the demo, encoded with FFmpeg's own
// encoders: solid or two-coloured frames (MPEG-4 part 2 or Motion JPEG)
// with an optional tone as 16-bit PCM, in the container the file's
// extension names (".avi", ".mov").  Kept out of l6testkit so that only
// the programs that make movies load FFmpeg.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct EncodedMovie {
    int width = 64, height = 48;
    int rate = 25;              // frames a second
    int frames = 10;
    std::string codec = "mpeg4";   // or "mjpeg"
    // Frame i's left half is left[i % size] and its right half right[i %
    // size] (0xRRGGBB); empty right: the whole frame is the left colour.
    std::vector<uint32_t> left = {0x2040C0};
    std::vector<uint32_t> right;
    int sound_rate = 0;         // 0: no sound
    int sound_channels = 1;
    int tone_hz = 440;          // a square tone at a quarter of full scale
    int quality = 2;            // the encoder's quantiser (1 best)
    // A moving texture over the colours (for timing real decoding; the
    // pixels then no longer match the colours exactly).
    bool textured = false;
};

// Writes the movie; "" on success, else what failed.
std::string tk_encode_movie(const std::string& path, const EncodedMovie& spec);

// The demo's movie (testkit/demo.h): its halves change colour every
// kDemoMovieHold frames, over a tone.
EncodedMovie tk_demo_movie();

// The colour of frame i at column x, as the spec paints it.
uint32_t tk_movie_colour(const EncodedMovie& spec, int frame, int x);

}  // namespace tk
