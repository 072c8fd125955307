// Mouse cursors: the standard shapes (LoadCursor(0, IDC_x) gives the id
// itself as the handle), cursors made from AND/XOR masks, the cursor shown
// (SetCursor, also what DefWindowProc's WM_SETCURSOR calls) and the display
// count of ShowCursor.  The backend shows them (SDL) or records them
// (headless).  GetCursorPos and SetCursorPos are the window system's.
#pragma once
#include <cstddef>

#include "platform/backend/cursorids.h"
#include "platform/win/win.h"

namespace pf {

// A standard cursor for a null instance and an integer name (IDC_x);
// 0 otherwise: this program carries no cursor resources of its own.
HCURSOR LoadCursor(HINSTANCE inst, const char* name);
inline HCURSOR LoadCursor(HINSTANCE inst, int id) {
    return LoadCursor(inst, reinterpret_cast<const char*>(static_cast<uintptr_t>(id)));
}
// Masks are WORD-aligned rows, top row first, `plane_size` bytes each
// plane at least.  AND 1 / XOR 0 is transparent, AND 0 gives black (XOR 0)
// or white (XOR 1), AND 1 / XOR 1 inverts the screen (shown black by a
// backend that cannot invert).  Sizes 1..256; the hot spot is clamped
// inside.  0 for bad sizes or short planes.
HCURSOR CreateCursor(HINSTANCE inst, int hot_x, int hot_y, int width, int height, const void* and_plane,
                     const void* xor_plane, size_t plane_size);
// Standard cursors cannot be destroyed (TRUE, nothing happens).
BOOL DestroyCursor(HCURSOR cursor);
// Shows `cursor` (0 hides it) and returns the previous one; an unknown
// handle changes nothing and returns 0.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Raises or lowers the display count; the cursor shows while it is >= 0.
int ShowCursor(BOOL show);

// The image of a custom cursor (null for a standard or unknown one).
const Surface* cursor_image(HCURSOR cursor, POINT* hotspot);
// Back to the arrow, count 0, no custom cursors (tests).
void cursor_reset();

}  // namespace pf
