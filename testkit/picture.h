// Small picture files of the common formats, written by the test kit's
// own encoders (PNG and JPEG through SDL_image's writers; GIF, TGA, PCX
// and TIFF byte by byte here), for tests, fuzz seeds, the demo and the
// benchmarks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Pixels top row first.
struct TestPicture {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    Rgba at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A picture of w x h in four quadrants (top left, top right, bottom left,
// bottom right); with `hole` a transparent square in its middle, a quarter
// of each side.
TestPicture tk_quadrants(int w, int h, Rgba tl, Rgba tr, Rgba bl, Rgba br, bool hole = false);
// A photograph-like picture: smooth gradients with a little noise.
TestPicture tk_photo(int w, int h, uint32_t seed);

// PNG, 8-bit RGBA (RGB when every pixel is opaque).
std::vector<uint8_t> tk_png(const TestPicture& p);
// JPEG of the quality (1..100).
std::vector<uint8_t> tk_jpeg(const TestPicture& p, int quality = 90);
// GIF89a of at most 256 colours; transparent pixels (alpha below 128) take
// a transparent index.
std::vector<uint8_t> tk_gif(const TestPicture& p);
// An animated GIF of the frames (all of the first's size), each shown for
// a tenth of a second; transparency as tk_gif's, per frame.
std::vector<uint8_t> tk_gif_frames(const std::vector<TestPicture>& frames);
// TGA, uncompressed: 32 bits when a pixel is not opaque, else 24; rows top
// first.
std::vector<uint8_t> tk_tga(const TestPicture& p);
// PCX version 5, 8 bits with a 256-colour palette, run-length coded; at
// most 256 colours.
std::vector<uint8_t> tk_pcx(const TestPicture& p);
// TIFF, little-endian, uncompressed 8-bit RGB in one strip.
std::vector<uint8_t> tk_tiff(const TestPicture& p);

// The data of an imported-picture record (a graphic's record 154, from
// its byte 46) that embeds the bytes with the format name, such as
// "kVeaCfFormat_JPEG", under the media name.
std::vector<uint8_t> tk_embedded_picture(const std::vector<uint8_t>& bytes, const std::string& format,
                                         const std::string& name = "picture");

}  // namespace tk
