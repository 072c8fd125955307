// The about box: a captionless dialog of class "LMAbout" showing the
// program's picture and the version text until a click or key, after 3
// seconds, or as a splash screen for the layout's splash time.
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/gdi/text.h"
#include "platform/ui/dlg.h"
#include "platform/backend/cursorids.h"
#include "platform/ui/cursor.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/mnsys.h"
#include "shell/mode.h"
#include "shell/util.h"

using namespace pf;

namespace {

constexpr const char* kClass = "LMAbout";
constexpr int kTemplate = 1100;
constexpr uint16_t kLayoutType = 261, kLayoutId = 261;
constexpr uint32_t kLayoutSize = 52;   // 26 i16
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTickMs = 3000;

struct AboutState {
    int splash = 0;
    const uint8_t* layout = nullptr;   // the locked layout, or null
    UINT_PTR timer = 0;
    DWORD shown_at = 0;
} g_about;

// A layout that tests put in place of the resource.
struct LayoutOverride {
    bool active = false;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
} g_override;

int field(int index) { return static_cast<int16_t>(mem_get_u16(g_about.layout + 2 * index)); }
// Layout B's six fields follow layout A's.
int base() { return (mode_word_b & MODE_B_ALT_ABOUT) ? 6 : 0; }

// The layout, or null (after a beep) when it is missing or short.
const uint8_t* lock_layout() {
    uint32_t size = g_override.size;
    const uint8_t* p = g_override.active ? g_override.bytes : res_load(0, kLayoutId, kLayoutType, &size);
    if (!p || size < kLayoutSize) {
        util_beep();
        return nullptr;
    }
    return p;
}

void on_create(HWND hwnd) {
    g_about.layout = lock_layout();
    if (!g_about.layout) {
        // Without its layout the box cannot be sized or painted: it ends at once.
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    int w = field(base()) + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int h = field(base() + 1) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    SetWindowPos(hwnd, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    g_about.timer = SetTimer(hwnd, kTimer, kTickMs, nullptr);
    g_about.shown_at = GetTickCount();
    SetFocus(hwnd);
}

// Bitmap 2 or 8 on 8 bits and more; else, or when it is missing, bitmap 4
// or 9 on white from the picture's origin to the bottom-right corner.
void paint_picture(HDC dc, const RECT& client) {
    bool b = base() != 0;
    int ox = field(base() + 2), oy = field(base() + 3);
    uint32_t size = 0;
    const uint8_t* dib = gdi_display_depth() >= 8 ? res_load(0, b ? 8 : 2, 2, &size) : nullptr;
    if (!dib) {
        dib = res_load(0, b ? 9 : 4, 2, &size);
        RECT white{ox, oy, client.right, client.bottom};
        FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    if (!dib || size < 40) return;
    uint32_t header = mem_get_u32(dib);
    int bw = static_cast<int32_t>(mem_get_u32(dib + 4)), bh = static_cast<int32_t>(mem_get_u32(dib + 8));
    int bits = mem_get_u16(dib + 14);
    uint32_t used = mem_get_u32(dib + 32);
    uint32_t colours = used ? used : (bits <= 8 ? 1u << bits : 0);
    uint32_t info = header + 4 * colours;
    if (header < 40 || info >= size || bw <= 0 || bh == 0) return;
    if (bh < 0) bh = -bh;
    int x = (field(base()) - bw - ox) / 2 + ox, y = (field(base() + 1) - bh - oy) / 2 + oy;
    StretchDIBits(dc, x, y, bw, bh, 0, 0, bw, bh, dib + info, size - info, dib, info, DIB_RGB_COLORS, SRCCOPY);
}

void on_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && g_about.layout) {
        RECT client;
        GetClientRect(hwnd, &client);
        paint_picture(dc, client);
        char text[256];
        config_get_version_text(text, sizeof text);
        HFONT font = static_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(ANSI_VAR_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOut(dc, field(base() + 4), field(base() + 5), text, static_cast<int>(std::strlen(text)));
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

void finish(HWND hwnd) { EndDialog(hwnd, IDOK); }

void on_timer(HWND hwnd) {
    if (!g_about.splash) {
        finish(hwnd);
        return;
    }
    DWORD limit = g_about.layout ? static_cast<DWORD>(field(22)) * 1000u : 0;
    if (GetTickCount() - g_about.shown_at >= limit) finish(hwnd);
}

LRESULT about_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(static_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        return 1;
    }
    case WM_PAINT: on_paint(hwnd); return 0;
    case WM_TIMER: on_timer(hwnd); return 0;
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: finish(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_DESTROY:
        g_about.layout = nullptr;
        if (g_about.timer) KillTimer(hwnd, kTimer);
        g_about.timer = 0;
        return DefDlgProc(hwnd, msg, wp, lp);
    default: return DefDlgProc(hwnd, msg, wp, lp);
    }
}

intptr_t no_dialog_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool register_class() {
    WNDCLASS wc;
    if (GetClassInfo(0, kClass, &wc)) return true;
    wc = WNDCLASS{};
    wc.lpfnWndProc = about_proc;
    wc.cbWndExtra = 30;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszClassName = kClass;
    return RegisterClass(&wc) != 0;
}

}  // namespace

void about_use_layout_for_test(const uint8_t* bytes, uint32_t size, int active) {
    g_override = LayoutOverride{active != 0, bytes, size};
}

intptr_t about_show(int splash) {
    g_about = AboutState{};
    g_about.splash = splash;
    intptr_t r = -1;
    if (register_class()) r = DialogBoxParam(0, MAKEINTRESOURCE(kTemplate), main_get_window(), no_dialog_proc, 0);
    if (r == -1 || r == 0) {
        // Sound is not built, so there is no playing sound to stop first.
        if (r == -1) util_beep();
        return r == -1 ? 0 : r;
    }
    return r;
}
