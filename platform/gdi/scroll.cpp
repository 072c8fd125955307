// ScrollDC: a block of pixels moved inside one DC, and the area it
// uncovered reported for repainting.
#include "platform/gdi/gdi.h"

namespace pf {

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* update_rect) {
    RECT src;
    if (scroll) src = *scroll;
    else if (GetClipBox(hdc, &src) == ERROR) return FALSE;
    RECT dst = src;
    OffsetRect(&dst, dx, dy);
    const int saved = SaveDC(hdc);
    if (!saved) return FALSE;
    if (clip) IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom);
    const BOOL ok = BitBlt(hdc, dst.left, dst.top, src.right - src.left, src.bottom - src.top, hdc, src.left,
                           src.top, SRCCOPY);
    RestoreDC(hdc, saved);
    if (!ok) return FALSE;
    // Uncovered: the scrolled area (cut to the clip) less where it went.
    RECT area = src;
    if (clip && !IntersectRect(&area, &src, clip)) area = RECT{};
    const HRGN left = CreateRectRgnIndirect(&area);
    const HRGN moved = CreateRectRgnIndirect(&dst);
    CombineRgn(left, left, moved, RGN_DIFF);
    if (update) CombineRgn(update, left, 0, RGN_COPY);
    if (update_rect) GetRgnBox(left, update_rect);
    DeleteObject(left);
    DeleteObject(moved);
    return TRUE;
}

}  // namespace pf
