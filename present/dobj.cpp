// Display objects: the handler table, the default handler and the record
// helpers (see dobj.h).  List operations are in dobjlist.cpp, the level
// pass in dobjpaint.cpp.
#include "present/dobj.h"

#include "present/color.h"
#include "present/gfx.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Routes a numbered message to the handler named in the record and supplies the answers for kinds
// that don't handle it themselves. The default answers work on the record's raw bytes: they queue
// areas to draw or erase, change bounds and flags, and test hits. Compound messages go back
// through dobj_send, so a kind's own handler can answer the inner steps. Sends and field writes
// also note the record for the painter's index, which relies on the handler and quiet-test tables
// here.
DobjHandler g_handlers[DOBJ_HANDLER_LIMIT] = {};
DobjLevelHook g_level_hook = nullptr;

struct QuietTest {
    DobjQuietTest test = nullptr;
    DobjHandler handler = nullptr;   // the handler the test speaks for
};
QuietTest g_quiet[DOBJ_HANDLER_LIMIT] = {};

enum : int {
    kDraw = 0, kMarkDraw = 7, kMarkErase = 8, kGiveErase = 9, kSetBounds = 11, kSaveBounds = 13, kMoveTo = 16,
    kForward = 17, kSkipped = 23, kGetBounds = 25, kBoundsChanged = 26, kDelete = 27, kCallback = 29, kDrawRect = 33,
    kHighlight = 40, kQuery41 = 41, kQuery43 = 43, kQuery45 = 45, kQuery46 = 46, kPointHit = 47, kGetSaved = 58,
    kGetDrawn = 59, kSetLevel = 77, kClipQuery = 85,
};

uint16_t get_list(const uint8_t* r, int offset) { return mem_get_u16(r + offset); }

// Queues the record's bounds, cut to the presentation area, on its draw or erase list; `offset`
// picks which.
void mark(uint8_t* r, int offset) {
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&b);
    dobj_add_update(r, offset, b);
}

// The painter's own messages: they leave a quiet record as it was, so
// they do not make it one the next paint must visit.
bool painter_code(int code) { return code == kDraw || code == kGiveErase || code == kSkipped || code == 37 || code == kClipQuery; }

// The grey frame of flag 0x100 and the inverted frame of message 40.
void draw_frame(uint8_t* r, const DisplayMessage* m, bool highlight) {
    if (!m || !m->dc) return;
    DrawAttributes a;
    a.mode = highlight ? 2 : m->mode;
    a.flag = 0;
    a.fill_on = 0;
    a.line_on = a.pen_width = a.pen_height = 1;
    a.line_color = a.fill_color = highlight ? 0 : RGB(127, 127, 127);
    a.line_back = a.fill_back = 0xFFFFFF;
    for (int i = 0; i < 8; ++i) a.line_pattern[i] = a.fill_pattern[i] = highlight ? 0 : (i & 1 ? 0xAA : 0x55);
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    gfx_draw_rect(m->dc, a, b.left, b.top, b.right, b.bottom, color_get_background());
}

// The rectangle is asked for by message, so a kind that answers 59 itself has its own answer
// saved. The optional callback gets 20 bytes: the id, then the four sides.
void save_bounds(uint8_t* r, DisplayMessage* m) {
    DisplayMessage q;
    dobj_send(r, kGetDrawn, &q);
    dobj_put_rect(r, DOBJ_OFF_SAVED, q.rect);
    if (!m || !m->argument) return;
    uint8_t report[20];
    mem_put_u32(report, dml_rec_id(r));
    dobj_put_rect(report, 4, q.rect);
    reinterpret_cast<DobjReport>(m->argument)(2, report, 20);
}

// The erase mark is sent twice, before the new bounds are set for the area being left and again
// after for the area taken up. Swapping the steps would leave the old image on screen. With no
// argument the bounds become an empty rect at 0,0.
void move_to(uint8_t* r, DisplayMessage* m) {
    dobj_send(r, kMarkErase, nullptr);
    DisplayMessage q;
    if (m && m->argument) {
        const auto* p = static_cast<const uint8_t*>(m->argument);
        // The same layout as the saved-bounds report; the id in the first four bytes is not
        // checked.
        q.rect = Rect{static_cast<LONG>(mem_get_u32(p + 4)), static_cast<LONG>(mem_get_u32(p + 8)),
                      static_cast<LONG>(mem_get_u32(p + 12)), static_cast<LONG>(mem_get_u32(p + 16))};
    }
    dobj_send(r, kSetBounds, &q);
    dobj_send(r, kMarkErase, nullptr);
    dobj_send(r, kBoundsChanged, nullptr);
}

// Right and bottom are exclusive: bounds from 10 to 20 are hit at 10 through 19.
int32_t point_hit(uint8_t* r, DisplayMessage* m) {
    if (!m || (dobj_flags(r) & DOBJ_DELETED) || m->word != 0) return 0;
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if (m->x < b.left || m->x >= b.right || m->y < b.top || m->y >= b.bottom) return 0;
    m->target_id = 0xFFFFFFFFu;
    return 1;
}

// An installed hook takes over entirely and its answer is dropped; the record's bits are then left
// to it.
int32_t set_level(uint8_t* r, DisplayMessage* m) {
    const int level = m ? m->word : 0;
    if (g_level_hook) {
        g_level_hook(r, level);
        return 1;
    }
    // The level numbers are the flag bits themselves, so flags 0x0012 moved to level 4 become
    // 0x0014. Other levels change nothing but still answer 1.
    if (level == 2 || level == 4 || level == 8)
        dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~(DOBJ_LEVEL2 | DOBJ_LEVEL4 | DOBJ_LEVEL8)) | level));
    return 1;
}

}  // namespace

// A new handler can turn a kind's records quiet or loud, so the index is dropped; setting the same
// handler again keeps it.
void dobj_set_handler(uint32_t id, DobjHandler handler) {
    if (id > 0 && id < DOBJ_HANDLER_LIMIT && g_handlers[id] != handler) {
        g_handlers[id] = handler;
        dobj_index_drop();
    }
}

// The test is stored with its handler and compared at each query, so the two can be registered in
// either order.
void dobj_set_quiet_test(uint32_t id, DobjHandler handler, DobjQuietTest test) {
    if (id > 0 && id < DOBJ_HANDLER_LIMIT) g_quiet[id] = QuietTest{test, handler};
    dobj_index_drop();
}

// An id without a handler of its own resolves to the default and counts as quiet; id 0 has no
// handler and does not.
int dobj_handler_quiet(uint32_t id, const uint8_t* r) {
    const DobjHandler h = dobj_get_handler(id);
    if (h == dobj_default_proc) return 1;
    if (!h || id >= DOBJ_HANDLER_LIMIT || !g_quiet[id].test || g_quiet[id].handler != h) return 0;
    return g_quiet[id].test(r) ? 1 : 0;
}

// Outlined and covering records are loud whatever their kind's test says.
int dobj_is_quiet(const uint8_t* r) {
    if (dobj_flags(r) & (DOBJ_OUTLINE | DOBJ_COVERS)) return 0;
    return dobj_handler_quiet(mem_get_u32(r + DOBJ_OFF_HANDLER), r);
}

DobjHandler dobj_get_handler(uint32_t id) {
    if (id == 0) return nullptr;
    if (id < DOBJ_HANDLER_LIMIT && g_handlers[id]) return g_handlers[id];
    return dobj_default_proc;
}

void dobj_set_level_hook(DobjLevelHook hook) { g_level_hook = hook; }

// Sides are stored as unsigned words and cast back, so negative coordinates survive.
Rect dobj_get_rect(const uint8_t* r, int offset) {
    const uint8_t* p = r + offset;
    return Rect{static_cast<LONG>(mem_get_u32(p)), static_cast<LONG>(mem_get_u32(p + 4)),
                static_cast<LONG>(mem_get_u32(p + 8)), static_cast<LONG>(mem_get_u32(p + 12))};
}

void dobj_put_rect(uint8_t* r, int offset, const Rect& rect) {
    uint8_t* p = r + offset;
    mem_put_u32(p, static_cast<uint32_t>(rect.left));
    mem_put_u32(p + 4, static_cast<uint32_t>(rect.top));
    mem_put_u32(p + 8, static_cast<uint32_t>(rect.right));
    mem_put_u32(p + 12, static_cast<uint32_t>(rect.bottom));
    // The index keeps its own copy of the bounds, so it must hear of a change; other rects, such
    // as the saved bounds, don't concern it.
    if (offset == DOBJ_OFF_BOUNDS) dobj_note_change(r);
}

// Adding may yield a different list value, so the result is written back into the record's word.
void dobj_add_update(uint8_t* r, int offset, const Rect& rect) {
    mem_put_u16(r + offset, rl_add_rect(mem_get_u16(r + offset), rect));
    dobj_note_change(r);
    scr_set_repaint_pending();
}

// The whole header is cleared first, leaving the id 0 and both update lists empty. The kind's data
// from offset 50 on is not touched and is the caller's to fill.
void dobj_init_record(uint8_t* r, uint16_t length, uint32_t handler_id, uint16_t flags, const Rect& bounds) {
    for (int i = 0; i < DOBJ_HEADER_SIZE; ++i) r[i] = 0;
    mem_put_u16(r, length);
    mem_put_u32(r + DOBJ_OFF_HANDLER, handler_id);
    dobj_set_flags(r, flags);
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, bounds);
}

// Any code outside the painter's own may change the record, so it is noted first. Noting the
// painter's codes too would make each visited record pending again for the next paint.
int32_t dobj_send(uint8_t* record, int code, DisplayMessage* msg) {
    if (!painter_code(code)) dobj_note_change(record);
    DobjHandler h = dobj_get_handler(mem_get_u32(record + DOBJ_OFF_HANDLER));
    return h ? h(record, code, msg) : 0;
}

int32_t dobj_default_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw:
        if (dobj_flags(r) & DOBJ_OUTLINE) draw_frame(r, m, false);
        return 0;
    case kMarkDraw: mark(r, DOBJ_OFF_DRAW); return 0;
    case kMarkErase: mark(r, DOBJ_OFF_ERASE); return 0;
    // The erase list leaves the record as it is joined to the caller's region, so the same rects
    // are not handed over twice.
    case kGiveErase: {
        RectList erase = get_list(r, DOBJ_OFF_ERASE);
        mem_put_u16(r + DOBJ_OFF_ERASE, 0);
        return rl_concat(erase, m ? m->region : 0);
    }
    case kSetBounds:
        if (m) dobj_put_rect(r, DOBJ_OFF_BOUNDS, m->rect);
        return 0;
    case kSaveBounds: save_bounds(r, m); return 0;
    case kMoveTo: move_to(r, m); return 0;
    // Lets a message sent to a whole list act on one record: others answer 0, the match runs the
    // inner code in `word` and answers 1, with the inner answer in `result`.
    case kForward:
        if (!m || m->target_id != dml_rec_id(r)) return 0;
        m->result = static_cast<uint32_t>(dobj_send(r, m->word, static_cast<DisplayMessage*>(m->argument)));
        return 1;
    case kSkipped: mem_put_u16(r + DOBJ_OFF_DRAW, 0); return 0;
    case kGetBounds:
    case kGetDrawn:
        if (m) m->rect = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        return 0;
    // The record only stops drawing and is flagged; it keeps its place in the list until a purge.
    // The erase mark queues its area for repainting.
    case kDelete:
        dobj_send(r, kMarkErase, nullptr);
        dobj_set_flags(r, static_cast<uint16_t>((dobj_flags(r) & ~DOBJ_DRAWS) | DOBJ_DELETED));
        return 0;
    // The id is filled in before the call, so a search that stops on a nonzero answer can read
    // which record matched.
    case kCallback:
        if (!m || !m->callback) return 0;
        m->target_id = dml_rec_id(r);
        return m->callback(r, m->argument);
    case kDrawRect:
        if (m && m->dc && m->argument)
            gfx_draw_rect(m->dc, *static_cast<const DrawAttributes*>(m->argument), m->rect.left, m->rect.top,
                          m->rect.right, m->rect.bottom, 0xFFFFFF);
        return 0;
    case kHighlight: draw_frame(r, m, true); return 0;
    case kQuery41:
    case kQuery43:
    case kQuery45:
    case kQuery46: return 1;
    case kPointHit: return point_hit(r, m);
    case kGetSaved:
        if (m) m->rect = dobj_get_rect(r, DOBJ_OFF_SAVED);
        return 0;
    case kSetLevel: return set_level(r, m);
    // Hands the running region back unchanged, so a record of this kind takes nothing out of it.
    case kClipQuery: return m ? m->region : 0;
    default: return 0;
    }
}
