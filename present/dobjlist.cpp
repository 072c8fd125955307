// Display objects: operations over a list, the background brush and the
// repaint flash (see dobj.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "present/color.h"
#include "present/dobj.h"
#include "present/dobjidx.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Runs operations over a display list whose records are reached by messages rather than direct
// calls, and keeps the background brush and repaint flash setting that painting reads. Walks hold
// the list lock and carry offsets across sends, because a handler may move the block. Deletion
// takes two stages: a record is flagged first, and a purge later sends it a last message and cuts
// it out. Restacking relies on this, inserting a copy at the new place and leaving the old record
// flagged for the purge.
constexpr int kMarkDraw = 7, kMarkErase = 8, kFree = 12, kForward = 17, kGetBounds = 25, kCallback = 29,
              kCovers = 32, kPurgeLook = 37;

uint32_t g_background = 0xFFFFFF;
// Owned here and zero until a colour change builds it; callers of dobj_background_brush only
// borrow it.
HBRUSH g_brush = 0;
int g_flash = 0;

// Sends `code` to each record from the first until one answers nonzero;
// the record's offset is kept across the call, since a handler may grow
// the list.
bool send_until(DisplayList* list, int code, DisplayMessage* m) {
    if (!dml_lock(list)) return false;
    bool hit = false;
    for (uint8_t* r = dml_first(list); r && !hit;) {
        const size_t at = static_cast<size_t>(r - list->base);
        hit = dobj_send(r, code, m) != 0;
        r = dml_next(list->base + at);
    }
    dml_unlock(list);
    return hit;
}

uint8_t* find_locked(DisplayList* list, uint32_t id) { return id ? dml_find(list, id) : nullptr; }

// 1 when a record strictly between the two overlaps the rect.
bool between_overlaps(uint8_t* low, uint8_t* high, const Rect& r) {
    // Both ends are excluded, and `low` must come earlier in the list than `high`.
    for (uint8_t* p = dml_next(low); p && p != high; p = dml_next(p)) {
        Rect b = dobj_get_rect(p, DOBJ_OFF_BOUNDS), x{};
        if (IntersectRect(&x, &b, &r)) return true;
    }
    return false;
}

void settle_restack(DisplayList* list, uint32_t id, uint32_t copy_id) {
    uint8_t* old_rec = find_locked(list, id);
    uint8_t* copy = find_locked(list, copy_id);
    if (!old_rec || !copy) return;
    // Cleared before the marks below, so that anything message 8 notes on the old record is kept.
    mem_put_u16(old_rec + DOBJ_OFF_DRAW, 0);
    mem_put_u16(old_rec + DOBJ_OFF_ERASE, 0);
    // Records lie in one block, so address order is list order, whichever way the object moved.
    uint8_t* low = old_rec < copy ? old_rec : copy;
    uint8_t* high = old_rec < copy ? copy : old_rec;
    DisplayMessage q;
    dobj_send(copy, kGetBounds, &q);
    // With nothing overlapping in between, the new order looks the same and neither record is
    // marked.
    if (between_overlaps(low, high, q.rect)) {
        dobj_send(copy, kMarkDraw, nullptr);
        if (!dobj_send(old_rec, kCovers, nullptr)) dobj_send(old_rec, kMarkErase, nullptr);
    }
    // Only now, since the messages above must reach the object's own handler; the purge's message
    // 12 will go to the default one.
    mem_put_u32(old_rec + DOBJ_OFF_HANDLER, DOBJ_HANDLER_DEFAULT);
    dobj_set_flags(old_rec, static_cast<uint16_t>((dobj_flags(old_rec) & ~DOBJ_DRAWS) | DOBJ_DELETED));
    // The two swap ids, so callers' ids follow the object: if 7 was copied as 12, the copy becomes
    // 7 and the old record leaves as 12.
    mem_put_u32(old_rec + 2, copy_id);
    mem_put_u32(copy + 2, id);
}

}  // namespace

void dobj_broadcast(DisplayList* list, uint16_t mask, int code, DisplayMessage* msg) {
    if (!dml_lock(list)) return;
    for (uint8_t* r = dml_first(list); r;) {
        const size_t at = static_cast<size_t>(r - list->base);
        // Every bit of the mask must be set: mask 6 takes flags 7 but not 4, and mask 0 takes all
        // records.
        if ((dobj_flags(r) & mask) == mask) dobj_send(r, code, msg);
        r = dml_next(list->base + at);
    }
    dml_unlock(list);
}

uint32_t dobj_send_by_id(uint32_t id, int code, void* argument) {
    DisplayMessage m;
    m.word = static_cast<int16_t>(code);
    m.target_id = id;
    m.argument = argument;
    send_until(scr_list(), kForward, &m);
    return m.result;
}

// A null list means the one from scr_list(). The id returned is what the answering handler left in
// target_id, or 0 when none answered.
uint32_t dobj_find_by_callback(DisplayList* list, DobjCallback callback, void* data) {
    DisplayMessage m;
    m.callback = callback;
    m.argument = data;
    return send_until(list ? list : scr_list(), kCallback, &m) ? m.target_id : 0;
}

void dobj_mark_deleted(uint8_t* record) { dobj_send(record, 27, nullptr); }

namespace {

// The purge as a walk from `r`: message 37 to each record (`r` itself has
// had it when `looked`), and the deleted ones freed and removed.
int purge_walk(DisplayList* list, uint8_t* r, bool forward, bool looked) {
    int removed = 0;
    while (r) {
        size_t at = static_cast<size_t>(r - list->base);
        if (!looked) dobj_send(r, kPurgeLook, nullptr);
        looked = false;
        r = list->base + at;
        // Tested after message 37, so a record that its handler flags in answer is removed in the
        // same step.
        if (dobj_flags(r) & DOBJ_DELETED) {
            dobj_send(r, kFree, nullptr);
            r = list->base + at;
            // The list before this record is unchanged, so a backward walk
            // steps back from where the record was.
            uint8_t* before = dml_prev(r);
            size_t before_at = before ? static_cast<size_t>(before - list->base) : 0;
            // The stored length leaves out 2 bytes of the record: a length of 40 removes 42.
            dml_remove(list, static_cast<uint32_t>(at), dml_rec_length(r) + 2u);
            ++removed;
            // Going forward, the next record has slid into the same offset, so the walk stays
            // there; a zero word marks the end of the list.
            r = forward ? (mem_get_u16(list->base + at) ? list->base + at : nullptr)
                        : (before ? list->base + before_at : nullptr);
            continue;
        }
        r = forward ? dml_next(r) : dml_prev(r);
    }
    return removed;
}

// Through the painter's index: message 37 goes to the records whose
// answer can matter, in the walk's order; from the first deleted record
// (or a handler changing the list) on, the walk does the rest.
int purge_indexed(DisplayList* list, bool forward) {
    std::vector<uint32_t> visits;
    dobjidx_visits(&visits);
    if (!forward) std::reverse(visits.begin(), visits.end());
    for (size_t k = 0; k < visits.size(); ++k) {
        const size_t at = dobjidx_offset(visits[k]);
        uint8_t* r = list->base + at;
        if (dobj_flags(r) & DOBJ_DELETED) return purge_walk(list, r, forward, false);
        // A changed stamp means the gathered entries may no longer match the records, so the walk
        // takes over with `looked` set, sparing this record a second message 37.
        const uint64_t stamp = list->stamp;
        dobj_send(r, kPurgeLook, nullptr);
        r = list->base + at;
        std::vector<uint32_t> noted;
        if (list->stamp != stamp || (dobj_flags(r) & DOBJ_DELETED) || !dobjidx_absorb(&noted) || !noted.empty())
            return purge_walk(list, r, forward, true);
    }
    dobjidx_settle(list);
    return 0;
}

}  // namespace

int dobj_purge_deleted(DisplayList* list, int forward) {
    // Refused while anyone holds the list locked, since removal shifts the records under their
    // pointers.
    if (list->lock > 0 || !list->block || !dml_lock(list)) return 0;
    const int removed = dobjidx_sync(list) ? purge_indexed(list, forward != 0)
                                           : purge_walk(list, forward ? dml_first(list) : dml_last(list), forward != 0, false);
    dml_unlock(list);
    return removed ? 1 : 0;
}

void dobj_invalidate_rect(uint8_t* record, const Rect& rect) {
    Rect r = rect;
    scr_cut_to_area(&r);
    if (IsRectEmpty(&r)) return;
    // Level 8 records take the area as a redraw, all others as an erase.
    dobj_add_update(record, (dobj_flags(record) & DOBJ_LEVEL8) ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE, r);
}

void dobj_mark_draw_rect(uint8_t* record, const Rect& rect) {
    Rect r = rect;
    scr_cut_to_area(&r);
    if (IsRectEmpty(&r)) return;
    dobj_add_update(record, DOBJ_OFF_DRAW, r);
}

uint32_t dobj_restack(DisplayList* list, uint32_t id, uint32_t before_id) {
    if (!dml_lock(list)) return 0;
    uint8_t* found = dml_find_deep(list, id);
    MemHandle temp = found ? mem_alloc_copy(found, dml_rec_length(found)) : 0;
    // Released before the loop below, because the purge there refuses a locked list.
    dml_unlock(list);
    auto* copy = static_cast<uint8_t*>(mem_lock(temp));
    if (!copy) {
        if (temp) mem_free(temp);
        return 0;
    }
    uint32_t copy_id = 0;
    for (;;) {
        copy_id = before_id ? dml_insert_copy(list, before_id, copy) : dml_append_copy(list, copy);
        // A failed insert is retried only after a purge removed something, so the loop ends once
        // there is nothing left to free.
        if (copy_id || !dobj_purge_deleted(list, 1)) break;
    }
    mem_unlock(temp);
    mem_free(temp);
    if (!copy_id) return 0;
    if (dml_lock(list)) {
        settle_restack(list, id, copy_id);
        dml_unlock(list);
    }
    return id;
}

// ---- the background ----

void dobj_set_background_color(uint32_t color) {
    if (color == g_background) return;
    g_background = color;
    dobj_rebuild_background_brush();
}

uint32_t dobj_get_background_color() { return g_background; }

void dobj_rebuild_background_brush() {
    if (scr_get_window()) scr_invalidate(scr_get_area(), 2);
    dobj_free_background_brush();
    HDC dc = GetDC(0);
    // Selected first, because the nearest colour depends on the palette in the device context.
    color_select_palette(dc);
    // The 0x02 high byte is the Win32 palette-relative RGB form; it is masked off again before the
    // brush is made. Without a device context the colour is used as given.
    COLORREF c = dc ? GetNearestColor(dc, 0x02000000u | (g_background & 0xFFFFFF)) : g_background;
    if (dc) ReleaseDC(0, dc);
    g_brush = CreateSolidBrush(c & 0xFFFFFF);
}

void dobj_free_background_brush() {
    if (g_brush) DeleteObject(g_brush);
    // Zeroed so that a repeated call deletes nothing and painting falls back to the stock white
    // brush.
    g_brush = 0;
}

HBRUSH dobj_background_brush() {
    return g_brush ? g_brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

void dobj_set_repaint_flash(int on) { g_flash = on; }
int dobj_repaint_flash() { return g_flash; }
