// The image of an icon's graphic that the window module's zoom transitions
// scale: drawn once into a bitmap and stretched (bitmap mode), or kept
// loaded and drawn each frame through a scaling map mode (direct mode).
#include "present/color.h"
#include "present/fxint.h"
#include "present/pig.h"
#include "present/pigutl.h"
#include "store/rm.h"

using namespace pf;

namespace {

// The graphic with its texts (their embedded values the icon's), its
// corner at the dc's (0, 0).
void draw_graphic(HDC dc, MemHandle block, const FxZoom* z) {
    const Point at{0, 0};
    pig_draw_stream_into(block, z->object >> 16, dc, 0, z->icon, 0, &at);
}

}  // namespace

int fx_zoom_prepare(NodeId icon, FxZoom* z, int bitmap_mode) {
    *z = FxZoom{};
    const uint32_t object = pig_graphic_object(icon);
    MemHandle block = object ? rm_load_object(object) : 0;
    if (!block) return 0;
    Rect b{};
    if (!pig_get_bounds(block, 0, &b) || b.right <= b.left || b.bottom <= b.top) {
        rm_unlock_object(object, 0);
        return 0;
    }
    z->object = object;
    z->icon = icon;
    z->width = b.right - b.left;
    z->height = b.bottom - b.top;
    z->bounds = Rect{0, 0, z->width, z->height};
    if (!bitmap_mode) return 1;   // the object stays loaded
    HDC screen = GetDC(0);
    z->dc = CreateCompatibleDC(screen);
    HBITMAP bm = z->dc ? CreateCompatibleBitmap(screen, z->width, z->height) : 0;
    ReleaseDC(0, screen);
    if (!bm) {
        if (z->dc) DeleteDC(z->dc);
        rm_unlock_object(object, 0);
        *z = FxZoom{};
        return 0;
    }
    z->mode = 1;
    z->old_bitmap = SelectObject(z->dc, bm);
    if (HPALETTE p = color_get_palette()) {
        z->old_palette = SelectPalette(z->dc, p, FALSE);
        RealizePalette(z->dc);
    }
    PatBlt(z->dc, 0, 0, z->width, z->height, WHITENESS);
    draw_graphic(z->dc, block, z);
    rm_unlock_object(object, 0);
    return 1;
}

void fx_zoom_draw(HDC dc, const Rect& dest, const FxZoom* z) {
    if (!z || !z->width || dest.right <= dest.left || dest.bottom <= dest.top) return;
    if (z->mode == 1) {
        const int old = SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, z->dc, 0, 0, z->width,
                   z->height, SRCCOPY);
        SetStretchBltMode(dc, old);
        return;
    }
    MemHandle block = rm_get_loaded_block(z->object);
    if (!block) return;
    // Scaled through the dc's mapping, clipped to the destination; the
    // saved state gives the caller its own origins and clip back.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    if (pig_set_map_mode_scaled(dc, dest, z->bounds)) {
        draw_graphic(dc, block, z);
        pig_set_map_mode_text(dc);
    }
    RestoreDC(dc, saved);
}

void fx_zoom_free(FxZoom* z) {
    if (!z) return;
    if (z->mode == 1 && z->dc) {
        if (z->old_palette) SelectPalette(z->dc, z->old_palette, FALSE);
        DeleteObject(SelectObject(z->dc, z->old_bitmap));
        DeleteDC(z->dc);
    } else if (z->object) {
        rm_unlock_object(z->object, 0);
    }
    *z = FxZoom{};
}
