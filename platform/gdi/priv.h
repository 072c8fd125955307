// Internals shared by the graphics modules: the object table, device
// context state, regions and the drawing target a call resolves to.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/pix.h"
#include "platform/sys/bigbuf.h"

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
// The same in place: the region keeps its storage.
void rgn_set_rect(Region& g, const RECT& r);
Region rgn_combine(const Region& a, const Region& b, int mode);
void rgn_offset(Region& r, int dx, int dy);
RECT rgn_box(const Region& r);
bool rgn_contains(const Region& r, int x, int y);
int rgn_kind(const Region& r);
Region rgn_intersect_rect(const Region& r, const RECT& rc);

// ---- objects (obj.cpp) ----------------------------------------------------------
struct DibSection;   // dib.cpp

// A bitmap's pixels in its own format.  Device bitmaps are 1-bit
// monochrome (black 0, white 1) or 32-bit 0x00RRGGBB; DIB sections keep the
// format and row order they were made with, and their bits are the pixels.
//
// A repaint selects many small bitmaps once each, and by then their records
// have left the caches: what a selection, the next call's set-up and its
// pixel work read (the selection fields, the rows' layout, then the
// format's depth, masks, table, fill and flags) lies in the record's first
// two cache lines; the format's colour lookup and the DIB section's record
// come after.
struct alignas(64) Bitmap {
    HDC selected_in = 0;
    bool discardable = false;   // may be dropped while no DC holds it
    bool discarded = false;     // dropped: selecting it fails
    bool bottom_up = false;     // the first stored row is the bottom one
    int w = 0, h = 0;
    size_t stride = 0;
    BigVector<uint8_t> bits;
    PixFmt fmt;
    std::unique_ptr<DibSection> dib;
    Bitmap();
    ~Bitmap();
    bool mono() const { return fmt.mono; }
    RECT bounds() const { return RECT{0, 0, w, h}; }
    Pix pix() {
        uint8_t* top = bottom_up ? bits.data() + stride * (h - 1) : bits.data();
        const ptrdiff_t s = static_cast<ptrdiff_t>(stride);
        return Pix{top, bottom_up ? -s : s, w, h, &fmt};
    }
};
// Allocates w x h zero pixels of `f` (rows 4-byte aligned, top-down).
void bmp_alloc(Bitmap& b, int w, int h, const PixFmt& f);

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
    int pw = 0, ph = 0;                // pattern size: the whole bitmap's
    std::vector<uint32_t> pat;         // rgb pixels, or 0 / 1 when mono
    bool dc_color = false;             // DC_BRUSH: solid in the colour of the DC it paints for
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

// Drawing looks the same handles up again and again (the DC's pen, brush
// and bitmap, stock objects, the kept pens and brushes of a repaint's
// colours): a direct-mapped memo of recent lookups answers those in line.
// Map nodes never move, so a remembered address holds until its object is
// erased (which clears its slot).
struct ObjMemo {
    HGDIOBJ h = 0;
    Object* o = nullptr;
};
constexpr size_t kObjMemo = 1024;
extern ObjMemo g_obj_memo[kObjMemo];
Object* obj_lookup(HGDIOBJ h);   // the table itself; notes the answer in the memo
inline Object* obj_any(HGDIOBJ h) {
    const ObjMemo& m = g_obj_memo[h % kObjMemo];
    return m.h == h && m.o ? m.o : obj_lookup(h);
}
inline Object* obj_get(HGDIOBJ h, DWORD type) {   // null when absent or of another type
    Object* o = obj_any(h);
    return o && o->type == type ? o : nullptr;
}
HGDIOBJ obj_add(Object o);
void obj_select(HGDIOBJ h);                 // selection counting
void obj_deselect(HGDIOBJ h);
void obj_release(HGDIOBJ h, Object& o);    // obj_deselect with the object in hand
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
    COLORREF dc_brush = 0xFFFFFF;   // the DC brush's colour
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

// The bitmap a memory DC draws into as dc_begin last resolved it, kept
// for its next call: a repaint draws many shapes and blits into one DC
// between selections, and looking the bitmap up again cost as much as a
// small shape's own set-up.  Whatever changes the selected bitmap
// (SelectObject, RestoreDC) drops it through dc_bitmap_changed; its
// pixels' layout is read from it each time.  With it, the one rectangle
// the DC may draw into (its bitmap's bounds within its clip) when the DC
// has a clip of one rectangle or none; every change of the clip drops
// that through dc_clip_changed.
struct TargetMemo {
    bool ok = false;
    Bitmap* bmp = nullptr;   // a selected bitmap lives as long as it stays selected
    bool clip_ok = false;    // `clip` and `clip_empty` stand
    bool clip_empty = false;
    RECT clip{};
};

struct Dc {
    DcKind kind = DcKind::Memory;
    HWND hwnd = 0;
    bool whole_window = false;   // GetWindowDC: (0,0) is the window's corner
    bool has_sysrgn = false;   // BeginPaint: the update region limits drawing
    Region sysrgn;             // device coordinates
    bool force_bg = false;
    const GdiDevice* device = nullptr;   // another device's caps (a printer)
    DcState st;
    std::vector<DcState> saved;
    TargetMemo memo;
};
// Every change of a DC's selected bitmap goes through here.
inline void dc_bitmap_changed(Dc& dc) { dc.memo.ok = false; }
// Every change of a DC's clip goes through here.
inline void dc_clip_changed(Dc& dc) { dc.memo.clip_ok = false; }

// DCs looked up lately, answered in line (map nodes never move; an entry
// is cleared when its DC goes).  Slots by handle, as drawing alternates
// between a target and its work DCs.  Handles are numbered in order and
// a repaint makes new ones for its buffers while the work DCs live on:
// with only a few slots a buffer's handle can land in a work DC's slot,
// and the two then push each other out of it on every call all through a
// repaint.  Enough slots for the handles of many repaints keep them apart.
struct DcMemo {
    HDC h = 0;
    Dc* dc = nullptr;
};
constexpr size_t kDcMemo = 256;
extern DcMemo g_dc_memo[kDcMemo];
Dc* dc_lookup(HDC h);
inline Dc* dc_get(HDC h) {
    const DcMemo& m = g_dc_memo[h % kDcMemo];
    return h && h == m.h ? m.dc : dc_lookup(h);
}
HDC dc_create(DcKind kind, HWND hwnd);
void dc_destroy(HDC h);
void dc_reset();

// The rectangles a drawing call may touch.  Nearly every call has one or
// a few, so they live inside the call's Target; more spill to the heap.
class ClipRects {
public:
    ClipRects() = default;
    ClipRects(std::initializer_list<RECT> rs) { for (const RECT& r : rs) push_back(r); }
    void assign(const std::vector<RECT>& rs) {
        clear();
        for (const RECT& r : rs) push_back(r);
    }
    // The rectangles are inline while there are at most kInline of them
    // and in heap_ (never empty then) once there are more.
    void push_back(const RECT& r) {
        if (n_ < kInline) {
            small_.r[n_++] = r;
            return;
        }
        if (n_ == kInline) heap_.assign(small_.r, small_.r + n_);
        heap_.push_back(r);
        n_ = heap_.size();
    }
    void clear() {
        heap_.clear();
        n_ = 0;
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const RECT* begin() const { return n_ <= kInline ? small_.r : heap_.data(); }
    const RECT* end() const { return begin() + n_; }
    const RECT& operator[](size_t i) const { return begin()[i]; }

private:
    static constexpr size_t kInline = 4;
    // Left unset until used: every drawing call makes a Target, and
    // zeroing rectangles it may never hold cost more than a small shape's
    // own set-up.
    union Inline {
        Inline() {}
        RECT r[kInline];
    } small_;
    std::vector<RECT> heap_;
    size_t n_ = 0;
};

// What one drawing call draws into, resolved at its start.
struct Target {
    Dc* dc = nullptr;
    Pix px;                     // the pixels drawn into
    Surface* s = nullptr;       // screen or window: the backing surface
    Bitmap* bmp = nullptr;      // memory DC: the selected bitmap
    POINT org;                  // device (0,0) in surface pixels
    POINT client_org;           // window DCs: client (0,0) in surface pixels
    bool display = false;       // screen or window: mapped to the display depth
    ClipRects clip;             // surface coordinates, inside the surface
    RECT changed{};             // surface coordinates
};
// False when the DC is unknown or has nothing to draw into.
bool dc_begin(HDC h, Target& t);
// The same without the clip (t.clip stays empty): a blit's source.
bool dc_source(HDC h, Target& t);
// Writes changes back (DIB sections, display depth, window system).
void dc_end(Target& t);
// Notes a changed area for dc_end; drawing into a bitmap needs no note.
inline void target_touch(Target& t, const RECT& surface_rect) {
    if (!t.bmp) UnionRect(&t.changed, &t.changed, &surface_rect);
}
// Coordinates are kept within +-2^30 so that sums of a few never overflow.
inline int clamp32(int64_t v) {
    return static_cast<int>(v < -(1 << 30) ? -(1 << 30) : v > (1 << 30) ? (1 << 30) : v);
}
// Logical -> device and device -> logical (mapping mode).
// MM_TEXT, nearly every DC, is answered in line.
POINT dc_lp_to_dp_scaled(const Dc& dc, POINT p);
inline POINT dc_lp_to_dp(const Dc& dc, POINT p) {
    const DcState& s = dc.st;
    if (s.mapmode != MM_TEXT) return dc_lp_to_dp_scaled(dc, p);
    return POINT{clamp32(int64_t{p.x} - s.winorg.x + s.vporg.x), clamp32(int64_t{p.y} - s.winorg.y + s.vporg.y)};
}
POINT dc_dp_to_lp(const Dc& dc, POINT p);
// The device rectangle of a logical one, normalised.
inline RECT dc_rect_to_device(const Dc& dc, const RECT& r) {
    const POINT a = dc_lp_to_dp(dc, POINT{r.left, r.top}), b = dc_lp_to_dp(dc, POINT{r.right, r.bottom});
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
int dc_scale_x_scaled(const Dc& dc, int len);
inline int dc_scale_x(const Dc& dc, int len) { return dc.st.mapmode == MM_TEXT ? len : dc_scale_x_scaled(dc, len); }
bool dc_visible(HDC h, Region& area);   // device coordinates
// A colour reference that is a stored pixel value (DIBINDEX).
inline bool colorref_is_dibindex(COLORREF c) { return (c & 0xFFFF0000u) == DIBINDEX(0); }
// The rgb a DC means by a colour reference (palette indices resolved).
uint32_t dc_rgb(const Target& t, COLORREF c);
// The stored value a colour reference becomes on the DC's target (pens,
// brushes, text and fills; 1-bit targets by mono_value, with the DC's
// background reference deciding which colour is the background).
// dc_pixel answers the common case in line (see below); dc_pixel_any is
// the rule for every case.
inline uint32_t dc_pixel(const Target& t, COLORREF c);
uint32_t dc_pixel_any(const Target& t, COLORREF c);
// The value SetPixel stores: dc_pixel's, except that a 1-bit DIB takes the
// entry nearest the colour, as image pixels do.
uint32_t dc_point_value(const Target& t, COLORREF c);
// The two-colour rule of pens, brushes and solid fills on 1-bit formats:
// a colour matching an entry exactly takes it; the background colour
// (`is_bk`) takes the entry nearest its rgb; any other colour the opposite.
uint32_t mono_value(const PixFmt& f, uint32_t rgb, bool is_bk, uint32_t bk_rgb);
// The 32-bit format of display surfaces (every write opaque), and that of
// a palette display: system palette indices over the same surfaces, so that
// raster operations combine indices as on a 256-colour display.
const PixFmt& display_format();
const PixFmt& display_palette_format();   // pal.cpp
Pix surface_pix(Surface& s);

// Off in tests only: every drawing call then takes the general path, the
// reference the shortcuts are checked against (gdi_set_fast_paths).
extern bool g_fast_paths;

// ---- paints (rop.cpp) -----------------------------------------------------------------
// How a brush or pen paints one pixel: a value or a pattern of values
// (`skip` marks transparent hatch background pixels), through a ROP2.
struct Ink {
    bool none = true;
    bool pattern = false;
    uint32_t solid = 0;
    int pw = 1, ph = 1;
    std::vector<uint32_t> pat;
    std::vector<uint8_t> skip;
    POINT org;                  // surface coordinates of pattern (0,0)
    // Values and skips of [x0, x1) of row y.
    void row(int y, int x0, int x1, std::vector<uint32_t>& v, std::vector<uint8_t>& sk) const;
};
Ink ink_pen(const Target& t);
Ink ink_brush(const Target& t, HBRUSH brush);
Ink ink_color(uint32_t pixel);
// Paints [x0, x1) of surface row y, clipped, through rop2.
void paint_span(Target& t, const Ink& ink, int rop2, int y, int x0, int x1);
void paint_rect(Target& t, const Ink& ink, int rop2, RECT surface_rect);

// Most shapes are drawn in one solid colour, copied into 32-bit pixels
// under a single clip rectangle.  Their spans are written straight into
// the rows; the changed area is the bounding box of the spans, as the
// span-by-span path notes it.  Surface coordinates.
struct SolidSpans {
    uint8_t* base = nullptr;
    ptrdiff_t stride = 0;
    RECT clip{};
    uint32_t word = 0;
    PixWords words;            // `word` spread, for the stores
    bool none = true;          // a null ink: nothing is written
    RECT touched{};
    void span(int y, int x0, int x1) {
        if (none || y < clip.top || y >= clip.bottom) return;
        x0 = std::max(x0, static_cast<int>(clip.left));
        x1 = std::min(x1, static_cast<int>(clip.right));
        if (x0 >= x1) return;
        // The pixel stores may alias this record as far as the compiler
        // knows: everything is read and noted before them.
        uint8_t* const q = base + y * stride + 4 * static_cast<ptrdiff_t>(x0);
        const uint32_t w = word;
        if (touched.left >= touched.right) {
            touched = RECT{x0, y, x1, y + 1};
        } else {
            touched.left = std::min(touched.left, static_cast<LONG>(x0));
            touched.right = std::max(touched.right, static_cast<LONG>(x1));
            touched.top = std::min(touched.top, static_cast<LONG>(y));
            touched.bottom = std::max(touched.bottom, static_cast<LONG>(y + 1));
        }
        pix_fill_words(q, w, static_cast<size_t>(x1 - x0));
    }
    // A rectangle: its rows as spans, noted once.
    void fill(const RECT& r) {
        RECT x;
        if (none || !IntersectRect(&x, &r, &clip)) return;
        const size_t n = static_cast<size_t>(x.right - x.left);
        uint8_t* q = base + x.top * stride + 4 * static_cast<ptrdiff_t>(x.left);
        if (touched.left >= touched.right) touched = x;
        else UnionRect(&touched, &touched, &x);
        pix_fill_rows(q, stride, x.bottom - x.top, n, words);
    }
};
// Notes what the spans changed.
inline void solid_spans_end(Target& t, const SolidSpans& s) {
    if (s.touched.left < s.touched.right) target_touch(t, s.touched);
}

// A source image for the blit core: pixels with an optional coverage mask
// (pixels an RLE image skipped), and how its values turn into colours.
struct Source {
    Pix px;
    const std::vector<uint8_t>* cover = nullptr;   // 1 = pixel present
    uint32_t bk = 0;                        // DC source: its background, as a source value
    bool from_dib = false;                  // a DIB: colours map by their table or masks
};
// Blits src rect (sx, sy, sw, sh in source pixels) to dest rect (device
// coordinates), stretching, mirroring on negative sizes, with any ROP3.
BOOL blt_core(Target& t, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw,
              int sh, DWORD rop, const Pix* mask = nullptr, int mx = 0, int my = 0);

// The pixels of a DC's target as a blit source into `dest`.
Source source_of(Target& s, const Target& dest);

// ---- palettes and display (pal.cpp) -------------------------------------------------------
// The simulated display's bits per pixel; 8 is a palette display.  Read
// by every colour conversion, so kept in a plain variable.
extern int g_display_depth;
inline bool display_palette_mode() { return g_display_depth == 8; }

// Nearly every pen and brush colour is an RGB or PALETTERGB reference
// drawn into 32-bit 0x00RRGGBB pixels off a palette display: its value is
// the colour itself, as dc_pixel_any finds after its checks.  Shapes ask
// twice a call.
inline uint32_t dc_pixel(const Target& t, COLORREF c) {
    const PixFmt& f = *t.px.f;
    if ((c & 0xFD000000u) == 0 && f.bpp == 32 && f.mask[0] == 0xFF0000u && f.mask[1] == 0xFF00u &&
        f.mask[2] == 0xFFu && !display_palette_mode() && g_fast_paths)
        return pixel_from_colorref(c) & 0xFFFFFFu;
    return dc_pixel_any(t, c);
}
uint32_t display_quantise(uint32_t pixel);
COLORREF pal_entry_colorref(HPALETTE h, UINT index, bool* ok);
UINT pal_nearest(const std::vector<PALETTEENTRY>& e, COLORREF c);
void pal_reset();
const PALETTEENTRY* static_colors();   // the 20 static colours, in order
const std::vector<PALETTEENTRY>& static_palette();   // the same as a list

// ---- DIB sections (dib.cpp) ----------------------------------------------------------------
void* dib_bits_pointer(Bitmap& b);
int dib_bit_count(const Bitmap& b);   // 0 when not a DIB section
// Turns a new bitmap into a DIB section of the same size in the format of
// the section `model` (depth, masks, colour table, row order); its pixels
// are zero.  Nothing happens when `model` is no DIB section.
void dib_make_like(Bitmap& b, const Bitmap& model);

}  // namespace pf::gdi
