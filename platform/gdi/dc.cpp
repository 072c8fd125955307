// Device contexts: creation, drawing state, mapping modes, saved states,
// clip regions, and the target a drawing call resolves to.
#include <climits>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

#include "platform/gdi/priv.h"

namespace pf::gdi {

// Window and screen surfaces (wdc.cpp).
bool wdc_resolve(Dc& dc, Target& t, RECT* visible);
void wdc_changed(Target& t, const RECT& surface_rect);

namespace {

struct DcTable {
    std::unordered_map<HDC, Dc> dcs;
    HDC next = 0x00F00000;   // apart from object handles, never reused
};

DcTable& dtab() {
    static DcTable t;
    return t;
}

constexpr RECT kHuge{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

void state_ref(const DcState& s) {
    obj_select(s.font);
    obj_select(s.pen);
    obj_select(s.brush);
    obj_select(s.pal);
    obj_select(s.bmp);
}

void state_unref(const DcState& s) {
    obj_deselect(s.font);
    obj_deselect(s.pen);
    obj_deselect(s.brush);
    obj_deselect(s.pal);
    obj_deselect(s.bmp);
}

// Marks which DC holds each bitmap: a bitmap belongs to a DC while its
// current or a saved state has it selected.
// (A list, not a vector: selecting a bitmap is frequent and allocates nothing.)
void fix_bitmap(HDC h, const Dc* dc, HBITMAP hb, Object& o) {
    if (o.stock) return;
    bool held = dc && dc->st.bmp == hb;
    if (dc)
        for (const DcState& s : dc->saved) held = held || s.bmp == hb;
    if (held) o.bmp->selected_in = h;
    else if (o.bmp->selected_in == h) o.bmp->selected_in = 0;
}

template <class List>
void fix_bitmap_list(HDC h, const Dc* dc, const List& bitmaps) {
    for (HBITMAP hb : bitmaps)
        if (Object* o = obj_get(hb, OBJ_BITMAP)) fix_bitmap(h, dc, hb, *o);
}

void fix_bitmaps(HDC h, const Dc* dc, std::initializer_list<HBITMAP> bitmaps) { fix_bitmap_list(h, dc, bitmaps); }
void fix_bitmaps(HDC h, const Dc* dc, const std::vector<HBITMAP>& bitmaps) { fix_bitmap_list(h, dc, bitmaps); }

std::vector<HBITMAP> bitmaps_of(const Dc& dc) {
    std::vector<HBITMAP> v{dc.st.bmp};
    for (const DcState& s : dc.saved) v.push_back(s.bmp);
    return v;
}

int64_t scale(int64_t v, int num, int den) {
    if (den == 0) return v;
    return std::llround(static_cast<double>(v) * num / den);
}

}  // namespace

DcMemo g_dc_memo[kDcMemo];

Dc* dc_lookup(HDC h) {
    DcTable& t = dtab();
    auto it = t.dcs.find(h);
    if (it == t.dcs.end()) return nullptr;
    DcMemo& m = g_dc_memo[h % kDcMemo];
    m = DcMemo{h, &it->second};
    return m.dc;
}

HDC dc_create(DcKind kind, HWND hwnd) {
    Dc dc;
    dc.kind = kind;
    dc.hwnd = hwnd;
    dc.st.pen = GetStockObject(BLACK_PEN);
    dc.st.brush = GetStockObject(WHITE_BRUSH);
    dc.st.font = GetStockObject(SYSTEM_FONT);   // 0 until the font engine gives one
    dc.st.pal = pal_default();
    if (kind == DcKind::Memory) dc.st.bmp = stock_bitmap();
    state_ref(dc.st);
    HDC h = dtab().next++;
    dtab().dcs.emplace(h, std::move(dc));
    return h;
}

void dc_destroy(HDC h) {
    Dc* dc = dc_get(h);
    if (!dc) return;
    const std::vector<HBITMAP> held = bitmaps_of(*dc);
    fix_bitmaps(h, nullptr, held);   // before the references go: they may free them
    for (const DcState& s : dc->saved) state_unref(s);
    state_unref(dc->st);
    if (g_dc_memo[h % kDcMemo].h == h) g_dc_memo[h % kDcMemo] = DcMemo{};
    dtab().dcs.erase(h);
}

void dc_reset() {
    dtab().dcs.clear();
    for (DcMemo& m : g_dc_memo) m = DcMemo{};
}

POINT dc_lp_to_dp_scaled(const Dc& dc, POINT p) {
    const DcState& s = dc.st;
    return POINT{clamp32(scale(int64_t{p.x} - s.winorg.x, s.vpext.cx, s.winext.cx) + s.vporg.x),
                 clamp32(scale(int64_t{p.y} - s.winorg.y, s.vpext.cy, s.winext.cy) + s.vporg.y)};
}

POINT dc_dp_to_lp(const Dc& dc, POINT p) {
    const DcState& s = dc.st;
    if (s.mapmode == MM_TEXT)
        return POINT{clamp32(int64_t{p.x} + s.winorg.x - s.vporg.x), clamp32(int64_t{p.y} + s.winorg.y - s.vporg.y)};
    return POINT{clamp32(scale(int64_t{p.x} - s.vporg.x, s.winext.cx, s.vpext.cx) + s.winorg.x),
                 clamp32(scale(int64_t{p.y} - s.vporg.y, s.winext.cy, s.vpext.cy) + s.winorg.y)};
}

int dc_scale_x_scaled(const Dc& dc, int len) {
    return clamp32(std::abs(scale(len, dc.st.vpext.cx, dc.st.winext.cx)));
}

// Where a DC may draw, in device coordinates, and its target surface.
static bool dc_target(Dc& dc, Target& t, RECT& vis) {
    t.dc = &dc;
    switch (dc.kind) {
    case DcKind::Memory: {
        Bitmap* b = bmp_get(dc.st.bmp);
        if (!b) return false;
        t.bmp = b;
        t.px = b->pix();
        vis = b->bounds();
        break;
    }
    case DcKind::Window:
    case DcKind::Screen:
        if (!wdc_resolve(dc, t, &vis)) return false;
        t.px = surface_pix(*t.s);
        t.display = true;
        break;
    }
    return true;
}

static bool dc_area(Dc& dc, Target& t, Region& area) {
    RECT vis{};
    if (!dc_target(dc, t, vis)) return false;
    if (dc.has_sysrgn) area = rgn_intersect_rect(dc.sysrgn, vis);
    if (dc.st.has_clip) area = dc.has_sysrgn ? rgn_combine(area, dc.st.clip, RGN_AND) : rgn_intersect_rect(dc.st.clip, vis);
    if (!dc.has_sysrgn && !dc.st.has_clip) area = rgn_from_rect(vis);
    return true;
}

// A DC limited by at most one rectangle (no update region, a clip of one
// rectangle or none): its drawing area is one rectangle, found without
// building regions.
static bool simple_area(const Dc& dc) {
    return !dc.has_sysrgn && (!dc.st.has_clip || dc.st.clip.rects.size() == 1);
}

// A memory DC's bitmap as its memo holds it, if the memo still stands.
static bool memo_target(Dc& dc, Target& t, RECT& vis) {
    const TargetMemo& m = dc.memo;
    if (!m.ok || !g_fast_paths) return false;
    t.dc = &dc;
    t.bmp = m.bmp;
    t.px = m.bmp->pix();   // made afresh: the layout is the bitmap's own
    vis = t.px.bounds();
    return true;
}

// The DC's surface, from its memo when that stands, else resolved and (for
// a memory DC) noted in a fresh memo, whose clip is not known yet.
static bool target_of(Dc& dc, Target& t, RECT& vis) {
    if (memo_target(dc, t, vis)) return true;
    if (!dc_target(dc, t, vis)) return false;
    if (dc.kind == DcKind::Memory) dc.memo = TargetMemo{true, t.bmp};
    return true;
}

bool dc_begin(HDC h, Target& t) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    t.changed = RECT{};
    t.clip.clear();
    if (simple_area(*dc)) {
        RECT vis{};
        if (!target_of(*dc, t, vis)) return false;
        if (dc->memo.clip_ok) {
            if (!dc->memo.clip_empty) t.clip.push_back(dc->memo.clip);
            return true;
        }
        RECT r{std::min(vis.left, vis.right), std::min(vis.top, vis.bottom), std::max(vis.left, vis.right),
               std::max(vis.top, vis.bottom)};
        bool in = !dc->st.has_clip || IntersectRect(&r, &r, &dc->st.clip.rects[0]);
        if (in) {
            OffsetRect(&r, t.org.x, t.org.y);
            const RECT bounds = t.px.bounds();
            in = IntersectRect(&r, &r, &bounds);
        }
        if (in) t.clip.push_back(r);
        if (dc->kind == DcKind::Memory) {
            TargetMemo& m = dc->memo;
            m.clip_ok = true;
            m.clip_empty = !in;
            m.clip = r;
        }
        return true;
    }
    Region area;
    if (!dc_area(*dc, t, area)) return false;
    rgn_offset(area, t.org.x, t.org.y);
    area = rgn_intersect_rect(area, t.px.bounds());
    t.clip.assign(area.rects);
    return true;
}

// A blit's source reads pixels only: the DC's surface and origin are
// resolved as for drawing, but the rectangles it may draw into are never
// built (a cached icon's DC has just had its bitmap selected, so its
// clip memo never stands).
bool dc_source(HDC h, Target& t) {
    Dc* dc = dc_get(h);
    RECT vis{};
    return dc && target_of(*dc, t, vis);
}

void dc_end(Target& t) {
    if (t.bmp || IsRectEmpty(&t.changed)) return;   // bitmaps are drawn in place
    RECT b = t.px.bounds();
    IntersectRect(&t.changed, &t.changed, &b);
    if (IsRectEmpty(&t.changed)) return;
    if (gdi_display_depth() != 32)
        for (const RECT& c : t.clip) {
            RECT x;
            if (!IntersectRect(&x, &c, &t.changed)) continue;
            for (int y = x.top; y < x.bottom; ++y) {
                uint32_t* row = t.s->row(y);
                for (int i = x.left; i < x.right; ++i) row[i] = display_quantise(row[i]);
            }
        }
    wdc_changed(t, t.changed);
}

const PixFmt& display_format() {
    static const PixFmt f = [] {
        PixFmt d;
        d.fill = 0xFF000000u;
        return d;
    }();
    return f;
}

Pix surface_pix(Surface& s) {
    // Surface pixels are 0xAARRGGBB words: bytes B, G, R, A in memory.
    const PixFmt* f = display_palette_mode() ? &display_palette_format() : &display_format();
    return Pix{reinterpret_cast<uint8_t*>(s.pixels.data()), static_cast<ptrdiff_t>(s.width) * 4,
               s.width, s.height, f};
}

uint32_t mono_value(const PixFmt& f, uint32_t rgb, bool is_bk, uint32_t bk_rgb) {
    for (uint32_t i = 0; i < f.colors.size() && i < 2; ++i)
        if (f.colors[i] == rgb) return i;
    const uint32_t bk = f.colors.empty() ? 0 : pix_nearest(f.colors, bk_rgb);
    return is_bk ? bk : 1 - bk;   // the background colour itself: its nearest entry
}

uint32_t dc_rgb(const Target& t, COLORREF c) {
    uint32_t rgb = c & 0xFFFFFF;
    const HPALETTE pal = t.dc ? t.dc->st.pal : 0;
    if (c & 0x01000000u) {   // a palette index, whatever the other high bits
        bool ok = false;
        rgb = pal_entry_colorref(pal, c & 0xFFFF, &ok);
        if (!ok) rgb = 0;
    } else if ((c & 0x02000000u) && display_palette_mode()) {
        bool ok = false;
        Object* o = obj_get(pal, OBJ_PAL);
        if (o && !o->pal.e.empty()) rgb = pal_entry_colorref(pal, pal_nearest(o->pal.e, rgb), &ok);
    } else if (!(c & 0x02000000u) && t.display && display_palette_mode()) {
        // A plain colour on a palette display is matched against the
        // default palette's static colours, as the platform does; only
        // PALETTERGB and PALETTEINDEX reach the realised entries.
        const std::vector<PALETTEENTRY>& st = static_palette();
        const PALETTEENTRY& e = st[pal_nearest(st, rgb)];
        rgb = RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return pixel_from_colorref(rgb) & 0xFFFFFFu;
}

uint32_t dc_pixel_any(const Target& t, COLORREF c) {
    const PixFmt& f = *t.px.f;
    if (colorref_is_dibindex(c)) {   // a pixel value of a colour-table bitmap
        // An index the format cannot hold is 0, not the index cut to its bits.
        const uint32_t n = c & 0xFFFFu;
        return f.indexed() && n <= f.vmask() ? n : 0;
    }
    const uint32_t rgb = dc_rgb(t, c);
    if (f.bpp == 1) {
        // Only the DC's own background reference counts as the background:
        // PALETTERGB(c) is not RGB(c) here, though both resolve alike.
        const COLORREF bk = t.dc ? t.dc->st.bk : 0xFFFFFF;
        return mono_value(f, rgb, c == bk, dc_rgb(t, bk));
    }
    return pix_value(f, rgb);
}

uint32_t dc_point_value(const Target& t, COLORREF c) {
    const PixFmt& f = *t.px.f;
    if (f.bpp == 1 && !f.mono && !colorref_is_dibindex(c)) return pix_value(f, dc_rgb(t, c));
    return dc_pixel(t, c);
}

// The device-coordinate region a DC draws into; false without a target.
bool dc_visible(HDC h, Region& area) {
    Dc* dc = dc_get(h);
    Target t;
    return dc && dc_area(*dc, t, area);
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !dc_get(hdc)) return 0;
    return dc_create(DcKind::Memory, 0);
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    if (dc->device && dc->device->destroyed) dc->device->destroyed(hdc);
    dc_destroy(hdc);
    return TRUE;
}

int gdi_dc_count() { return static_cast<int>(dtab().dcs.size()); }

void gdi_set_dc_device(HDC hdc, const GdiDevice* device) {
    if (Dc* dc = dc_get(hdc)) dc->device = device;
}

// A bitmap into a memory DC, with both objects in hand (fix_bitmaps
// would look each up again): the new bitmap is held by this DC now, and
// the old one stays held only while a saved state still has it.  The
// next drawing call's target is the new bitmap, noted for it here.
static HGDIOBJ select_bitmap(HDC hdc, Dc& dc, HBITMAP h, Object& o) {
    const HBITMAP old = dc.st.bmp;
    if (old == h) return old;
    ++o.selected;   // obj_select, with the object in hand
    dc.st.bmp = h;
    fix_bitmap(hdc, &dc, h, o);
    dc.memo = TargetMemo{true, o.bmp.get()};
    Object* p = obj_any(old);
    if (!p) return old;
    if (p->type == OBJ_BITMAP) fix_bitmap(hdc, &dc, old, *p);
    obj_release(old, *p);
    return old;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    Dc* dc = dc_get(hdc);
    Object* o = obj_any(h);
    if (!dc || !o || o->pending_delete) return 0;
    // Tests in the order of how often each kind is selected (a table of
    // jumps costs a load and an indirect branch a call).
    HGDIOBJ* slot = nullptr;
    const DWORD type = o->type;
    if (type == OBJ_PEN) {
        slot = &dc->st.pen;
    } else if (type == OBJ_BRUSH) {
        slot = &dc->st.brush;
    } else if (type == OBJ_BITMAP) {
        if (dc->kind != DcKind::Memory) return 0;
        const Bitmap* b = o->bmp.get();
        if (!o->stock && b->selected_in && b->selected_in != hdc) return 0;   // one DC at a time
        if (b->discarded) return 0;
        return select_bitmap(hdc, *dc, h, *o);
    } else if (type == OBJ_FONT) {
        slot = &dc->st.font;
    } else if (type == OBJ_REGION) {
        return static_cast<HGDIOBJ>(SelectClipRgn(hdc, h));
    } else {
        return 0;
    }
    HGDIOBJ old = *slot;
    if (old == h) return old;
    ++o->selected;   // obj_select, with the object in hand
    *slot = h;
    obj_deselect(old);
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Dc* dc = dc_get(hdc);
    if (!dc) return 0;
    switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_PAL: return dc->st.pal;
    case OBJ_BITMAP: return dc->st.bmp;
    case OBJ_FONT: return dc->st.font;
    default: return 0;
    }
}

#define DC_OR(ret)              \
    Dc* dc = dc_get(hdc);       \
    if (!dc) return ret;

COLORREF SetTextColor(HDC hdc, COLORREF c) { DC_OR(CLR_INVALID) std::swap(dc->st.text, c); return c; }
COLORREF GetTextColor(HDC hdc) { DC_OR(CLR_INVALID) return dc->st.text; }
COLORREF SetBkColor(HDC hdc, COLORREF c) { DC_OR(CLR_INVALID) std::swap(dc->st.bk, c); return c; }
COLORREF GetBkColor(HDC hdc) { DC_OR(CLR_INVALID) return dc->st.bk; }
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) { DC_OR(CLR_INVALID) std::swap(dc->st.dc_brush, c); return c; }
COLORREF GetDCBrushColor(HDC hdc) { DC_OR(CLR_INVALID) return dc->st.dc_brush; }
int GetBkMode(HDC hdc) { DC_OR(0) return dc->st.bkmode; }
int GetROP2(HDC hdc) { DC_OR(0) return dc->st.rop2; }
int GetStretchBltMode(HDC hdc) { DC_OR(0) return dc->st.stretch; }
int GetPolyFillMode(HDC hdc) { DC_OR(0) return dc->st.polyfill; }
int GetMapMode(HDC hdc) { DC_OR(0) return dc->st.mapmode; }

static int set_int(HDC hdc, int DcState::*field, int v, int lo, int hi) {
    DC_OR(0)
    if (v < lo || v > hi) return 0;
    std::swap(dc->st.*field, v);
    return v;
}

int SetBkMode(HDC hdc, int m) { return set_int(hdc, &DcState::bkmode, m, TRANSPARENT, OPAQUE); }
int SetROP2(HDC hdc, int r) { return set_int(hdc, &DcState::rop2, r, R2_BLACK, R2_WHITE); }
int SetStretchBltMode(HDC hdc, int m) { return set_int(hdc, &DcState::stretch, m, BLACKONWHITE, HALFTONE); }
int SetPolyFillMode(HDC hdc, int m) { return set_int(hdc, &DcState::polyfill, m, ALTERNATE, WINDING); }

int SetMapMode(HDC hdc, int m) {
    DC_OR(0)
    if (m != MM_TEXT && m != MM_ANISOTROPIC) return 0;
    int old = dc->st.mapmode;
    dc->st.mapmode = m;
    if (m == MM_TEXT) dc->st.winext = dc->st.vpext = SIZE{1, 1};
    return old;
}

static BOOL set_point(HDC hdc, POINT DcState::*field, int x, int y, bool offset, POINT* old) {
    DC_OR(FALSE)
    POINT& p = dc->st.*field;
    if (old) *old = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

static BOOL get_point(HDC hdc, POINT DcState::*field, POINT* out) {
    DC_OR(FALSE)
    if (!out) return FALSE;
    *out = dc->st.*field;
    return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::brushorg, x, y, false, old); }
BOOL GetBrushOrgEx(HDC hdc, POINT* out) { return get_point(hdc, &DcState::brushorg, out); }
BOOL GetCurrentPositionEx(HDC hdc, POINT* out) { return get_point(hdc, &DcState::pos, out); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::winorg, x, y, false, old); }
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::winorg, x, y, true, old); }
BOOL GetWindowOrgEx(HDC hdc, POINT* out) { return get_point(hdc, &DcState::winorg, out); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::vporg, x, y, false, old); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return set_point(hdc, &DcState::vporg, x, y, true, old); }
BOOL GetViewportOrgEx(HDC hdc, POINT* out) { return get_point(hdc, &DcState::vporg, out); }

static BOOL set_ext(HDC hdc, SIZE DcState::*field, int x, int y, SIZE* old) {
    DC_OR(FALSE)
    if (old) *old = dc->st.*field;
    if (dc->st.mapmode == MM_TEXT) return TRUE;   // ignored, as the platform does
    if (x == 0 || y == 0) return FALSE;
    dc->st.*field = SIZE{x, y};
    return TRUE;
}

static BOOL get_ext(HDC hdc, SIZE DcState::*field, SIZE* out) {
    DC_OR(FALSE)
    if (!out) return FALSE;
    *out = dc->st.*field;
    return TRUE;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return set_ext(hdc, &DcState::winext, x, y, old); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) { return set_ext(hdc, &DcState::vpext, x, y, old); }
BOOL GetWindowExtEx(HDC hdc, SIZE* out) { return get_ext(hdc, &DcState::winext, out); }
BOOL GetViewportExtEx(HDC hdc, SIZE* out) { return get_ext(hdc, &DcState::vpext, out); }

BOOL LPtoDP(HDC hdc, POINT* pts, int n) {
    DC_OR(FALSE)
    if (!pts || n < 0) return FALSE;
    for (int i = 0; i < n; ++i) pts[i] = dc_lp_to_dp(*dc, pts[i]);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int n) {
    DC_OR(FALSE)
    if (!pts || n < 0) return FALSE;
    for (int i = 0; i < n; ++i) pts[i] = dc_dp_to_lp(*dc, pts[i]);
    return TRUE;
}

int SaveDC(HDC hdc) {
    DC_OR(0)
    state_ref(dc->st);
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
    DC_OR(FALSE)
    const int n = static_cast<int>(dc->saved.size());
    int target = level < 0 ? n + level + 1 : level;   // -1 is the last saved state
    if (level == 0 || target < 1 || target > n) return FALSE;
    dc_bitmap_changed(*dc);
    dc_clip_changed(*dc);
    while (static_cast<int>(dc->saved.size()) > target) {
        const DcState gone = dc->saved.back();
        dc->saved.pop_back();
        fix_bitmaps(hdc, dc, {gone.bmp});
        state_unref(gone);
    }
    // The saved states' bitmaps stay held; only the current one may go.
    const DcState gone = dc->st;
    dc->st = std::move(dc->saved.back());   // its references move with it
    dc->saved.pop_back();
    fix_bitmaps(hdc, dc, {gone.bmp, dc->st.bmp});
    state_unref(gone);
    return TRUE;
}

// ---- clipping ---------------------------------------------------------------------

static int clip_result(Dc& dc) {
    return dc.st.has_clip ? rgn_kind(dc.st.clip) : SIMPLEREGION;
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    DC_OR(ERROR)
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR;
        dc->st.has_clip = false;
        dc->st.clip.rects.clear();   // its storage serves the next clip
        dc_clip_changed(*dc);
        return SIMPLEREGION;
    }
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    dc_clip_changed(*dc);
    if (mode == RGN_COPY) {
        dc->st.clip = o->rgn;
    } else {
        Region cur = dc->st.has_clip ? dc->st.clip : rgn_from_rect(kHuge);
        dc->st.clip = rgn_combine(cur, o->rgn, mode);
    }
    dc->st.has_clip = true;
    return clip_result(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int gdi_select_clip_rect(HDC hdc, const RECT& r) {
    DC_OR(ERROR)
    rgn_set_rect(dc->st.clip, r);   // keeps its storage for the next clip
    dc_clip_changed(*dc);
    dc->st.has_clip = true;
    return clip_result(*dc);
}

static int clip_rect(HDC hdc, int l, int t, int r, int b, int mode) {
    DC_OR(ERROR)
    Region cur = dc->st.has_clip ? dc->st.clip : rgn_from_rect(kHuge);
    dc->st.clip = rgn_combine(cur, rgn_from_rect(dc_rect_to_device(*dc, RECT{l, t, r, b})), mode);
    dc_clip_changed(*dc);
    dc->st.has_clip = true;
    return clip_result(*dc);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return clip_rect(hdc, l, t, r, b, RGN_AND); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return clip_rect(hdc, l, t, r, b, RGN_DIFF); }

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    DC_OR(ERROR)
    if (!dc->st.has_clip) return SIMPLEREGION;
    POINT d0 = dc_lp_to_dp(*dc, POINT{0, 0}), d1 = dc_lp_to_dp(*dc, POINT{dx, dy});
    rgn_offset(dc->st.clip, d1.x - d0.x, d1.y - d0.y);
    dc_clip_changed(*dc);
    return clip_result(*dc);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
    DC_OR(-1)
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o) return -1;
    if (!dc->st.has_clip) return 0;
    o->rgn = dc->st.clip;
    return 1;
}

int GetClipBox(HDC hdc, RECT* out) {
    DC_OR(ERROR)
    Region area;
    if (!out || !dc_visible(hdc, area)) return ERROR;
    RECT box = rgn_box(area);
    POINT a = dc_dp_to_lp(*dc, POINT{box.left, box.top});
    POINT b = dc_dp_to_lp(*dc, POINT{box.right, box.bottom});
    *out = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return rgn_kind(area);
}

BOOL RectVisible(HDC hdc, const RECT* r) {
    DC_OR(FALSE)
    Region area;
    if (!r || !dc_visible(hdc, area)) return FALSE;
    return !rgn_intersect_rect(area, dc_rect_to_device(*dc, *r)).rects.empty();
}

BOOL PtVisible(HDC hdc, int x, int y) {
    DC_OR(FALSE)
    Region area;
    if (!dc_visible(hdc, area)) return FALSE;
    POINT p = dc_lp_to_dp(*dc, POINT{x, y});
    return rgn_contains(area, p.x, p.y);
}

namespace {
uint32_t g_generation = 1;
}  // namespace

uint32_t gdi_generation() { return g_generation; }

void gdi_reset() {
    ++g_generation;
    dc_reset();
    obj_reset();
    pal_reset();
}

}  // namespace pf
