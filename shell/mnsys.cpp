// The system menu's additions and state, and the version text.
#include "shell/mnsys.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/ui/menu.h"
#include "shell/lmpr.h"
#include "shell/mainwnd.h"
#include "shell/mode.h"
#include "shell/str.h"
#include "shell/util.h"

using namespace pf;

namespace {

HBITMAP g_bitmap = 0;
HMENU g_popup = 0;
int g_popup_owned = 0;

constexpr int kAboutString = 6700;

// GetMenuState answers 0xFFFFFFFF when the menu holds no item with that id.
bool has_command(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != 0xFFFFFFFFu; }

// Copies every item of the system menu, state, id and text, into the pop-up.
bool copy_items(HMENU from, HMENU to) {
    int n = GetMenuItemCount(from);
    for (int i = 0; i < n; ++i) {
        UINT state = GetMenuState(from, static_cast<UINT>(i), MF_BYPOSITION);
        char text[256] = {};
        GetMenuString(from, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // Only these state bits are passed on. For an item that opens a submenu, GetMenuState also
        // packs the submenu's item count into the high byte, which AppendMenu would read as flags.
        UINT flags = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
        if (!AppendMenu(to, flags, GetMenuItemID(from, i), (state & MF_SEPARATOR) ? nullptr : text)) return false;
    }
    return true;
}

}  // namespace

// Returns 1 without making anything when the window has no system menu, and 0 when the pop-up
// cannot be made or filled. A bitmap that could not be made is not counted as a failure.
int mnsys_init() {
    HMENU sys = GetSystemMenu(main_get_window(), FALSE);
    if (!sys) return 1;
    g_bitmap = mnsys_make_menu_bitmap();
    g_popup = CreatePopupMenu();
    g_popup_owned = 0;
    if (!g_popup) return 0;
    // The test keeps a repeated call from adding a second separator and command to the same system
    // menu.
    if (!has_command(sys, MNSYS_ABOUT_COMMAND)) {
        char about[64];
        str_load(about, sizeof about, kAboutString, 0);
        if (!AppendMenu(sys, MF_SEPARATOR, 0, nullptr) || !AppendMenu(sys, MF_STRING, MNSYS_ABOUT_COMMAND, about))
            return 0;
    }
    // The copy comes last so that the pop-up also receives the about command just added.
    return copy_items(sys, g_popup) ? 1 : 0;
}

void mnsys_shutdown() {
    if (g_bitmap) DeleteObject(g_bitmap);
    g_bitmap = 0;
    // Once a menu bar has taken the pop-up, the bar destroys it; destroying it here as well would
    // free the handle twice.
    if (g_popup && !g_popup_owned) DestroyMenu(g_popup);
    g_popup = 0;
    g_popup_owned = 0;
    ui_menu_release_font();
}

HBITMAP mnsys_make_menu_bitmap() {
    HBITMAP image = LoadBitmap(0, MAKEINTATOM(OBM_CLOSE));
    BITMAP bm;
    if (!image || !GetObject(image, sizeof bm, &bm)) {
        if (image) DeleteObject(image);
        return 0;
    }
    // An odd column falls to the right half: a bitmap 37 wide gives half 18 and a result 19 wide.
    int half = bm.bmWidth / 2;
    bool win95 = util_has_win95_ui() != 0;
    int w = win95 ? 16 : bm.bmWidth - half, h = win95 ? 16 : bm.bmHeight;
    HDC src = CreateCompatibleDC(0), dst = CreateCompatibleDC(0);
    // The result is made compatible with the screen. A new memory DC holds a monochrome bitmap, so
    // one made compatible with it would lose the colours.
    HDC screen = GetDC(0);
    HBITMAP out = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(0, screen);
    if (src && dst && out) {
        HGDIOBJ old_src = SelectObject(src, image), old_dst = SelectObject(dst, out);
        // With the Windows 95 look the half is scaled to 16 by 16; otherwise it is copied at its
        // own size.
        if (win95) {
            StretchBlt(dst, 0, 0, w, h, src, half, 0, bm.bmWidth - half, bm.bmHeight, SRCCOPY);
        } else {
            BitBlt(dst, 0, 0, w, h, src, half, 0, SRCCOPY);
            // The line at its right edge parts it from the bar's first item.
            RECT edge{w - 1, 0, w, h};
            FillRect(dst, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        // Both bitmaps are taken out of their DCs before the clean-up: image is deleted below,
        // which fails for a bitmap still selected, and out is handed to the caller, who must be
        // able to select it elsewhere.
        SelectObject(src, old_src);
        SelectObject(dst, old_dst);
    } else if (out) {
        DeleteObject(out);
        out = 0;
    }
    if (src) DeleteDC(src);
    if (dst) DeleteDC(dst);
    DeleteObject(image);
    return out;
}

// Works by position on whatever menu is passed, the system menu or its copy. For a maximized
// window with all the styles, outside the Windows 95 look, Restore and Minimize are enabled while
// Size, Move and Maximize are grey.
void mnsys_enable_items(HMENU menu) {
    HWND w = main_get_window();
    LONG style = GetWindowLong(w, GWL_STYLE);
    bool max = IsZoomed(w), min = IsIconic(w), win95 = util_has_win95_ui() != 0;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        UINT id = GetMenuItemID(menu, i);
        bool grey = false;
        switch (id) {
        case SC_SIZE: grey = !(style & WS_THICKFRAME) || max || min; break;
        case SC_MOVE: grey = max; break;
        case SC_MINIMIZE: grey = !(style & WS_MINIMIZEBOX) || min; break;
        case SC_MAXIMIZE: grey = win95 || !(style & WS_MAXIMIZEBOX) || max; break;
        case SC_RESTORE: grey = !max && !min; break;
        // Separators and other commands, the about command among them, keep the state they have;
        // the continue skips the EnableMenuItem call.
        default: continue;
        }
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (grey ? MF_GRAYED : MF_ENABLED));
    }
}

int mnsys_is_mouse_select(uint32_t flags) { return (flags & 0x8000) ? 1 : 0; }
int mnsys_popup_owned() { return g_popup_owned; }
HMENU mnsys_popup() { return g_popup; }
void mnsys_set_popup_owned(int owned) { g_popup_owned = owned ? 1 : 0; }

void config_get_version_text(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Emptied first, so that the early return below leaves a valid empty string.
    buffer[0] = 0;
    // The version is strings 3, 4, 1, 5 and 6 in turn; those missing add nothing.
    char version[256] = {}, part[128];
    for (int id : {3, 4, 1, 5, 6}) {
        str_load(part, sizeof part, id, 0);
        size_t n = std::strlen(version);
        // strncat writes its NUL beyond the count it is given, hence the 1 held back: the text
        // stops at 255 bytes in the 256-byte array.
        std::strncat(version, part, sizeof version - n - 1);
    }
    char kind[64], marker[64], format[64];
    // The first call of mode_detect_mmx in a process runs the test and rewrites the settings
    // switch, so asking for the version text can have that effect.
    str_load(kind, sizeof kind, mode_detect_mmx() ? 7813 : 7810, 0);
    str_load(marker, sizeof marker, str_is_dbcs_code_page() ? 9 : 8, 0);
    str_load(format, sizeof format, 2, 0);
    // The marker is not tested, since an empty one still gives a usable text.
    if (!version[0] || !kind[0] || !format[0]) return;
    lmpr_format(buffer, size, format, static_cast<const char*>(version), static_cast<const char*>(kind),
                static_cast<const char*>(marker));
}
