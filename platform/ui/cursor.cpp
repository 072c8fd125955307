// Cursors: standard ids, custom cursors from AND/XOR masks, the shown
// cursor and the display count, passed on to the backend.
#include "platform/ui/cursor.h"

#include <algorithm>
#include <map>

#include "platform/backend/backend.h"

namespace pf {

namespace {

// Handles are either standard ids, used as they are, or keys into a map of images built from
// masks. LoadCursor and CreateCursor hand them out, SetCursor makes one current, and ShowCursor
// moves a count. Both of the latter change one shared state and then let cursor_update_backend
// derive from it what the backend shows.
struct CustomCursor {
    Surface image;
    POINT hotspot;
};

struct CursorState {
    std::map<HCURSOR, CustomCursor> custom;
    HCURSOR next = 0x00C10000;   // apart from the standard ids, never reused
    HCURSOR current = IDC_ARROW;
    int count = 0;
};

// Built on first use, so a call from another file's static initializer still finds it constructed.
CursorState& cs() {
    static CursorState s;
    return s;
}

constexpr int kStandard[] = {IDC_ARROW,   IDC_IBEAM,   IDC_WAIT,    IDC_CROSS,   IDC_UPARROW,
                             IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL,
                             IDC_NO,      IDC_HAND,    IDC_APPSTARTING};

bool cursor_standard(HCURSOR c) {
    return std::find(std::begin(kStandard), std::end(kStandard), static_cast<int>(c)) != std::end(kStandard);
}

void cursor_show_hook(HCURSOR c) { SetCursor(c); }

// DefWindowProc's WM_SETCURSOR goes through SetCursor once this module is
// in the program.
void cursor_install() { win_set_cursor_hook(cursor_show_hook); }
// The initializer runs for its side effect. LoadCursor, CreateCursor and SetCursor install the
// hook again, which covers calls made before this constant is initialized.
const bool g_installed = (cursor_install(), true);

void cursor_update_backend() {
    const CursorState& s = cs();
    Backend& b = backend();
    // With no current cursor the backend's shape is left alone and just the visibility is sent.
    if (s.current) {
        auto it = s.custom.find(s.current);
        if (it != s.custom.end()) b.set_cursor(0, &it->second.image, it->second.hotspot);
        else b.set_cursor(static_cast<int>(s.current), nullptr, POINT{});
    }
    b.show_cursor(s.current != 0 && s.count >= 0);
}

bool mask_bit(const uint8_t* plane, size_t stride, int x, int y) {
    // The leftmost pixel is the high bit: x = 10 reads byte 1 of the row, shifted right by 5.
    return (plane[stride * y + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE inst, const char* name) {
    cursor_install();
    if (inst || !IS_INTRESOURCE(name)) return 0;
    HCURSOR id = static_cast<HCURSOR>(reinterpret_cast<uintptr_t>(name));
    return cursor_standard(id) ? id : 0;
}

HCURSOR CreateCursor(HINSTANCE, int hot_x, int hot_y, int width, int height, const void* and_plane,
                     const void* xor_plane, size_t plane_size) {
    cursor_install();
    if (width < 1 || height < 1 || width > 256 || height > 256 || !and_plane || !xor_plane) return 0;
    // Rows round up to whole 16-bit words: width 17 gives 2 words, so 4 bytes. The size check
    // below keeps mask_bit inside both planes.
    const size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;
    if (plane_size < stride * height) return 0;
    const auto* a = static_cast<const uint8_t*>(and_plane);
    const auto* x = static_cast<const uint8_t*>(xor_plane);
    CustomCursor c;
    c.image.resize(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            const bool and_bit = mask_bit(a, stride, i, y), xor_bit = mask_bit(x, stride, i, y);
            uint32_t px = 0;   // transparent
            if (!and_bit) px = xor_bit ? 0xFFFFFFFFu : 0xFF000000u;
            else if (xor_bit) px = 0xFF000000u;   // inverting: black where it cannot invert
            c.image.set(i, y, px);
        }
    // The size check above keeps both upper bounds at 0 or more, as clamp needs.
    c.hotspot = POINT{std::clamp(hot_x, 0, width - 1), std::clamp(hot_y, 0, height - 1)};
    CursorState& s = cs();
    HCURSOR h = s.next++;
    s.custom.emplace(h, std::move(c));
    return h;
}

BOOL DestroyCursor(HCURSOR c) {
    CursorState& s = cs();
    if (cursor_standard(c)) return TRUE;
    if (!s.custom.erase(c)) return FALSE;
    if (s.current == c) s.current = 0;   // the backend keeps its copy until the next SetCursor
    return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
    cursor_install();
    CursorState& s = cs();
    // Refused before any state changes. 0 also comes back when no cursor was current, so the
    // result alone does not tell the two apart.
    if (c && !cursor_standard(c) && !s.custom.count(c)) return 0;
    HCURSOR old = s.current;
    if (c == old) return old;
    s.current = c;
    cursor_update_backend();
    return old;
}

HCURSOR GetCursor() { return cs().current; }

int ShowCursor(BOOL show) {
    CursorState& s = cs();
    const bool was = s.count >= 0;
    s.count += show ? 1 : -1;
    // Only crossing between 0 and -1 changes visibility; going from -1 to -2 sends nothing.
    if (was != (s.count >= 0)) cursor_update_backend();
    return s.count;
}

// The pointer leads into the map entry: adding other cursors leaves it valid, destroying this one
// or resetting does not.
const Surface* cursor_image(HCURSOR c, POINT* hotspot) {
    auto it = cs().custom.find(c);
    if (it == cs().custom.end()) return nullptr;
    if (hotspot) *hotspot = it->second.hotspot;
    return &it->second.image;
}

void cursor_reset() {
    // Handle numbering starts over too, so handles kept from before may later name new cursors.
    cs() = CursorState{};
    (void)g_installed;
}

}  // namespace pf
