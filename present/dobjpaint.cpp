// The level pass: one paint level recomposed from the areas its objects
// erased and asked to redraw (see dobj.h).
#include <algorithm>
#include <queue>

#include "present/dobj.h"
#include "present/dobjidx.h"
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

// ---- the same passes through the painter's index ----
// Each visits, in the walk's order, only the records whose answers can
// differ from passing them by (see dobjidx.cpp); records noted by a
// handler meanwhile join the pass when still ahead of it.  When a handler
// adds or removes records the index stops and the pass goes on as the walk
// from where it is.

// Visit order: ascending for a forward pass, descending for a backward one.
struct Order {
    bool forward;
    // Whether `a` comes after `b`.
    bool operator()(uint32_t a, uint32_t b) const { return forward ? a > b : a < b; }
};

// The records a pass has still to visit, each once, in its order: a run
// gathered and ordered when the pass starts, taken from the front, and the
// few that handlers add on the way (each ahead of the pass) in a heap
// beside it.  A pass that adds nothing pops no heap.
class Ahead {
public:
    Ahead(Order order, std::vector<uint32_t> run) : order_(order), run_(std::move(run)), later_(order) {}
    void add(uint32_t e) { later_.push(e); }
    // The next record; false when none is left.
    bool next(uint32_t* e) {
        for (;;) {
            const bool in_run = at_ < run_.size();
            if (!in_run && later_.empty()) return false;
            if (in_run && (later_.empty() || !order_(run_[at_], later_.top()))) {
                *e = run_[at_++];
            } else {
                *e = later_.top();
                later_.pop();
            }
            if (static_cast<int64_t>(*e) == last_) continue;
            last_ = *e;
            return true;
        }
    }

private:
    Order order_;
    std::vector<uint32_t> run_;
    size_t at_ = 0;
    std::priority_queue<uint32_t, std::vector<uint32_t>, Order> later_;
    int64_t last_ = -1;
};

void push_ahead(Ahead* q, const std::vector<uint32_t>& entries, int64_t at, bool forward) {
    for (uint32_t e : entries)
        if (forward ? static_cast<int64_t>(e) > at : static_cast<int64_t>(e) < at) q->add(e);
}

// Takes in what handlers noted; false when the index went out of date.
bool absorb(Ahead* q, int64_t at, bool forward) {
    std::vector<uint32_t> noted;
    if (!dobjidx_absorb(&noted)) return false;
    push_ahead(q, noted, at, forward);
    return true;
}

RectList collect_indexed(DisplayList* list, uint16_t mask, int code, RectList region, HDC dst) {
    DisplayMessage m;
    m.region = region;
    m.word = static_cast<int16_t>(mask);
    m.dc = dst;
    std::vector<uint32_t> visits;
    dobjidx_visits(&visits);
    std::reverse(visits.begin(), visits.end());
    Ahead q(Order{false}, std::move(visits));
    uint32_t e;
    while (q.next(&e)) {
        const uint32_t at = dobjidx_offset(e);
        const uint64_t stamp = list->stamp;
        uint8_t* r = list->base + at;
        if (!at_level(r, mask)) continue;
        m.region = static_cast<RectList>(dobj_send(r, code, &m));
        if (list->stamp != stamp || !absorb(&q, e, false)) {
            for (r = dml_prev(list->base + at); r;) {
                const size_t here = static_cast<size_t>(r - list->base);
                if (at_level(r, mask)) m.region = static_cast<RectList>(dobj_send(r, code, &m));
                r = dml_prev(list->base + here);
            }
            break;
        }
    }
    return rl_merge(m.region);
}

void exclude_covering_indexed(DisplayList* list, uint16_t mask, HDC dst) {
    std::vector<uint32_t> visits;
    dobjidx_visits(&visits);
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
        const uint8_t* r = list->base + dobjidx_offset(*it);
        if (!at_level(r, mask) || !drawn_solid(r) || !(dobj_flags(r) & DOBJ_COVERS)) continue;
        Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        ExcludeClipRect(dst, b.left, b.top, b.right, b.bottom);
    }
}

// Quiet records ahead whose bounds meet the area's rects from `from` up
// to (not including) `stop`, into `met`.
void meeting(RectList from, RectList stop, int64_t at, std::vector<uint32_t>* met) {
    for (RectList n = from; n && n != stop;) {
        Rect r{};
        n = rl_get(n, &r);
        dobjidx_meeting(r, at, met);
    }
}

void meet_ahead(Ahead* q, RectList from, RectList stop, int64_t at) {
    std::vector<uint32_t> met;
    meeting(from, stop, at, &met);
    push_ahead(q, met, at, true);
}

// Whether one of the region's rects holds every quiet record.
bool holds_all(RectList region) {
    for (RectList n = region; n;) {
        Rect r{};
        n = rl_get(n, &r);
        if (dobjidx_holds_all(r)) return true;
    }
    return false;
}

// What a draw pass over `running` visits first, in list order: the visits
// and the quiet records meeting the area.  When the area holds them all
// (a repaint of the whole window), that is every quiet record with bounds,
// read in order from the index instead of searched for and sorted.
std::vector<uint32_t> draw_run(RectList running) {
    std::vector<uint32_t> run;
    if (holds_all(running)) {
        dobjidx_all(&run);
        return run;
    }
    dobjidx_visits(&run);
    meeting(running, 0, -1, &run);
    std::sort(run.begin(), run.end());
    return run;
}

// The draw pass's step for one record (see draw_pass).
RectList draw_one(DisplayList* list, size_t at, uint16_t mask, RectList running, HDC dst) {
    uint8_t* r = list->base + at;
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
    return running;
}

RectList draw_indexed(DisplayList* list, uint16_t mask, RectList running, HDC dst) {
    dobjidx_new_pass();
    Ahead q(Order{true}, draw_run(running));
    uint32_t e;
    while (q.next(&e)) {
        const size_t at = dobjidx_offset(e);
        if (!at_level(list->base + at, mask)) continue;
        const uint64_t stamp = list->stamp;
        const RectList before = running;
        running = draw_one(list, at, mask, running, dst);
        if (list->stamp != stamp || !absorb(&q, e, true)) {
            for (uint8_t* r = dml_next(list->base + at); r;) {
                const size_t here = static_cast<size_t>(r - list->base);
                if (at_level(r, mask)) running = draw_one(list, here, mask, running, dst);
                r = dml_next(list->base + here);
            }
            break;
        }
        if (running != before) meet_ahead(&q, running, before, e);
    }
    return running;
}

RectList draw_pass(DisplayList* list, uint16_t mask, RectList running, HDC dst) {
    for (uint8_t* r = dml_first(list); r;) {
        const size_t at = static_cast<size_t>(r - list->base);
        if (at_level(r, mask)) running = draw_one(list, at, mask, running, dst);
        r = dml_next(list->base + at);
    }
    return running;
}

RectList collect(DisplayList* list, bool indexed, uint16_t mask, int code, RectList region, HDC dc) {
    if (indexed && dobjidx_sync(list)) return collect_indexed(list, mask, code, region, dc);
    return collect_backward(list, mask, code, region, dc);
}

// After the window pass, objects may name areas to copy up again (85).
void clip_query(DisplayList* list, bool indexed, uint16_t mask, HDC src, HDC dst) {
    SelectClipRgn(dst, 0);
    RectList answer = collect(list, indexed, mask, kClipQuery, 0, dst);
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
    const bool indexed = locked && dobjidx_sync(list);
    RectList running = collect(list, indexed, mask, kGiveErase, region, dst);
    const bool window = (mask & 8) != 0;
    if (window) {
        if (indexed && dobjidx_sync(list)) exclude_covering_indexed(list, mask, dst);
        else exclude_covering(list, mask, dst, true);
    }
    if (dobj_repaint_flash() && running) scr_flash_region(mask, running);
    restore(running, mask, src, dst);
    if (g_sound_poll) g_sound_poll();
    if (indexed && dobjidx_sync(list)) running = draw_indexed(list, mask, running, dst);
    else running = draw_pass(list, mask, running, dst);
    if (window) clip_query(list, indexed, mask, src, dst);
    if (locked) dml_unlock(list);
    return running;
}
