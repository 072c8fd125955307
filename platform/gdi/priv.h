// Internals shared by the graphics modules: the object table, device
// context state, regions and the drawing target a call resolves to.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

namespace pf::gdi {

// System colour indexes that have a brush (GetSysColorBrush, COLOR_x + 1).
constexpr int kSysColors = 31;

// ---- regions (rgn.cpp) -------------------------------------------------------
// A union of rectangles kept as y-bands: rectangles sorted by top, then left;
// the rectangles of one band share top and bottom and do not touch.
struct Region {
    std::vector<RECT> rects;
};
Region rgn_from_rect(const RECT& r);
Region rgn_combine(const Region& a, const Region& b, int mode);
void rgn_offset(Region& r, int dx, int dy);
RECT rgn_box(const Region& r);
bool rgn_contains(const Region& r, int x, int y);
int rgn_kind(const Region& r);
Region rgn_intersect_rect(const Region& r, const RECT& rc);

// ---- objects (obj.cpp) ----------------------------------------------------------
struct DibSection;   // dib.cpp

struct Bitmap {
    Surface px;                 // mono bitmaps hold only black and white
    bool mono = false;
    HDC selected_in = 0;
    std::unique_ptr<DibSection> dib;
    Bitmap();
    ~Bitmap();
};

struct Pen {
    UINT style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush {
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool mono = false;                 // pattern of 0/1 bits, coloured by the DC
    std::array<uint32_t, 64> pat{};    // 8x8 pattern: pixels, or 0 / 1 when mono
};

struct Palette {
    std::vector<PALETTEENTRY> e;
};

// An object of another graphics module (fonts): its owner keeps the data.
struct Foreign {
    void* payload = nullptr;
    void (*destroy)(void*) = nullptr;
};

struct Object {
    DWORD type = 0;
    bool stock = false;
    int selected = 0;          // DCs holding it
    bool pending_delete = false;
    std::unique_ptr<Bitmap> bmp;
    Pen pen;
    Brush brush;
    Palette pal;
    Region rgn;
    Foreign foreign;
};

Object* obj_get(HGDIOBJ h, DWORD type);   // null when absent or of another type
Object* obj_any(HGDIOBJ h);
HGDIOBJ obj_add(Object o);
void obj_select(HGDIOBJ h);                 // selection counting
void obj_deselect(HGDIOBJ h);
Bitmap* bmp_get(HBITMAP h);
HBITMAP bmp_create(int w, int h, bool mono);   // white/black initial pixels
HPALETTE pal_default();
HBITMAP stock_bitmap();
HBRUSH sys_brush(int index);
void obj_reset();
// GetObject's LOGFONT of a font object's payload (font.cpp).
int font_get_object(void* payload, int size, void* out);

// ---- device contexts (dc.cpp) ------------------------------------------------------
enum class DcKind { Memory, Window, Screen };

struct DcState {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HPALETTE pal = 0;
    HBITMAP bmp = 0;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bkmode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretch = BLACKONWHITE;
    int polyfill = ALTERNATE;
    UINT textalign = 0;        // TA_* bits (text.cpp)
    int charextra = 0;         // SetTextCharacterExtra
    int mapmode = MM_TEXT;
    POINT winorg, vporg;
    SIZE winext{1, 1}, vpext{1, 1};
    POINT brushorg, pos;
    bool has_clip = false;
    Region clip;               // device coordinates
};

struct Dc {
    DcKind kind = DcKind::Memory;
    HWND hwnd = 0;
    bool whole_window = false;   // GetWindowDC: (0,0) is the window's corner
    bool has_sysrgn = false;   // BeginPaint: the update region limits drawing
    Region sysrgn;             // device coordinates
    bool force_bg = false;
    DcState st;
    std::vector<DcState> saved;
};

Dc* dc_get(HDC h);
HDC dc_create(DcKind kind, HWND hwnd);
void dc_destroy(HDC h);
void dc_reset();

// What one drawing call draws into, resolved at its start.
struct Target {
    Dc* dc = nullptr;
    Surface* s = nullptr;
    Bitmap* bmp = nullptr;      // memory DC: the selected bitmap
    POINT org;                  // device (0,0) in surface pixels
    POINT client_org;           // window DCs: client (0,0) in surface pixels
    bool mono = false;
    bool display = false;       // screen or window: mapped to the display depth
    std::vector<RECT> clip;     // surface coordinates, inside the surface
    RECT changed{};             // surface coordinates
};
// False when the DC is unknown or has nothing to draw into.
bool dc_begin(HDC h, Target& t);
// Writes changes back (DIB sections, display depth, window system).
void dc_end(Target& t);
void target_touch(Target& t, const RECT& surface_rect);
// Coordinates are kept within +-2^30 so that sums of a few never overflow.
inline int clamp32(int64_t v) {
    return static_cast<int>(v < -(1 << 30) ? -(1 << 30) : v > (1 << 30) ? (1 << 30) : v);
}
// Logical -> device and device -> logical (mapping mode).
POINT dc_lp_to_dp(const Dc& dc, POINT p);
POINT dc_dp_to_lp(const Dc& dc, POINT p);
RECT dc_rect_to_device(const Dc& dc, const RECT& r);
int dc_scale_x(const Dc& dc, int len);
bool dc_visible(HDC h, Region& area);   // device coordinates
// Resolved colours of a DC, as pixels for its target.
uint32_t dc_pixel(const Target& t, COLORREF c);
uint32_t mono_from_pixel(uint32_t p);

// ---- paints (rop.cpp) -----------------------------------------------------------------
// How a brush or pen paints one pixel: ink pixel or 8x8 pattern (`bits`
// marks transparent hatch background pixels), combined through a ROP2.
struct Ink {
    bool none = true;
    bool pattern = false;
    uint32_t solid = 0;
    std::array<uint32_t, 64> pat{};
    std::array<uint8_t, 64> skip{};
    POINT org;                  // surface coordinates of pattern (0,0)
    uint32_t at(int x, int y) const { return pattern ? pat[((y - org.y) & 7) * 8 + ((x - org.x) & 7)] : solid; }
    bool skipped(int x, int y) const { return pattern && skip[((y - org.y) & 7) * 8 + ((x - org.x) & 7)]; }
};
Ink ink_pen(const Target& t);
Ink ink_brush(const Target& t, HBRUSH brush);
Ink ink_color(uint32_t pixel);
// Paints [x0, x1) of surface row y, clipped, through rop2.
void paint_span(Target& t, const Ink& ink, int rop2, int y, int x0, int x1);
void paint_rect(Target& t, const Ink& ink, int rop2, RECT surface_rect);

// A source image for the blit core: a surface with optional coverage mask
// (pixels an RLE image skipped), and how its pixels turn into colours.
struct Source {
    const Surface* s = nullptr;
    bool mono = false;                      // pixels are black/white bits
    const std::vector<uint8_t>* cover = nullptr;   // 1 = pixel present
    uint32_t bk = 0;                        // colour source: its DC's background
    bool from_dib = false;                  // a DIB: colours map by nearness
};
// Blits src rect (sx, sy, sw, sh in source pixels) to dest rect (device
// coordinates), stretching, mirroring on negative sizes, with any ROP3.
BOOL blt_core(Target& t, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw,
              int sh, DWORD rop, const Surface* mask = nullptr, int mx = 0, int my = 0);

Source source_of(Target& s);

// ---- palettes and display (pal.cpp) -------------------------------------------------------
bool display_palette_mode();
uint32_t display_quantise(uint32_t pixel);
COLORREF pal_entry_colorref(HPALETTE h, UINT index, bool* ok);
UINT pal_nearest(const std::vector<PALETTEENTRY>& e, COLORREF c);
void pal_reset();
const PALETTEENTRY* static_colors();   // the 20 static colours, in order
const std::vector<PALETTEENTRY>& static_palette();   // the same as a list

// ---- DIB sections (dib.cpp) ----------------------------------------------------------------
void dib_sync_in(Bitmap& b);
void dib_sync_out(Bitmap& b, const RECT& changed);
void* dib_bits_pointer(Bitmap& b);
int dib_bit_count(const Bitmap& b);   // 0 when not a DIB section

}  // namespace pf::gdi
