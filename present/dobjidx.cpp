// The painter's index of the presentation list: which records a paint must
// visit, so that showing one more object costs the same on a screen of
// three thousand as on a screen of thirty.
//
// A level pass sends every record of its level messages 9, 0 (or 23) and,
// at the window level, 85, and the purge sends 37 to all.  A quiet record
// (dobj_is_quiet) whose update words are empty answers those without any
// effect, and draws nothing when the area being repainted misses its
// bounds.  So a pass need visit only
//   - loud records (kinds that set no quiet test, outlined or covering),
//   - pending records: those holding update words, deleted, or noted as
//     changed in place since the last paint (dobj_note_change), and
//   - quiet records whose bounds meet the area being repainted, found
//     through a grid of cells over the presentation area;
// in list order, with the area growing as the pass goes.  The list's
// stamps say when offsets still hold: records appended at the end are read
// when the index next catches up, any other change builds it again.
// Memory is its own, never stored.
#include "present/dobjidx.h"

#include <algorithm>
#include <new>

#include "present/scr.h"

using pf::LONG;

namespace {

constexpr int kCell = 64;

struct Entry {
    uint32_t at = 0;
    // The record's bounds when last taken in: every change of bounds is
    // noted and taken in before a pass looks for records to draw, so the
    // search reads them here instead of from the list.
    Rect bounds{};
    bool loud = false;
    bool pending = false;
    uint32_t mark = 0;   // the pass that last took the record in
};

struct Index {
    bool built = false;
    MemHandle block = 0;
    uint64_t base_stamp = 0;
    uint32_t used = 0;   // the list's bytes the entries cover
    Rect area{};
    // What lies in the area of the bounds of every record filed since the
    // last build, and whether any of them lay wholly outside it (both only
    // grow): while none did, an area that holds the span meets every quiet
    // record with bounds.
    Rect span{};
    bool outside = false;
    int cols = 1, rows = 1;
    std::vector<Entry> entries;
    std::vector<std::vector<uint32_t>> cells;
    size_t refs = 0;
    std::vector<uint32_t> loud, pending, notes;
    uint32_t pass = 0;
};

Index g;

bool words_set(const uint8_t* r) {
    return mem_get_u16(r + DOBJ_OFF_DRAW) || mem_get_u16(r + DOBJ_OFF_ERASE) || mem_get_u16(r + DOBJ_OFF_RESERVED);
}

bool wanted(const uint8_t* r) { return words_set(r) || (dobj_flags(r) & DOBJ_DELETED); }

bool meets(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool holds(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool same(const Rect& a, const Rect& b) { return holds(a, b) && holds(b, a); }

void grow_span(const Rect& b) {
    Rect in;
    if (!pf::IntersectRect(&in, &b, &g.area)) {
        g.outside = true;
        return;
    }
    pf::UnionRect(&g.span, &g.span, &in);
}

// The cells a rect lies over, clamped to the grid (a rect beyond the area
// counts in the edge cells); false for an empty rect, which meets nothing.
bool cell_range(const Rect& b, int* x0, int* y0, int* x1, int* y1) {
    if (rect_is_empty(b)) return false;
    auto col = [](LONG v, LONG origin, int n) {
        const int64_t c = (static_cast<int64_t>(v) - origin) / kCell;
        return static_cast<int>(std::clamp<int64_t>(c, 0, n - 1));
    };
    *x0 = col(b.left, g.area.left, g.cols);
    *x1 = col(b.right - 1, g.area.left, g.cols);
    *y0 = col(b.top, g.area.top, g.rows);
    *y1 = col(b.bottom - 1, g.area.top, g.rows);
    return true;
}

void file(uint32_t i) {
    int x0, y0, x1, y1;
    if (!cell_range(g.entries[i].bounds, &x0, &y0, &x1, &y1)) return;
    grow_span(g.entries[i].bounds);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) g.cells[static_cast<size_t>(y * g.cols + x)].push_back(i);
    g.refs += static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The record's state taken into its entry; a noted record is visited by
// the next paint whatever it holds.
void take(uint32_t i, const uint8_t* r, bool noted) {
    Entry& e = g.entries[i];
    const bool loud = !dobj_is_quiet(r);
    if (loud && !e.loud) g.loud.push_back(i);
    e.loud = loud;
    e.bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if ((noted || wanted(r)) && !e.pending) {
        e.pending = true;
        g.pending.push_back(i);
    }
    // Loud records are visited anyway; one that turns quiet is noted and
    // filed then.
    if (!loud) file(i);
}

void add_from(uint8_t* r, const DisplayList* list) {
    for (; r; r = dml_next(r)) {
        g.entries.push_back(Entry{static_cast<uint32_t>(r - list->base)});
        take(static_cast<uint32_t>(g.entries.size() - 1), r, false);
    }
    g.used = list->used;
}

void rebuild(const DisplayList* list) {
    g.built = false;
    g.entries.clear();
    g.loud.clear();
    g.pending.clear();
    g.notes.clear();
    g.refs = 0;
    g.area = scr_get_area();
    g.span = Rect{};
    g.outside = false;
    g.cols = std::max<LONG>(1, (g.area.right - g.area.left + kCell - 1) / kCell);
    g.rows = std::max<LONG>(1, (g.area.bottom - g.area.top + kCell - 1) / kCell);
    g.cells.assign(static_cast<size_t>(g.cols * g.rows), {});
    add_from(dml_first(list), list);
    g.block = list->block;
    g.base_stamp = list->base_stamp;
    g.built = true;
}

bool same_area() {
    const Rect a = scr_get_area();
    return a.left == g.area.left && a.top == g.area.top && a.right == g.area.right && a.bottom == g.area.bottom;
}

bool current(const DisplayList* list) {
    return g.built && g.block == list->block && g.base_stamp == list->base_stamp && g.used <= list->used &&
           same_area() && g.refs <= 8 * g.entries.size() + 4096;
}

// The entry whose record holds the offset, or -1.
int64_t entry_at(uint32_t at) {
    auto it = std::upper_bound(g.entries.begin(), g.entries.end(), at,
                               [](uint32_t v, const Entry& e) { return v < e.at; });
    if (it == g.entries.begin()) return -1;
    return static_cast<int64_t>(it - g.entries.begin()) - 1;
}

bool sync_locked(DisplayList* list) {
    try {
        if (!current(list)) {
            rebuild(list);
        } else if (g.used < list->used) {
            // Only appends since: the first new record stands where the
            // old terminator was.
            add_from(list->base + g.used - 2, list);
        }
        std::vector<uint32_t> ignored;
        return dobjidx_absorb(&ignored);
    } catch (const std::bad_alloc&) {
        dobj_index_drop();
        return false;
    }
}

}  // namespace

void dobj_note_change(const uint8_t* r) {
    if (!g.built) return;
    const DisplayList* list = scr_list();
    if (!list->base || r < list->base || list->block != g.block || list->base_stamp != g.base_stamp) return;
    const auto at = static_cast<size_t>(r - list->base);
    // Records appended since are read whole when the index catches up.
    if (at + 2 >= g.used) return;
    if (g.notes.size() > 4 * g.entries.size() + 4096) {
        g.built = false;
        g.notes.clear();
        return;
    }
    try {
        g.notes.push_back(static_cast<uint32_t>(at));
    } catch (const std::bad_alloc&) {
        g.built = false;
    }
}

void dobj_index_drop() {
    g.built = false;
    g.notes.clear();
}

bool dobjidx_sync(DisplayList* list) {
    if (list != scr_list() || !list->base || !list->base_stamp) return false;
    return sync_locked(list);
}

bool dobjidx_absorb(std::vector<uint32_t>* out) {
    out->clear();
    const DisplayList* list = scr_list();
    if (!current(list) || !list->base) {
        g.built = false;
        return false;
    }
    std::sort(g.notes.begin(), g.notes.end());
    g.notes.erase(std::unique(g.notes.begin(), g.notes.end()), g.notes.end());
    try {
        for (uint32_t at : g.notes) {
            const int64_t i = entry_at(at);
            if (i < 0) continue;
            take(static_cast<uint32_t>(i), list->base + g.entries[static_cast<size_t>(i)].at, true);
            out->push_back(static_cast<uint32_t>(i));
        }
    } catch (const std::bad_alloc&) {
        // A note not taken in would be lost: the index goes.
        dobj_index_drop();
        return false;
    }
    g.notes.clear();
    return true;
}

void dobjidx_visits(std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t i : g.loud)
        if (g.entries[i].loud) out->push_back(i);
    for (uint32_t i : g.pending) out->push_back(i);
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

uint32_t dobjidx_offset(uint32_t entry) { return g.entries[entry].at; }

void dobjidx_new_pass() { ++g.pass; }

void dobjidx_meeting(const Rect& r, int64_t after, std::vector<uint32_t>* out) {
    int x0, y0, x1, y1;
    if (!cell_range(r, &x0, &y0, &x1, &y1)) return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (uint32_t i : g.cells[static_cast<size_t>(y * g.cols + x)]) {
                Entry& e = g.entries[i];
                if (static_cast<int64_t>(i) <= after || e.mark == g.pass || e.loud || !meets(e.bounds, r)) continue;
                e.mark = g.pass;
                out->push_back(i);
            }
}

bool dobjidx_holds_all(const Rect& r) { return !g.outside && (rect_is_empty(g.span) || holds(r, g.span)); }

void dobjidx_all(std::vector<uint32_t>* out) {
    out->resize(g.entries.size());
    size_t n = 0;
    for (uint32_t i = 0; i < g.entries.size(); ++i) {
        Entry& e = g.entries[i];
        const bool met = !e.loud && !rect_is_empty(e.bounds);
        if (met) e.mark = g.pass;
        (*out)[n] = i;
        n += met || e.loud || e.pending;
    }
    out->resize(n);
}

void dobjidx_settle(DisplayList* list) {
    std::vector<uint32_t> noted;
    if (list != scr_list() || !list->base || !dobjidx_absorb(&noted)) return;
    size_t kept = 0;
    for (uint32_t i : g.pending) {
        Entry& e = g.entries[i];
        e.pending = wanted(list->base + e.at);
        if (e.pending) g.pending[kept++] = i;
    }
    g.pending.resize(kept);
    size_t loud = 0;
    for (uint32_t i : g.loud)
        if (g.entries[i].loud && (loud == 0 || g.loud[loud - 1] != i)) g.loud[loud++] = i;
    g.loud.resize(loud);
}

int dobj_index_check() {
    DisplayList* list = scr_list();
    if (!dml_lock(list)) return 1;
    int ok = 1;
    if (dobjidx_sync(list)) {
        std::vector<uint32_t> visits;
        dobjidx_visits(&visits);
        uint32_t i = 0;
        for (uint8_t* r = dml_first(list); r && ok; r = dml_next(r), ++i) {
            if (i >= g.entries.size() || g.entries[i].at != static_cast<uint32_t>(r - list->base)) ok = 0;
            else if (!same(g.entries[i].bounds, dobj_get_rect(r, DOBJ_OFF_BOUNDS))) ok = 0;
            else if ((wanted(r) || !dobj_is_quiet(r)) && !std::binary_search(visits.begin(), visits.end(), i)) ok = 0;
            else if (!g.entries[i].loud) {
                // A quiet record is found in every cell its bounds lie over.
                int x0, y0, x1, y1;
                if (cell_range(dobj_get_rect(r, DOBJ_OFF_BOUNDS), &x0, &y0, &x1, &y1))
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x) {
                            const auto& c = g.cells[static_cast<size_t>(y * g.cols + x)];
                            if (std::find(c.begin(), c.end(), i) == c.end()) ok = 0;
                        }
            }
        }
        if (ok && i != g.entries.size()) ok = 0;
    }
    dml_unlock(list);
    return ok;
}
