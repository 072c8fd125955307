// The presentation's part of the main window's messages: painting and the
// palette (see scr.h).
#include "present/color.h"
#include "present/scr.h"

using namespace pf;

int scr_window_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
    switch (msg) {
    case WM_PAINT: {
        if (hwnd != scr_get_window()) return 0;
        RECT r{};
        if (GetUpdateRect(hwnd, &r, FALSE)) {
            scr_rect_to_presentation(&r);
            scr_invalidate(r, 8);
        }
        scr_update_now();
        ValidateRect(hwnd, nullptr);
        *result = 0;
        return 1;
    }
    case WM_ERASEBKGND:
        // The paint covers the whole window from the buffers.
        *result = 1;
        return 1;
    case WM_PALETTECHANGED:
        color_on_palette_changed(static_cast<HWND>(wp));
        *result = 0;
        return 1;
    case WM_QUERYNEWPALETTE:
        color_on_activate();
        *result = 1;
        return 1;
    case WM_ACTIVATE:
        // Seen on the way; the window's own handling follows.
        if (LOWORD(wp) == WA_INACTIVE) color_on_deactivate();
        else color_on_activate();
        return 0;
    case WM_ACTIVATEAPP:
        if (!wp) color_on_deactivate();
        return 0;
    default:
        return 0;
    }
}
