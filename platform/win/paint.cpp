// Update regions: which parts of which windows need WM_PAINT.  A region is
// a short list of rectangles; adding one merges it with every rectangle it
// overlaps or touches, so repeated invalidation never grows the list.
#include <algorithm>

#include "platform/win/state.h"

namespace pf {
namespace {

// Tracks which parts of each window still need painting and turns them into WM_PAINT.
// pnt_invalidate clips a rectangle to the client area, stores it in the window's update list and
// carries it on to children and higher siblings; pnt_next and UpdateWindow later look for windows
// with something pending. Looking clears nothing: that is left to win_take_update and the
// validation calls. Regions are kept in the client coordinates of their own window, so each step
// between windows shifts the rectangle.
constexpr size_t kMaxRects = 16;

int64_t area(const RECT& r) {
    // The empty test also catches inverted rectangles, whose two negative sides would multiply to
    // a positive area. The cast makes the product 64-bit.
    return IsRectEmpty(&r) ? 0 : static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
}

// Two rectangles that overlap or touch become their bounding box when that
// box wastes no more area than the two cover: overlapping or edge-sharing
// pieces merge, while an L of two strips stays two rectangles.
bool should_merge(const RECT& a, const RECT& b) {
    if (!(a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)) return false;
    RECT u;
    UnionRect(&u, &a, &b);
    // Side by side, (0,0,10,10) and (10,0,20,10) give a box of 200 against 100 + 100, so they
    // merge. Strips (0,0,100,10) and (0,0,10,100) give 10000 against 2000 and stay apart. Overlap
    // counts twice in the sum, so a box slightly larger than the true cover can still pass.
    return area(u) <= area(a) + area(b);
}

RECT client_box(Window* w) {
    RECT c = pos_client_in_window(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

void invalidate_children(Window* w, const RECT& client, bool erase) {
    for (HWND c : w->children) {
        Window* k = wnd_get(c);
        if (!k || !(k->style & WS_VISIBLE)) continue;
        RECT kc = pos_client_in_window(k);
        RECT r = client;
        // Parent client coordinates -> child client coordinates.
        OffsetRect(&r, -(k->rect.left + kc.left), -(k->rect.top + kc.top));
        // Recurses through pnt_invalidate, which clips to the child and drops the rectangle if it
        // misses the child altogether.
        pnt_invalidate(k, &r, erase, true);
    }
}

// Siblings draw into one surface without clipping each other: when a lower
// sibling repaints an area, the siblings above it that overlap the area must
// repaint after it.
void invalidate_siblings_above(Window* w, const RECT& client) {
    Window* p = wnd_get(w->parent);
    if (!p) return;
    RECT wc = pos_client_in_window(w);
    RECT in_parent = client;
    OffsetRect(&in_parent, w->rect.left + wc.left, w->rect.top + wc.top);
    for (HWND s : p->children) {
        // Children are listed topmost first, so everything before w lies above it. The recursion
        // ends because each step moves to an earlier sibling or down to a child.
        if (s == w->hwnd) break;   // the rest are below
        Window* k = wnd_get(s);
        RECT x;
        if (!k || !(k->style & WS_VISIBLE) || !IntersectRect(&x, &k->rect, &in_parent)) continue;
        RECT kc = pos_client_in_window(k);
        OffsetRect(&x, -(k->rect.left + kc.left), -(k->rect.top + kc.top));
        // Erase is forced, whatever the caller asked for, because the lower sibling will have
        // drawn over this area.
        pnt_invalidate(k, &x, true, true);
    }
}

// Paint order: a parent before its children, and siblings from the bottom
// of the z-order up, so the topmost ends up on top.
void paint_order(HWND h, std::vector<HWND>& out) {
    Window* w = wnd_get(h);
    if (!w) return;
    out.push_back(h);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) paint_order(*it, out);
}

// A null r validates the whole window. A rectangle removes only its part, and the erase flag
// survives while any of the region is left. A pending internal paint is dropped in both cases.
void validate(Window* w, const RECT* r, bool children) {
    if (!r) {
        w->update.clear();
        w->erase = false;
    } else {
        w->update.subtract(*r);
        if (w->update.empty()) w->erase = false;
    }
    w->internal_paint = false;
    if (!children) return;
    for (HWND c : w->children)
        if (Window* k = wnd_get(c)) {
            if (!r) { validate(k, nullptr, true); continue; }
            RECT kc = pos_client_in_window(k);
            RECT x = *r;
            OffsetRect(&x, -(k->rect.left + kc.left), -(k->rect.top + kc.top));
            validate(k, &x, true);
        }
}

// A hidden window may hold a region, but gets no WM_PAINT for it until it is visible.
bool needs_paint(const Window* w) { return (!w->update.empty() || w->internal_paint) && wnd_visible(w); }

}  // namespace

// ---- RectList ----

void RectList::add(const RECT& in) {
    if (IsRectEmpty(&in)) return;
    RECT r = in;
    bool merged = true;
    // Restarts after each merge, since the grown box may now fit a rectangle rejected before. With
    // (0,10,20,20) and (10,0,20,10) stored, adding (0,0,10,10) fails on the first (400 against
    // 300), merges with the second into (0,0,20,10), then merges with the first (400 against 400).
    // Each merge removes an entry, so the loop ends.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i)
            if (should_merge(rects[i], r)) {
                UnionRect(&r, &r, &rects[i]);
                rects.erase(rects.begin() + static_cast<long>(i));
                merged = true;
                break;
            }
    }
    rects.push_back(r);
    // Past the cap the list collapses to its bounding box: this may repaint too much but never
    // loses an area.
    if (rects.size() > kMaxRects) {
        RECT b = bounds();
        rects.assign(1, b);
    }
}

// Cuts each rectangle into up to four pieces around the hole. Taking (20,30,60,70) from
// (0,0,100,100) leaves full-width strips above y=30 and below y=70, plus left and right pieces
// only between those heights, so the pieces never overlap. A fully covered rectangle leaves
// nothing.
void RectList::subtract(const RECT& s) {
    std::vector<RECT> out;
    for (const RECT& r : rects) {
        RECT x;
        if (!IntersectRect(&x, &r, &s)) {
            out.push_back(r);
            continue;
        }
        if (r.top < x.top) out.push_back(RECT{r.left, r.top, r.right, x.top});
        if (x.bottom < r.bottom) out.push_back(RECT{r.left, x.bottom, r.right, r.bottom});
        if (r.left < x.left) out.push_back(RECT{r.left, x.top, x.left, x.bottom});
        if (x.right < r.right) out.push_back(RECT{x.right, x.top, r.right, x.bottom});
    }
    rects = std::move(out);
}

void RectList::clip(const RECT& c) {
    std::vector<RECT> out;
    for (const RECT& r : rects) {
        RECT x;
        if (IntersectRect(&x, &r, &c)) out.push_back(x);
    }
    rects = std::move(out);
}

void RectList::offset(int dx, int dy) {
    for (RECT& r : rects) OffsetRect(&r, dx, dy);
}

RECT RectList::bounds() const {
    RECT b{};
    // UnionRect ignores empty rectangles, so the zero start value does not pull the box towards
    // the origin. An empty list returns it unchanged.
    for (const RECT& r : rects) UnionRect(&b, &b, &r);
    return b;
}

// ---- invalidation ----

void pnt_invalidate(Window* w, const RECT* client, bool erase, bool children) {
    if (!w || !wnd_visible(w)) return;
    RECT box = client_box(w);
    RECT r = box;
    if (client && !IntersectRect(&r, client, &box)) return;
    w->update.add(r);
    if (erase) w->erase = true;
    // Without WS_CLIPCHILDREN the parent paints over its children, so they must repaint too.
    if (children && !(w->style & WS_CLIPCHILDREN)) invalidate_children(w, r, erase);
    invalidate_siblings_above(w, r);
}

// Only peeks: the same window is reported again until its update is taken or validated. The filter
// matches that exact window, not its descendants, and out is untouched when nothing is pending.
bool pnt_next(HWND filter, MSG* out) {
    std::vector<HWND> order;
    for (HWND t : wnd_top_list()) paint_order(t, order);
    for (HWND h : order) {
        if (filter && h != filter) continue;
        Window* w = wnd_get(h);
        if (!w || !needs_paint(w)) continue;
        *out = MSG{};
        out->hwnd = h;
        out->message = WM_PAINT;
        return true;
    }
    return false;
}

bool pnt_any() {
    MSG m;
    return pnt_next(0, &m);
}

RECT win_take_update(HWND hwnd, bool* erase, std::vector<RECT>* rects) {
    Window* w = wnd_get(hwnd);
    if (erase) *erase = false;
    if (rects) rects->clear();
    if (!w) return RECT{};
    if (w->nc_dirty) {
        // Cleared before the call, so a nested take during frame painting does not paint the frame
        // again.
        w->nc_dirty = false;
        win_paint_frame(hwnd);
        // Looked up again because the window may be gone after the frame is painted; the old
        // pointer must not be used.
        if (!(w = wnd_get(hwnd))) return RECT{};
    }
    // The window may have shrunk since the region was stored.
    w->update.clip(client_box(w));
    RECT b = w->update.bounds();
    // The results must be copied out before the clearing below, which is what stops further
    // WM_PAINT for this update.
    if (erase) *erase = w->erase && !w->update.empty();
    if (rects) *rects = w->update.rects;
    w->update.clear();
    w->erase = false;
    w->internal_paint = false;
    return b;
}

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    if (!hwnd) {
        for (HWND t : wnd_top_list()) pnt_invalidate(wnd_get(t), nullptr, erase != 0, true);
        return TRUE;
    }
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    pnt_invalidate(w, r, erase != 0, true);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    validate(w, r, false);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    // Trims the stored region but leaves it pending. A window with only an internal paint pending
    // therefore returns FALSE.
    w->update.clip(client_box(w));
    RECT b = w->update.bounds();
    if (r) *r = b;
    // The erase itself happens in BeginPaint (graphics layer), which has the
    // DC for it; the flag is left for it.
    (void)erase;
    return !IsRectEmpty(&b);
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    std::vector<HWND> order;
    paint_order(hwnd, order);
    for (HWND h : order) {
        // The order holds handles, resolved afresh each time, because an earlier WM_PAINT handler
        // may have destroyed or validated a later window.
        Window* k = wnd_get(h);
        if (k && needs_paint(k)) wnd_call(k, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN, UINT flags) {
    if (!hwnd) hwnd = GetDesktopWindow();
    std::vector<HWND> targets;
    if (hwnd == GetDesktopWindow()) targets = wnd_top_list();
    else if (wnd_get(hwnd)) targets.push_back(hwnd);
    else return FALSE;
    for (HWND h : targets) {
        Window* w = wnd_get(h);
        if (!w) continue;
        // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, WS_CLIPCHILDREN decides.
        bool children = (flags & RDW_ALLCHILDREN) ||
                        (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
        if (flags & RDW_INVALIDATE) {
            RECT box = client_box(w);
            RECT x = box;
            if (!r || IntersectRect(&x, r, &box)) {
                w->update.add(x);
                if (flags & RDW_ERASE) w->erase = true;
                if (children)
                    for (HWND c : w->children) {
                        RECT cx = x;
                        Window* k = wnd_get(c);
                        if (!k) continue;
                        RECT kc = pos_client_in_window(k);
                        OffsetRect(&cx, -(k->rect.left + kc.left), -(k->rect.top + kc.top));
                        // RDW_UPDATENOW is held back so that nothing paints while the tree is
                        // still being marked; the outer call's UpdateWindow covers the
                        // descendants. RDW_ALLCHILDREN carries the invalidation through the whole
                        // subtree.
                        RedrawWindow(c, &cx, 0, (flags & ~RDW_UPDATENOW) | RDW_ALLCHILDREN);
                    }
            }
            // The add above does not test visibility, so a hidden window's region is dropped here.
            if (!wnd_visible(w)) { w->update.clear(); w->erase = false; }
        }
        // The order of these steps decides conflicting flags: validation comes after
        // RDW_INTERNALPAINT and cancels it, RDW_NOERASE overrides RDW_ERASE, and RDW_UPDATENOW
        // runs last so that it paints from the final state.
        if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
        if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
        if (flags & RDW_VALIDATE) validate(w, r, children);
        if (flags & RDW_NOERASE) w->erase = false;
        if (flags & RDW_UPDATENOW) UpdateWindow(h);
    }
    return TRUE;
}

}  // namespace pf
