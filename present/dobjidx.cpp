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
// when the index next catches up, a record inserted in place is taken in
// where it went (the entries above it moving up), any other change builds
// it again.  Memory is its own, never stored.
//
// An entry keeps its slot for the index's life, so the grid and the lists
// of loud and pending records name slots and an insert renumbers none of
// them; the entries' places in list order (what the passes are given) are
// the order's, and only those above an insert move.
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
    uint32_t place = 0;  // in list order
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
    std::vector<Entry> slots;
    std::vector<uint32_t> order;   // place in list order -> slot
    std::vector<std::vector<uint32_t>> cells;
    size_t refs = 0;
    std::vector<uint32_t> loud, pending, notes;
    uint32_t pass = 0;
};

Index g;
int g_builds = 0;   // full builds by a sync, for tests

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
    if (!cell_range(g.slots[i].bounds, &x0, &y0, &x1, &y1)) return;
    grow_span(g.slots[i].bounds);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) g.cells[static_cast<size_t>(y * g.cols + x)].push_back(i);
    g.refs += static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The record's state taken into its entry; a noted record is visited by
// the next paint whatever it holds.
void take(uint32_t i, const uint8_t* r, bool noted) {
    Entry& e = g.slots[i];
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

// Room for one more element, grown by half again when full, so that what
// follows cannot fail half done.
template <typename T>
void room_for_one(std::vector<T>* v) {
    if (v->size() == v->capacity()) v->reserve(v->capacity() + v->capacity() / 2 + 16);
}

// A new slot for the record at `at`, at `place` in list order (the
// caller puts it in the order).
uint32_t new_slot(uint32_t at, size_t place) {
    Entry e;
    e.at = at;
    e.place = static_cast<uint32_t>(place);
    g.slots.push_back(e);
    return static_cast<uint32_t>(g.slots.size() - 1);
}

void add_from(uint8_t* r, const DisplayList* list) {
    for (; r; r = dml_next(r)) {
        const uint32_t i = new_slot(static_cast<uint32_t>(r - list->base), g.order.size());
        g.order.push_back(i);
        take(i, r, false);
    }
    g.used = list->used;
}

void rebuild(const DisplayList* list) {
    g.built = false;
    g.slots.clear();
    g.order.clear();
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
           same_area() && g.refs <= 8 * g.slots.size() + 4096;
}

// The place of the first record at or above the offset.
size_t first_place_from(uint32_t at) {
    return static_cast<size_t>(std::lower_bound(g.order.begin(), g.order.end(), at,
                                                [](uint32_t s, uint32_t v) { return g.slots[s].at < v; }) -
                               g.order.begin());
}

// The slot whose record holds the offset, or -1.
int64_t slot_at(uint32_t at) {
    auto it = std::upper_bound(g.order.begin(), g.order.end(), at,
                               [](uint32_t v, uint32_t s) { return v < g.slots[s].at; });
    if (it == g.order.begin()) return -1;
    return g.order[static_cast<size_t>(it - g.order.begin()) - 1];
}

// Takes in the record the list's latest insert put in place (`list`
// locked), when the index stood at the list as it was just before; false
// when it did not (or memory ran out, the index then out of date).  The
// entries above move up with their records; a record inserted among those
// appended since the index last caught up is read with them.
bool follow_insert(const DisplayList* list) {
    const DmlInsert& in = list->inserted;
    if (!g.built || !in.from_base || in.from_base != g.base_stamp || g.block != list->block || !list->base ||
        !same_area())
        return false;
    try {
        if (in.at + 2 < g.used) {
            const size_t place = first_place_from(in.at);
            room_for_one(&g.order);
            room_for_one(&g.slots);
            for (size_t k = place; k < g.order.size(); ++k) {
                Entry& e = g.slots[g.order[k]];
                e.at += in.size;
                e.place = static_cast<uint32_t>(k + 1);
            }
            const uint32_t i = new_slot(in.at, place);
            g.order.insert(g.order.begin() + static_cast<std::ptrdiff_t>(place), i);
            g.used += in.size;
            take(i, list->base + in.at, false);
        }
    } catch (const std::bad_alloc&) {
        g.built = false;
        return false;
    }
    for (uint32_t& at : g.notes)
        if (at >= in.at) at += in.size;
    g.base_stamp = list->base_stamp;
    return true;
}

bool sync_locked(DisplayList* list) {
    try {
        if (!current(list) && !(follow_insert(list) && current(list))) {
            ++g_builds;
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
    if (!list->base || r < list->base || list->block != g.block) return;
    // A record noted after an insert the index has not followed yet: the
    // index follows it now, so that the note's offset is the index's.
    if (list->base_stamp != g.base_stamp && !follow_insert(list)) return;
    const auto at = static_cast<size_t>(r - list->base);
    // Records appended since are read whole when the index catches up.
    if (at + 2 >= g.used) return;
    if (g.notes.size() > 4 * g.slots.size() + 4096) {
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
            const int64_t i = slot_at(at);
            if (i < 0) continue;
            const Entry& e = g.slots[static_cast<size_t>(i)];
            take(static_cast<uint32_t>(i), list->base + e.at, true);
            out->push_back(e.place);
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
        if (g.slots[i].loud) out->push_back(g.slots[i].place);
    for (uint32_t i : g.pending) out->push_back(g.slots[i].place);
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
}

uint32_t dobjidx_offset(uint32_t entry) { return g.slots[g.order[entry]].at; }

void dobjidx_new_pass() { ++g.pass; }

void dobjidx_meeting(const Rect& r, int64_t after, std::vector<uint32_t>* out) {
    int x0, y0, x1, y1;
    if (!cell_range(r, &x0, &y0, &x1, &y1)) return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (uint32_t i : g.cells[static_cast<size_t>(y * g.cols + x)]) {
                Entry& e = g.slots[i];
                if (static_cast<int64_t>(e.place) <= after || e.mark == g.pass || e.loud || !meets(e.bounds, r))
                    continue;
                e.mark = g.pass;
                out->push_back(e.place);
            }
}

bool dobjidx_holds_all(const Rect& r) { return !g.outside && (rect_is_empty(g.span) || holds(r, g.span)); }

void dobjidx_all(std::vector<uint32_t>* out) {
    out->resize(g.order.size());
    size_t n = 0;
    for (uint32_t i = 0; i < g.order.size(); ++i) {
        Entry& e = g.slots[g.order[i]];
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
        Entry& e = g.slots[i];
        e.pending = wanted(list->base + e.at);
        if (e.pending) g.pending[kept++] = i;
    }
    g.pending.resize(kept);
    size_t loud = 0;
    for (uint32_t i : g.loud)
        if (g.slots[i].loud && (loud == 0 || g.loud[loud - 1] != i)) g.loud[loud++] = i;
    g.loud.resize(loud);
}

namespace {

// Whether the index as kept agrees with one built afresh from the list:
// the same records at the same places with the same bounds and loudness,
// and every record the fresh one would visit visited.
bool agrees_with_rebuild(const DisplayList* list) {
    Index kept = g;
    std::vector<uint32_t> kept_visits, fresh_visits;
    dobjidx_visits(&kept_visits);
    bool ok = true;
    try {
        rebuild(list);
        dobjidx_visits(&fresh_visits);
        ok = g.order.size() == kept.order.size();
        for (size_t k = 0; ok && k < g.order.size(); ++k) {
            const Entry& a = g.slots[g.order[k]];
            const Entry& b = kept.slots[kept.order[k]];
            ok = a.at == b.at && same(a.bounds, b.bounds) && a.loud == b.loud && b.place == k;
        }
        ok = ok && std::includes(kept_visits.begin(), kept_visits.end(), fresh_visits.begin(), fresh_visits.end());
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    g = std::move(kept);
    return ok;
}

}  // namespace

int dobj_index_builds() { return g_builds; }

int dobj_index_check() {
    DisplayList* list = scr_list();
    if (!dml_lock(list)) return 1;
    int ok = 1;
    if (dobjidx_sync(list)) {
        std::vector<uint32_t> visits;
        dobjidx_visits(&visits);
        uint32_t i = 0;
        for (uint8_t* r = dml_first(list); r && ok; r = dml_next(r), ++i) {
            const Entry* e = i < g.order.size() ? &g.slots[g.order[i]] : nullptr;
            if (!e || e->at != static_cast<uint32_t>(r - list->base) || e->place != i) ok = 0;
            else if (!same(e->bounds, dobj_get_rect(r, DOBJ_OFF_BOUNDS))) ok = 0;
            else if ((wanted(r) || !dobj_is_quiet(r)) && !std::binary_search(visits.begin(), visits.end(), i)) ok = 0;
            else if (!e->loud) {
                // A quiet record is found in every cell its bounds lie over.
                int x0, y0, x1, y1;
                if (cell_range(dobj_get_rect(r, DOBJ_OFF_BOUNDS), &x0, &y0, &x1, &y1))
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x) {
                            const auto& c = g.cells[static_cast<size_t>(y * g.cols + x)];
                            if (std::find(c.begin(), c.end(), g.order[i]) == c.end()) ok = 0;
                        }
            }
        }
        if (ok && i != g.order.size()) ok = 0;
        if (ok && !agrees_with_rebuild(list)) ok = 0;
    }
    dml_unlock(list);
    return ok;
}
