// The paint loop and the off-screen buffers (see scr.h).
#include "present/dobj.h"
#include "present/scrpriv.h"

using namespace pf;

namespace {

// Repaints the marked areas from the lowest level up and brings the result to the window. The
// region answered by one level's paint is joined to the next level's own marks, so a change below
// also reaches the levels above. Buffer bitmaps last from paint to paint, but their device
// contexts live only while a paint or a buffering change runs. Everything is held in g_scr, whose
// painting flag turns away nested paints.
constexpr int kMsgNoBuffer = 55, kErrNoMemory = 8;
constexpr int kDepthChanged = 83;

int area_width() { return g_scr.area.right - g_scr.area.left; }
int area_height() { return g_scr.area.bottom - g_scr.area.top; }

void add_whole_area(RectList* list) {
    Rect whole{0, 0, area_width(), area_height()};
    *list = rl_add_rect(*list, whole);
}

void release_dc(ScrBuffer* b) {
    if (!b->dc) return;
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a dc.
    SelectObject(b->dc, b->old_bitmap);
    DeleteDC(b->dc);
    b->dc = 0;
    b->old_bitmap = 0;
}

// A dc for the buffer's bitmap; a bitmap of another size, or one that
// cannot be selected (discarded), is deleted.
void attach(ScrBuffer* b) {
    if (b->dc || !b->bitmap) return;
    BITMAP bm;
    if (!GetObject(b->bitmap, sizeof bm, &bm) || bm.bmWidth != area_width() || bm.bmHeight != area_height()) {
        DeleteObject(b->bitmap);
        b->bitmap = 0;
        return;
    }
    b->dc = CreateCompatibleDC(g_scr.window_dc);
    b->old_bitmap = b->dc ? SelectObject(b->dc, b->bitmap) : 0;
    if (!b->old_bitmap) {
        if (b->dc) DeleteDC(b->dc);
        b->dc = 0;
        DeleteObject(b->bitmap);
        b->bitmap = 0;
    }
}

void create(ScrBuffer* b, int fail_bit, bool discardable) {
    // A dc here means attach has already reused the old bitmap; an off buffer is not tried.
    if (b->dc || b->off) return;
    b->dc = CreateCompatibleDC(g_scr.window_dc);
    b->bitmap = (g_scr.fail_mask & fail_bit) ? 0 : CreateCompatibleBitmap(g_scr.window_dc, area_width(), area_height());
    if (b->bitmap && discardable) gdi_set_bitmap_discardable(b->bitmap, TRUE);
    b->old_bitmap = b->dc && b->bitmap ? SelectObject(b->dc, b->bitmap) : 0;
    // The dc, the bitmap and the selection succeed together or are all undone, so a buffer is
    // never left with only one handle.
    if (!b->old_bitmap) {
        if (b->dc) DeleteDC(b->dc);
        if (b->bitmap) DeleteObject(b->bitmap);
        b->dc = 0;
        b->bitmap = 0;
        if (g_scr.memory_report) g_scr.memory_report(kMsgNoBuffer, kErrNoMemory);
        return;
    }
    // A new buffer holds nothing yet.
    add_whole_area(&b->list);
}

void prepare(ScrBuffer* b, int fail_bit, bool discardable) {
    attach(b);
    create(b, fail_bit, discardable);
    // A failed buffer is switched off, so later paints do not retry it or report it again.
    b->off = b->bitmap ? 0 : 1;
}

// With one buffer it serves as the upper level.
void prepare_buffers() {
    prepare(&g_scr.lower, 1, false);
    prepare(&g_scr.upper, 2, true);
    if (g_scr.lower.dc && !g_scr.upper.dc) {
        // The handles move to the upper buffer. It held level 2 only and must now hold levels 2
        // and 4, so the whole area is marked. Clearing the lower one leaves each handle with a
        // single owner.
        g_scr.upper = g_scr.lower;
        g_scr.upper.list = 0;
        add_whole_area(&g_scr.upper.list);
        g_scr.lower = ScrBuffer{};
        g_scr.lower.off = 1;
    }
}

void check_depth(HDC dc) {
    int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    // A last depth of 0 means nothing has been painted yet, so the first paint sends no message.
    if (g_scr.last_depth && depth != g_scr.last_depth) {
        DisplayMessage m;
        dobj_broadcast(scr_list(), 0, kDepthChanged, &m);
    }
    g_scr.last_depth = depth;
}

void paint_loop(HDC dc) {
    if (g_scr.painting) return;
    g_scr.painting = 1;
    g_scr.window_dc = dc;
    RECT update{};
    if (GetUpdateRect(g_scr.window, &update, FALSE)) {
        scr_rect_to_presentation(&update);
        g_scr.window_list = rl_add_rect(g_scr.window_list, update);
    }
    // This comes before the lost-area test because new buffers add marks of their own, which may
    // also find no node.
    prepare_buffers();
    // An area the rectangle pool could not hold is anywhere: redraw all.
    if (rl_take_lost_area()) {
        add_whole_area(&g_scr.lower.list);
        add_whole_area(&g_scr.upper.list);
        add_whole_area(&g_scr.window_list);
    }
    DisplayList* list = scr_list();
    RectList region = 0;
    if (g_scr.lower.dc) region = dobj_paint_level(list, 2, g_scr.lower.list, 0, g_scr.lower.dc);
    if (g_scr.upper.dc) {
        RectList below = rl_concat(region, g_scr.upper.list);
        // The masks add up the levels still to draw: without a lower buffer the upper one takes 2
        // + 4 = 6, and without an upper one the window takes 2 + 4 + 8 = 14.
        region = dobj_paint_level(list, g_scr.lower.dc ? 4 : 6, below, g_scr.lower.dc, g_scr.upper.dc);
    }
    release_dc(&g_scr.lower);
    RectList top = rl_concat(region, g_scr.window_list);
    dobj_paint_level(list, g_scr.upper.dc ? 8 : 14, top, g_scr.upper.dc, dc);
    release_dc(&g_scr.upper);
    rl_free_pool();
    // These offsets died with the pool; kept, they would point into the next one.
    g_scr.lower.list = g_scr.upper.list = g_scr.window_list = 0;
    check_depth(dc);
    dobj_purge_deleted(list, 1);
    scr_presentation()->repaint = 0;
    g_scr.window_dc = 0;
    g_scr.painting = 0;
    // The painting flag is already down, so the hook may start another paint.
    if (g_scr.after_paint) g_scr.after_paint();
}

}  // namespace

void scr_drop_buffer(ScrBuffer* b) {
    release_dc(b);
    if (b->bitmap) DeleteObject(b->bitmap);
    b->bitmap = 0;
}

void scr_update_now() {
    if (!g_scr.window) {
        // No paint will come to purge the deleted objects, so it is done here.
        dobj_purge_deleted(scr_list(), 1);
        return;
    }
    if (g_scr.painting) return;
    HDC dc = scr_get_dc(g_scr.window);
    if (!dc) return;
    paint_loop(dc);
    scr_release_dc(g_scr.window, dc);
}

int scr_set_buffering(int mode) {
    if (mode < 1 || mode > 3) return scr_layer_count();
    // Mode 1 turns both off, 2 the lower only, 3 neither. Clearing the flag also gives a buffer
    // that failed earlier another try.
    g_scr.lower.off = mode < 3 ? 1 : 0;
    g_scr.upper.off = mode < 2 ? 1 : 0;
    if (g_scr.lower.off) scr_drop_buffer(&g_scr.lower);
    if (g_scr.upper.off) scr_drop_buffer(&g_scr.upper);
    // Without a window, or during a paint, only the flags and dropped bitmaps change; the next
    // paint makes the buffers.
    HDC dc = g_scr.window && !g_scr.painting ? scr_get_dc(g_scr.window) : 0;
    if (dc) {
        g_scr.window_dc = dc;
        if (!g_scr.lower.off) prepare(&g_scr.lower, 1, false);
        if (!g_scr.upper.off) prepare(&g_scr.upper, 2, true);
        release_dc(&g_scr.lower);
        release_dc(&g_scr.upper);
        g_scr.window_dc = 0;
        scr_release_dc(g_scr.window, dc);
    }
    return scr_layer_count();
}
