// The level pass: one paint level recomposed from the areas its objects
// erased and asked to redraw (see dobj.h).
#include "present/dobj.h"
#include "present/scr.h"

using namespace pf;

namespace {

constexpr int kDraw = 0, kGiveErase = 9, kSkipped = 23, kClipQuery = 85;

void (*g_sound_poll)() = nullptr;

bool at_level(const uint8_t* r, uint16_t mask) { return (dobj_flags(r) & mask) != 0; }

bool drawn_solid(const uint8_t* r) {
    const uint16_t f = dobj_flags(r);
    return (f & DOBJ_DRAWS) && !(f & DOBJ_DELETED);
}

// Sends `code` from the last record to the first, the region running
// through the answers; merged at the end.
RectList collect_backward(DisplayList* list, uint16_t mask, int code, RectList region, HDC dc) {
    DisplayMessage m;
    m.region = region;
    m.word = static_cast<int16_t>(mask);
    m.dc = dc;
    for (uint8_t* r = dml_last(list); r;) {
        const size_t at = static_cast<size_t>(r - list->base);
        if (at_level(r, mask)) m.region = static_cast<RectList>(dobj_send(r, code, &m));
        r = dml_prev(list->base + at);
    }
    return rl_merge(m.region);
}

// The window level: objects that cover their bounds (0x40) keep what is
// behind them from being restored over them.
void exclude_covering(DisplayList* list, uint16_t mask, HDC dst, bool only_covering) {
    for (uint8_t* r = dml_last(list); r; r = dml_prev(r)) {
        if (!at_level(r, mask) || !drawn_solid(r)) continue;
        if (only_covering && !(dobj_flags(r) & DOBJ_COVERS)) continue;
        Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        ExcludeClipRect(dst, b.left, b.top, b.right, b.bottom);
    }
}

void restore(RectList region, uint16_t mask, HDC src, HDC dst) {
    if (src) {
        if (mask == 8 && scr_transition_hook())
            scr_transition_hook()(region, src, dst, scr_get_area());
        else
            rl_blit(region, src, dst);
    } else if (mask & 2) {
        rl_fill(region, dst, dobj_background_brush());
    }
}

RectList draw_pass(DisplayList* list, uint16_t mask, RectList running, HDC dst) {
    for (uint8_t* r = dml_first(list); r;) {
        const size_t at = static_cast<size_t>(r - list->base);
        if (at_level(r, mask)) {
            running = rl_concat(running, mem_get_u16(r + DOBJ_OFF_DRAW));
            mem_put_u16(r + DOBJ_OFF_DRAW, running);
            if (dobj_flags(r) & DOBJ_DRAWS) {
                DisplayMessage m;
                m.word = static_cast<int16_t>(mask);
                m.dc = dst;
                int32_t answer = dobj_send(r, kDraw, &m);
                if (answer) running = static_cast<RectList>(answer);
            } else if (!(dobj_flags(r) & DOBJ_DELETED)) {
                dobj_send(r, kSkipped, nullptr);
            }
            r = list->base + at;
            mem_put_u16(r + DOBJ_OFF_DRAW, 0);
            mem_put_u16(r + DOBJ_OFF_ERASE, 0);
            mem_put_u16(r + DOBJ_OFF_RESERVED, 0);
        }
        r = dml_next(list->base + at);
    }
    return running;
}

// After the window pass, objects may name areas to copy up again (85).
void clip_query(DisplayList* list, uint16_t mask, HDC src, HDC dst) {
    SelectClipRgn(dst, 0);
    RectList answer = collect_backward(list, mask, kClipQuery, 0, dst);
    if (!answer) return;
    exclude_covering(list, mask, dst, false);
    if (src) rl_blit(answer, src, dst);
}

}  // namespace

void dobj_set_sound_poll(void (*poll)()) { g_sound_poll = poll; }

void dobj_poll_sound() {
    if (g_sound_poll) g_sound_poll();
}

RectList dobj_draw_pass(DisplayList* list, uint16_t mask, RectList region, HDC dc) {
    if (!dml_lock(list)) return region;
    region = draw_pass(list, mask, region, dc);
    dml_unlock(list);
    return region;
}

RectList dobj_collect_erase(DisplayList* list, uint16_t mask, RectList region) {
    if (!dml_lock(list)) return region;
    region = collect_backward(list, mask, kGiveErase, region, 0);
    dml_unlock(list);
    return region;
}

RectList dobj_paint_level(DisplayList* list, uint16_t mask, RectList region, HDC src, HDC dst) {
    // An empty list (no block yet) still has its erased areas restored.
    const bool locked = dml_lock(list) != nullptr;
    RectList running = collect_backward(list, mask, kGiveErase, region, dst);
    const bool window = (mask & 8) != 0;
    if (window) exclude_covering(list, mask, dst, true);
    if (dobj_repaint_flash() && running) scr_flash_region(mask, running);
    restore(running, mask, src, dst);
    if (g_sound_poll) g_sound_poll();
    running = draw_pass(list, mask, running, dst);
    if (window) clip_query(list, mask, src, dst);
    if (locked) dml_unlock(list);
    return running;
}
