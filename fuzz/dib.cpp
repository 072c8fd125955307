// Any bytes as a packed DIB: its sizes, a stretched draw into a 64 x 64 DC,
// the colour and edge masks of white, its palette, and the platform's own
// DIB reader given the raw bytes (header, table and bits as they claim to
// lie), damaged or not; and as a picture file's DIB of any header version
// (core, 40, 52, 56, 108, 124 bytes), decoded and drawn with its masks.
// Nothing may read outside the bytes.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/dib.h"

using namespace pf;

namespace {

// Images of at most 64K pixels: a few bytes of RLE may claim millions,
// and decoding those in every run would leave little time for the rest.
bool small(const BITMAPINFOHEADER& h) {
    const int64_t pixels = int64_t{h.biWidth} * h.biHeight;
    return pixels >= -65536 && pixels <= 65536;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    BITMAPINFOHEADER h;
    if (gdi_read_bih(data, size, &h)) {
        dib_num_colors(h);
        dib_palette_size(h);
        dib_image_size(h);
        // The platform's reader on the bytes as they are.
        const uint8_t* bits = small(h) ? dib_bits(data, size) : nullptr;
        if (bits) {
            const size_t info = static_cast<size_t>(bits - data);
            StretchDIBits(dc, 0, 0, 64, 64, 0, 0, h.biWidth, h.biHeight, bits, size - info, data, info,
                          DIB_RGB_COLORS, SRCCOPY);
            StretchDIBits(dc, 60, 60, -30, 20, 3, 2, 7, 9, bits, size - info, data, info, DIB_PAL_COLORS, SRCINVERT);
        }
    }
    // A picture file's DIB: header, masks and table where its version puts them.
    if (gdi_read_bih(data, size, &h) && dib_header_usable(h) && small(h) && dib_info_size(h) <= size) {
        DibView p;
        p.h = h;
        p.info = data;
        p.info_size = dib_info_size(h);
        p.bits = data + p.info_size;
        p.bits_size = size - p.info_size;
        if (dib_bits_fit(p)) {
            std::vector<uint32_t> px;
            dib_decode(p, DIB_RGB_COLORS, &px);
            const int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
            dib_stretch_draw(dc, p, Rect{1, 1, w, hh}, Rect{0, 0, 50, 40}, SRCAND);
            MemHandle m = 0;
            if (!dib_make_edge_mask(p, &m, RGB(255, 255, 255), 1) && m) mem_free(m);
        }
    }
    DibView v;
    if (!dib_view_packed(data, size, &v) && small(v.h)) {
        const int w = v.h.biWidth, hh = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
        dib_stretch_draw(dc, v, Rect{0, 0, w, hh}, Rect{0, 0, 64, 64}, SRCCOPY);
        dib_stretch_draw(dc, v, Rect{w / 3, hh / 3, w, hh}, Rect{5, 7, 40, 33}, SRCAND);
        MemHandle m = 0;
        if (!dib_make_color_mask(v, &m, RGB(255, 255, 255), 1)) mem_free(m);
        m = 0;
        if (!dib_make_edge_mask(v, &m, RGB(255, 255, 255), 0) && m) mem_free(m);
        if (HPALETTE pal = dib_create_palette(v)) DeleteObject(pal);
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return 0;
}
