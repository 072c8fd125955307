// BMP files for tests and fuzz seeds: one raster written in each form a
// picture file can take: every info-header version (the 12-byte core
// header, 40, 52, 56, 108 and 124 bytes), rows bottom-up or top-down,
// colour tables, bit-field masks, and RLE8 / RLE4 streams that use every
// escape (end of line, delta, absolute runs, end of bitmap) and runs that
// overflow their row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// Colours 0xRRGGBB, top row first.  `palette` lists the colours the
// indexed forms' table holds, entry 0 first; every pixel's colour is in it.
struct BmpRaster {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;
};

struct BmpForm {
    std::string name;
    uint32_t header = 40;        // 12, 40, 52, 56, 108 or 124
    int bpp = 24;                // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;    // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    bool top_down = false;
    // Red, green and blue masks of bit fields (a 16-bit plain form is 5-5-5).
    uint32_t masks[3] = {0, 0, 0};
    // Run-length streams: pixels of palette entry 0 are skipped (delta and
    // end-of-line escapes) instead of written, and the last run of a row
    // claims more pixels than are left.
    bool skip_entry0 = false;
    bool overflow = false;
};

// The plain form every other is drawn against: 40 bytes, 24 bits, bottom-up.
BmpForm tk_bmp_plain();
// One of each form this writer knows, named.
std::vector<BmpForm> tk_bmp_forms();
// The BMP file of the raster in the form.
std::vector<uint8_t> tk_bmp_file(const BmpRaster& raster, const BmpForm& form);
// The run-length stream alone (compression 1 or 2), bottom row first.
std::vector<uint8_t> tk_bmp_rle(const BmpRaster& raster, const BmpForm& form);
// A raster of 13 x 9 in seven colours that gives every escape something
// to do: white on its border, runs, alternating pairs, single pixels,
// long mixed stretches, and entry 0 (navy) in holes, whole rows and row
// ends.  Every colour is exact at 5 bits a channel.
BmpRaster tk_bmp_sample();

}  // namespace tk
