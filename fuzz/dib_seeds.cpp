// Writes seed DIBs for fuzz_dib into the folder given: every depth, bit
// fields, RLE8 and RLE4, top-down rows, and white areas on and off the
// border; and the DIB of each form a BMP file takes (every header version,
// top-down rows, bit fields, run-length streams with their escapes).
//
//   fuzz_dib_seeds seeds/
#include <cstdio>
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/bmp.h"
#include "testkit/pig.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint32_t> px(49);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 7 == 0 || i == 24) ? 0 : 1;
    seeds.push_back(tk::tk_dib_packed(7, 7, 1, {0xFFFFFF, 0x000000}, px));
    seeds.push_back(tk::tk_dib_packed(7, 7, 4, {0xFFFFFF, 0xFF0000}, px));
    seeds.push_back(tk::tk_dib_packed(7, 7, 8, {0xFFFFFF, 0x00FF00}, px));
    std::vector<uint32_t> rgb;
    for (uint32_t p : px) rgb.push_back(p ? 0x204080 : 0xFFFFFF);
    seeds.push_back(tk::tk_dib_packed(7, 7, 24, {}, rgb));
    seeds.push_back(tk::tk_dib_packed(7, 7, 32, {}, rgb));
    std::vector<uint32_t> w16;
    for (uint32_t p : px) w16.push_back(p ? 0x1234 : 0x7FFF);
    seeds.push_back(tk::tk_dib_packed(7, 7, 16, {}, w16));
    std::vector<uint8_t> bf = tk::tk_dib_header(3, 2, 16, 3, 0, 0);
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        for (int i = 0; i < 4; ++i) bf.push_back(static_cast<uint8_t>(m >> (8 * i)));
    bf.insert(bf.end(), {0xFF, 0xFF, 0, 0xF8, 0x1F, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    seeds.push_back(bf);
    std::vector<uint8_t> r8 = tk::tk_dib_header(6, 2, 8, 1, 12, 2);
    r8.insert(r8.end(), {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 6, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 0, 0, 1});
    seeds.push_back(r8);
    std::vector<uint8_t> r4 = tk::tk_dib_header(6, 2, 4, 2, 8, 2);
    r4.insert(r4.end(), {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 6, 0x10, 0, 0, 4, 0x01, 0, 1});
    seeds.push_back(r4);
    std::vector<uint8_t> top = tk::tk_dib_packed(7, 7, 24, {}, rgb);
    top[8] = 0xF9;
    top[9] = top[10] = top[11] = 0xFF;   // height -7
    seeds.push_back(top);
    // A BMP file's DIB follows its 14-byte file header, bits after the table.
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    for (const tk::BmpForm& form : tk::tk_bmp_forms()) {
        const std::vector<uint8_t> file = tk::tk_bmp_file(raster, form);
        seeds.emplace_back(file.begin() + 14, file.end());
    }
    for (size_t i = 0; i < seeds.size(); ++i) seed_write(dir, static_cast<int>(i), seeds[i]);
    return 0;
}
