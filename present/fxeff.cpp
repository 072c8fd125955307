// The built-in effects.  Each copies the area from the off-screen dc to the
// window in pieces, paced against the duration, and answers 1 when it ran
// to its end or 0 when it was stopped (the caller then copies the rest at
// once).  Every piece of the area is copied exactly once.
#include <algorithm>

#include "platform/sys/clock.h"
#include "present/fxint.h"

using namespace pf;

namespace {

struct Run {
    HDC win, off;
    Rect a;              // the area
    int w, h;
    int n;               // the handed chunk
    uint32_t duration;
    uint32_t start;
};

void copy(const Run& r, int x, int y, int w, int h) {
    if (w > 0 && h > 0) fx_copy(r.win, r.off, x, y, w, h);
}
void copy_rect(const Run& r, const Rect& c) { copy(r, c.left, c.top, c.right - c.left, c.bottom - c.top); }

int pace(const Run& r, int steps, int step) { return fx_pace(r.start, r.duration, steps, step); }
// The abort check (and sound poll) alone.
int check(const Run& r) { return fx_pace(r.start, r.duration, 1, 0); }

// ---- blocks (spiral and dissolve) ----

struct Grid {
    int cols, rows;
    int64_t copied = 0;
};

Grid grid_of(const Run& r, int resolution) {
    const int64_t N = resolution;
    if (r.w > r.h) return Grid{resolution, static_cast<int>(std::max<int64_t>(N * r.h / r.w, 1))};
    return Grid{static_cast<int>(std::max<int64_t>(N * r.w / r.h, 1)), resolution};
}

void copy_block(const Run& r, Grid& g, int i, int j) {
    if (i < 0 || j < 0 || i >= g.cols || j >= g.rows) return;
    fx_wait_block(r.start, r.duration, g.copied, int64_t{g.cols} * g.rows);
    const int x0 = static_cast<int>(int64_t{i} * r.w / g.cols), y0 = static_cast<int>(int64_t{j} * r.h / g.rows);
    const int x1 = static_cast<int>(int64_t{i + 1} * r.w / g.cols);
    const int y1 = static_cast<int>(int64_t{j + 1} * r.h / g.rows);
    copy(r, r.a.left + x0, r.a.top + y0, x1 - x0, y1 - y0);
    ++g.copied;
}

// Clockwise from the top-left block, outside in, one ring per round.
int spiral(const Run& r) {
    Grid g = grid_of(r, std::max(r.n, 1));
    int l = 0, t = 0, rt = g.cols - 1, b = g.rows - 1;
    while (l <= rt && t <= b) {
        if (!check(r)) return 0;
        for (int i = l; i <= rt; ++i) copy_block(r, g, i, t);
        for (int j = t + 1; j <= b; ++j) copy_block(r, g, rt, j);
        if (b > t)
            for (int i = rt - 1; i >= l; --i) copy_block(r, g, i, b);
        if (rt > l)
            for (int j = b - 1; j > t; --j) copy_block(r, g, l, j);
        ++l, ++t, --rt, --b;
    }
    return 1;
}

// Feedback masks of maximal-length Galois registers of 4 to 14 bits.
uint32_t galois_mask(int bits) {
    switch (bits) {
    case 4: return 0xC;
    case 6: return 0x30;
    case 8: return 0xB8;
    case 10: return 0x240;
    case 12: return 0xCA0;
    default: return 0x3500;
    }
}

// Every block once in the register's order from a random start; block
// (0, 0), which value 0 would stand for, last.
int dissolve(const Run& r) {
    int k = 0;
    while (k < 7 && (2 << k) <= r.n) ++k;   // floor(log2 n), at most 7
    k = std::max(k, 2);
    const uint32_t c = 1u << k;
    Grid g = grid_of(r, static_cast<int>(c));
    const uint32_t mask = galois_mask(2 * k);
    const uint32_t first = static_cast<uint32_t>(fx_random()) % (c * c - 1) + 1;
    uint32_t v = first;
    do {
        copy_block(r, g, static_cast<int>(v >> k), static_cast<int>(v & (c - 1)));
        if (!check(r)) return 0;
        v = (v & 1) ? (v >> 1) ^ mask : v >> 1;
    } while (v != first);
    copy_block(r, g, 0, 0);
    return 1;
}

// ---- bands ----

int band_of(int D, int n) { return std::max((D + n / 2) / std::max(n, 1), 1); }

// Bands across the area from one edge: vertical for 8 and 9, horizontal
// for 10 and 11.
int wipe(const Run& r, int number) {
    const bool vertical = number == FX_WIPE_UP || number == FX_WIPE_DOWN;
    const int D = vertical ? r.h : r.w;
    const int band = band_of(D, r.n);
    const int steps = static_cast<int>((int64_t{D} + band - 1) / band);
    for (int i = 1; i <= steps; ++i) {
        if (!pace(r, steps, i)) return 0;
        const int from = (i - 1) * band, to = std::min(i * band, D);
        switch (number) {
        case FX_WIPE_DOWN: copy(r, r.a.left, r.a.top + from, r.w, to - from); break;
        case FX_WIPE_UP: copy(r, r.a.left, r.a.bottom - to, r.w, to - from); break;
        case FX_WIPE_RIGHT: copy(r, r.a.left + from, r.a.top, to - from, r.h); break;
        default: copy(r, r.a.right - to, r.a.top, to - from, r.h); break;
        }
    }
    return 1;
}

// What lies inside `outer` and outside `inner` (empty inner: all of it):
// the top band across, the right band, the bottom band across, the left.
void frame(const Run& r, const Rect& outer, Rect inner) {
    if (inner.left >= inner.right || inner.top >= inner.bottom) {
        copy_rect(r, outer);
        return;
    }
    copy(r, outer.left, outer.top, outer.right - outer.left, inner.top - outer.top);
    copy(r, inner.right, inner.top, outer.right - inner.right, inner.bottom - inner.top);
    copy(r, outer.left, inner.bottom, outer.right - outer.left, outer.bottom - inner.bottom);
    copy(r, outer.left, inner.top, inner.left - outer.left, inner.bottom - inner.top);
}

Rect grown(Rect c, int by) { return Rect{c.left - by, c.top - by, c.right + by, c.bottom + by}; }

Rect clipped(Rect c, const Rect& to) {
    Rect out{std::max(c.left, to.left), std::max(c.top, to.top), std::min(c.right, to.right),
             std::min(c.bottom, to.bottom)};
    if (out.left >= out.right || out.top >= out.bottom) return Rect{};
    return out;
}

int box_in(const Run& r) {
    const int S = std::min(r.w, r.h);
    const int band = band_of(S, r.n);
    const int steps = (S + band / 2) / (2 * band);
    Rect c = r.a;
    for (int i = 1; c.left < c.right && c.top < c.bottom; ++i) {
        if (!pace(r, steps, i)) return 0;
        Rect inner = grown(c, -band);
        if (inner.left >= inner.right || inner.top >= inner.bottom) inner = Rect{};
        frame(r, c, inner);
        c = inner;
    }
    return 1;
}

int box_out(const Run& r) {
    const int S = std::min(r.w, r.h);
    const int band = band_of(S, r.n);
    const int steps = S / (2 * band) + 1;
    Rect c = clipped(grown(r.a, -((S - band) / 2)), r.a);
    Rect done{};
    for (int i = 1; i <= steps && !(done.left == r.a.left && done.top == r.a.top && done.right == r.a.right &&
                                     done.bottom == r.a.bottom);
         ++i) {
        if (!pace(r, steps, i)) return 0;
        frame(r, c, done);
        done = c;
        c = clipped(grown(c, band), r.a);
    }
    // A ring the rounding left out.
    if (!(done.left == r.a.left && done.top == r.a.top && done.right == r.a.right && done.bottom == r.a.bottom))
        frame(r, r.a, done);
    return 1;
}

// Lines one pixel wide, every p-th, offset by the step.
int blinds(const Run& r, bool horizontal) {
    const int D = horizontal ? r.h : r.w;
    const int p = band_of(D, r.n);
    for (int i = 1; i <= p; ++i) {
        if (!pace(r, p, i)) return 0;
        for (int64_t at = i - 1; at < D; at += p) {
            if (horizontal) copy(r, r.a.left, r.a.top + static_cast<int>(at), r.w, 1);
            else copy(r, r.a.left + static_cast<int>(at), r.a.top, 1, r.h);
        }
    }
    return 1;
}

int doors_close(const Run& r) {
    const int band = band_of(r.w, r.n);
    const int steps = (r.w + band / 2) / (2 * band);
    int left = r.a.left, right = r.a.right;
    for (int i = 1; right - left >= 2 * band; ++i) {
        if (!pace(r, steps, i)) return 0;
        copy(r, left, r.a.top, band, r.h);
        copy(r, right - band, r.a.top, band, r.h);
        left += band;
        right -= band;
    }
    copy(r, left, r.a.top, right - left, r.h);
    return 1;
}

int doors_open(const Run& r) {
    const int band = band_of(r.w, r.n);
    const int steps = (r.w + band / 2) / (2 * band);
    const int64_t spread = int64_t{band} * steps;
    int cl = static_cast<int>(r.a.left + spread), cr = static_cast<int>(r.a.right - spread);
    if (cl > cr) cl = cr = r.a.left + r.w / 2;   // the bands meet: no middle strip
    copy(r, cl, r.a.top, cr - cl, r.h);
    for (int i = 1; i <= steps; ++i) {
        if (!pace(r, steps, i)) return 0;
        const int64_t inner = int64_t{band} * (steps - i), outer = inner + band;
        const int l0 = static_cast<int>(r.a.left + inner), l1 = static_cast<int>(r.a.left + outer);
        const int r0 = static_cast<int>(r.a.right - outer), r1 = static_cast<int>(r.a.right - inner);
        copy(r, l0, r.a.top, std::min(l1, cl) - l0, r.h);
        copy(r, std::max(r0, cr), r.a.top, r1 - std::max(r0, cr), r.h);
    }
    return 1;
}

// Four steps through 8 x 8 patterns: where the pattern is set the new
// picture is taken, elsewhere the window keeps what it shows.
constexpr DWORD kPatternRop = 0xCA0749;
const uint8_t kPatterns[4][2] = {{0xAA, 0x00}, {0xAA, 0x55}, {0xFF, 0x55}, {0xFF, 0xFF}};

HBRUSH pattern_brush(int step) {
    uint8_t rows[16] = {};   // WORD-aligned rows of 8 bits
    for (int y = 0; y < 8; ++y) rows[2 * y] = kPatterns[step][y & 1];
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows, sizeof rows);
    if (!bm) return 0;
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
}

int pattern(const Run& r) {
    // Set bits must reach the raster operation as all ones: a monochrome
    // pattern takes the text colour for 0 bits and the background for 1.
    const COLORREF text = SetTextColor(r.win, RGB(0, 0, 0)), bk = SetBkColor(r.win, RGB(255, 255, 255));
    int result = 1;
    for (int i = 1; i <= 4 && result; ++i) {
        if (!pace(r, 4, i)) {
            result = 0;
            break;
        }
        HBRUSH b = pattern_brush(i - 1);
        if (!b) {
            result = 0;
            break;
        }
        HGDIOBJ old = SelectObject(r.win, b);
        fx_blit(r.win, r.a.left, r.a.top, r.w, r.h, r.off, r.a.left, r.a.top, kPatternRop);
        SelectObject(r.win, old);
        DeleteObject(b);
    }
    SetTextColor(r.win, text);
    SetBkColor(r.win, bk);
    return result;
}

}  // namespace

int fx_effect(int number, HDC window, HDC offscreen, const Rect& area, int n, uint32_t duration) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return 1;
    const Run r{window, offscreen, area, w, h, n, duration, pf::GetTickCount()};
    switch (number) {
    case FX_SPIRAL: return spiral(r);
    case FX_WIPE_UP:
    case FX_WIPE_DOWN:
    case FX_WIPE_RIGHT:
    case FX_WIPE_LEFT: return wipe(r, number);
    case FX_BOX_IN: return box_in(r);
    case FX_BOX_OUT: return box_out(r);
    case FX_BLINDS_H: return blinds(r, true);
    case FX_BLINDS_V: return blinds(r, false);
    case FX_DOORS_CLOSE: return doors_close(r);
    case FX_DOORS_OPEN: return doors_open(r);
    case FX_DISSOLVE:
    case FX_DISSOLVE2: return dissolve(r);
    case FX_PATTERN: return pattern(r);
    default: return 0;
    }
}
