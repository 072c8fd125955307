// Internals shared by the font and text modules of the graphics layer.
#pragma once
#include "platform/gdi/ft/ftfont.h"
#include "platform/gdi/priv.h"
#include "platform/gdi/text.h"

namespace pf::gdi {

// The engine font of the font selected in a DC (the stock system font when
// the DC holds none); 0 for an unknown DC or a font that cannot be made.
FontId font_of_dc(HDC hdc);
// The LOGFONT of the font selected in a DC; false for an unknown DC.
bool font_logfont_of_dc(HDC hdc, LOGFONTA* out);

}  // namespace pf::gdi
