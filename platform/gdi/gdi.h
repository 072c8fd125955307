// Software graphics with the platform's drawing vocabulary: device contexts,
// bitmaps, pens, brushes, regions, palettes, raster operations, shapes and
// device-independent bitmaps.  Windows and the screen are 32-bit BGRA
// surfaces; a bitmap keeps its pixels in its own format and every call
// draws into those stored values, touching only the pixels it draws.
//
// Objects are 32-bit handles into a table of this module.  Device bitmaps
// are 32-bit colour ("compatible") or 1-bit monochrome (black 0, white 1);
// DIB sections have any DIB format.
//
// Outside byte layouts (DIB headers, colour tables, DIB bits, LOGPALETTE
// blocks) are passed as byte pointers WITH their sizes and are read and
// written field by field; damaged input fails, it is never over-read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backend/surface.h"
#include "platform/win/types.h"
#include "platform/win/win.h"

namespace pf {

// ---- object types and stock objects --------------------------------------
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_PAL = 5, OBJ_FONT = 6,
                OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10;

constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6,
              BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
              DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17,
              DC_BRUSH = 18;

constexpr UINT PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
               PS_NULL = 5, PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(int r, int g, int b) { return 0x02000000u | RGB(r, g, b); }
// A pixel value of a colour-table bitmap, stored as it is.
constexpr COLORREF DIBINDEX(WORD n) { return 0x10FF0000u | n; }

// ---- DC state constants ---------------------------------------------------
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8,
              R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
              R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int MM_TEXT = 1, MM_ANISOTROPIC = 8;

// ---- raster operations ----------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

// ---- regions ----------------------------------------------------------------
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

// ---- shapes -----------------------------------------------------------------
constexpr UINT FLOODFILLBORDER = 0, FLOODFILLSURFACE = 1;

// ---- DIBs -------------------------------------------------------------------
constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// ---- palettes and device caps -----------------------------------------------
constexpr BYTE PC_RESERVED = 1, PC_EXPLICIT = 2, PC_NOCOLLAPSE = 4;
constexpr UINT SYSPAL_ERROR = 0, SYSPAL_STATIC = 1, SYSPAL_NOSTATIC = 2;
constexpr int TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38,
              LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106,
              COLORRES = 108;
constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 0x0001, RC_BITMAP64 = 0x0008, RC_DI_BITMAP = 0x0080,
              RC_PALETTE = 0x0100, RC_DIBTODEV = 0x0200, RC_STRETCHBLT = 0x0800,
              RC_STRETCHDIB = 0x2000;

// ---- system colours -------------------------------------------------------------
// The colours themselves (GetSysColor, COLOR_x) belong to the window system.
// A stock solid brush of a system colour; 0 for an unknown index.
HBRUSH GetSysColorBrush(int index);

// ---- structures -----------------------------------------------------------------
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;   // bytes of a WORD-aligned row at bmBitsPixel
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // a DIB section's bits, else null
};

struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth;         // x is the width
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    uintptr_t lbHatch = 0;   // BS_PATTERN: the HBITMAP
};

struct PALETTEENTRY {
    BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
    bool operator==(const PALETTEENTRY&) const = default;
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    BOOL fErase = FALSE;     // TRUE: the background still needs erasing
    RECT rcPaint;
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};

// The 40-byte DIB header, as fields.  gdi_read_bih / gdi_write_bih move it
// to and from its little-endian byte layout.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;       // negative: top-down rows
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
// Reads a 40-byte info header or a 12-byte core header (widened to the info
// fields); false when the bytes are too short or the size field is unknown.
bool gdi_read_bih(const void* data, size_t size, BITMAPINFOHEADER* out);
// Writes the 40-byte layout; false when size < 40.
bool gdi_write_bih(const BITMAPINFOHEADER& h, void* data, size_t size);

// ---- objects ---------------------------------------------------------------------
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
DWORD GetObjectType(HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// BITMAP for bitmaps, a WORD entry count for palettes, LOGPEN, LOGBRUSH.
// Returns the bytes written (or needed, with a null buffer); 0 on error.
int GetObject(HGDIOBJ obj, int size, void* out);

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// planes x bits must be 1 or 32 (or 24, stored as 32); bits are optional
// WORD-aligned rows of that depth, `bits_size` bytes long.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                     const void* bits, size_t bits_size = 0);
HBITMAP CreateBitmapIndirect(const BITMAP* bm, size_t bits_size = 0);
// The bitmap's pixels as WORD-aligned rows at its own depth (1 or 32 bits,
// top row first); returns the bytes copied, at most `count`.
LONG GetBitmapBits(HBITMAP bm, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bm, DWORD count, const void* bits);
// A discardable bitmap may lose its pixels while no DC holds it (memory
// pressure); selecting a discarded one fails, so its owner makes a new one.
BOOL gdi_set_bitmap_discardable(HBITMAP bm, BOOL on);
// Discards every discardable bitmap that no DC holds, as memory pressure
// would (tests); the number discarded.
int gdi_discard_bitmaps();
// The number of device contexts that exist (tests: what a module keeps).
int gdi_dc_count();
// Turns the fast paths of common drawing (solid copy-mode spans under one
// clip rectangle, plain stretches) off or on, so that tests can compare
// their pixels with the general path's.  On by default.
void gdi_set_fast_paths(BOOL on);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
// The brush copies the whole bitmap, which repeats at its own size from the
// brush origin.  A monochrome pattern is drawn in the DC's text (0 bits) and
// background (1 bits) colours current at drawing time.
HBRUSH CreatePatternBrush(HBITMAP bm);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
              HS_CROSS = 4, HS_DIAGCROSS = 5;

// ---- device contexts ----------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// GetDC(0) is the screen.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// The window system calls this for WM_ERASEBKGND (see drawtarget.h).
BOOL gdi_erase_background(HWND hwnd, HDC hdc);
// Installs gdi_erase_background as the window system's erase hook.
void gdi_install_erase_hook();

COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
// The colour of the DC brush (stock DC_BRUSH) while selected in or
// painted with this DC; white at first.
COLORREF SetDCBrushColor(HDC hdc, COLORREF c);
COLORREF GetDCBrushColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* out);
BOOL GetCurrentPositionEx(HDC hdc, POINT* out);

int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* out);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* out);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetWindowExtEx(HDC hdc, SIZE* out);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetViewportExtEx(HDC hdc, SIZE* out);
BOOL LPtoDP(HDC hdc, POINT* pts, int count);
BOOL DPtoLP(HDC hdc, POINT* pts, int count);

int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int level);

// Clip regions are kept in device coordinates, as the platform does.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
// SelectClipRgn with a region of one device rectangle, without a region
// object: for callers that clip each of many drawings to a rectangle.
int gdi_select_clip_rect(HDC hdc, const RECT& device_rect);
int IntersectClipRect(HDC hdc, int l, int t, int r, int b);
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, RECT* out);
// 1 with the clip region copied into rgn, 0 when the DC has none, -1 on error.
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL RectVisible(HDC hdc, const RECT* r);
BOOL PtVisible(HDC hdc, int x, int y);

int GetDeviceCaps(HDC hdc, int index);
// A memory DC that stands for another device (a printer): GetDeviceCaps
// answers from `caps`, and `destroyed` hears of its DeleteDC first.
struct GdiDevice {
    int (*caps)(HDC hdc, int index) = nullptr;
    void (*destroyed)(HDC hdc) = nullptr;
};
void gdi_set_dc_device(HDC hdc, const GdiDevice* device);

// ---- regions ---------------------------------------------------------------------
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* r);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
int GetRgnBox(HRGN rgn, RECT* out);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC hdc, HRGN rgn);
// The rectangles of a region (y-x banded), for callers that walk it.
std::vector<RECT> gdi_region_rects(HRGN rgn);

// ---- raster operations ------------------------------------------------------------
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// Foreground rop where the monochrome mask is 1, background rop where it is 0.
BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask,
             int mx, int my, DWORD rop);
// Moves the pixels of `scroll` (the whole surface when null) by (dx, dy);
// only pixels inside `clip` (when given) change.  The part of `scroll`
// (within `clip`) that nothing moved into is handed back, in logical
// coordinates, as a region in `update` and its bounds in `update_rect`
// (either may be null) for the caller to paint.
BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* update_rect);
// The result of the ternary raster operation `rop` (its index byte) on
// pattern, source and destination bits: the bitwise definition.
uint32_t gdi_rop3(uint32_t rop, uint32_t pat, uint32_t src, uint32_t dst);
// The result of the binary raster operation (R2_BLACK..R2_WHITE).
uint32_t gdi_rop2(int rop2, uint32_t pen, uint32_t dst);

// ---- shapes and pixels ---------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polys);
BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
BOOL Ellipse(HDC hdc, int l, int t, int r, int b);
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int ew, int eh);
BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
// A rectangle or an ellipse as Rectangle and Ellipse draw it with a solid
// pen of `pen_width` (0: a null pen) in `pen` and a solid brush in `brush`
// (`fill` false: a null brush) selected, the two given by value instead:
// nothing is made or selected, as a repaint draws many small shapes each
// in colours of its own.  TRUE when drawn (or nothing to draw); FALSE,
// with nothing drawn, when the shape needs the general path (another
// ROP2, format or clip, a pen wider than a pixel on a rectangle, a shape
// too wide for kept rows, fast paths off) or the DC is not one: the
// caller then selects the objects and draws as usual.
struct GdiSolidShape {
    int pen_width = 0;
    COLORREF pen = 0;
    bool fill = false;
    COLORREF brush = 0;
};
BOOL gdi_solid_rectangle(HDC hdc, const GdiSolidShape& s, int l, int t, int r, int b);
BOOL gdi_solid_ellipse(HDC hdc, const GdiSolidShape& s, int l, int t, int r, int b);
// `brush` may also be a system colour index + 1 (COLOR_WINDOW + 1 ...).
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* r);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF c, UINT type);
BOOL FloodFill(HDC hdc, int x, int y, COLORREF border);

// ---- device-independent bitmaps -----------------------------------------------------
// `info` is a packed header plus colour table (`info_size` bytes); `bits`
// holds `bits_size` bytes of pixel rows.  0 / GDI_ERROR on damaged input.
int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, size_t bits_size, const void* info, size_t info_size,
                  UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, size_t bits_size, const void* info,
                      size_t info_size, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, size_t bits_size,
              const void* info, size_t info_size, UINT usage);
// `info` is read (the wanted format) and written (header and colour table).
// With null bits only the header (bit count 0) or also the colour table is
// filled.  Returns the rows copied (or nonzero for a query), 0 on error.
int GetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, void* bits, size_t bits_size,
              void* info, size_t info_size, UINT usage);
HBITMAP CreateDIBitmap(HDC hdc, const void* header, size_t header_size, DWORD init,
                       const void* bits, size_t bits_size, const void* info, size_t info_size,
                       UINT usage);
// The bits pointer stays valid for the bitmap's life.  The bits are the
// bitmap's pixels: drawing changes them in place and the caller may write
// them between calls.
HBITMAP CreateDIBSection(HDC hdc, const void* info, size_t info_size, UINT usage, void** bits,
                         HANDLE section = 0, DWORD offset = 0);

// ---- palettes ------------------------------------------------------------------------
// `logpalette`: u16 version 0x300, u16 count, count x (red, green, blue, flags).
HPALETTE CreatePalette(const void* logpalette, size_t size);
HPALETTE gdi_create_palette(const PALETTEENTRY* entries, UINT count);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
BOOL AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
BOOL ResizePalette(HPALETTE pal, UINT count);
BOOL UnrealizeObject(HGDIOBJ obj);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL force_background);
UINT RealizePalette(HDC hdc);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);
COLORREF GetNearestColor(HDC hdc, COLORREF c);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out);
UINT GetSystemPaletteUse(HDC hdc);
UINT SetSystemPaletteUse(HDC hdc, UINT use);
HPALETTE CreateHalftonePalette(HDC hdc);

// ---- simulated display ------------------------------------------------------------------
// The depth the display reports (1, 4, 8, 16 or 32; default 32).  At 8 bits
// the display is a palette device: what is drawn on the screen or a window
// is mapped to the system palette (static colours plus realised entries),
// and a plain RGB colour given to a display DC matches the static colours
// only (PALETTERGB / PALETTEINDEX reach the DC's palette);
// at 1, 4 and 16 bits it is mapped to black/white, the 16 VGA colours or
// 5-6-5.  Returns 0, or -1 for an unsupported depth.
int gdi_set_display_depth(int bits);
int gdi_display_depth();

// Objects of other graphics modules (fonts) live in this table too: they
// select into DCs (GetCurrentObject gives them back), DeleteObject frees
// them through `destroy` once no DC holds them, and a stock one is never
// freed.  Only OBJ_FONT is taken.
HGDIOBJ gdi_add_object(DWORD type, void* payload, void (*destroy)(void*));
void* gdi_object_payload(HGDIOBJ obj, DWORD type);
// Makes `obj` (from gdi_add_object) the stock object of a font number.
BOOL gdi_set_stock_object(int index, HGDIOBJ obj);

// Drops every object and DC and the system palette state (tests).
void gdi_reset();
// Changes whenever every object is dropped, so a module keeping handles it
// made can tell they are gone without looking each one up.
uint32_t gdi_generation();

}  // namespace pf
