// Internals shared by the font and text modules of the graphics layer.
#pragma once
#include "platform/gdi/ft/ftfont.h"
#include "platform/gdi/priv.h"
#include "platform/gdi/text.h"

namespace pf::gdi {

// The engine font of the font selected in a DC (the stock system font when
// the DC holds none); 0 for an unknown DC or a font that cannot be made.
FontId font_of_dc(HDC hdc);
// The engine font a DC draws text with.  Under a scaling map mode that is
// the selected font made again at its size in device pixels (its height
// by the vertical scale; its width, when the scales differ, by the
// horizontal one), and *acquired is set: the caller releases it.
// Otherwise it is font_of_dc's font and *acquired is cleared.
FontId font_for_drawing(HDC hdc, bool* acquired);
// The LOGFONT of the font selected in a DC; false for an unknown DC.
bool font_logfont_of_dc(HDC hdc, LOGFONTA* out);

}  // namespace pf::gdi
