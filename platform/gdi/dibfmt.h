// DIB formats: parsing headers, masks and colour tables, and turning
// pixel rows (plain, bit fields, RLE8, RLE4) into 32-bit pixels and back.
// Shared by the DIB calls (dib.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gdi/priv.h"

namespace pf::gdi {

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
inline void wr32(uint8_t* p, uint32_t v) { wr16(p, v); wr16(p + 2, v >> 16); }

// A parsed DIB format: sizes, colours (as pixels), masks.
struct DibInfo {
    BITMAPINFOHEADER h;
    int width = 0, height = 0;   // height is positive
    bool topdown = false;
    int bpp = 0;
    DWORD comp = BI_RGB;
    uint32_t mask[3] = {0, 0, 0};
    int shift[3] = {0, 0, 0}, bits[3] = {0, 0, 0};
    std::vector<uint32_t> colors;
    size_t stride = 0;
    size_t header_bytes = 0;     // header + masks + table
};

struct DibSection {
    DibInfo info;
    std::vector<uint8_t> bits;
};

// Sets channel i (0 red, 1 green, 2 blue) of a bit-field format.
void set_mask(DibInfo& d, int i, uint32_t m);
// Parses header, masks and colour table; `pal` resolves DIB_PAL_COLORS.
// 0, or -1 for a damaged or unsupported format.
int parse(const uint8_t* p, size_t size, UINT usage, HPALETTE pal, DibInfo& d);
void decode_row(const DibInfo& d, const uint8_t* r, uint32_t* out);
// Decodes scans [start, start + lines) given in `bits` into a top-down
// surface of image rows [top, bottom) (RLE images: always every row);
// `cover` marks decoded pixels and stays empty when all of them were.
int decode(const DibInfo& d, const uint8_t* bits, size_t size, int start, int lines, int top,
           int bottom, Surface& s, std::vector<uint8_t>& cover);
// Pixels [x0, x1) of a row into the DIB row at d's format.
void encode_row(const DibInfo& d, const uint32_t* in, uint8_t* r, int x0, int x1);

}  // namespace pf::gdi
