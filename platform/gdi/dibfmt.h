// DIB formats: parsing headers, masks and colour tables into a pixel
// format, views of uncompressed DIB rows, and RLE8 / RLE4 decoding.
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

// A parsed DIB format: sizes and the pixel format (colour table as rgb).
struct DibInfo {
    BITMAPINFOHEADER h;
    int width = 0, height = 0;   // height is positive
    bool topdown = false;
    DWORD comp = BI_RGB;
    PixFmt fmt;
    size_t stride = 0;
    size_t header_bytes = 0;     // header + masks + table
    bool rle() const { return comp == BI_RLE8 || comp == BI_RLE4; }
};

// What a DIB section remembers of the header it was made from.
struct DibSection {
    DibInfo info;
};

// Parses header, masks and colour table; `pal` resolves DIB_PAL_COLORS.
// 0, or -1 for a damaged or unsupported format.
int parse(const uint8_t* p, size_t size, UINT usage, HPALETTE pal, DibInfo& d);
// Whether a header names 1, 4 or 8 bits a pixel (a colour table, maybe
// RLE); also true for one too short to tell, which parse then refuses.
bool dib_table_format(const uint8_t* p, size_t size);
// A view of scans [start, start + lines) of uncompressed bits as image
// rows; `first` receives the image row (top-down) of the view's row 0.
// -1 when the bits are shorter than the scans.
int dib_view(const DibInfo& d, const uint8_t* bits, size_t size, int start, int lines, Pix& out,
             int& first);
// RLE8 / RLE4 into top-down 8-bit indices (holes are index 0) with a
// coverage byte per pixel; a run past the end of its row is cut there.
// -1 when the stream ends before its end mark or moves off the image.
int dib_rle(const DibInfo& d, const uint8_t* bits, size_t size, std::vector<uint8_t>& idx,
            std::vector<uint8_t>& cover);

}  // namespace pf::gdi
