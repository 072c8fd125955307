// Fonts and text in device contexts: font objects made from LOGFONTs,
// their metrics, widths and extents of code-page text, font enumeration,
// and text output (TextOut, ExtTextOut, DrawText) into any DC.
//
// Text is bytes in the code page of the selected font's character set
// (1252 by default, 932 for SHIFTJIS_CHARSET or a DEFAULT_CHARSET font on
// a multi-byte system).  Sizes, extents and widths are device pixels;
// positions and rectangles are logical and go through the DC's mapping.
// Glyphs are antialiased on 32-bit targets with R2_COPYPEN; on monochrome
// targets, with any other ROP2 (R2_XORPEN ...) or a font asking for
// NONANTIALIASED_QUALITY they are drawn with their 1-bit masks through
// the DC's ROP2, so that drawing twice with R2_XORPEN restores the pixels.
#pragma once
#include <cstdint>

#include "platform/gdi/ft/fontdefs.h"
#include "platform/gdi/gdi.h"

namespace pf {

// ---- font creation ---------------------------------------------------------------
constexpr BYTE OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0;

// 0 for a null LOGFONT.  The face name is cut to 31 bytes.
HFONT CreateFontIndirect(const LOGFONTA* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                 DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face);

// ---- metrics of the DC's font -----------------------------------------------------------
BOOL GetTextMetrics(HDC hdc, TEXTMETRICA* out);
// With a null buffer: the size the platform's full structure takes
// (otmSize).  Otherwise fills `out` when `size` holds the structure and
// returns nonzero; 0 for a font that is not scalable or a short buffer.
UINT GetOutlineTextMetrics(HDC hdc, UINT size, OUTLINETEXTMETRICA* out);
// The face name of the DC's font, NUL-terminated in `size` bytes; returns
// the bytes copied without the NUL (the length needed with a null buffer,
// counting the NUL).
int GetTextFace(HDC hdc, int size, char* out);

// Extents include the DC's character extra after every character.
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int len, SIZE* out);
BOOL GetTextExtentPoint(HDC hdc, const char* text, int len, SIZE* out);
// How many characters fit in `max_extent` (into *fit when fit is not null)
// and the extent after each character (into dx, one entry per character)
// for the whole string.
BOOL GetTextExtentExPoint(HDC hdc, const char* text, int len, int max_extent, int* fit, int* dx,
                          SIZE* out);
// Advance widths of the character codes first..last (a byte, or
// lead << 8 | trail on a double-byte code page); out holds last-first+1.
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int32_t* out);
BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, int32_t* out);
BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, ABC* out);

// ---- enumeration ----------------------------------------------------------------------------
// Called for each face with a LOGFONT (face, character set, pitch and
// family, the default cell height) and its metrics at that size; a return
// of 0 stops the enumeration, whose result is the last value returned.
using FONTENUMPROC = int (*)(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD font_type, LPARAM lp);
// One call per face answering to `face` (every installed face when null).
int EnumFonts(HDC hdc, const char* face, FONTENUMPROC proc, LPARAM lp);
int EnumFontFamilies(HDC hdc, const char* family, FONTENUMPROC proc, LPARAM lp);

// ---- text state ------------------------------------------------------------------------------
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
// Returns the previous alignment, GDI_ERROR for an unknown DC.
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
// Extra pixels after every character of text output and extents; returns
// the previous value (0x80000000 for an unknown DC).
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);

// ---- output ------------------------------------------------------------------------------------
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;

BOOL TextOut(HDC hdc, int x, int y, const char* text, int len);
// ETO_OPAQUE fills `rect` with the background colour first; ETO_CLIPPED
// keeps the text inside it.  `dx` (optional) gives the advance after each
// byte: a double-byte character advances by the sum of its two entries,
// and the character extra is not added.  In the OPAQUE background mode the
// text's cells are filled with the background colour too.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT len,
                const int* dx);

constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
               DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
               DT_SINGLELINE = 0x0020, DT_NOCLIP = 0x0100, DT_EXTERNALLEADING = 0x0200,
               DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000;
// Formats text in a rectangle (len -1: up to the NUL).  Lines break at CR,
// LF and CR LF, and with DT_WORDBREAK at the last blank that keeps a line
// inside the width (a word wider than the rectangle stays whole).  "&x"
// underlines x and "&&" draws "&" unless DT_NOPREFIX.  DT_END_ELLIPSIS
// ends a line that is too wide with "..." inside the width.  DT_VCENTER and
// DT_BOTTOM apply to DT_SINGLELINE.  Drawing is clipped to the rectangle
// unless DT_NOCLIP.  DT_CALCRECT draws nothing and sets the rectangle's
// right and bottom to what the text needs.  Returns the height of the
// text (from the rectangle's top to the text's bottom with DT_VCENTER or
// DT_BOTTOM), 0 on error.
int DrawText(HDC hdc, const char* text, int len, RECT* rect, UINT format);

}  // namespace pf
