// Countdown clocks: the clock object of an icon, its face and its task.
#include "interact/exclock.h"

#include <cmath>

#include "flow/exdecis.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exsync.h"
#include "flow/extextq.h"
#include "flow/exwind.h"
#include "interact/exnodesw.h"
#include "platform/gdi/gdi.h"
#include "present/dml.h"
#include "present/gfx.h"
#include "present/rl.h"
#include "present/scr.h"
#include "present/symbm.h"
#include "script/extask.h"
#include "script/sfsvc.h"
#include "shell/mem.h"
#include "shell/util.h"

namespace {

// Runs countdown clocks as display objects whose records hold the stopwatch, limit, owner and
// flags. exclock_start_clock creates the object and a periodic task. Each tick arrives through
// exclock_clock_task, asks for a redraw and, once the limit is reached, stops the watch and tells
// the owner. The display list calls exclock_proc to draw, hit-test, suspend or delete a clock.
// Records are reached with the list locked, and that lock is let go before the owner is told,
// since the flow may then move on.
constexpr int kDraw = 0, kHit = 1, kMarkDraw = 7, kDelete = 27, kSuspend = 65;
constexpr int kResponseTimeUp = 9;
constexpr int kHitRadius = 12;
constexpr int32_t kLongPeriod = 10000;

// The icon's clock with the list locked for as long as it lives.
struct ClockRef {
    // Icon 0 or an icon without a clock leaves r null, and then no lock is held.
    explicit ClockRef(NodeId icon) : r(icon ? exobj_find(icon, EXOBJ_SUB_CLOCK) : nullptr) {}
    ~ClockRef() { release(); }
    // A copy would unlock the list a second time.
    ClockRef(const ClockRef&) = delete;
    ClockRef& operator=(const ClockRef&) = delete;
    void release() {
        if (r) dml_unlock(exobj_display_list());
        // Makes a second release harmless, so the destructor can follow an early release.
        r = nullptr;
    }
    uint8_t* r;
};

// Gives a copy, so a change has no effect on the clock until put_watch stores it.
Stopwatch watch_of(const uint8_t* r) {
    Stopwatch sw{};
    clk_get_stopwatch(r + EXCLOCK_OFF_WATCH, &sw);
    return sw;
}
void put_watch(uint8_t* r, const Stopwatch& sw) { clk_put_stopwatch(r + EXCLOCK_OFF_WATCH, sw); }
int32_t limit_of(const uint8_t* r) { return static_cast<int32_t>(mem_get_u32(r + EXCLOCK_OFF_LIMIT)); }
NodeId owner_of(const uint8_t* r) { return mem_get_u32(r + EXCLOCK_OFF_OWNER); }
uint8_t flags_of(const uint8_t* r) { return r[EXCLOCK_OFF_FLAGS]; }
bool shown(const uint8_t* r) { return (dobj_flags(r) & DOBJ_DRAWS) != 0; }

// One clk_control operation on the icon's clock.
void control(NodeId icon, int operation) {
    ClockRef c(icon);
    if (!c.r) return;
    Stopwatch sw = watch_of(c.r);
    clk_control(&sw, operation);
    put_watch(c.r, sw);
}

int32_t fraction_of(const uint8_t* r) {
    const Stopwatch sw = watch_of(r);
    const int32_t limit = limit_of(r);
    // The result is 16.16 and kFixOne means the limit is reached. A negative limit counts as 0.
    return clk_get_fraction(&sw, limit > 0 ? static_cast<uint32_t>(limit) : 0);
}

// Half away from zero, as the face's end points are rounded.
int round_fixed(Fixed v) { return v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16); }

void draw_face(pf::HDC dc, const uint8_t* r) {
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    symbm_draw_colored(dc, EXCLOCK_SYMBOL, pf::RGB(0, 0, 0), cx, cy);
    const Fixed f = fraction_of(r);
    const int rad = EXCLOCK_RADIUS;
    pf::HGDIOBJ old_pen = pf::SelectObject(dc, pf::GetStockObject(pf::BLACK_PEN));
    // The black disc stands for the time left, and the white pie drawn over it takes away the time
    // gone.
    pf::HGDIOBJ old_brush =
        pf::SelectObject(dc, pf::GetStockObject(f > kFixOne ? pf::WHITE_BRUSH : pf::BLACK_BRUSH));
    // GDI leaves out the right and bottom edges, hence the + 1. With radius 11 around 100 the box
    // is 89 to 112 and the pixels run from 89 to 111, even on both sides.
    pf::Ellipse(dc, cx - rad, cy - rad, cx + rad + 1, cy + rad + 1);
    if (f > kFixOne) {
        // Past the limit: an empty face with the hand at twelve.
        pf::MoveToEx(dc, cx, cy, nullptr);
        pf::LineTo(dc, cx, cy - rad);
    } else {
        pf::POINT start{}, end{};
        exclock_pie_points(f, cx, cy, &start, &end);
        if (end.x != start.x) {
            // The time gone, swept from twelve o'clock round to the end
            // point; the pie runs counter-clockwise from its first radial.
            pf::SelectObject(dc, pf::GetStockObject(pf::NULL_PEN));
            pf::SelectObject(dc, pf::GetStockObject(pf::WHITE_BRUSH));
            pf::Pie(dc, cx - rad, cy - rad, cx + rad + 1, cy + rad + 1, end.x, end.y, start.x, start.y);
        }
    }
    // The caller's brush and pen go back into the context. The ones used here are stock objects
    // and need no deleting.
    pf::SelectObject(dc, old_brush);
    pf::SelectObject(dc, old_pen);
}

int32_t draw(uint8_t* r, DisplayMessage* m) {
    if (!m || !m->dc || !shown(r)) return 0;
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    scr_cut_to_area(&b);
    // No clip region means no part of the clock is to be drawn.
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) return 0;
    draw_face(m->dc, r);
    // Takes the clip off again, so later drawing in the same context is not cut to this clock.
    pf::SelectClipRgn(m->dc, 0);
    return 0;
}

int32_t hit(const uint8_t* r, const DisplayMessage* m) {
    if (!m || !shown(r)) return 0;
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // Only the round face counts, with one pixel to spare beyond its radius of 11. The corners of
    // the 34-pixel square do not.
    return dist_points(cx, cy, m->x, m->y) <= kHitRadius ? 1 : 0;
}

// Message 65: the flow pauses (word 0) or goes on; a paused clock stands.
void suspend(uint8_t* r, const DisplayMessage* m) {
    Stopwatch sw = watch_of(r);
    clk_control(&sw, m && m->word ? kClkRelease1 : kClkHold1);
    put_watch(r, sw);
    // clock_tick asks for no redraw while the watch is held, so this one shows the time at which
    // it stood still.
    if (!(m && m->word)) dobj_send(r, kMarkDraw, nullptr);
}

// The owner hears that its time is up.
void tell_owner(NodeId owner, uint8_t flags) {
    // A child synchronised to a sound or movie (its clock was started for
    // it as for a response) is entered by the media synchronisation.
    if ((flags & EXCLOCK_FOR_RESPONSE) && exsync_is_child(owner)) {
        ExsyncMessage m;
        m.code = EXSYNC_CLOCK_EXPIRED;
        m.parent = nd_get_parent(owner);
        m.clock_word = 1;
        exsync_handle(owner, &m);
        return;
    }
    // Comes after the synchronised child, whose clock carries the same flag and would otherwise be
    // taken as a time-limit response.
    if (flags & EXCLOCK_FOR_RESPONSE) {
        exclock_take_time_limit(owner);
        return;
    }
    // Owners of other types are told nothing, though their clock is stopped and marked as run out.
    switch (nd_get_type(owner)) {
    case ICON_DECISION: exdecis_time_expired(owner); break;
    case ICON_WAIT: exnodes_end_wait(owner); break;
    default: break;
    }
}

// Asks a response whether it may be taken now (message 9): 0 when its
// active-if condition is false.  Without the response types, yes.
int response_active(NodeId response) {
    if (exsync_is_child(response)) return 1;
    const SfServices& s = evsf_services();
    if (!s.exans_send_to_response_type) return 1;
    return s.exans_send_to_response_type(response, kResponseTimeUp, nd_get_parent(response));
}

// One tick of a clock's task: 1 keeps the task.
int clock_tick(NodeId owner) {
    // Done before the list is locked by the lookup below.
    exwind_flush_display();
    ClockRef c(owner);
    // The clock has been erased, so its task ends too.
    if (!c.r) return 0;
    Stopwatch sw = watch_of(c.r);
    if (shown(c.r) && !sw.hold) dobj_send(c.r, kMarkDraw, nullptr);
    // A stopped clock needs no task. exclock_restart adds a new one.
    if (sw.stopped) return 0;
    // A clock held by exclock_hold keeps ticking past its limit. With a limit of 10000 ms released
    // at 12000, the next tick runs it out.
    if (sw.user_flag || fraction_of(c.r) < kFixOne) return 1;
    // Stopped and stored before the owner hears of it, so the same run cannot expire twice.
    clk_control(&sw, kClkStop);
    put_watch(c.r, sw);
    const uint8_t flags = flags_of(c.r);
    const bool is_shown = shown(c.r);
    // flags and is_shown were copied because c.r is null from here on. The calls below may change
    // the display list or move the flow.
    c.release();
    // For a response that may not be taken the clock stays stopped, without a beep and without the
    // run-out flag, so exclock_restart will start it again even with keep_run_out.
    if ((flags & EXCLOCK_FOR_RESPONSE) && !response_active(owner)) return 0;
    if (is_shown) util_beep();
    {
        // Looked up afresh, because the clock may have gone while the list was unlocked.
        ClockRef again(owner);
        if (again.r) again.r[EXCLOCK_OFF_FLAGS] = static_cast<uint8_t>(flags | EXCLOCK_RUN_OUT);
    }
    tell_owner(owner, flags);
    return 0;
}

struct RemainingWalk {
    NodeId icon;
    // 0 means that no clock with time left has been found yet.
    int32_t best;
};

int visit_remaining(uint8_t* r, void* data, void*) {
    auto* w = static_cast<RemainingWalk*>(data);
    // Answering 1 goes on to the next object. Objects that are not clocks are passed over.
    if (exobj_sub_of(r) != EXOBJ_SUB_CLOCK || mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND) != EXCLOCK_HANDLER) return 1;
    const NodeId owner = owner_of(r);
    if (owner != w->icon && nd_get_parent(owner) != w->icon) return 1;
    const Stopwatch sw = watch_of(r);
    // In 64 bits, so an overrun comes out negative: a limit of 5000 with 7000 elapsed gives -2000
    // and is passed over below.
    const int64_t left = static_cast<int64_t>(limit_of(r)) - clk_get_elapsed(&sw);
    if (left > 0 && (w->best == 0 || left < w->best)) w->best = static_cast<int32_t>(left);
    return 1;
}

int visit_stop(uint8_t* r, void* data, void*) {
    const NodeId interaction = *static_cast<NodeId*>(data);
    if (exobj_sub_of(r) != EXOBJ_SUB_CLOCK || mem_get_u32(exobj_tail(r) + EXOBJ_T_KIND) != EXCLOCK_HANDLER) return 1;
    // Only clocks of the interaction's children are stopped, not one owned by the interaction
    // itself.
    if (nd_get_parent(owner_of(r)) != interaction) return 1;
    Stopwatch sw = watch_of(r);
    // The object stays in the list. Its task ends at its next tick, when clock_tick sees the
    // stopped watch.
    clk_control(&sw, kClkStop);
    put_watch(r, sw);
    return 1;
}

}  // namespace

int32_t exclock_period(int32_t limit) {
    if (limit >= EXCLOCK_LONG_LIMIT) return kLongPeriod;
    // A limit of 60000 ms ticks every 468 ms, and one of 100 ms would give 0 and is raised to 1.
    // The long limit begins where this division would first pass 10000: 1280128 / 128 is 10001.
    const int32_t p = limit / 128;
    return p < 1 ? 1 : p;
}

void exclock_pie_points(Fixed f, int cx, int cy, pf::POINT* start, pf::POINT* end) {
    const Fixed radius = EXCLOCK_RADIUS * kFixOne;
    // The sweep grows with the fraction: a quarter of the limit gives 99727, about 1.52 radians,
    // which puts the end point at x = cx + 10. The start is at (cx - 1, cy - 11).
    const Fixed angle = fix_mul(f, EXCLOCK_FULL_SWEEP);
    auto at = [&](Fixed a, pf::POINT* p) {
        p->x = cx + round_fixed(fix_mul(radius, fix_sin(a))) - 1;
        // The sine a quarter turn ahead is the cosine. Subtracting it, as y grows downwards, puts
        // angle 0 at twelve and turns clockwise.
        p->y = cy - round_fixed(fix_mul(radius, fix_sin(a + kFixHalfPi)));
    };
    at(0, start);
    at(angle, end);
}

int exclock_start_clock(NodeId icon, int32_t limit, int show, int for_response) {
    if (!icon) return 0;
    // An existing clock keeps its limit, its time and its look. Use exclock_restart to change the
    // limit.
    if (exobj_exists(icon, EXOBJ_SUB_CLOCK)) return 1;
    if (limit < 0) limit = 0;
    uint8_t r[EXCLOCK_RECORD_SIZE] = {};
    Rect b{};
    // A hidden clock keeps an empty rectangle.
    if (show) {
        int32_t place[2] = {0, 0};
        nd_get_attr_point(icon, EXCLOCK_ATTR_PLACE, place);
        // The place is the centre: (100, 50) gives a square from (83, 33) to (117, 67).
        b = Rect{place[0] - EXCLOCK_SIZE / 2, place[1] - EXCLOCK_SIZE / 2, place[0] + EXCLOCK_SIZE / 2,
                 place[1] + EXCLOCK_SIZE / 2};
    }
    dobj_init_record(r, EXCLOCK_RECORD_SIZE, EXCLOCK_HANDLER, 0, b);
    Stopwatch sw{};
    clk_control(&sw, kClkStart);
    put_watch(r, sw);
    mem_put_u32(r + EXCLOCK_OFF_LIMIT, static_cast<uint32_t>(limit));
    mem_put_u32(r + EXCLOCK_OFF_OWNER, icon);
    r[EXCLOCK_OFF_FLAGS] = for_response ? EXCLOCK_FOR_RESPONSE : 0;
    if (!exobj_create(r, EXCLOCK_HANDLER, icon, EXOBJ_SUB_CLOCK, 2, EXOBJ_LAYER_TOP)) return 0;
    {
        ClockRef c(icon);
        if (!c.r) return 0;
        // Clearing DOBJ_DRAWS is what hides the clock: drawing, hit-testing and the beep all go by
        // it.
        if (show) dobj_send(c.r, kMarkDraw, nullptr);
        else dobj_set_flags(c.r, static_cast<uint16_t>(dobj_flags(c.r) & ~DOBJ_DRAWS));
    }
    // Without its task a clock could never run out, so the object is taken back when the task
    // cannot be added.
    if (!extask_add(EXTASK_CLOCK, static_cast<int32_t>(icon), 0, exclock_period(limit))) {
        exobj_erase(icon, EXOBJ_SUB_CLOCK);
        return 0;
    }
    return 1;
}

void exclock_restart(NodeId icon, int32_t limit, int keep_run_out) {
    ClockRef c(icon);
    if (!c.r) return;
    // Only the value 1 spares a clock that has run out. One still running starts over either way.
    if (keep_run_out == 1 && (flags_of(c.r) & EXCLOCK_RUN_OUT)) return;
    if (limit < 0) limit = 0;
    if (shown(c.r)) dobj_send(c.r, kMarkDraw, nullptr);
    Stopwatch sw = watch_of(c.r);
    clk_control(&sw, kClkStart);
    put_watch(c.r, sw);
    // Cleared so that the new run counts as not yet run out.
    c.r[EXCLOCK_OFF_FLAGS] = static_cast<uint8_t>(flags_of(c.r) & ~EXCLOCK_RUN_OUT);
    mem_put_u32(c.r + EXCLOCK_OFF_LIMIT, static_cast<uint32_t>(limit));
    c.release();
    // The task is replaced, so a new period takes effect and a task that
    // ended when the clock ran out is back.
    extask_remove(EXTASK_CLOCK, static_cast<int32_t>(icon), 0);
    extask_add(EXTASK_CLOCK, static_cast<int32_t>(icon), 0, exclock_period(limit));
}

// Uses the same hold operation as the suspend message.
void exclock_pause(NodeId icon) { control(icon, kClkHold1); }
void exclock_resume(NodeId icon) { control(icon, kClkRelease1); }
void exclock_hold(NodeId icon) { control(icon, kClkSetUser); }
void exclock_release(NodeId icon) { control(icon, kClkClearUser); }

void exclock_stop_interaction_clock(NodeId interaction) {
    exobj_for_each(visit_stop, &interaction, nullptr, nullptr);
}

int32_t exclock_remaining(NodeId icon) {
    if (!icon) return 0;
    RemainingWalk w{icon, 0};
    exobj_for_each(visit_remaining, &w, nullptr, nullptr);
    // 0 covers both no clock and clocks with no time left.
    return w.best;
}

void exclock_take_time_limit(NodeId response) {
    // The entry belongs to the response's parent, the interaction, and is committed before the
    // jump leaves it.
    extextq_commit_entry(nd_get_parent(response));
    exk_jump_to_icon(response, 0);
}

int32_t exclock_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw: return draw(r, m);
    case kHit: return hit(r, m);
    case kDelete:
        // Removes the task with the clock. The owner is read first, while the record is still
        // whole.
        extask_remove(EXTASK_CLOCK, static_cast<int32_t>(owner_of(r)), 0);
        return dobj_default_proc(r, code, m);
    case kSuspend: suspend(r, m); return 0;
    default: return dobj_default_proc(r, code, m);
    }
}

int exclock_clock_task(int32_t a, int32_t b) {
    // Clock tasks are added with 0 as the second argument, so a clock owned by icon 1 is not
    // mistaken for the time-out.
    if (a == 1 && b == 1) return exclock_timeout_task();
    return clock_tick(static_cast<NodeId>(a));
}
