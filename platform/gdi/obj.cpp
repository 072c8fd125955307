// The object table: handles, stock objects, creation, selection and deletion
// of bitmaps, pens, brushes, palettes and regions.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/priv.h"
#include "platform/sys/bigbuf.h"

namespace pf::gdi {

namespace {

// Keeps every GDI object in one map keyed by handle, with a small memo of recent lookups and a
// separate array of stock handles in front of it. Creation functions build an Object and pass it
// to obj_add, which issues the handle; the stock objects are built on first need. Selection counts
// how many holders an object has, and DeleteObject frees it at once or leaves that to the last
// release. The bitmap functions check sizes, allocate pixels, and convert between stored rows and
// the WORD-aligned rows callers use. After obj_reset the next use builds a new stock set.
struct Table {
    std::unordered_map<HGDIOBJ, Object> objs;
    HGDIOBJ next = 0x1000;          // never reused, so a stale handle stays invalid
    HBITMAP stock_bitmap = 0;       // the 1x1 monochrome bitmap of new memory DCs
    HBRUSH sys_brush[kSysColors] = {};
};

// The stock handles sit outside the table, set before any code runs (all
// zero): drawing asks for them several times a shape, and a check of a
// plain flag costs less than reaching the table first.
struct Stock {
    bool ready = false;
    // Indexed by stock number. A number that nothing has filled stays 0, which GetStockObject
    // hands back as "no such object".
    HGDIOBJ h[DC_BRUSH + 1] = {};
};
constinit Stock g_stock;

// Built on first call, so code running during static initialisation elsewhere can already use it.
Table& tab() {
    static Table t;
    return t;
}

// Both limits apply: 16384 x 1024 is exactly 16 << 20 pixels and passes, while 16384 x 1025 has
// legal sides but is refused.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 16ll << 20;   // 64 MB of 32-bit pixels

HGDIOBJ add_stock(Object o) {
    o.stock = true;
    return obj_add(std::move(o));
}

Object solid_brush_obj(COLORREF c) {
    Object o;
    o.type = OBJ_BRUSH;
    o.brush.style = BS_SOLID;
    o.brush.color = c;
    return o;
}

// A width below 1 is stored as 1, so a pen created with width 0 also reports 1 through GetObject.
Object pen_obj(UINT style, int width, COLORREF c) {
    Object o;
    o.type = OBJ_PEN;
    o.pen = Pen{style, width < 1 ? 1 : width, c};
    return o;
}

void make_stock_now() {
    Table& t = tab();
    // Set before anything is added, so a call that comes back through make_stock during the build
    // returns at once instead of starting a second set.
    g_stock.ready = true;
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), RGB(0, 0, 0)};
    // Relies on the stock brush numbers running from white at 0 to black at 4, in the same order
    // as greys.
    for (int i = 0; i <= BLACK_BRUSH; ++i) g_stock.h[i] = add_stock(solid_brush_obj(greys[i]));
    Object nb;
    nb.type = OBJ_BRUSH;
    nb.brush.style = BS_NULL;
    g_stock.h[NULL_BRUSH] = add_stock(std::move(nb));
    g_stock.h[WHITE_PEN] = add_stock(pen_obj(PS_SOLID, 1, RGB(255, 255, 255)));
    g_stock.h[BLACK_PEN] = add_stock(pen_obj(PS_SOLID, 1, 0));
    g_stock.h[NULL_PEN] = add_stock(pen_obj(PS_NULL, 1, 0));
    Object pal;
    pal.type = OBJ_PAL;
    pal.pal.e.assign(static_colors(), static_colors() + 20);
    g_stock.h[DEFAULT_PALETTE] = add_stock(std::move(pal));
    t.stock_bitmap = bmp_create(1, 1, true);
    // bmp_create makes an ordinary, deletable bitmap, so the stock mark has to be added
    // afterwards.
    t.objs[t.stock_bitmap].stock = true;
    Object dcb = solid_brush_obj(RGB(255, 255, 255));
    dcb.brush.dc_color = true;
    g_stock.h[DC_BRUSH] = add_stock(std::move(dcb));
}

inline void make_stock() {
    if (!g_stock.ready) make_stock_now();
}

// One slot per remainder: handles that differ by a multiple of kObjMemo share a slot, and the
// latest lookup wins. Users must therefore compare the stored handle before trusting the pointer.
ObjMemo& memo_slot(HGDIOBJ h) { return g_obj_memo[h % kObjMemo]; }

// Drops the memo entry first, since its pointer dies with the map entry. The foreign part is
// copied out before the erase, and its destroy callback runs last, when the handle no longer
// resolves.
void free_object(HGDIOBJ h) {
    auto it = tab().objs.find(h);
    if (it == tab().objs.end()) return;
    if (memo_slot(h).h == h) memo_slot(h) = ObjMemo{};
    Foreign f = it->second.foreign;
    tab().objs.erase(it);
    if (f.destroy) f.destroy(f.payload);
}

}  // namespace


ObjMemo g_obj_memo[kObjMemo];

// A remembered object needs no stock check: the stock objects exist.
Object* obj_lookup(HGDIOBJ h) {
    make_stock();
    auto it = tab().objs.find(h);
    if (it == tab().objs.end()) return nullptr;
    ObjMemo& m = memo_slot(h);
    // Keeping a pointer into the map is sound because unordered_map never moves its elements, even
    // on a rehash. Only erasing the object invalidates it, so free_object and obj_reset clear the
    // memo.
    m = ObjMemo{h, &it->second};
    return m.o;
}

// Does not build the stock set itself, because make_stock_now adds its objects through here.
HGDIOBJ obj_add(Object o) {
    Table& t = tab();
    HGDIOBJ h = t.next++;
    t.objs.emplace(h, std::move(o));
    return h;
}

void obj_select(HGDIOBJ h) {
    if (Object* o = obj_any(h)) ++o->selected;
}

// The count stops at zero. h must be the handle of o, and o may be gone on return: the last
// release frees an object that DeleteObject has marked.
void obj_release(HGDIOBJ h, Object& o) {
    if (o.selected > 0) --o.selected;
    if (o.selected == 0 && o.pending_delete) free_object(h);
}

void obj_deselect(HGDIOBJ h) {
    if (Object* o = obj_any(h)) obj_release(h, *o);
}

Bitmap* bmp_get(HBITMAP h) {
    Object* o = obj_get(h, OBJ_BITMAP);
    return o ? o->bmp.get() : nullptr;
}

// Rows are padded to 4 bytes in storage, unlike the 2-byte rows of the CreateBitmap and
// GetBitmapBits interface. Pixels start at zero.
void bmp_alloc(Bitmap& b, int w, int h, const PixFmt& f) {
    b.w = w;
    b.h = h;
    b.fmt = f;
    b.stride = pix_stride(w, f.bpp, 4);
    big_buffer_reserve(b.bits, b.stride * h);
    b.bits.assign(b.stride * h, 0);
}

// Returns 0 for an empty or oversized bitmap. A monochrome one maps bit 0 to black and bit 1 to
// white.
HBITMAP bmp_create(int w, int h, bool mono) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<int64_t>(w) * h > kMaxPixels)
        return 0;
    Object o;
    o.type = OBJ_BITMAP;
    o.bmp = std::make_unique<Bitmap>();
    PixFmt f;
    if (mono) {
        f.bpp = 1;
        f.mono = true;
        f.colors = {0x000000u, 0xFFFFFFu};
    }
    bmp_alloc(*o.bmp, w, h, f);
    return obj_add(std::move(o));
}

HPALETTE pal_default() {
    make_stock();
    return g_stock.h[DEFAULT_PALETTE];
}

HBITMAP stock_bitmap() {
    make_stock();
    return tab().stock_bitmap;
}

// Callbacks are collected first and run only after the table and memo are empty, so none can reach
// a half-cleared object. The handle counter is left alone, which keeps handles from before the
// reset invalid.
void obj_reset() {
    Table& t = tab();
    std::vector<Foreign> owned;
    for (auto& [h, o] : t.objs)
        if (o.foreign.destroy) owned.push_back(o.foreign);
    t.objs.clear();
    for (ObjMemo& m : g_obj_memo) m = ObjMemo{};
    for (const Foreign& f : owned) f.destroy(f.payload);
    // Clears the ready flag too, so the next request builds the stock objects again under new
    // handles.
    g_stock = Stock{};
    std::memset(t.sys_brush, 0, sizeof t.sys_brush);
    t.stock_bitmap = 0;
}

// Each brush is made on first request with the system colour of that moment, then shared. Being
// stock, it survives a caller's DeleteObject.
HBRUSH sys_brush(int index) {
    make_stock();
    if (index < 0 || index >= kSysColors) return 0;
    Table& t = tab();
    if (!t.sys_brush[index]) t.sys_brush[index] = add_stock(solid_brush_obj(GetSysColor(index)));
    return t.sys_brush[index];
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

// The first ask after a reset makes the stock objects, whatever the index.
[[gnu::noinline]] static HGDIOBJ stock_object_first(int index) {
    make_stock_now();
    // Goes only one level deep, as make_stock_now has set the ready flag.
    return GetStockObject(index);
}

// Asked several times a shape: the usual answer is a load, with nothing
// kept across a call.
HGDIOBJ GetStockObject(int index) {
    if (!g_stock.ready) return stock_object_first(index);
    return index < 0 || index > DC_BRUSH ? 0 : g_stock.h[index];
}

HBRUSH GetSysColorBrush(int index) { return sys_brush(index); }

// Takes fonts only. On success the table runs destroy, if given, when the object is freed or the
// table reset; on a 0 return it is not called and the payload stays with the caller.
HGDIOBJ gdi_add_object(DWORD type, void* payload, void (*destroy)(void*)) {
    if (type != OBJ_FONT) return 0;
    make_stock();
    Object o;
    o.type = type;
    o.foreign = Foreign{payload, destroy};
    return obj_add(std::move(o));
}

void* gdi_object_payload(HGDIOBJ h, DWORD type) {
    Object* o = obj_get(h, type);
    return o ? o->foreign.payload : nullptr;
}

// Only the font numbers can be replaced, and only by a live font object. The font becomes stock,
// so DeleteObject then reports success without freeing it.
BOOL gdi_set_stock_object(int index, HGDIOBJ h) {
    const bool font_number = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT ||
                             index == ANSI_VAR_FONT || index == SYSTEM_FONT ||
                             index == DEVICE_DEFAULT_FONT || index == SYSTEM_FIXED_FONT ||
                             index == DEFAULT_GUI_FONT;
    Object* o = obj_get(h, OBJ_FONT);
    if (!font_number || !o) return FALSE;
    o->stock = true;
    g_stock.h[index] = h;
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    if (Object* o = obj_any(h)) return o->type;
    if (Dc* dc = dc_get(h)) return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

BOOL gdi_set_bitmap_discardable(HBITMAP h, BOOL on) {
    Bitmap* b = bmp_get(h);
    if (!b || b->dib) return FALSE;
    b->discardable = on != FALSE;
    return TRUE;
}

int gdi_discard_bitmaps() {
    int n = 0;
    for (auto& [h, o] : tab().objs) {
        Bitmap* b = o.type == OBJ_BITMAP ? o.bmp.get() : nullptr;
        // Bitmaps already discarded are passed over, so the result counts only those dropped by
        // this call. Selected ones keep their pixels because a DC may be drawing on them.
        if (!b || !b->discardable || b->discarded || b->selected_in) continue;
        b->discarded = true;
        // Swapping with an empty vector gives the memory back, where clear() could keep the
        // capacity. Size and format stay, so GetObject still describes the bitmap.
        BigVector<uint8_t>().swap(b->bits);
        ++n;
    }
    return n;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
    Dc* dc = dc_get(hdc);
    if (!dc || w < 0 || h < 0) return 0;
    // An empty size gives a 1x1 monochrome bitmap instead of a failure.
    if (w == 0 || h == 0) return bmp_create(1, 1, true);
    // A memory DC's bitmap decides: monochrome stays monochrome, and a DIB
    // section gives a section of its own format; otherwise the display's.
    Bitmap* model = dc->kind == DcKind::Memory ? bmp_get(dc->st.bmp) : nullptr;
    HBITMAP hb = bmp_create(w, h, model && model->mono());
    if (hb && model && model->dib) dib_make_like(*bmp_get(hb), *model);
    return hb;
}

namespace {

// Reads WORD-aligned rows of 1, 24 or 32 bits into a new bitmap's pixels.
bool read_ddb_rows(Bitmap& b, UINT bpp, const uint8_t* p, size_t size) {
    const int w = b.w, h = b.h;
    const size_t stride = pix_stride(w, static_cast<int>(bpp), 2);
    // Checked before any pixel is read, so a short buffer leaves the bitmap untouched.
    if (size < stride * h) return false;
    PixFmt in;
    in.bpp = static_cast<int>(bpp);
    const Pix src{const_cast<uint8_t*>(p), static_cast<ptrdiff_t>(stride), w, h, &in};
    const Pix dst = b.pix();
    // The mask keeps one bit or the low 24, so the spare top byte of a 32-bit source pixel is not
    // carried over.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pix_put(dst, x, y, pix_get(src, x, y) & (bpp == 1 ? 1u : 0xFFFFFFu));
    return true;
}

// A bitmap's rows at its own depth, WORD-aligned, top row first.
Pix ddb_rows(const Bitmap& b, uint8_t* p) {
    return Pix{p, static_cast<ptrdiff_t>(pix_stride(b.w, b.fmt.bpp, 2)), b.w, b.h, &b.fmt};
}

// Row y of a bitmap into its WORD-aligned copy.  Stored bytes already are
// the values at the bitmap's depth, so they move as one block; only a
// palette surface (colours stored, indices wanted) and fill bits that a
// raw byte might lack need each pixel.
void ddb_copy_row(const Pix& out, const Pix& in, int y) {
    const PixFmt& f = *in.f;
    // A 24-bit format with fill bits takes the slow path, since the four-byte fill pattern below
    // would not line up with three-byte pixels.
    if (!f.surface8 && f.bpp >= 8 && (!f.fill || f.bpp == 32)) {
        uint8_t* q = out.row(y);
        std::memcpy(q, in.row(y), static_cast<size_t>(in.w) * (f.bpp / 8));
        // Byte i takes byte i & 3 of the fill: 0xFF000000 changes only bytes 3, 7, 11 and so on.
        // With no fill the loop ends at once.
        for (size_t i = 0; f.fill && i < 4 * static_cast<size_t>(in.w); ++i)
            q[i] |= static_cast<uint8_t>(f.fill >> (8 * (i & 3)));
        return;
    }
    for (int x = 0; x < in.w; ++x) pix_put(out, x, y, pix_get(in, x, y));
}

}  // namespace

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits, size_t bits_size) {
    UINT depth = planes * bpp;
    if (planes != 1 || (depth != 1 && depth != 24 && depth != 32)) return 0;
    // Depths 24 and 32 create the same kind of bitmap; the difference matters only for reading the
    // source rows.
    HBITMAP hb = bmp_create(w, h, depth == 1);
    if (!hb || !bits) return hb;
    if (!read_ddb_rows(*bmp_get(hb), depth, static_cast<const uint8_t*>(bits), bits_size)) {
        DeleteObject(hb);
        return 0;
    }
    return hb;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm, size_t bits_size) {
    if (!bm) return 0;
    // bmWidthBytes is not consulted: row length follows from width and depth, and bits_size bounds
    // the read.
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits,
                        bits_size);
}

LONG GetBitmapBits(HBITMAP hb, LONG count, void* bits) {
    Bitmap* b = bmp_get(hb);
    if (!b || count < 0 || !bits) return 0;
    const size_t stride = pix_stride(b->w, b->fmt.bpp, 2);
    std::vector<uint8_t> all(stride * b->h, 0);
    const Pix out = ddb_rows(*b, all.data()), in = b->pix();
    for (int y = 0; y < b->h; ++y) ddb_copy_row(out, in, y);
    // The cut may fall inside a row. A 3x2 bitmap at 24 bits has 10-byte rows, 20 in all, so a
    // count of 15 copies a row and a half.
    const size_t n = std::min(static_cast<size_t>(count), all.size());
    std::memcpy(bits, all.data(), n);
    return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP hb, DWORD count, const void* bits) {
    Bitmap* b = bmp_get(hb);
    if (!b || !bits) return 0;
    const size_t stride = pix_stride(b->w, b->fmt.bpp, 2);
    // Only whole rows are stored: with 10-byte rows a count of 25 sets two rows and returns 20.
    // Later rows keep their pixels.
    const int rows = static_cast<int>(std::min<size_t>(count / stride, b->h));
    const Pix in = ddb_rows(*b, static_cast<uint8_t*>(const_cast<void*>(bits))), out = b->pix();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < b->w; ++x) pix_put(out, x, y, pix_get(in, x, y));
    return static_cast<LONG>(stride * rows);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < 0 || style > static_cast<int>(PS_INSIDEFRAME)) return 0;
    return obj_add(pen_obj(static_cast<UINT>(style), width, color));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : 0;
}

HBRUSH CreateSolidBrush(COLORREF c) { return obj_add(solid_brush_obj(c)); }

// Copies the pixels, so the brush does not depend on the bitmap afterwards. Monochrome patterns
// keep raw 0 or 1 values; others are converted to RGB.
HBRUSH CreatePatternBrush(HBITMAP hb) {
    Bitmap* b = bmp_get(hb);
    if (!b) return 0;
    Object o;
    o.type = OBJ_BRUSH;
    o.brush.style = BS_PATTERN;
    o.brush.mono = b->mono();
    o.brush.pw = b->w;
    o.brush.ph = b->h;
    o.brush.pat.resize(static_cast<size_t>(b->w) * b->h);
    const Pix p = b->pix();
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            const uint32_t v = pix_get(p, x, y);
            o.brush.pat[static_cast<size_t>(y) * b->w + x] = b->mono() ? v : pix_rgb(b->fmt, v);
        }
    return obj_add(std::move(o));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF c) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    Object o = solid_brush_obj(c);
    o.brush.style = BS_HATCHED;
    o.brush.hatch = hatch;
    return obj_add(std::move(o));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return 0;
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // Hands out the shared stock brush, which the caller may still pass to DeleteObject without
    // effect.
    case BS_NULL: return GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(static_cast<HBITMAP>(lb->lbHatch));
    default: return 0;
    }
}

// A selected object stays usable under its handle until obj_release brings its count to zero.
// Stock objects report success and stay.
BOOL DeleteObject(HGDIOBJ h) {
    Object* o = obj_any(h);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    if (o->selected > 0) {
        o->pending_delete = true;   // freed when the last DC lets go of it
        return TRUE;
    }
    free_object(h);
    return TRUE;
}

int GetObject(HGDIOBJ h, int size, void* out) {
    Object* o = obj_any(h);
    if (!o || size < 0) return 0;
    // With no output buffer the answer is the size needed. A buffer that is too small gets nothing
    // and the result is 0, never a partial structure.
    auto give = [&](const void* p, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, p, static_cast<size_t>(n));
        return n;
    };
    switch (o->type) {
    case OBJ_BITMAP: {
        Bitmap& b = *o->bmp;
        BITMAP bm;
        bm.bmWidth = b.w;
        bm.bmHeight = b.h;
        bm.bmBitsPixel = static_cast<WORD>(b.fmt.bpp);
        // Three pixels at 24 bits take 9 bytes, reported as 12 for a DIB section and 10 for any
        // other bitmap.
        bm.bmWidthBytes = static_cast<LONG>(pix_stride(b.w, b.fmt.bpp, dib_bit_count(b) ? 4 : 2));
        bm.bmBits = dib_bits_pointer(b);
        return give(&bm, sizeof bm);
    }
    case OBJ_PAL: {
        // A palette reports only its number of entries, as a WORD; the default palette gives 20.
        WORD n = static_cast<WORD>(o->pal.e.size());
        return give(&n, sizeof n);
    }
    case OBJ_PEN: {
        LOGPEN lp{o->pen.style, POINT{o->pen.width, 0}, o->pen.color};
        return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
        LOGBRUSH lb{o->brush.style, o->brush.color, static_cast<uintptr_t>(o->brush.hatch)};
        return give(&lb, sizeof lb);
    }
    case OBJ_FONT: return font_get_object(o->foreign.payload, size, out);
    default: return 0;
    }
}

}  // namespace pf
