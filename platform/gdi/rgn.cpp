// Regions: unions of rectangles in y-bands, combined band by band.
#include <algorithm>

#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;   // sorted, disjoint [x0, x1)

// The x-spans of a region over the band [y0, y1) (the region has no
// horizontal edge inside the band, so any covering rectangle spans it).
Spans band_spans(const Region& r, int y0, int y1) {
    Spans s;
    // Rectangles of one band are stored left to right, so the spans come out sorted without a sort
    // here.
    for (const RECT& rc : r.rects)
        if (rc.top <= y0 && rc.bottom >= y1) s.emplace_back(rc.left, rc.right);
    return s;
}

// Spans are half open: for [0, 10), 0 is inside and 10 is not, so a span's end already counts as
// outside.
bool in_spans(const Spans& s, int x0) {
    for (auto& p : s)
        if (x0 >= p.first && x0 < p.second) return true;
    return false;
}

bool apply(int mode, bool a, bool b) {
    switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
    }
}

// Cuts the x axis at each span end of either side and decides piece by piece. With a = [0, 10) and
// b = [5, 15) the cuts are 0, 5, 10, 15: RGN_XOR keeps [0, 5) and [10, 15), RGN_AND only [5, 10).
Spans combine_spans(const Spans& a, const Spans& b, int mode) {
    std::vector<int> xs;
    for (auto& p : a) { xs.push_back(p.first); xs.push_back(p.second); }
    for (auto& p : b) { xs.push_back(p.first); xs.push_back(p.second); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        // No span starts or ends inside a piece, so its left end answers for the whole piece.
        if (!apply(mode, in_spans(a, xs[i]), in_spans(b, xs[i]))) continue;
        // A kept piece that touches the last one extends it; otherwise RGN_OR in the example above
        // would leave three touching rectangles in one band instead of [0, 15).
        if (!out.empty() && out.back().second == xs[i]) out.back().second = xs[i + 1];
        else out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

// Appends a band, merging it into the previous band when their spans match
// and they touch vertically, so equal regions get equal rectangle lists.
void push_band(Region& out, Spans& prev, int& prev_top, int& prev_bottom, const Spans& s, int y0,
               int y1) {
    // An empty band leaves prev as it was; the gap it makes keeps prev_bottom from equalling the
    // next y0, so bands on either side of it stay apart.
    if (s.empty()) return;
    if (!prev.empty() && prev == s && prev_bottom == y0) {
        // The previous band's rectangles are the last ones in the list, and equal spans mean there
        // are s.size() of them, so growing the band only moves their bottoms.
        for (size_t i = 0; i < s.size(); ++i) out.rects[out.rects.size() - s.size() + i].bottom = y1;
        prev_bottom = y1;
        return;
    }
    for (auto& p : s) out.rects.push_back(RECT{p.first, y0, p.second, y1});
    prev = s;
    prev_top = y0;
    prev_bottom = y1;
}

}  // namespace

void rgn_set_rect(Region& g, const RECT& r) {
    // Corners given in either order describe the same rectangle.
    RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
           std::max(r.top, r.bottom)};
    g.rects.clear();
    // An empty rectangle adds nothing: the empty region is an empty list, which rgn_kind relies
    // on.
    if (!IsRectEmpty(&n)) g.rects.push_back(n);
}

Region rgn_from_rect(const RECT& r) {
    Region g;
    rgn_set_rect(g, r);
    return g;
}

// Every top and bottom of both regions becomes a band edge, which is what band_spans needs. For
// (0,0,10,10) and (5,5,15,15) the edges are 0, 5, 10, 15; RGN_OR gives three bands with spans [0,
// 10), [0, 15) and [5, 15).
Region rgn_combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) return a;
    std::vector<int> ys;
    for (auto& r : a.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
    for (auto& r : b.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    Spans prev;
    int pt = 0, pb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        Spans s = combine_spans(band_spans(a, ys[i], ys[i + 1]), band_spans(b, ys[i], ys[i + 1]), mode);
        push_band(out, prev, pt, pb, s, ys[i], ys[i + 1]);
    }
    (void)pt;
    return out;
}

// Band by band: each band's rectangles cut to the rectangle, bands that
// come to match merged as rgn_combine merges them.
Region rgn_intersect_rect(const Region& r, const RECT& rc) {
    Region out;
    const Region cut = rgn_from_rect(rc);
    if (cut.rects.empty()) return out;
    const RECT& n = cut.rects[0];
    Spans prev, s;
    int pt = 0, pb = 0;
    // The inner loop advances i over one whole band, and by at least one, since the rectangle at i
    // matches its own top and bottom.
    for (size_t i = 0; i < r.rects.size();) {
        const LONG top = r.rects[i].top, bottom = r.rects[i].bottom;
        s.clear();
        for (; i < r.rects.size() && r.rects[i].top == top && r.rects[i].bottom == bottom; ++i) {
            // Cutting only shortens or drops spans, so they stay sorted and apart.
            const int l = std::max(r.rects[i].left, n.left), x1 = std::min(r.rects[i].right, n.right);
            if (l < x1) s.emplace_back(l, x1);
        }
        const int y0 = std::max(top, n.top), y1 = std::min(bottom, n.bottom);
        // Bands [0, 10) and [0, 15) that touch both become [0, 8) when cut at x = 8, and push_band
        // then makes them one.
        if (y0 < y1) push_band(out, prev, pt, pb, s, y0, y1);
    }
    (void)pt;
    return out;
}

void rgn_offset(Region& r, int dx, int dy) {
    for (RECT& rc : r.rects) OffsetRect(&rc, dx, dy);
}

RECT rgn_box(const Region& r) {
    RECT box{};
    // UnionRect ignores an empty rectangle, so the zero start does not pull (0, 0) into the box;
    // an empty region returns all zeros.
    for (const RECT& rc : r.rects) UnionRect(&box, &box, &rc);
    return box;
}

bool rgn_contains(const Region& r, int x, int y) {
    for (const RECT& rc : r.rects)
        if (PtInRect(&rc, POINT{x, y})) return true;
    return false;
}

int rgn_kind(const Region& r) {
    if (r.rects.empty()) return NULLREGION;
    return r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

HRGN CreateRectRgn(int l, int t, int r, int b) {
    Object o;
    o.type = OBJ_REGION;
    o.rgn = rgn_from_rect(RECT{l, t, r, b});
    return obj_add(std::move(o));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0;
}

// RGN_COPY ignores b. The result is built in full before it is assigned, so dst may also be a or
// b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Object* d = obj_get(dst, OBJ_REGION);
    Object* oa = obj_get(a, OBJ_REGION);
    Object* ob = mode == RGN_COPY ? oa : obj_get(b, OBJ_REGION);
    if (!d || !oa || !ob || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    d->rgn = rgn_combine(oa->rgn, ob->rgn, mode);
    return rgn_kind(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o) return ERROR;
    rgn_offset(o->rgn, dx, dy);
    return rgn_kind(o->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Object* o = obj_get(rgn, OBJ_REGION);
    return o && rgn_contains(o->rgn, x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* r) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o || !r) return FALSE;
    RECT x;
    // Only a shared area counts: a rectangle that merely touches the region's edge is not in it.
    for (const RECT& rc : o->rgn.rects)
        if (IntersectRect(&x, &rc, r)) return TRUE;
    return FALSE;
}

int GetRgnBox(HRGN rgn, RECT* out) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o || !out) return ERROR;
    *out = rgn_box(o->rgn);
    return rgn_kind(o->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Object* oa = obj_get(a, OBJ_REGION);
    Object* ob = obj_get(b, OBJ_REGION);
    if (!oa || !ob) return ERROR;
    // Comparing lists is enough because bands and spans are merged as they are built, so one area
    // has one list.
    return oa->rgn.rects == ob->rgn.rects;
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o) return FALSE;
    // In place: the rectangle list keeps its storage for the next reset.
    const RECT n{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    o->rgn.rects.clear();
    if (!IsRectEmpty(&n)) o->rgn.rects.push_back(n);
    return TRUE;
}

std::vector<RECT> gdi_region_rects(HRGN rgn) {
    Object* o = obj_get(rgn, OBJ_REGION);
    // The caller gets its own copy; an unknown handle and an empty region both give an empty list.
    return o ? o->rgn.rects : std::vector<RECT>{};
}

}  // namespace pf
