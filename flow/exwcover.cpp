// The cover window the menus lay over the presentation window: it takes
// the clicks that fall outside an open menu and paints nothing, so the
// presentation shows through.
#include "flow/exw.h"

#include "platform/ui/cursor.h"
#include "shell/quit.h"

using namespace pf;

namespace {

constexpr const char* kCoverClass = "LMW_COVER";

LRESULT cover_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
    case WM_NCHITTEST:
    case WM_NCPAINT:
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

bool register_cover_class() {
    WNDCLASS probe;
    if (GetClassInfo(main_get_instance(), kCoverClass, &probe)) return true;
    WNDCLASS wc;
    wc.lpfnWndProc = cover_proc;
    wc.hInstance = main_get_instance();
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kCoverClass;
    return RegisterClass(&wc) != 0;
}

}  // namespace

HWND exw_create_cover(HWND window) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r) || !register_cover_class()) return 0;
    HWND cover = CreateWindow(kCoverClass, "", WS_POPUP, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, 0,
                              0, main_get_instance(), nullptr);
    if (cover) ShowWindow(cover, SW_SHOWNA);
    return cover;
}
