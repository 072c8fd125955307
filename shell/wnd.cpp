// The window registry and window helpers.
#include "shell/wnd.h"

#include <cstring>

#include "shell/mainwnd.h"
#include "shell/wbs.h"

using namespace pf;

namespace {

// The registry element, 14 bytes: u32 data, u16 kind, u32 window, u32 0.
constexpr uint16_t kElement = 14;
// A key descriptor holds the field's length in the high word and its offset in the low one: here 4
// bytes at offset 6, the window. It must change together with the layout in pack and unpack.
constexpr uint32_t kByWindow = (4u << 16) | 6;
constexpr uint32_t kByKind = (2u << 16) | 4;

ElementTable g_registry;
// Follows only wnd_set_capture and wnd_release_capture. A capture that Windows moves elsewhere is
// not noticed here.
HWND g_captured = 0;
HWND g_active_child = 0;

// The unpacked form of an element. The compiler aligns `window` to offset 8 here, while the
// element keeps it at 6, so the two are converted field by field and never copied whole.
struct Entry {
    uint32_t data;
    uint16_t kind;
    uint32_t window;
};

// The fields fill bytes 0 to 9. Clearing the buffer first gives the last four bytes their fixed 0
// and leaves nothing undefined in a stored element.
void pack(const Entry& e, uint8_t* out) {
    std::memset(out, 0, kElement);
    std::memcpy(out, &e.data, 4);
    std::memcpy(out + 4, &e.kind, 2);
    std::memcpy(out + 6, &e.window, 4);
}
Entry unpack(const uint8_t* in) {
    Entry e{};
    std::memcpy(&e.data, in, 4);
    std::memcpy(&e.kind, in + 4, 2);
    std::memcpy(&e.window, in + 6, 4);
    return e;
}

// Answers false for a registry that is not valid or a window that is not in it, and then leaves
// *out untouched, so callers read it only after true.
bool find_window(HWND hwnd, Entry* out) {
    if (!wbs_is_valid(&g_registry)) return false;
    uint8_t key[kElement], found[kElement];
    pack(Entry{0, 0, hwnd}, key);
    if (!wbs_find(&g_registry, key, found, kByWindow)) return false;
    *out = unpack(found);
    return true;
}

}  // namespace

// Frees whatever table was there before creating the new one, so running it again drops the old
// entries along with the remembered capture and active child.
int wnd_registry_init() {
    wbs_free(&g_registry);
    g_captured = g_active_child = 0;
    return wbs_create(&g_registry, kElement, nullptr) ? 1 : 0;
}

void wnd_registry_free() { wbs_free(&g_registry); }

// A null window is refused because 0 is what wnd_find_by_kind answers for "none". No search for an
// earlier entry of the same window is made, so register a window once.
int wnd_register(HWND hwnd, uint16_t kind, uint32_t data) {
    if (!wbs_is_valid(&g_registry) || !hwnd) return 0;
    uint8_t e[kElement];
    pack(Entry{data, kind, hwnd}, e);
    return wbs_append(&g_registry, e) ? 1 : 0;
}

void wnd_unregister(HWND hwnd) {
    if (!wbs_is_valid(&g_registry)) return;
    uint8_t key[kElement];
    pack(Entry{0, 0, hwnd}, key);
    wbs_find_delete(&g_registry, key, kByWindow);
}

// 0 means either an unregistered window or one registered with data 0; wnd_get_kind has the same
// double meaning for kind 0.
uint32_t wnd_get_data(HWND hwnd) {
    Entry e;
    return find_window(hwnd, &e) ? e.data : 0;
}

uint16_t wnd_get_kind(HWND hwnd) {
    Entry e;
    return find_window(hwnd, &e) ? e.kind : 0;
}

HWND wnd_find_by_kind(uint16_t kind) {
    if (!wbs_is_valid(&g_registry)) return 0;
    uint8_t key[kElement], found[kElement];
    pack(Entry{0, kind, 0}, key);
    return wbs_find(&g_registry, key, found, kByKind) ? unpack(found).window : 0;
}

HWND wnd_walk_registered(WndVisit visit, void* user) {
    HWND main = main_get_window();
    if (!main) return 0;
    // GW_CHILD gives the topmost child and GW_HWNDLAST its bottom sibling. The next window is
    // asked of w after the callback has run, so a callback that wants the walk to go on must not
    // destroy or reorder w.
    for (HWND w = GetWindow(GetWindow(main, GW_CHILD), GW_HWNDLAST); w; w = GetWindow(w, GW_HWNDPREV)) {
        Entry e;
        if (find_window(w, &e) && !visit(w, e.kind, e.data, user)) return w;
    }
    return 0;
}

// The record changes before any message goes out, so a handler that asks wnd_get_active_child sees
// the new state. Deactivating a window other than the recorded one leaves the record alone. The
// child that was active before gets no message from here.
void wnd_activate_child(HWND hwnd, int activate) {
    if (activate) g_active_child = hwnd;
    else if (hwnd == g_active_child) g_active_child = 0;
    if (!hwnd || !IsWindow(hwnd)) return;
    // A nonzero answer to this private message means the window has dealt with the focus itself;
    // otherwise it is given the focus below.
    LRESULT taken = SendMessage(hwnd, WM_USER + 100, activate, 0);
    SendMessage(hwnd, WM_NCACTIVATE, activate, 0);
    if (activate && !taken) wnd_set_focus(hwnd);
}

HWND wnd_get_active_child() { return g_active_child; }

// The order matters: deactivation needs a window that still exists, and unregistering before
// DestroyWindow keeps messages sent during destruction from finding the entry. If the active child
// went, the main window's topmost remaining child takes over, registered or not.
void wnd_destroy_registered(HWND hwnd) {
    // Noted now because the deactivation on the next line clears g_active_child.
    bool was_active = hwnd && hwnd == g_active_child;
    if (was_active) wnd_activate_child(hwnd, 0);
    wnd_unregister(hwnd);
    DestroyWindow(hwnd);
    if (was_active && main_get_window()) {
        HWND top = GetWindow(main_get_window(), GW_CHILD);
        if (top) wnd_activate_child(top, 1);
    }
}

// GetParent answers the owner for a popup window, so the style is tested first and anything but a
// true child gets 0.
HWND wnd_get_parent(HWND hwnd) {
    return (GetWindowLong(hwnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) ? GetParent(hwnd) : 0;
}

void wnd_get_window_rect(HWND hwnd, RECT* out) {
    GetWindowRect(hwnd, out);
    // MapWindowPoints takes the RECT as two POINTs, its top-left and bottom-right corners.
    if (HWND parent = wnd_get_parent(hwnd)) MapWindowPoints(0, parent, reinterpret_cast<POINT*>(out), 2);
}

// Measures the real window, so a caption and menu count in `top`. A window from (100,100) to
// (500,400) with a 392 x 269 client area starting at (104,127) gives 4, 27, 4, 4.
void wnd_get_frame_margins(HWND hwnd, RECT* out) {
    RECT w, c;
    GetWindowRect(hwnd, &w);
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    out->left = origin.x - w.left;
    out->top = origin.y - w.top;
    out->right = w.right - (origin.x + c.right);
    out->bottom = w.bottom - (origin.y + c.bottom);
}

// Puts the outer top-left corner at (x, y). If the frame makes 640 x 480 into (-4,-23,644,484), a
// call with (10,20) gives (10,20,658,527).
void wnd_rect_for_client(DWORD style, int menu, int x, int y, int width, int height, RECT* out) {
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, style, menu);
    OffsetRect(&r, x - r.left, y - r.top);
    *out = r;
}

// Puts the client area's corner at (x, y) and lets the frame lie outside it: the same numbers give
// (6,-3,654,504).
void wnd_rect_for_client_at(DWORD style, int menu, int x, int y, int width, int height, RECT* out) {
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, style, menu);
    OffsetRect(&r, x, y);
    *out = r;
}

// Top and left are corrected last so that they win for a rect larger than the screen. A 700 high
// rect at top 50 on a 600 high screen goes to -100 and then to 0, keeping its upper edge visible.
void wnd_keep_on_screen(RECT* r) {
    int cx = main_get_system_metric(SM_CXSCREEN), cy = main_get_system_metric(SM_CYSCREEN);
    if (r->bottom > cy) OffsetRect(r, 0, cy - r->bottom);
    if (r->right > cx) OffsetRect(r, cx - r->right, 0);
    if (r->top < 0) OffsetRect(r, 0, -r->top);
    if (r->left < 0) OffsetRect(r, -r->left, 0);
}

void wnd_move(HWND hwnd, int x, int y) {
    SetWindowPos(hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void wnd_set_size(HWND hwnd, int width, int height) {
    SetWindowPos(hwnd, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

// Also enables the window, so one disabled through wnd_enable_following takes input again once
// raised.
void wnd_bring_to_top(HWND hwnd) {
    BringWindowToTop(hwnd);
    EnableWindow(hwnd, TRUE);
}

void wnd_place_after(HWND hwnd, HWND other) {
    SetWindowPos(hwnd, other ? other : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void wnd_set_capture(HWND hwnd) {
    // SetCapture tells the window losing the capture at once, and during that message
    // wnd_get_captured still answers the old window. wnd_release_capture has the same order.
    SetCapture(hwnd);
    g_captured = hwnd;
}

void wnd_release_capture() {
    ReleaseCapture();
    g_captured = 0;
}

HWND wnd_get_captured() { return g_captured; }

void wnd_set_focus(HWND hwnd) { SetFocus(hwnd); }

void wnd_get_pos(HWND hwnd, POINT* out) {
    RECT r;
    wnd_get_window_rect(hwnd, &r);
    *out = POINT{r.left, r.top};
}

void wnd_get_client_rect(HWND hwnd, RECT* out) { GetClientRect(hwnd, out); }

SIZE wnd_get_client_size(HWND hwnd) {
    // Zeroed so that a failed GetClientRect yields the size 0 x 0.
    RECT r{};
    GetClientRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void wnd_get_main_client_rect(RECT* out) {
    *out = RECT{};
    if (HWND main = main_get_window()) GetClientRect(main, out);
}

namespace {
// The main window's client area on the screen, where the rects kept near
// it (dialogs, palettes) live.
RECT main_client_on_screen() {
    RECT r;
    wnd_get_main_client_rect(&r);
    POINT o{0, 0};
    if (HWND main = main_get_window()) ClientToScreen(main, &o);
    OffsetRect(&r, o.x, o.y);
    return r;
}
}  // namespace

// Only the position changes, never the size. With a client area from (100,100) to (740,580), a
// rect at left 900, top 50 ends at left 734, top 100. The top edge may not rise above the client
// area at all, while the sides may hang out until 6 pixels remain.
void wnd_keep_near_main(RECT* r, int check_screen) {
    constexpr int kReach = 6;
    RECT client = main_client_on_screen(), overlap;
    if (check_screen && !IntersectRect(&overlap, r, &client)) wnd_keep_on_screen(r);
    if (r->top < client.top) OffsetRect(r, 0, client.top - r->top);
    if (r->top > client.bottom - kReach) OffsetRect(r, 0, client.bottom - kReach - r->top);
    if (r->right < client.left + kReach) OffsetRect(r, client.left + kReach - r->right, 0);
    if (r->left > client.right - kReach) OffsetRect(r, client.right - kReach - r->left, 0);
}

void wnd_enable_following(HWND hwnd, HWND except, int enable) {
    for (HWND w = GetWindow(hwnd, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w != except) EnableWindow(w, enable ? TRUE : FALSE);
}
