// Device-independent bitmaps: measuring packed DIBs (header, colour table,
// bits), converting device bitmaps to packed DIBs, drawing them, palettes
// from their colour tables, and the one-bit masks of transparent drawing:
// every pixel of the key colour (colour mask), or only the key-coloured
// areas that touch the image's edges (edge mask).
//
// DIB bytes come with their sizes and are read field by field; the pixels
// themselves are decoded by the platform's DIB calls, so every format the
// platform reads (RLE included) is handled alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"
#include "shell/rect.h"

constexpr int DIB_HEADER_SIZE = 40;
constexpr int DIB_ERR_NO_MEMORY = 8;
// Flag of dib_from_bitmap: leave out the bitmap's last row (mask bitmaps
// are made one row taller than their image).
constexpr int DIB_DROP_LAST_ROW = 0x8000;
// Compression value 4 has no decoder here: its pixels count as opaque.
constexpr pf::DWORD DIB_COMP_OPAQUE = 4;

// ---- measuring ----
int dib_num_colors(const pf::BITMAPINFOHEADER& h);
int dib_palette_size(const pf::BITMAPINFOHEADER& h);
// Row bytes (DWORD-aligned) and image bytes, 64 bits wide so that no
// header can wrap them.
int64_t dib_row_size(const pf::BITMAPINFOHEADER& h);
int64_t dib_image_size(const pf::BITMAPINFOHEADER& h);
void dib_set_rgbquad(pf::COLORREF c, uint8_t* dst);

// A copy of an image's header with a two-entry colour table of its own, for
// mask passes, monochrome images and stretching into a bitmap (the stored
// table is never written).
struct DibTwoColours {
    uint8_t info[DIB_HEADER_SIZE + 8];
    DibTwoColours(const uint8_t* header, pf::COLORREF c0, pf::COLORREF c1) {
        for (int i = 0; i < DIB_HEADER_SIZE; ++i) info[i] = header[i];
        mem_put_u32(info + 32, 2);
        dib_set_rgbquad(c0, info + 40);
        dib_set_rgbquad(c1, info + 44);
    }
};

// A packed DIB seen in place: header, header plus table, bits.
struct DibView {
    pf::BITMAPINFOHEADER h;
    const uint8_t* info = nullptr;   // header and colour table
    size_t info_size = 0;
    const uint8_t* bits = nullptr;
    size_t bits_size = 0;            // the bits' bytes as far as the data holds them
};
// 1 when the header is a sane 40-byte one: width and height 1..32768
// (height either sign) with at most 4M pixels, one plane, 1/4/8/16/24/32
// bits, a compression the format knows (0-4) and fits its depth, and a
// colour count the depth allows.
int dib_header_sane(const pf::BITMAPINFOHEADER& h);
// The same rules for a header of any version that picture files carry:
// the 12-byte core header and the 40-byte header with its later forms of
// 52, 56, 108 and 124 bytes (their added masks, colour space and profile
// fields are not needed to draw).
int dib_header_usable(const pf::BITMAPINFOHEADER& h);
// 1 for the size field of one of those versions.
int dib_header_version(uint32_t size);
// Header, bit-field masks and colour table in bytes, as the header's
// version lays them out: masks after a 40-byte header but inside the later
// ones, three bytes a table entry after a core header.
size_t dib_info_size(const pf::BITMAPINFOHEADER& h);
// Views a packed DIB of `size` bytes; 0, or 11 when the header is not sane
// or the table or the image's bits lie past the data.
int dib_view_packed(const uint8_t* dib, size_t size, DibView* out);
// The bits of a packed DIB; null when the header or table is damaged.
const uint8_t* dib_bits(const uint8_t* dib, size_t size);
// 1 when the view's bits hold the whole image (RLE: at least its stated
// size), so a blit reads nothing the data lacks.
int dib_bits_fit(const DibView& v);

// The view's pixels decoded to 0x00RRGGBB, top row first (width x height);
// compression 4 gives nothing (false).  `usage` says how the table reads.
bool dib_decode(const DibView& v, pf::UINT usage, std::vector<uint32_t>* out);

// ---- device bitmaps ----
MemHandle dib_from_bitmap(pf::HBITMAP bm, int flags, int bits_per_pixel, pf::HPALETTE palette);
MemHandle dib_capture_selected(pf::HDC dc);
// 1 drawn, 0 failed.
int dib_draw_block(pf::HDC dc, MemHandle dib, const Rect& src, const Rect& dst, pf::DWORD rop);
int dib_stretch_draw(pf::HDC dc, const DibView& v, const Rect& src, const Rect& dst, pf::DWORD rop);

// ---- palettes ----
// Each colour-table entry's nearest index in the palette into `out`
// (dib_num_colors bytes).
void dib_map_to_palette(const DibView& v, uint8_t* out, pf::HPALETTE palette);
MemHandle dib_logpalette_from_table(const uint8_t* table, int count);
pf::HPALETTE dib_create_palette_from_block(MemHandle logpalette);
pf::HPALETTE dib_create_palette(const DibView& v);

// ---- masks ----
// The key colour is white for every caller.  The masks are one-bit packed
// DIBs, bottom-up, bit 0 where the mask's area is: with `black_key` the
// table is (black, white), so the area is black; without, (white, black).
int dib_make_color_mask(const DibView& v, MemHandle* out, pf::COLORREF key, int black_key);
// Only key areas that reach the border (4-connected, as a surface flood
// fill spreads); *out is 0 when there is none.
int dib_make_edge_mask(const DibView& v, MemHandle* out, pf::COLORREF key, int black_key);
// A monochrome device bitmap: key pixels 0 (black), others 1 (white).
pf::HBITMAP dib_make_mask_bitmap(const DibView& v, pf::COLORREF key);
