// Raster operations: the binary and ternary operation tables evaluated
// bitwise, pen and brush inks, span painting, and the blit core behind
// BitBlt, StretchBlt, PatBlt, MaskBlt and the DIB blits.
#include <algorithm>
#include <cstring>

#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

constexpr uint32_t kAlpha = 0xFF000000u;

// Minterms of the ternary index byte: bit i of the index is the result for
// pattern bit (i & 4), source bit (i & 2) and destination bit (i & 1).
inline uint32_t rop3_eval(uint32_t idx, uint32_t p, uint32_t s, uint32_t d) {
    switch (idx) {   // the common ones directly
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((idx >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

bool rop_uses_source(uint32_t idx) { return (((idx >> 2) ^ idx) & 0x33) != 0; }
bool rop_uses_pattern(uint32_t idx) { return (((idx >> 4) ^ idx) & 0x0F) != 0; }

bool hatch_bit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    default: return x == y || x + y == 7;
    }
}

}  // namespace

Ink ink_color(uint32_t pixel) {
    Ink k;
    k.none = false;
    k.solid = pixel;
    return k;
}

Ink ink_pen(const Target& t) {
    Object* o = obj_get(t.dc->st.pen, OBJ_PEN);
    if (!o || o->pen.style == PS_NULL) return Ink{};
    return ink_color(dc_pixel(t, o->pen.color));
}

Ink ink_brush(const Target& t, HBRUSH h) {
    Object* o = obj_get(h, OBJ_BRUSH);
    if (!o || o->brush.style == BS_NULL) return Ink{};
    const Brush& b = o->brush;
    const DcState& st = t.dc->st;
    if (b.style == BS_SOLID) return ink_color(dc_pixel(t, b.color));
    Ink k;
    k.none = false;
    k.pattern = true;
    k.org = POINT{t.org.x + st.brushorg.x, t.org.y + st.brushorg.y};
    const uint32_t fg = dc_pixel(t, st.text), bg = dc_pixel(t, st.bk);
    for (int i = 0; i < 64; ++i) {
        if (b.style == BS_HATCHED) {
            bool on = hatch_bit(b.hatch, i & 7, i >> 3);
            k.pat[i] = on ? dc_pixel(t, b.color) : bg;
            k.skip[i] = !on && st.bkmode == TRANSPARENT;
        } else if (b.mono) {
            k.pat[i] = b.pat[i] ? bg : fg;
        } else {
            k.pat[i] = t.mono ? mono_from_pixel(b.pat[i]) : b.pat[i];
        }
    }
    return k;
}

void paint_span(Target& t, const Ink& ink, int rop2, int y, int x0, int x1) {
    if (ink.none || x0 >= x1 || rop2 == R2_NOP) return;
    for (const RECT& c : t.clip) {
        if (y < c.top || y >= c.bottom) continue;
        int a = std::max(x0, c.left), b = std::min(x1, c.right);
        if (a >= b) continue;
        uint32_t* row = t.s->row(y);
        if (!ink.pattern && rop2 == R2_COPYPEN) {
            std::fill(row + a, row + b, ink.solid);
        } else {
            for (int x = a; x < b; ++x) {
                if (ink.skipped(x, y)) continue;
                row[x] = gdi_rop2(rop2, ink.at(x, y), row[x]) | kAlpha;
            }
        }
        target_touch(t, RECT{a, y, b, y + 1});
    }
}

void paint_rect(Target& t, const Ink& ink, int rop2, RECT r) {
    RECT box{};
    for (const RECT& c : t.clip) UnionRect(&box, &box, &c);
    if (!IntersectRect(&r, &r, &box)) return;   // only rows the clip reaches
    for (int y = r.top; y < r.bottom; ++y) paint_span(t, ink, rop2, y, r.left, r.right);
}

namespace {

// One axis of a blit: for each destination index, the source range that
// maps onto it (one pixel when enlarging, or in COLORONCOLOR mode).
struct Axis {
    std::vector<int> a, b;
};

// Entries for destination indices [from, to) of d; the arrays start at from.
Axis make_axis(int d, int s0, int sn, bool flip, bool combine, int from, int to) {
    Axis ax;
    ax.a.resize(static_cast<size_t>(to - from));
    ax.b.resize(static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i) {
        const int64_t j = flip ? static_cast<int64_t>(d) - 1 - i : i;
        const int64_t lo = j * sn / d;
        int64_t hi = (j + 1) * sn / d;
        if (!combine || hi <= lo) hi = lo + 1;
        ax.a[i - from] = static_cast<int>(std::clamp<int64_t>(s0 + lo, INT32_MIN / 2, INT32_MAX / 2));
        ax.b[i - from] = static_cast<int>(std::clamp<int64_t>(s0 + hi, INT32_MIN / 2, INT32_MAX / 2));
    }
    return ax;
}

struct SrcReader {
    const Source* src;
    bool to_mono, to_color;
    uint32_t fg, bg, src_bk;
    int mode;

    // The combined source pixel over [x0,x1) x [y0,y1) in the destination's
    // format; false when the source has no pixel there.
    bool fetch(int x0, int x1, int y0, int y1, uint32_t& out) const {
        const Surface& s = *src->s;
        bool any = false;
        uint32_t acc = mode == WHITEONBLACK ? 0u : ~0u;
        for (int y = y0; y < y1; ++y) {
            if (y < 0 || y >= s.height) continue;
            for (int x = x0; x < x1; ++x) {
                if (x < 0 || x >= s.width) continue;
                if (src->cover && !(*src->cover)[static_cast<size_t>(y) * s.width + x]) continue;
                uint32_t p = s.row(y)[x];
                if (!any) acc = p;
                else acc = mode == WHITEONBLACK ? (acc | p) : (acc & p);
                any = true;
            }
        }
        if (!any) return false;
        if (to_color) out = (acc & 0xFFFFFFu) ? bg : fg;
        else if (to_mono && src->from_dib) out = mono_from_pixel(acc);
        else if (to_mono) out = ((acc & 0xFFFFFFu) == (src_bk & 0xFFFFFFu)) ? 0xFFFFFFFFu : kAlpha;
        else out = acc;
        return true;
    }
};

// Row kernels of the fast blits, in blocks of eight so that the compiler
// turns the inner loop into vector code at the default optimisation level.
template <class Op>
void row_op(uint32_t* __restrict d, const uint32_t* __restrict s, int n, Op op) {
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) d[i + k] = op(d[i + k], s[i + k]);
    for (; i < n; ++i) d[i] = op(d[i], s[i]);
}

// Straight 32-bit blits without conversion, stretch or mask.
bool fast_blit(Target& t, const RECT& d, const Surface& s, int sx, int sy, uint32_t idx) {
    if (idx != 0xCC && idx != 0x88 && idx != 0xEE && idx != 0x66) return false;
    RECT sr{sx, sy, sx + (d.right - d.left), sy + (d.bottom - d.top)};
    RECT sb = s.bounds();
    if (!IntersectRect(&sr, &sr, &sb) || sr.left != sx || sr.top != sy ||
        sr.right - sr.left != d.right - d.left || sr.bottom - sr.top != d.bottom - d.top)
        return false;   // partly outside the source: the generic path skips those pixels
    const bool same = &s == t.s;
    if (same && idx != 0xCC) return false;   // in-place AND/OR/XOR must read old pixels
    for (const RECT& c : t.clip) {
        RECT x;
        if (!IntersectRect(&x, &c, &d)) continue;
        const int n = x.right - x.left;
        const int sx0 = sx + (x.left - d.left);
        if (idx == 0xCC && n == t.s->width && n == s.width && sx0 == 0) {
            // Whole rows on both sides: one block move (overlap included).
            std::memmove(t.s->row(x.top), s.row(sy + (x.top - d.top)),
                         static_cast<size_t>(n) * (x.bottom - x.top) * 4);
            target_touch(t, x);
            continue;
        }
        const bool up = same && sy + (x.top - d.top) < x.top;   // copy bottom rows first
        for (int k = 0; k < x.bottom - x.top; ++k) {
            int y = up ? x.bottom - 1 - k : x.top + k;
            uint32_t* dr = t.s->row(y) + x.left;
            const uint32_t* sp = s.row(sy + (y - d.top)) + sx + (x.left - d.left);
            switch (idx) {
            case 0xCC: std::memmove(dr, sp, static_cast<size_t>(n) * 4); break;
            case 0x88: row_op(dr, sp, n, [](uint32_t a, uint32_t b) { return a & b; }); break;
            case 0xEE: row_op(dr, sp, n, [](uint32_t a, uint32_t b) { return a | b; }); break;
            default: row_op(dr, sp, n, [](uint32_t a, uint32_t b) { return (a ^ b) | kAlpha; }); break;
            }
        }
        target_touch(t, x);
    }
    return true;
}

}  // namespace

BOOL blt_core(Target& t, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw,
              int sh, DWORD rop, const Surface* mask, int mx, int my) {
    const uint32_t idx = (rop >> 16) & 0xFF;
    const uint32_t back_idx = (rop >> 24) & 0xFF;
    const bool use_src = rop_uses_source(idx) || (mask && rop_uses_source(back_idx));
    if (use_src && (!src || !src->s)) return FALSE;
    if (!use_src) src = nullptr;
    bool flipx = false, flipy = false;
    if (w < 0) { x += w; w = -w; flipx = !flipx; }
    if (h < 0) { y += h; h = -h; flipy = !flipy; }
    if (src) {
        if (sw < 0) { sx += sw; sw = -sw; flipx = !flipx; }
        if (sh < 0) { sy += sh; sh = -sh; flipy = !flipy; }
        if (sw == 0 || sh == 0) return FALSE;
    }
    if (w == 0 || h == 0) return TRUE;
    // The destination in surface pixels, and the part of it the clip lets
    // through (all that is ever computed, however large the rectangle).
    const int64_t dl = static_cast<int64_t>(x) + t.org.x, dt = static_cast<int64_t>(y) + t.org.y;
    RECT box{};
    for (const RECT& c : t.clip) UnionRect(&box, &box, &c);
    RECT vis{static_cast<int>(std::clamp<int64_t>(dl, box.left, box.right)),
             static_cast<int>(std::clamp<int64_t>(dt, box.top, box.bottom)),
             static_cast<int>(std::clamp<int64_t>(dl + w, box.left, box.right)),
             static_cast<int>(std::clamp<int64_t>(dt + h, box.top, box.bottom))};
    if (IsRectEmpty(&vis)) return TRUE;
    const RECT d = vis;   // clipped; offsets below are taken from (dl, dt)
    const bool straight = !src || (sw == w && sh == h && !flipx && !flipy);
    const int64_t fsx = sx + (d.left - dl), fsy = sy + (d.top - dt);   // source of d's corner
    if (src && straight && !mask && !src->cover && src->mono == t.mono && fsx >= 0 && fsy >= 0 &&
        fsx <= src->s->width && fsy <= src->s->height &&
        fast_blit(t, d, *src->s, static_cast<int>(fsx), static_cast<int>(fsy), idx))
        return TRUE;
    if (!src && !mask && idx == 0xF0) {   // PATCOPY
        paint_rect(t, ink_brush(t, t.dc->st.brush), R2_COPYPEN, d);
        return TRUE;
    }
    Surface copy;   // a source that is also the destination is read from a copy
    Source local;
    if (src && src->s == t.s) {
        copy = *src->s;
        local = *src;
        local.s = &copy;
        src = &local;
    }
    const int mode = t.dc->st.stretch;
    const bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
    const int ox = static_cast<int>(d.left - dl), oy = static_cast<int>(d.top - dt);
    Axis ax = src ? make_axis(w, sx, sw, flipx, combine, ox, ox + (d.right - d.left)) : Axis{};
    Axis ay = src ? make_axis(h, sy, sh, flipy, combine, oy, oy + (d.bottom - d.top)) : Axis{};
    SrcReader rd{src, src && !src->mono && t.mono, src && src->mono && !t.mono,
                 dc_pixel(t, t.dc->st.text), dc_pixel(t, t.dc->st.bk), src ? src->bk : 0, mode};
    const bool use_pat = rop_uses_pattern(idx) || (mask && rop_uses_pattern(back_idx));
    Ink pat = use_pat ? ink_brush(t, t.dc->st.brush) : Ink{};
    for (const RECT& c : t.clip) {
        RECT r;
        if (!IntersectRect(&r, &c, &d)) continue;
        for (int py = r.top; py < r.bottom; ++py) {
            uint32_t* row = t.s->row(py);
            const int iy = py - d.top;
            for (int px = r.left; px < r.right; ++px) {
                const int ix = px - d.left;
                uint32_t s = 0;
                if (src && !rd.fetch(ax.a[ix], ax.b[ix], ay.a[iy], ay.b[iy], s)) continue;
                uint32_t op = idx;
                if (mask) {
                    const int64_t qx = static_cast<int64_t>(mx) + ox + ix, qy = static_cast<int64_t>(my) + oy + iy;
                    bool fore = qx >= 0 && qy >= 0 && qx < mask->width && qy < mask->height &&
                                (mask->at(static_cast<int>(qx), static_cast<int>(qy)) & 0xFFFFFFu);
                    op = fore ? idx : back_idx;
                }
                uint32_t p = pat.none ? 0u : pat.at(px, py);
                row[px] = rop3_eval(op, p, s, row[px]) | kAlpha;
            }
        }
        target_touch(t, r);
    }
    return TRUE;
}

Source source_of(Target& s) {
    Source src;
    src.s = s.s;
    src.mono = s.mono;
    src.bk = dc_pixel(s, s.dc->st.bk);
    return src;
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

uint32_t gdi_rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    return rop3_eval((rop >> 16) & 0xFF, p, s, d);
}

uint32_t gdi_rop2(int rop2, uint32_t p, uint32_t d) {
    const int code = (rop2 - 1) & 15;
    switch (rop2) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return p ^ d;
    case R2_MASKPEN: return p & d;
    case R2_MERGEPEN: return p | d;
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i)
        if ((code >> i) & 1) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    return r;
}

// The source rectangle of a blit in the source DC's surface pixels.
static BOOL blit(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
                 DWORD rop, HBITMAP hmask, int mx, int my) {
    Target t;
    if (!dc_begin(hdst, t)) return FALSE;
    Dc& dc = *t.dc;
    POINT p0 = dc_lp_to_dp(dc, POINT{x, y}), p1 = dc_lp_to_dp(dc, POINT{clamp32(int64_t{x} + w), clamp32(int64_t{y} + h)});
    const uint32_t idx = (rop >> 16) & 0xFF;
    Target st;
    Source src;
    const bool need_src = hsrc && (rop_uses_source(idx) || (hmask && rop_uses_source((rop >> 24) & 0xFF)));
    if (need_src) {
        if (!dc_begin(hsrc, st)) return FALSE;
        src = source_of(st);
        POINT q0 = dc_lp_to_dp(*st.dc, POINT{sx, sy});
        POINT q1 = dc_lp_to_dp(*st.dc, POINT{clamp32(int64_t{sx} + sw), clamp32(int64_t{sy} + sh)});
        sx = q0.x + st.org.x;
        sy = q0.y + st.org.y;
        sw = q1.x - q0.x;
        sh = q1.y - q0.y;
    }
    const Surface* mask = nullptr;
    if (hmask) {
        Bitmap* mb = bmp_get(hmask);
        if (!mb || !mb->mono) return FALSE;
        mask = &mb->px;
    }
    BOOL ok = blt_core(t, p0.x, p0.y, p1.x - p0.x, p1.y - p0.y, need_src ? &src : nullptr, sx, sy,
                       sw, sh, rop, mask, mx, my);
    dc_end(t);
    return ok;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    return blit(dst, x, y, w, h, src, sx, sy, w, h, rop, 0, 0, 0);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
    return blit(dst, x, y, w, h, src, sx, sy, sw, sh, rop, 0, 0, 0);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    if (rop_uses_source((rop >> 16) & 0xFF)) return FALSE;
    return blit(hdc, x, y, w, h, 0, 0, 0, 0, 0, rop, 0, 0, 0);
}

BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx,
             int my, DWORD rop) {
    if (!mask) return blit(dst, x, y, w, h, src, sx, sy, w, h, rop & 0xFFFFFF, 0, 0, 0);
    return blit(dst, x, y, w, h, src, sx, sy, w, h, rop, mask, mx, my);
}

}  // namespace pf
