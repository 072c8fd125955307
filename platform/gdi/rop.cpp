// Raster operations: the binary and ternary operation tables evaluated
// bitwise, pen and brush inks, span painting, and the blit core behind
// BitBlt, StretchBlt, PatBlt, MaskBlt and the DIB blits.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gdi/dibfmt.h"
#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

bool rop_uses_source(uint32_t idx) { return (((idx >> 2) ^ idx) & 0x33) != 0; }
bool rop_uses_pattern(uint32_t idx) { return (((idx >> 4) ^ idx) & 0x0F) != 0; }

// The 8x8 hatch cells: the horizontal line on row 3, the vertical one on
// column 4, the diagonals through the corners.
bool hatch_bit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL: return y == 3;
    case HS_VERTICAL: return x == 4;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 4 || y == 3;
    default: return x == y || x + y == 7;
    }
}

// A pattern brush's colour into the target's format (1-bit targets: the
// two-colour rule, the colour taken as a plain RGB reference).
uint32_t target_value(const Target& t, uint32_t rgb) {
    const PixFmt& f = *t.px.f;
    if (f.bpp != 1) return pix_value(f, rgb);
    const COLORREF bk = t.dc->st.bk;
    return mono_value(f, rgb, colorref_from_pixel(rgb) == bk, dc_rgb(t, bk));
}

}  // namespace

void Ink::row(int y, int x0, int x1, std::vector<uint32_t>& v, std::vector<uint8_t>& sk) const {
    const size_t n = static_cast<size_t>(x1 - x0);
    v.resize(n);
    sk.assign(n, 0);
    if (!pattern) {
        std::fill(v.begin(), v.end(), solid);
        return;
    }
    int j = (y - org.y) % ph;
    if (j < 0) j += ph;
    int i = (x0 - org.x) % pw;
    if (i < 0) i += pw;
    const uint32_t* pr = pat.data() + static_cast<size_t>(j) * pw;
    const uint8_t* sr = skip.data() + static_cast<size_t>(j) * pw;
    for (size_t k = 0; k < n; ++k) {
        v[k] = pr[i];
        sk[k] = sr[i];
        if (++i == pw) i = 0;
    }
}

Ink ink_color(uint32_t value) {
    Ink k;
    k.none = false;
    k.solid = value;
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
    if (b.style == BS_SOLID) return ink_color(dc_pixel(t, b.dc_color ? st.dc_brush : b.color));
    if (b.style == BS_PATTERN && (b.pw <= 0 || b.ph <= 0)) return Ink{};
    Ink k;
    k.none = false;
    k.pattern = true;
    k.org = POINT{t.org.x + st.brushorg.x, t.org.y + st.brushorg.y};
    k.pw = b.style == BS_HATCHED ? 8 : b.pw;
    k.ph = b.style == BS_HATCHED ? 8 : b.ph;
    const size_t n = static_cast<size_t>(k.pw) * k.ph;
    k.pat.resize(n);
    k.skip.assign(n, 0);
    const uint32_t fg = dc_pixel(t, st.text), bg = dc_pixel(t, st.bk);
    if (b.style == BS_HATCHED) {
        const uint32_t ink = dc_pixel(t, b.color);
        for (size_t i = 0; i < n; ++i) {
            const bool on = hatch_bit(b.hatch, static_cast<int>(i & 7), static_cast<int>(i >> 3));
            k.pat[i] = on ? ink : bg;
            k.skip[i] = !on && st.bkmode == TRANSPARENT;
        }
        return k;
    }
    for (size_t i = 0; i < n; ++i)
        k.pat[i] = b.mono ? (b.pat[i] ? bg : fg) : target_value(t, b.pat[i]);
    return k;
}

void paint_span(Target& t, const Ink& ink, int rop2, int y, int x0, int x1) {
    if (ink.none || x0 >= x1 || rop2 == R2_NOP) return;
    if (ink.pattern) {
        paint_rect(t, ink, rop2, RECT{x0, y, x1, y + 1});
        return;
    }
    // Shapes paint a few short solid spans a row: straight to the pixels.
    for (const RECT& c : t.clip) {
        if (y < c.top || y >= c.bottom) continue;
        const int a = std::max(x0, static_cast<int>(c.left)), b = std::min(x1, static_cast<int>(c.right));
        if (a >= b) continue;
        pix_span(t.px, y, a, b, ink.solid, rop2);
        target_touch(t, RECT{a, y, b, y + 1});
    }
}

bool g_fast_paths = true;

// Clip rectangles never overlap, so painting each one's part of the
// rectangle row by row paints every pixel once, as a span at a time would.
void paint_rect(Target& t, const Ink& ink, int rop2, RECT r) {
    if (ink.none || rop2 == R2_NOP) return;
    const PixFmt& f = *t.px.f;
    const bool solid_words = !ink.pattern && rop2 == R2_COPYPEN && f.bpp == 32 && !f.surface8;
    std::vector<uint32_t> v;
    std::vector<uint8_t> sk;
    for (const RECT& c : t.clip) {
        RECT x;
        if (!IntersectRect(&x, &r, &c)) continue;
        if (solid_words) {   // one word along each row
            pix_fill_rows(t.px.row(x.top) + 4 * static_cast<ptrdiff_t>(x.left), t.px.stride, x.bottom - x.top,
                          static_cast<size_t>(x.right - x.left), PixWords(ink.solid | f.fill));
            target_touch(t, x);
            continue;
        }
        for (int y = x.top; y < x.bottom; ++y) {
            if (!ink.pattern) {
                pix_span(t.px, y, x.left, x.right, ink.solid, rop2);
            } else {
                ink.row(y, x.left, x.right, v, sk);
                pix_span_values(t.px, y, x.left, x.right, v.data(), sk.data(), rop2);
            }
        }
        target_touch(t, x);
    }
}

namespace {

// One axis of a blit: for each destination index, the source range that
// maps onto it (one pixel when enlarging, or in COLORONCOLOR mode).
// Blits come one after another, often of one size (a graphic's bitmaps
// drawn again at each repaint), so an axis keeps its storage and the
// parameters it was made from: the same parameters reuse the entries,
// and whether every index reads one source pixel inside a source of
// `single_n` pixels.
struct Axis {
    std::vector<int> a, b;
    bool made = false;
    int d = 0, s0 = 0, sn = 0, from = 0, to = 0;
    bool flip = false, combine = false;
    int single_n = -1;
    bool single = false;
    // f when the entries read source pixels a[0], a[0] + 1, ... each f
    // times in a row from the first index on (a plain enlargement by a
    // whole factor, or f = 1 a copy); 0 otherwise.
    int repeat = 0;
    void clear() {
        a.clear();
        b.clear();
        made = false;
    }
};

// The whole factor by which the entries repeat their source pixels, if
// they do (see Axis::repeat).
int axis_repeat(const Axis& ax) {
    const size_t n = ax.a.size();
    size_t f = 1;
    while (f < n && ax.a[f] == ax.a[0]) ++f;
    for (size_t i = 0; i < n; ++i)
        if (ax.b[i] != ax.a[i] + 1 || ax.a[i] != ax.a[0] + static_cast<int>(i / f)) return 0;
    return n ? static_cast<int>(f) : 0;
}

// Entries for destination indices [from, to) of d; the arrays start at from.
void make_axis(Axis& ax, int d, int s0, int sn, bool flip, bool combine, int from, int to) {
    if (g_fast_paths && ax.made && ax.d == d && ax.s0 == s0 && ax.sn == sn && ax.flip == flip &&
        ax.combine == combine && ax.from == from && ax.to == to)
        return;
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
    ax.made = true;
    ax.d = d;
    ax.s0 = s0;
    ax.sn = sn;
    ax.flip = flip;
    ax.combine = combine;
    ax.from = from;
    ax.to = to;
    ax.single_n = -1;
    ax.repeat = axis_repeat(ax);
}

// Source values into destination values.  Image pixels take the nearest
// entry of a colour table (a 1-bit DIB's too); direct colours going into
// 8 bits are first rounded to the middle of their 5-bit cell.  Only a
// monochrome device bitmap keeps the two-colour rule of pens and brushes.
struct Xlate {
    enum Kind { Identity, Table, ByBackground, Direct };
    Kind kind = Identity;
    const PixFmt* sf = nullptr;
    const PixFmt* df = nullptr;
    // Table: per source index (an indexed source has at most 256), held
    // in place: a blit makes one and many are made per frame.
    std::array<uint32_t, 256> table;   // only the first table_size entries are set
    uint32_t table_size = 0;
    uint32_t bk_rgb = 0;               // ByBackground: the source DC's background
    COLORREF dst_bk_ref = 0;           // monochrome destinations: the DC's background
    uint32_t dst_bk = 0;               // ... and its colour
    std::vector<uint32_t> cache;       // Direct into 8 bits: per 5-bit colour
    std::vector<uint8_t> known;
    uint32_t last_rgb = 0, last = 0;   // Direct into 4 or 1 bits: the last colour met
    bool have_last = false;

    uint32_t color(uint32_t rgb) const {
        if (df->mono) return mono_value(*df, rgb, colorref_from_pixel(rgb) == dst_bk_ref, dst_bk);
        return pix_value(*df, rgb);
    }
    uint32_t operator()(uint32_t v) {
        switch (kind) {
        case Identity: return v;
        case Table: return v < table_size ? table[v] : table[0];
        case ByBackground: return pix_rgb(*sf, v) == bk_rgb ? 1u : 0u;
        case Direct: break;
        }
        const uint32_t rgb = pix_rgb(*sf, v);
        if (!df->indexed()) return pix_value(*df, rgb);
        if (df->bpp != 8) {   // the exact colour's nearest entry; runs of one colour are common
            if (!have_last || rgb != last_rgb) {
                last = color(rgb);
                last_rgb = rgb;
                have_last = true;
            }
            return last;
        }
        const uint32_t r5 = pix_round5(rgb);
        const uint32_t key = ((r5 >> 9) & 0x7C00) | ((r5 >> 6) & 0x3E0) | ((r5 >> 3) & 0x1F);
        if (!known[key]) {
            cache[key] = pix_nearest(df->colors, r5);
            known[key] = 1;
        }
        return cache[key];
    }
    // The same over n values in place.
    void row(uint32_t* v, size_t n) {
        if (kind == Identity) return;
        if (kind == Direct && plain_colors(*sf) && plain_colors(*df)) {   // the same rgb words
            for (size_t i = 0; i < n; ++i) v[i] &= 0xFFFFFFu;
            return;
        }
        for (size_t i = 0; i < n; ++i) v[i] = (*this)(v[i]);
    }
    // 24-bit or 32-bit 0x00RRGGBB values: a value's low 24 bits are its colour.
    static bool plain_colors(const PixFmt& f) {
        return !f.surface8 && (f.bpp == 24 || (f.bpp == 32 && f.mask[0] == 0xFF0000u && f.mask[1] == 0xFF00u && f.mask[2] == 0xFFu));
    }
};

// Whether make_xlate gives the identity: values of one format, the
// source not a monochrome bitmap drawn into colour.
bool identity(const Target& t, const Source& src) {
    const PixFmt& sf = *src.px.f;
    const PixFmt& df = *t.px.f;
    return !(sf.mono && !df.mono) && (&sf == &df || pix_same_format(sf, df));
}

Xlate make_xlate(const Target& t, const Source& src) {
    Xlate x;
    x.sf = src.px.f;
    x.df = t.px.f;
    const PixFmt& sf = *x.sf;
    const PixFmt& df = *x.df;
    if (df.mono) {   // only the two-colour rule reads the background
        x.dst_bk_ref = t.dc->st.bk;
        x.dst_bk = dc_rgb(t, x.dst_bk_ref);
    }
    if (sf.mono && !df.mono) {   // monochrome source: text and background colours
        x.kind = Xlate::Table;
        x.table[0] = dc_pixel(t, t.dc->st.text);
        x.table[1] = dc_pixel(t, t.dc->st.bk);
        x.table_size = 2;
        return x;
    }
    if (pix_same_format(sf, df)) return x;
    if (df.mono && !src.from_dib) {   // colour source: its background becomes white
        x.kind = Xlate::ByBackground;
        x.bk_rgb = pix_rgb(sf, src.bk);
    } else if (!sf.indexed()) {
        x.kind = Xlate::Direct;
        if (df.indexed() && df.bpp == 8) {
            x.cache.assign(1u << 15, 0);
            x.known.assign(1u << 15, 0);
        }
        return x;
    }
    if (!sf.indexed()) return x;
    const uint32_t n = std::min<uint32_t>(1u << sf.bpp, static_cast<uint32_t>(x.table.size()));
    for (uint32_t i = 0; i < n; ++i) x.table[i] = x.kind == Xlate::ByBackground ? x(i) : x.color(pix_rgb(sf, i));
    x.kind = Xlate::Table;
    x.table_size = n;
    return x;
}

// The combined source value over [x0,x1) x [y0,y1) (AND or OR of the
// pixels when shrinking); false when the source has no pixel there.
bool fetch(const Source& src, int mode, int x0, int x1, int y0, int y1, uint32_t& out) {
    const Pix& s = src.px;
    bool any = false;
    uint32_t acc = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.w); ++x) {
            if (src.cover && !(*src.cover)[static_cast<size_t>(y) * s.w + x]) continue;
            const uint32_t p = pix_get(s, x, y);
            acc = !any ? p : mode == WHITEONBLACK ? (acc | p) : (acc & p);
            any = true;
        }
    out = acc;
    return any;
}

// A copy of whole rows between buffers of one layout is one block move
// (overlap included), or, into 32-bit pixels with fill bits the source
// lacks (a buffer onto the screen), one pass that copies and sets them;
// false when the rows are not contiguous.
bool whole_rows(const Pix& d, const Pix& s, const RECT& x, int sx, int sy) {
    if (x.left != 0 || sx != 0 || x.right != d.w) return false;   // part of a row: an icon's blit
    const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(d.w) * d.f->storage_bpp() / 8;
    const ptrdiff_t stride = d.stride < 0 ? -d.stride : d.stride;
    const bool filled = d.f->fill && s.f->fill != d.f->fill;   // bits to set on the way
    if (d.f->bpp < 8 || (filled && d.f->storage_bpp() != 32) || x.left != 0 || sx != 0 || x.right != d.w ||
        s.w != d.w || s.stride != d.stride || stride != row_bytes)
        return false;
    const int rows = x.bottom - x.top;
    uint8_t* dp = d.stride > 0 ? d.row(x.top) : d.row(x.bottom - 1);
    const uint8_t* sp = s.stride > 0 ? s.row(sy) : s.row(sy + rows - 1);
    const size_t n = static_cast<size_t>(row_bytes) * rows;
    if (!filled) {
        pix_move_bytes(dp, sp, n);
        return true;
    }
    if (dp != sp && dp < sp + n && sp < dp + n) return false;   // overlapping: row by row
    pix_copy_filled(dp, sp, n, d.f->fill);
    return true;
}

// Whether `rows` rows of `len` bytes from d (rows `ds` bytes apart) and
// from s share no byte: two bitmaps never do, but DIB bits given to a
// blit may be those of the bitmap drawn into.
bool apart(const uint8_t* d, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss, size_t len, int rows) {
    const ptrdiff_t last = static_cast<ptrdiff_t>(rows - 1);
    const uint8_t* d0 = std::min(d, d + ds * last);
    const uint8_t* s0 = std::min(s, s + ss * last);
    const uint8_t* d1 = std::max(d, d + ds * last) + len;
    const uint8_t* s1 = std::max(s, s + ss * last) + len;
    return d1 <= s0 || s1 <= d0;
}

// Straight same-format blits: raw copies and bitwise AND/OR/XOR of rows.
bool fast_blit(Target& t, const RECT& d, const Pix& s, int sx, int sy, uint32_t idx) {
    if (idx != 0xCC && idx != 0x88 && idx != 0xEE && idx != 0x66) return false;
    if (sx < 0 || sy < 0 || sx + (d.right - d.left) > s.w || sy + (d.bottom - d.top) > s.h)
        return false;   // partly outside the source: the generic path skips those pixels
    const bool same = s.base == t.px.base;
    if (same && idx != 0xCC) return false;   // in-place AND/OR/XOR must read old pixels
    if (idx != 0xCC && (t.px.f->bpp < 8 || t.px.f->surface8)) return false;
    // Rows of whole bytes between two buffers whose stored values need no
    // fill bits added: each row is a plain copy of its bytes.
    const int storage = t.px.f->storage_bpp();
    const bool plain_rows = !same && storage >= 8 && (!t.px.f->fill || s.f->fill == t.px.f->fill);
    const size_t bytes = static_cast<size_t>(storage / 8);
    for (const RECT& c : t.clip) {
        RECT x;
        if (!IntersectRect(&x, &c, &d)) continue;
        const int n = x.right - x.left;
        const int sx0 = sx + (x.left - d.left);
        if (idx == 0xCC && whole_rows(t.px, s, x, sx0, sy + (x.top - d.top))) {
            target_touch(t, x);
            continue;
        }
        if (idx == 0xCC && plain_rows) {
            uint8_t* dp = t.px.row(x.top) + bytes * static_cast<size_t>(x.left);
            const uint8_t* sp = s.row(sy + (x.top - d.top)) + bytes * static_cast<size_t>(sx0);
            const size_t len = bytes * static_cast<size_t>(n);
            if (apart(dp, t.px.stride, sp, s.stride, len, x.bottom - x.top)) {   // each row one copy
                pix_copy_rows(dp, t.px.stride, sp, s.stride, x.bottom - x.top, len);
                target_touch(t, x);
                continue;
            }
        }
        const bool up = same && sy + (x.top - d.top) < x.top;   // copy bottom rows first
        for (int k = 0; k < x.bottom - x.top; ++k) {
            const int y = up ? x.bottom - 1 - k : x.top + k;
            const int ys = sy + (y - d.top);
            if (idx == 0xCC) pix_copy_raw(t.px, x.left, y, s, sx0, ys, n);
            else pix_bitwise_raw(t.px, x.left, y, s, sx0, ys, n, idx);
        }
        target_touch(t, x);
    }
    return true;
}

// A monochrome source straight onto 32-bit pixels (a mask's pass): each
// bit through the two-entry table, then a copy or a bitwise AND, OR or XOR
// with the pixel, a row at a time; the source rectangle lies inside the
// source.  False when the case is not one of these.
bool mono_blit(Target& t, const RECT& d, const Pix& s, int sx, int sy, const Xlate& xl, uint32_t idx) {
    const PixFmt& df = *t.px.f;
    if (!g_fast_paths || (idx != 0xCC && idx != 0x88 && idx != 0xEE && idx != 0x66) || df.bpp != 32 ||
        df.surface8 || s.f->bpp != 1 || xl.kind != Xlate::Table || xl.table_size < 2)
        return false;
    if (sx < 0 || sy < 0 || sx + (d.right - d.left) > s.w || sy + (d.bottom - d.top) > s.h) return false;
    const uint32_t value[2] = {xl.table[0], xl.table[1]};
    for (const RECT& c : t.clip) {
        RECT x;
        if (!IntersectRect(&x, &c, &d)) continue;
        const int sx0 = sx + (x.left - d.left);
        for (int y = x.top; y < x.bottom; ++y) {
            const uint8_t* bits = s.row(sy + (y - d.top));
            uint8_t* out = t.px.row(y) + 4 * static_cast<ptrdiff_t>(x.left);
            for (int k = 0; k < x.right - x.left; ++k, out += 4) {
                const int b = sx0 + k;
                const uint32_t v = value[(bits[b >> 3] >> (7 - (b & 7))) & 1];
                uint32_t w = v;
                if (idx != 0xCC) {   // with the pixel's little-endian word
                    const uint32_t old = rd32(out);
                    w = idx == 0x88 ? (v & old) : idx == 0xEE ? (v | old) : (v ^ old);
                }
                wr32(out, w | df.fill);
            }
        }
        target_touch(t, x);
    }
    return true;
}

// Every destination index reads exactly one source pixel, inside the
// source (copies, enlargements, and stretches that do not combine).
bool single_fetch(Axis& a, int n) {
    if (a.made && a.single_n == n) return a.single;
    bool single = true;
    for (size_t i = 0; i < a.a.size() && single; ++i)
        single = a.b[i] == a.a[i] + 1 && a.a[i] >= 0 && a.a[i] < n;
    if (a.made) {
        a.single_n = n;
        a.single = single;
    }
    return single;
}

// A plain copy where each destination pixel has one source pixel: rows of
// source values are gathered and translated a row at a time.
void stretch_copy(Target& t, const RECT& d, const Source& src, const Axis& ax, const Axis& ay, Xlate& xl) {
    // Colours into display-format words (the usual case) are gathered
    // straight into the rows, once for the rows that read one source row
    // (an enlargement).  A row that starts where the x axis starts, on an
    // axis that repeats each source pixel a whole number of times, is
    // spread from its source pixels without looking each column up, and
    // written to each of its rows from registers; when the y axis repeats
    // its rows too from the block's top (an icon doubled), the whole block
    // is one call.
    const PixFmt& df = *t.px.f;
    const PixFmt& sf = *src.px.f;
    const bool plain_words = df.bpp == 32 && !df.surface8 && Xlate::plain_colors(df) && !sf.surface8 &&
                             (sf.bpp == 24 || sf.bpp == 32);
    const bool words = plain_words && (xl.kind == Xlate::Identity || (xl.kind == Xlate::Direct && Xlate::plain_colors(sf)));
    const uint32_t keep = xl.kind == Xlate::Identity ? 0xFFFFFFFFu : 0xFFFFFFu;
    std::vector<uint32_t> sv;
    for (const RECT& c : t.clip) {
        RECT r;
        if (!IntersectRect(&r, &c, &d)) continue;
        const int n = r.right - r.left;
        const int* xs = ax.a.data() + (r.left - d.left);
        const size_t bytes = 4 * static_cast<size_t>(n);
        const int spread = r.left == d.left ? ax.repeat : 0;
        if (words && spread && ay.repeat && r.top == d.top) {   // enlarged by whole factors both ways
            pix_spread_block(src.px, ay.a[0], ay.repeat, xs[0], spread, n, keep, df.fill,
                             t.px.row(r.top) + 4 * static_cast<ptrdiff_t>(r.left), t.px.stride, r.bottom - r.top);
            target_touch(t, r);
            continue;
        }
        for (int py = r.top, rows = 1; py < r.bottom && words; py += rows) {
            uint8_t* const out = t.px.row(py) + 4 * static_cast<ptrdiff_t>(r.left);
            const int sy = ay.a[py - d.top];
            rows = 1;
            while (py + rows < r.bottom && ay.a[py + rows - d.top] == sy) ++rows;
            if (spread) {
                pix_spread_words(src.px, sy, xs[0], spread, n, keep, df.fill, out, t.px.stride, rows);
                continue;
            }
            pix_gather_words(src.px, sy, xs, n, keep, df.fill, out);
            if (rows > 1) pix_copy_rows(out + t.px.stride, t.px.stride, out, 0, rows - 1, bytes);
        }
        if (!words) sv.resize(static_cast<size_t>(n));
        for (int py = r.top; py < r.bottom && !words; ++py) {
            pix_gather(src.px, ay.a[py - d.top], xs, n, sv.data());
            xl.row(sv.data(), sv.size());
            pix_rop3_span(t.px, py, r.left, r.right, 0xCC, sv.data(), nullptr, nullptr);
        }
        target_touch(t, r);
    }
}

}  // namespace

BOOL blt_core(Target& t, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw,
              int sh, DWORD rop, const Pix* mask, int mx, int my) {
    const uint32_t idx = (rop >> 16) & 0xFF;
    const uint32_t back_idx = (rop >> 24) & 0xFF;
    const bool use_src = rop_uses_source(idx) || (mask && rop_uses_source(back_idx));
    if (use_src && (!src || !src->px.base)) return FALSE;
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
    // One clip rectangle, nearly every call, is its own bounds (clip
    // rectangles are never empty).
    RECT box{};
    if (t.clip.size() == 1) box = t.clip[0];
    else for (const RECT& c : t.clip) UnionRect(&box, &box, &c);
    RECT vis{static_cast<int>(std::clamp<int64_t>(dl, box.left, box.right)),
             static_cast<int>(std::clamp<int64_t>(dt, box.top, box.bottom)),
             static_cast<int>(std::clamp<int64_t>(dl + w, box.left, box.right)),
             static_cast<int>(std::clamp<int64_t>(dt + h, box.top, box.bottom))};
    if (vis.left >= vis.right || vis.top >= vis.bottom) return TRUE;
    const RECT d = vis;   // clipped; offsets below are taken from (dl, dt)
    const bool straight = !src || (sw == w && sh == h && !flipx && !flipy);
    const int64_t fsx = sx + (d.left - dl), fsy = sy + (d.top - dt);   // source of d's corner
    // Straight copies between bitmaps of one format, nearly every blit,
    // are decided before a translation is made: they need none.
    if (src && straight && !mask && !src->cover && identity(t, *src) && fsx >= 0 && fsy >= 0 &&
        fsx <= src->px.w && fsy <= src->px.h &&
        fast_blit(t, d, src->px, static_cast<int>(fsx), static_cast<int>(fsy), idx))
        return TRUE;
    Xlate xl = src ? make_xlate(t, *src) : Xlate{};
    if (src && straight && !mask && !src->cover && src->px.base != t.px.base && fsx >= 0 && fsy >= 0 &&
        fsx <= src->px.w && fsy <= src->px.h &&
        mono_blit(t, d, src->px, static_cast<int>(fsx), static_cast<int>(fsy), xl, idx))
        return TRUE;
    if (!src && !mask && idx == 0xF0) {   // PATCOPY
        paint_rect(t, ink_brush(t, t.dc->st.brush), R2_COPYPEN, d);
        return TRUE;
    }
    if (g_fast_paths && !mask && (idx == 0x00 || idx == 0xFF)) {   // BLACKNESS, WHITENESS
        // One value whatever the pixels held: rows are filled, never read.
        paint_rect(t, ink_color(pix_rop3(idx, 0, 0, 0)), R2_COPYPEN, d);
        return TRUE;
    }
    std::vector<uint8_t> copy;   // a source that is also the destination is read from a copy
    Source local;
    if (src && src->px.base == t.px.base) {
        const Pix& p = src->px;
        const size_t bytes = static_cast<size_t>(p.stride < 0 ? -p.stride : p.stride) * p.h;
        uint8_t* lowest = p.stride < 0 ? p.row(p.h - 1) : p.base;
        copy.assign(lowest, lowest + bytes);
        local = *src;
        local.px.base = copy.data() + (p.base - lowest);
        src = &local;
    }
    const int mode = t.dc->st.stretch;
    const bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
    const int ox = static_cast<int>(d.left - dl), oy = static_cast<int>(d.top - dt);
    static Axis ax, ay;   // one blit at a time
    if (src) {
        make_axis(ax, w, sx, sw, flipx, combine, ox, ox + (d.right - d.left));
        make_axis(ay, h, sy, sh, flipy, combine, oy, oy + (d.bottom - d.top));
    } else {
        ax.clear();
        ay.clear();
    }
    if (g_fast_paths && src && !mask && !src->cover && idx == 0xCC && single_fetch(ax, src->px.w) &&
        single_fetch(ay, src->px.h)) {
        stretch_copy(t, d, *src, ax, ay, xl);
        return TRUE;
    }
    const bool use_pat = rop_uses_pattern(idx) || (mask && rop_uses_pattern(back_idx));
    Ink pat = use_pat ? ink_brush(t, t.dc->st.brush) : Ink{};
    std::vector<uint32_t> sv, pv;
    std::vector<uint8_t> skip, pskip, fore, back;
    for (const RECT& c : t.clip) {
        RECT r;
        if (!IntersectRect(&r, &c, &d)) continue;
        const int n = r.right - r.left;
        sv.assign(static_cast<size_t>(n), 0);
        skip.assign(static_cast<size_t>(n), 0);
        for (int py = r.top; py < r.bottom; ++py) {
            const int iy = py - d.top;
            for (int k = 0; k < n; ++k) {
                if (!src) continue;
                const int ix = r.left + k - d.left;
                uint32_t v = 0;
                skip[k] = !fetch(*src, mode, ax.a[ix], ax.b[ix], ay.a[iy], ay.b[iy], v);
                sv[k] = skip[k] ? 0 : xl(v);
            }
            if (!pat.none) pat.row(py, r.left, r.right, pv, pskip);
            const uint32_t* pp = pat.none ? nullptr : pv.data();
            if (!mask) {
                pix_rop3_span(t.px, py, r.left, r.right, idx, src ? sv.data() : nullptr, pp, skip.data());
                continue;
            }
            fore.assign(static_cast<size_t>(n), 1);
            back.assign(static_cast<size_t>(n), 1);
            for (int k = 0; k < n; ++k) {
                if (skip[k]) continue;
                const int64_t qx = static_cast<int64_t>(mx) + (r.left + k - dl), qy = static_cast<int64_t>(my) + (py - dt);
                const bool f = qx >= 0 && qy >= 0 && qx < mask->w && qy < mask->h &&
                               pix_get(*mask, static_cast<int>(qx), static_cast<int>(qy));
                (f ? fore : back)[k] = 0;   // 0: this pass draws the pixel
            }
            pix_rop3_span(t.px, py, r.left, r.right, idx, sv.data(), pp, fore.data());
            pix_rop3_span(t.px, py, r.left, r.right, back_idx, sv.data(), pp, back.data());
        }
        target_touch(t, r);
    }
    return TRUE;
}

Source source_of(Target& s, const Target& dest) {
    Source src;
    src.px = s.px;
    if (dest.px.f->mono) src.bk = dc_pixel(s, s.dc->st.bk);   // read only by the two-colour rule
    return src;
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

uint32_t gdi_rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    return pix_rop3((rop >> 16) & 0xFF, p, s, d);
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
        if (!dc_source(hsrc, st)) return FALSE;
        src = source_of(st, t);
        POINT q0 = dc_lp_to_dp(*st.dc, POINT{sx, sy});
        POINT q1 = dc_lp_to_dp(*st.dc, POINT{clamp32(int64_t{sx} + sw), clamp32(int64_t{sy} + sh)});
        sx = q0.x + st.org.x;
        sy = q0.y + st.org.y;
        sw = q1.x - q0.x;
        sh = q1.y - q0.y;
    }
    Pix mask_px;
    const Pix* mask = nullptr;
    if (hmask) {
        Bitmap* mb = bmp_get(hmask);
        if (!mb || !mb->mono()) return FALSE;
        mask_px = mb->pix();
        mask = &mask_px;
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

void gdi_set_fast_paths(BOOL on) { gdi::g_fast_paths = on != FALSE; }

}  // namespace pf
