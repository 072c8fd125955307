// Button renderers: the standard kinds of a button definition drawn with
// lines, rectangles and stepped circles in three platform looks.  Each
// draws only frame, face and mark; the label comes afterwards (btn.h).
//
//   Windows 3.1   1 push button   7 check box (13 x 13)   8 radio button (13 x 13)
//   Windows       3 push button   4 check box (13 x 13)   5 radio button (12 x 12)
//   Macintosh     2 push button   9 check box (12 x 12)  10 radio button (12 x 12)
//   native        6, 11, 12: the Windows kinds with the newer look, else Windows 3.1
//
// A state (0-7) is pressed when 2 or 6, checked when 4, 6 or 7, disabled
// when 3 or 7.  Each renderer saves and restores the DC, draws in raster
// mode 13 and makes and deletes its own pens and brushes.  A mark box is
// centred in the box given, partly outside it when the box is smaller.
#pragma once
#include "platform/gdi/gdi.h"

struct BtnColors {
    pf::COLORREF window, frame, face, highlight, shadow, text, window_text;
};
// The system colours when the root icon asks for them and the display is
// not a 256-colour one without static colours; else the fixed grey set
// (window white, frame black, face 0xC0C0C0, highlight white, shadow
// 0x808080, text black).
void btn_system_colors(BtnColors* out);
// The grey of disabled Macintosh marks.
constexpr pf::COLORREF BTNR_MAC_GREY = 0x7F7F7F;

void btnr_draw_mac(pf::HDC dc, int state, const pf::RECT& box, int kind, int is_default);
void btnr_draw_win31(pf::HDC dc, int state, const pf::RECT& box, int kind, int is_default, int in_control);
void btnr_draw_win(pf::HDC dc, int state, const pf::RECT& box, int kind, int is_default);
// The kind after the native kinds are mapped by the look in use; 0 outside 1-12.
int btnr_map_kind(int kind);
// The renderer of the mapped kind; kinds outside 1-12 draw nothing.
void btnr_draw(pf::HDC dc, int kind, int state, const pf::RECT& box, int is_default, int in_control);
