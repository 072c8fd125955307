// Small palette utilities (see color.h).
#include <vector>

#include "present/color.h"
#include "present/colorpriv.h"

using namespace pf;

// Reads GDI palettes and the screen's colours. A palette's entries are counted first and fetched
// into a vector of that size, from which a memory block or a second palette is made. Each screen
// DC taken here is released again before its function returns, and nothing is kept between calls.
int pal_screen_depth() {
    HDC dc = GetDC(0);
    if (!dc) return 0;
    int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(0, dc);
    return depth;
}

int pal_entry_count(HPALETTE palette) {
    if (!palette) return 0;
    WORD count = 0;
    return GetObject(palette, sizeof count, &count) ? count : 0;
}

MemHandle pal_get_logpalette(HPALETTE palette) {
    std::vector<PALETTEENTRY> e(static_cast<size_t>(pal_entry_count(palette)));
    if (e.empty() || GetPaletteEntries(palette, 0, static_cast<UINT>(e.size()), e.data()) != e.size()) return 0;
    return colorpriv_new_block(e);
}

HPALETTE pal_copy(HPALETTE palette) {
    std::vector<PALETTEENTRY> e(static_cast<size_t>(pal_entry_count(palette)));
    if (e.empty()) return 0;
    GetPaletteEntries(palette, 0, static_cast<UINT>(e.size()), e.data());
    return gdi_create_palette(e.data(), static_cast<UINT>(e.size()));
}

COLORREF pal_entry_color(HPALETTE palette, int index) {
    PALETTEENTRY e;
    // GDI copies no entry for an index past the palette's end, and the 0 given then equals black,
    // so a caller cannot tell the two apart.
    if (index < 0 || !GetPaletteEntries(palette, static_cast<UINT>(index), 1, &e)) return 0;
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

int pal_nearest_system_index(COLORREF color) {
    HDC dc = GetDC(0);
    if (!dc) return -1;
    int n = 0;
    // A screen that is neither palette-based nor 4 bits deep leaves n at 0, and the result is -1.
    if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)
        n = GetDeviceCaps(dc, SIZEPALETTE);
    else if (pal_screen_depth() == 4)
        n = 16;
    std::vector<PALETTEENTRY> e(static_cast<size_t>(n));
    if (n) GetSystemPaletteEntries(dc, 0, static_cast<UINT>(n), e.data());
    ReleaseDC(0, dc);
    if (!n) return -1;
    // The temporary palette holds the system entries in their order, so an index found in it is
    // the system index.
    HPALETTE pal = gdi_create_palette(e.data(), static_cast<UINT>(n));
    if (!pal) return -1;
    UINT index = GetNearestPaletteIndex(pal, color);
    DeleteObject(pal);
    return index == CLR_INVALID ? -1 : static_cast<int>(index);
}

MemHandle pict_begin(void*, int, int) { return 0; }
int pict_free(MemHandle picture) {
    if (picture) mem_free(picture);
    return 1;
}
