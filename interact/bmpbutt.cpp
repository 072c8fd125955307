// The "BmpButt" control: a push, toggle or radio button drawn from a symbol
// bitmap with a 3-D frame (see btnwnd.h).
#include <algorithm>

#include "interact/btnwnd.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/dlg.h"
#include "present/symbm.h"

using namespace pf;

namespace {

// The window's extra bytes.
constexpr int kNormal = 0;    // u16 bitmap number
constexpr int kPressed = 2;   // u16 bitmap number while pressed or checked
constexpr int kState = 4;     // u16, bit 15 pressed or checked
constexpr int kOffset = 6;    // u32: half the free width (low word) and height around the bitmap
constexpr int kExtra = 16;
constexpr WORD kDown = 0x8000;
constexpr int kOverlay = 128;   // the disabled pattern covers this much at most

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool down(HWND h) { return (GetWindowWord(h, kState) & kDown) != 0; }
int edge_width(HWND h) { return (style_of(h) & BMPBUTT_THIN) ? 1 : 2; }
// The window words hold numbers relative to the base, so the same offset serves both the up and
// the pressed bitmap.
int bitmap_of(HWND h) { return BMPBUTT_BITMAP_BASE + GetWindowWord(h, down(h) ? kPressed : kNormal); }

// The early return keeps a stream of mouse moves from repainting an unchanged button. UpdateWindow
// paints at once, so the press shows before further messages are handled.
void set_down(HWND h, bool on) {
    if (on == down(h)) return;
    SetWindowWord(h, kState, static_cast<WORD>(on ? kDown : 0));
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
}

// Posted rather than sent, so the parent reacts after the mouse message here has finished. The
// zero high word is the BN_CLICKED code.
void post_click(HWND h) {
    PostMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0), static_cast<LPARAM>(h));
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

void on_create(HWND h) {
    // The low byte of the window style carries the bitmap number. Both states start with it until
    // BMPBUTT_SET_BITMAP gives them different ones.
    const WORD number = static_cast<WORD>(style_of(h) & 0xFF);
    SetWindowWord(h, kNormal, number);
    SetWindowWord(h, kPressed, number);
    SetWindowWord(h, kState, 0);
    HDC dc = GetDC(h);
    int bw = 0, bh = 0;
    symbm_get_size(dc, BMPBUTT_BITMAP_BASE + number, &bw, &bh);
    ReleaseDC(h, dc);
    // Without a usable size the window keeps its own size and the offset stays zero.
    if (bw <= 0 || bh <= 0) return;
    const DWORD style = style_of(h);
    if (style & (BMPBUTT_SYMBOL | BMPBUTT_BITMAP_ONLY)) {
        // The symbol form needs room at the right and bottom for its shadow, so the window grows
        // by the edge width.
        const int extra = (style & BMPBUTT_SYMBOL) ? edge_width(h) : 0;
        SetWindowPos(h, 0, 0, 0, bw + extra, bh + extra, SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    // A bitmap larger than the client area is pinned to 0 instead of starting at a negative place.
    // For a 40 x 30 client and a 24 x 20 bitmap, x is 8 and y is 5, stored as 0x00050008.
    const int x = std::max(0, static_cast<int>(c.right - bw) / 2), y = std::max(0, static_cast<int>(c.bottom - bh) / 2);
    SetWindowLong(h, kOffset, static_cast<LONG>((y << 16) | (x & 0xFFFF)));
}

// The raised or pressed frame, the face and the centred caption.
void paint_framed(HWND h, HDC dc, const RECT& c) {
    const bool pressed = down(h);
    const int e = pressed ? 1 : edge_width(h);
    // Black goes over the whole area first; the face, one pixel smaller on each side, leaves it
    // showing as the outline.
    fill(dc, c.left, c.top, c.right, c.bottom, RGB(0, 0, 0));
    RECT in = c;
    InflateRect(&in, -1, -1);
    fill(dc, in.left, in.top, in.right, in.bottom, GetSysColor(COLOR_BTNFACE));
    const COLORREF tl = pressed ? GetSysColor(COLOR_BTNSHADOW) : RGB(255, 255, 255);
    const COLORREF br = pressed ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNSHADOW);
    fill(dc, in.left, in.top, in.right, in.top + e, tl);
    fill(dc, in.left, in.top, in.left + e, in.bottom, tl);
    // Drawn after the top and left edges, so the bottom and right colour owns the two corners
    // where the edges meet.
    fill(dc, in.left, in.bottom - e, in.right, in.bottom, br);
    fill(dc, in.right - e, in.top, in.right, in.bottom, br);
    char text[256] = {};
    if (GetWindowText(h, text, sizeof text) > 0) {
        // Restoring the saved state also takes the parent's font out of the DC, which matters
        // because this control does not own that font.
        const int saved = SaveDC(dc);
        HFONT font = static_cast<HFONT>(SendMessage(GetParent(h), WM_GETFONT, 0, 0));
        if (font) SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        RECT t = in;
        DrawText(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, saved);
    }
    const LONG offset = GetWindowLong(h, kOffset);
    // A pressed button moves its bitmap one pixel right and down; the caption stays where it is.
    const int shift = pressed ? 1 : 0;
    symbm_draw_masked(dc, bitmap_of(h), (offset & 0xFFFF) + shift, ((offset >> 16) & 0xFFFF) + shift, 3);
}

// The symbol raised over a shadow of the edge width, or pressed down onto it.
void paint_symbol(HWND h, HDC dc, const RECT& c) {
    const int e = edge_width(h);
    if (down(h)) {
        symbm_draw_masked(dc, bitmap_of(h), 1, 1, 3);
        return;
    }
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // The bars start one edge width in from the top and from the left, which makes the symbol look
    // lifted. In a 34 x 34 client with edge 2, the right bar covers columns 32-33 from row 2 down.
    fill(dc, c.right - e, c.top + e, c.right, c.bottom, shadow);
    fill(dc, c.left + e, c.bottom - e, c.right, c.bottom, shadow);
    symbm_draw_masked(dc, bitmap_of(h), 0, 0, 3);
}

// An 8 x 8 checkerboard through the pattern operation greys a disabled button.
void grey_out(HDC dc, const RECT& c) {
    // CreateBitmap expects rows aligned to 16 bits, so each 8-pixel row takes two bytes and the
    // second is padding.
    static const uint8_t kRows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, kRows, sizeof kRows);
    HBRUSH pattern = CreatePatternBrush(bm);
    HGDIOBJ old = SelectObject(dc, pattern);
    // The pattern's 0 bits come in the text colour: black ones whiten the
    // pixels under them, white ones leave them.
    const COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
    PatBlt(dc, 0, 0, std::min<int>(c.right, kOverlay), std::min<int>(c.bottom, kOverlay), BMPBUTT_DISABLED_ROP);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    // The old brush must go back first, because a brush still selected into a DC cannot be
    // properly deleted.
    SelectObject(dc, old);
    DeleteObject(pattern);
    DeleteObject(bm);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    // BeginPaint also has a pending erase done through WM_ERASEBKGND, so the parent's background
    // lies under the masked bitmap. The matching EndPaint is needed on every path.
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    const DWORD style = style_of(h);
    if (style & BMPBUTT_BITMAP_ONLY) symbm_draw_masked(dc, bitmap_of(h), 0, 0, 3);
    else if (style & BMPBUTT_SYMBOL) paint_symbol(h, dc, c);
    else paint_framed(h, dc, c);
    // The framed form is left out because it draws its own black outline.
    if ((style & WS_BORDER) && (style & (BMPBUTT_BITMAP_ONLY | BMPBUTT_SYMBOL))) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &c, black);
        DeleteObject(black);
    }
    // Comes last so that the pattern falls on the finished picture, border included.
    if (!IsWindowEnabled(h)) grey_out(dc, c);
    EndPaint(h, &ps);
}

// The parent class's background, or the system colour it names.
void erase(HWND h, HDC dc) {
    RECT c;
    GetClientRect(h, &c);
    const auto value = static_cast<uintptr_t>(GetClassLongPtr(GetParent(h), GCLP_HBRBACKGROUND));
    // A class background may be a real brush or a system colour index plus one. Values under 32
    // are read as the latter: 16 becomes index 15, the button face. Both 0, meaning no brush, and
    // 1 fall back to the window colour.
    if (value >= 32) {
        FillRect(dc, &c, static_cast<HBRUSH>(value));
        return;
    }
    const int index = value <= 1 ? COLOR_WINDOW : static_cast<int>(value) - 1;
    fill(dc, c.left, c.top, c.right, c.bottom, GetSysColor(index));
}

// Radio and toggle buttons clear the others of their group and stay down.
void latch(HWND h) {
    HWND parent = GetParent(h);
    // The group walk is circular, so coming back to this button ends it; a null result ends it
    // too.
    for (HWND o = GetNextDlgGroupItem(parent, h, FALSE); o && o != h; o = GetNextDlgGroupItem(parent, o, FALSE))
        SendMessage(o, BM_SETCHECK, 0, 0);
    set_down(h, true);
    // A toggle changes without telling the parent, while a radio button posts a click on each
    // press, even when it was already down.
    if (style_of(h) & BMPBUTT_RADIO) post_click(h);
}

bool inside(HWND h, LPARAM lp) {
    RECT c;
    GetClientRect(h, &c);
    // The coordinates are taken as signed, since a captured mouse can be left of or above the
    // window and reports negative values there.
    return PtInRect(&c, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != 0;
}

LRESULT bmpbutt_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CREATE: on_create(h); return 0;
    case WM_PAINT: paint(h); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: erase(h, static_cast<HDC>(w)); return 1;
    case BM_GETCHECK:
    case BMPBUTT_GET_CHECK:
        return down(h) ? 1 : 0;
    case BM_SETCHECK:
    case BMPBUTT_SET_CHECK:
        set_down(h, w != 0);
        return 0;
    case BMPBUTT_SET_BITMAP:
        // The halves of l choose the target: 0 sets the normal bitmap, a nonzero low word alone
        // the pressed one, and a nonzero high word both.
        if (l == 0 || HIWORD(l)) SetWindowWord(h, kNormal, static_cast<WORD>(w));
        if (LOWORD(l) || HIWORD(l)) SetWindowWord(h, kPressed, static_cast<WORD>(w));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click, and would be lost
    // if it were not handled as a press.
    case WM_LBUTTONDBLCLK:
        if (style_of(h) & BMPBUTT_BITMAP_ONLY) return 0;
        if (style_of(h) & (BMPBUTT_RADIO | BMPBUTT_TOGGLE)) {
            latch(h);
            return 0;
        }
        // Capture brings the moves and the release here even when the pointer has left the button.
        SetCapture(h);
        set_down(h, true);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off the button raises it and dragging back presses it again, as long as the
        // press began here.
        if (GetCapture() == h) set_down(h, inside(h, l));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() != h) return 0;
        ReleaseCapture();
        // The state is cleared before the click is posted, so the parent finds the button up. A
        // release outside cancels the click.
        set_down(h, false);
        if (inside(h, l)) post_click(h);
        return 0;
    default:
        break;
    }
    return DefWindowProc(h, m, w, l);
}

}  // namespace

int bmpbutt_register_class(HINSTANCE instance) {
    return btnwnd_register(instance, "BmpButt", bmpbutt_proc, kExtra, CS_DBLCLKS, 0);
}
