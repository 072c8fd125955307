// The motion area of registry objects, the motion task, the tempo, drag
// tracks and the registry's motion hooks (see exanim.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "flow/exanim.h"
#include "flow/exmovie.h"
#include "present/dml.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/svid.h"
#include "script/sysvar.h"

namespace {

// Message numbers passed to dobj_send; the answer, where one is used, is its return value.
constexpr int kMsgDraw = 7, kMsgErase = 8, kMsgSetBounds = 11, kMsgSavePlace = 13, kMsgAnimate = 15,
              kMsgMode = 77;
// Byte offsets inside the block at EXOBJ_T_TIMED; the duration sits at 0 and so has no constant.
// The stopwatch has the ten bytes from 4 to 13, so the fields after it are not four-byte aligned
// and are read and written through mem_get_u32 and mem_put_u32, not through a struct.
constexpr int kTimedClock = 4, kTimedStart = 14, kTimedEnd = 18, kTimedCurrent = 22, kTimedLoop = 26,
              kTimedPath = 30;
// The same for the block at EXOBJ_T_DRAG: the kind is at 0, the rectangle is four 32-bit values
// from 12 to 27, and the tracker has the bytes from 32 up to the path record at 38.
constexpr int kDragGrab = 4, kDragRect = 12, kDragState = 28, kDragTracker = 32, kDragPath = 38;
constexpr int kMaxDragStates = 16;

// Slot i belongs to id i + 1, so an id of 0 in a drag block means no state. The table only borrows
// the pointers and frees none of them.
ExmotionDragState* g_drag_states[kMaxDragStates] = {};
// Called with 1 to send a notice, and with 0 to ask whether the motion task must go on when
// nothing else needs it.
int (*g_notice)(int send) = nullptr;
uint32_t g_notice_period = 66;   // 1000 / 15, the tempo before any is set
// Tick count at which the next notice is due; 0 means the schedule has not begun, and send_notices
// then starts it from the current time.
uint64_t g_next_notice = 0;
double g_tempo = 15.0;
// Told of every display object that moved (the video overlay follows its
// placement object).
ExmotionMovedHook g_moved = nullptr;

uint8_t* at(uint8_t* r, int offset) { return exobj_tail(r) + offset; }
const uint8_t* at(const uint8_t* r, int offset) { return exobj_tail(r) + offset; }

// Stored as two 32-bit halves, the low one first, so 1.0 (0x3FF0000000000000) becomes 0 followed
// by 0x3FF00000. get_real must keep the same order.
void put_real(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    mem_put_u32(p, static_cast<uint32_t>(bits));
    mem_put_u32(p + 4, static_cast<uint32_t>(bits >> 32));
}
double get_real(const uint8_t* p) {
    const uint64_t bits = mem_get_u32(p) | static_cast<uint64_t>(mem_get_u32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void set_state(uint8_t* r, int32_t state) { mem_put_u32(at(r, EXOBJ_T_MOTION_STATE), static_cast<uint32_t>(state)); }

// Gives a copy of the path record, but its points handle is the one the object holds. After
// anything that may change the copy, it has to be written back with put_timed_path; track_path and
// put_track_path work the same way.
PathRecord timed_path(const uint8_t* r) {
    PathRecord p;
    curve_read_record(at(r, EXOBJ_T_TIMED + kTimedPath), &p);
    return p;
}
PathRecord track_path(const uint8_t* r) {
    PathRecord p;
    curve_read_record(at(r, EXOBJ_T_DRAG + kDragPath), &p);
    return p;
}
void put_timed_path(uint8_t* r, const PathRecord& p) { curve_write_record(p, at(r, EXOBJ_T_TIMED + kTimedPath)); }
void put_track_path(uint8_t* r, const PathRecord& p) { curve_write_record(p, at(r, EXOBJ_T_DRAG + kDragPath)); }

// Both records may name the same points block, so one handle is cleared first and the block is
// freed once. The results are written back because curve_free worked on local copies, and the
// object would otherwise keep the old handles.
void free_paths(uint8_t* r) {
    PathRecord a = timed_path(r), b = track_path(r);
    if (a.points == b.points) b.points = 0;
    curve_free(&a);
    curve_free(&b);
    put_timed_path(r, a);
    put_track_path(r, b);
}

void mark_motion_event(const uint8_t* r) { extrig_mark_event(EXTRIG_EVENT_MOTION, exobj_icon_of(r)); }

// Beginning: placement saved, the object raised to display mode 4 (unless
// it is drawn straight to the screen), and the task started for a timed motion.
void begin(uint8_t* r) {
    DisplayMessage save;
    dobj_send(r, kMsgSavePlace, &save);
    // The mode is left alone only when both flags are set; an object with just one of them is
    // raised like the others.
    const uint16_t f = dobj_flags(r);
    if (!((f & DOBJ_LEVEL8) && (f & DOBJ_COVERS))) {
        DisplayMessage m;
        m.word = DOBJ_LEVEL4;
        dobj_send(r, kMsgMode, &m);
    }
    // A drag needs no task of its own, since exmotion_drag_to moves it. This test is why callers
    // set the motion state before they call begin.
    if (exmotion_state_of(r) == EXMOTION_TIMED) exmotion_start_task();
}

// Undoes begin: the stored mode from EXOBJ_T_MODE replaces the raised one. It also frees both
// paths, so a caller that wants the final position must work it out first, as exmotion_stop_all
// and advance do.
void end(uint8_t* r) {
    free_paths(r);
    set_state(r, EXMOTION_IDLE);
    DisplayMessage m;
    m.word = static_cast<int16_t>(mem_get_u16(at(r, EXOBJ_T_MODE)));
    dobj_send(r, kMsgMode, &m);
    mark_motion_event(r);
}

// Turns an id from a drag block into its state; 0, an id above 16 and a dropped slot give null, so
// callers test the result.
ExmotionDragState* drag_state(uint32_t id) {
    return id >= 1 && id <= kMaxDragStates ? g_drag_states[id - 1] : nullptr;
}

// ---- the step ----

struct Moving {
    // A key, not a record pointer: the list is used after the walk is over, and the object may be
    // gone by the time its turn comes.
    ExobjKey key;
    bool timed;
    bool animated;
};

// Visitor for exobj_for_each that gathers what a step has to serve; the result 1 lets the walk
// continue.
int collect(uint8_t* r, void* data, void*) {
    auto* out = static_cast<std::vector<Moving>*>(data);
    const bool timed = exmotion_state_of(r) == EXMOTION_TIMED;
    const bool animated = mem_get_u32(at(r, EXOBJ_T_ANIMATED)) != 0;
    if (timed || animated) out->push_back({{exobj_icon_of(r), exobj_sub_of(r)}, timed, animated});
    return 1;
}

// Advances one timed motion; the Motion icon when it finished, else 0.
NodeId advance(uint8_t* r) {
    ExmotionTimed t;
    exmotion_get_timed(r, &t);
    // The fraction is in units of 1/0x10000 of the duration, and a negative duration counts as 0.
    int32_t f = clk_get_fraction(&t.clock, static_cast<uint32_t>(t.duration > 0 ? t.duration : 0));
    bool finished = false;
    if (f > 0x10000) {
        if (t.loop) {
            // A loop starts over from the beginning. The reset clock must go back into the record,
            // because t is only a copy and the next step would again find the time run out.
            clk_set_elapsed(&t.clock, 0);
            clk_put_stopwatch(at(r, EXOBJ_T_TIMED + kTimedClock), t.clock);
            f = 0;
        } else {
            // t.current still holds what the previous step stored. The first step past the end
            // therefore usually just places the object at the end, and the following one finds
            // current equal to end and finishes, so the last position gets a step of its own.
            finished = t.current == t.end;
            f = 0x10000;
        }
    }
    // The product needs 64 bits: a span of 100000 times 0x8000 is already beyond 32. With start
    // 100, end 300 and a quarter of the time gone, f is 0x4000 and the result is 100 + 200 *
    // 0x4000 / 0x10000 = 150.
    const int64_t span = int64_t{t.end} - t.start;
    const int32_t now = static_cast<int32_t>(t.start + span * f / 0x10000);
    mem_put_u32(at(r, EXOBJ_T_TIMED + kTimedCurrent), static_cast<uint32_t>(now));
    const Point p = curve_point_at(&t.path, now);
    put_timed_path(r, t.path);   // its segments may have been computed
    exmotion_move_centre(p.x, p.y, r);
    if (!finished) return 0;
    // The final position is stored before end, which frees the path; t.path must not be used after
    // that.
    ExmotionPosition pos;
    exmotion_get_position(r, &pos);
    pos.position = now;
    exmotion_set_position(r, pos);
    end(r);
    // The value -1 stands for a finished motion without a Motion icon, since 0 would mean it is
    // still running. exmotion_step leaves it out when it reports the finished icons.
    return pos.icon ? pos.icon : static_cast<NodeId>(-1);
}

void send_notices() {
    if (g_tempo <= 0 || !g_notice || !g_notice_period) return;
    const uint64_t now = clk_get_ticks();
    // The first call only sets the schedule, so the first notice comes one full period later.
    if (!g_next_notice) g_next_notice = now + g_notice_period;
    // Periods missed by a late step are made up one by one: with a period of 66, a due time of
    // 1000 and the clock at 1140, notices go out for 1000, 1066 and 1132, and the next is due at
    // 1198. The due time moves on before the hook is called, so the hook never runs with the old
    // one in place.
    while (now >= g_next_notice) {
        g_next_notice += g_notice_period;
        g_notice(1);
    }
}

}  // namespace

// ---- drag states ----

uint32_t exmotion_add_drag_state(ExmotionDragState* state) {
    // Takes the first slot that is free or already holds this pointer and returns its id, from 1
    // to 16; 0 says that all the slots are taken by others.
    for (int i = 0; i < kMaxDragStates; ++i)
        if (!g_drag_states[i] || g_drag_states[i] == state) {
            g_drag_states[i] = state;
            return static_cast<uint32_t>(i + 1);
        }
    return 0;
}

// Objects that still carry the id get null from drag_state until the slot is taken again; their
// drags go on without a state to notify. An id out of range is ignored.
void exmotion_drop_drag_state(uint32_t id) {
    if (id >= 1 && id <= kMaxDragStates) g_drag_states[id - 1] = nullptr;
}

// ---- the motion area ----

int32_t exmotion_state_of(const uint8_t* r) { return static_cast<int32_t>(mem_get_u32(at(r, EXOBJ_T_MOTION_STATE))); }

// The area is 40 bytes: the icon at 0, the position at 4, then four reals from 8 on. Both x values
// come before the y values, and exmotion_set_position has to match.
void exmotion_get_position(const uint8_t* r, ExmotionPosition* out) {
    const uint8_t* p = at(r, EXOBJ_T_POSITION);
    out->icon = mem_get_u32(p);
    out->position = static_cast<int32_t>(mem_get_u32(p + 4));
    out->x_start = get_real(p + 8);
    out->x_end = get_real(p + 16);
    out->y_start = get_real(p + 24);
    out->y_end = get_real(p + 32);
}

void exmotion_set_position(uint8_t* r, const ExmotionPosition& v) {
    uint8_t* p = at(r, EXOBJ_T_POSITION);
    mem_put_u32(p, v.icon);
    mem_put_u32(p + 4, static_cast<uint32_t>(v.position));
    put_real(p + 8, v.x_start);
    put_real(p + 16, v.x_end);
    put_real(p + 24, v.y_start);
    put_real(p + 32, v.y_end);
}

// Like exmotion_get_position, but with the position brought up to date for a running motion: the
// last step's value for a timed one, the place along the track for a drag of kind 1. The stored
// position is not changed; for that the caller passes the result to exmotion_set_position.
void exmotion_get_object_motion(uint8_t* r, ExmotionPosition* out) {
    exmotion_get_position(r, out);
    const int32_t state = exmotion_state_of(r);
    if (state == EXMOTION_TIMED) {
        out->position = static_cast<int32_t>(mem_get_u32(at(r, EXOBJ_T_TIMED + kTimedCurrent)));
    } else if (state == EXMOTION_DRAGGED && mem_get_u32(at(r, EXOBJ_T_DRAG)) == 1) {
        PathRecord path = track_path(r);
        Point c;
        rect_get_center(dobj_get_rect(r, DOBJ_OFF_BOUNDS), &c);
        Point near;
        // The object's centre may lie off the track, so it is first brought to the nearest point
        // on it, and the fraction is taken there.
        const int seg = curve_nearest(&path, c.x, c.y, &near);
        out->position = curve_fraction(&path, near.x, near.y, seg);
        put_track_path(r, path);
    }
}

// Fills the output in every state; the result tells whether a timed motion is actually running.
// The path in it shares its points with the object, so the caller must not free them.
int exmotion_get_timed(const uint8_t* r, ExmotionTimed* out) {
    const uint8_t* p = at(r, EXOBJ_T_TIMED);
    out->duration = static_cast<int32_t>(mem_get_u32(p));
    clk_get_stopwatch(p + kTimedClock, &out->clock);
    out->start = static_cast<int32_t>(mem_get_u32(p + kTimedStart));
    out->end = static_cast<int32_t>(mem_get_u32(p + kTimedEnd));
    out->current = static_cast<int32_t>(mem_get_u32(p + kTimedCurrent));
    out->loop = static_cast<int32_t>(mem_get_u32(p + kTimedLoop));
    out->path = timed_path(r);
    return exmotion_state_of(r) == EXMOTION_TIMED;
}

// With null, ends whatever motion is running, a drag included. Otherwise the object takes over the
// points in t->path, which free_paths later releases, so the caller must not free them.
void exmotion_set_timed(uint8_t* r, const ExmotionTimed* t) {
    if (!t) {
        if (exmotion_state_of(r) != EXMOTION_IDLE) end(r);
        return;
    }
    PathRecord old = timed_path(r);
    // A caller may read the motion, change a field and set it again with the same points; they
    // must then survive, so only a different old block is freed.
    if (old.points && old.points != t->path.points) curve_free(&old);
    uint8_t* p = at(r, EXOBJ_T_TIMED);
    mem_put_u32(p, static_cast<uint32_t>(t->duration));
    clk_put_stopwatch(p + kTimedClock, t->clock);
    mem_put_u32(p + kTimedStart, static_cast<uint32_t>(t->start));
    mem_put_u32(p + kTimedEnd, static_cast<uint32_t>(t->end));
    mem_put_u32(p + kTimedCurrent, static_cast<uint32_t>(t->current));
    mem_put_u32(p + kTimedLoop, static_cast<uint32_t>(t->loop));
    put_timed_path(r, t->path);
    const int32_t state = exmotion_state_of(r);
    // A motion that is already running just gets its new values. Calling begin again would save
    // the place in mid-motion as a new starting place.
    if (state == EXMOTION_TIMED) return;
    if (state == EXMOTION_DRAGGED) {
        PathRecord track = track_path(r);
        curve_free(&track);
        put_track_path(r, track);
    }
    // Must come before begin, which starts the task only when it finds this state.
    set_state(r, EXMOTION_TIMED);
    begin(r);
    mark_motion_event(r);
}

// Counterpart of exmotion_get_timed: filled in every state, with the result telling whether a drag
// is on and the path sharing its points with the object.
int exmotion_get_drag(const uint8_t* r, ExmotionDrag* out) {
    const uint8_t* p = at(r, EXOBJ_T_DRAG);
    out->kind = static_cast<int32_t>(mem_get_u32(p));
    out->grab_x = static_cast<int32_t>(mem_get_u32(p + kDragGrab));
    out->grab_y = static_cast<int32_t>(mem_get_u32(p + kDragGrab + 4));
    out->left = static_cast<int32_t>(mem_get_u32(p + kDragRect));
    out->top = static_cast<int32_t>(mem_get_u32(p + kDragRect + 4));
    out->right = static_cast<int32_t>(mem_get_u32(p + kDragRect + 8));
    out->bottom = static_cast<int32_t>(mem_get_u32(p + kDragRect + 12));
    out->state = mem_get_u32(p + kDragState);
    std::memcpy(out->tracker, p + kDragTracker, sizeof out->tracker);
    out->path = track_path(r);
    return exmotion_state_of(r) == EXMOTION_DRAGGED;
}

// Replaces any motion the object has, and owns the points of d.path from here on. A timed motion
// loses its path first. Unlike exmotion_set_timed, it runs begin even when a drag was already on.
void exmotion_set_drag(uint8_t* r, const ExmotionDrag& d) {
    PathRecord old = track_path(r);
    if (old.points && old.points != d.path.points) curve_free(&old);
    if (exmotion_state_of(r) == EXMOTION_TIMED) {
        PathRecord timed = timed_path(r);
        curve_free(&timed);
        put_timed_path(r, timed);
    }
    uint8_t* p = at(r, EXOBJ_T_DRAG);
    mem_put_u32(p, static_cast<uint32_t>(d.kind));
    mem_put_u32(p + kDragGrab, static_cast<uint32_t>(d.grab_x));
    mem_put_u32(p + kDragGrab + 4, static_cast<uint32_t>(d.grab_y));
    mem_put_u32(p + kDragRect, static_cast<uint32_t>(d.left));
    mem_put_u32(p + kDragRect + 4, static_cast<uint32_t>(d.top));
    mem_put_u32(p + kDragRect + 8, static_cast<uint32_t>(d.right));
    mem_put_u32(p + kDragRect + 12, static_cast<uint32_t>(d.bottom));
    mem_put_u32(p + kDragState, d.state);
    std::memcpy(p + kDragTracker, d.tracker, sizeof d.tracker);
    put_track_path(r, d.path);
    set_state(r, EXMOTION_DRAGGED);
    begin(r);
    mark_motion_event(r);
}

// The stopwatch is unpacked, changed and packed again; the rest of the timed block stays as it
// was.
void exmotion_control_clock(uint8_t* r, int operation) {
    Stopwatch w;
    clk_get_stopwatch(at(r, EXOBJ_T_TIMED + kTimedClock), &w);
    clk_control(&w, operation);
    clk_put_stopwatch(at(r, EXOBJ_T_TIMED + kTimedClock), w);
}

// Moves the object by its top left corner and keeps its size. The erase message is sent once with
// the old bounds and once with the new, so both areas are covered; the bounds must change between
// the two.
void exmotion_move_to(int32_t x, int32_t y, uint8_t* r) {
    Rect now = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    DisplayMessage save;
    dobj_send(r, kMsgSavePlace, &save);
    DisplayMessage before;
    dobj_send(r, kMsgErase, &before);
    DisplayMessage m;
    // The size is added in 64 bits so that the sum cannot overflow on the way: bounds from 10 to
    // 50 moved to x = 100 give a right edge of 100 + 50 - 10 = 140.
    m.rect = Rect{x, y, static_cast<int32_t>(x + int64_t{now.right} - now.left),
                  static_cast<int32_t>(y + int64_t{now.bottom} - now.top)};
    dobj_send(r, kMsgSetBounds, &m);
    DisplayMessage after;
    dobj_send(r, kMsgErase, &after);
    extrig_mark_event(EXTRIG_EVENT_DISPLAY, exobj_icon_of(r));
    if (g_moved) g_moved(exobj_icon_of(r), exobj_sub_of(r));
}

void exmotion_set_moved_hook(ExmotionMovedHook hook) { g_moved = hook; }

void exmotion_move_centre(int32_t x, int32_t y, uint8_t* r) {
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    Point c;
    rect_get_center(b, &c);
    // An object that is already there causes no messages, no display event and no call of the
    // moved hook, which matters because each step comes through here.
    if (c.x == x && c.y == y) return;
    rect_center_at(Point{x, y}, &b);
    exmotion_move_to(b.left, b.top, r);
}

// Returns 0 and leaves *out untouched when the object does not exist. A record found by exobj_find
// has to be released with dml_unlock, so the rectangle is copied first.
int exmotion_get_base_rect(NodeId icon, uint16_t sub, Rect* out) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return 0;
    *out = dobj_get_rect(r, DOBJ_OFF_SAVED);
    dml_unlock(exobj_display_list());
    return 1;
}

// ---- drags ----

Point exmotion_track_point(ExmotionDrag* t, int32_t x, int32_t y) {
    // The grab offset turns the pointer's place into the wanted centre of the object, which is how
    // exmotion_drag_to uses the result.
    Point p{static_cast<int32_t>(int64_t{x} + t->grab_x), static_cast<int32_t>(int64_t{y} + t->grab_y)};
    ExmotionDragState* state = drag_state(t->state);
    if (t->kind == 1) {
        Point near;
        int seg = curve_nearest(&t->path, p.x, p.y, &near);
        // Following the track from the nearest segment also tells when its end is reached. The
        // flag is set before the moved callback below, so the callback can see it.
        if (seg > 0 && curve_track(&t->path, p.x, p.y, &seg, &near) == CURVE_AT_END && state) state->end_flag = 1;
        p = near;
    } else if (t->kind == 2) {
        // Clamps to the rectangle: with left 0 and right 200, a p.x of 250 becomes 200. Should
        // right be less than left, left wins.
        p.x = std::max(t->left, std::min(p.x, t->right));
        p.y = std::max(t->top, std::min(p.y, t->bottom));
    }
    if (state && state->moved) state->moved(state);
    return p;
}

// Takes the point as it is, without the grab offset that exmotion_track_point adds.
int32_t exmotion_track_fraction(ExmotionDrag* t, int32_t x, int32_t y) {
    Point near;
    const int seg = curve_nearest(&t->path, x, y, &near);
    return curve_fraction(&t->path, near.x, near.y, seg);
}

namespace {

// The keys are gathered first and the objects looked up again later, because moving or ending a
// drag runs hooks and messages that should not happen in the middle of a registry walk.
std::vector<ExobjKey> dragged() {
    std::vector<ExobjKey> keys;
    exobj_for_each(
        [](uint8_t* r, void* data, void*) {
            if (exmotion_state_of(r) == EXMOTION_DRAGGED)
                static_cast<std::vector<ExobjKey>*>(data)->push_back({exobj_icon_of(r), exobj_sub_of(r)});
            return 1;
        },
        &keys, nullptr, nullptr);
    return keys;
}

}  // namespace

void exmotion_drag_to(int32_t x, int32_t y) {
    for (const ExobjKey& k : dragged()) {
        uint8_t* r = exobj_find(k.icon, k.sub);
        if (!r) continue;
        ExmotionDrag d;
        exmotion_get_drag(r, &d);
        const Point p = exmotion_track_point(&d, x, y);
        // The tracking worked on a copy of the path, so its changes are put back before the object
        // moves.
        put_track_path(r, d.path);
        exmotion_move_centre(p.x, p.y, r);
        dml_unlock(exobj_display_list());
    }
    // Timed motions, movies and tempo notices get a step with each drag movement as well.
    exmotion_step();
}

void exmotion_stop_all() {
    for (const ExobjKey& k : dragged()) {
        uint8_t* r = exobj_find(k.icon, k.sub);
        if (!r) continue;
        ExmotionPosition pos;
        // Has to come before end, which frees the track that the position is worked out from.
        exmotion_get_object_motion(r, &pos);
        exmotion_set_position(r, pos);
        end(r);
        dml_unlock(exobj_display_list());
    }
}

// ---- the task ----

void exmotion_start_task() { extask_add(EXTASK_MOTION, 0, 0, 1); }
void exmotion_stop_task() { extask_remove(EXTASK_MOTION, 0, 0); }

// Starts the task only if some object has a timed motion or is marked as animated.
void exmotion_resume_task() {
    std::vector<Moving> moving;
    exobj_for_each(collect, &moving, nullptr, nullptr);
    if (!moving.empty()) exmotion_start_task();
}

// One run of the motion task; 1 asks for further steps and 0 says nothing is left to do.
int exmotion_step() {
    send_notices();
    std::vector<Moving> moving;
    exobj_for_each(collect, &moving, nullptr, nullptr);
    std::vector<NodeId> finished;
    bool any_timed = false;
    // A playing movie keeps the task going as a timed motion does: its
    // frames come only from these steps.
    bool any_movie = false;
    for (const Moving& m : moving) {
        uint8_t* r = exobj_find(m.key.icon, m.key.sub);
        if (!r) continue;
        // The state is tested again because an earlier object's turn may have ended this motion
        // since the list was made.
        if (m.timed && exmotion_state_of(r) == EXMOTION_TIMED) {
            any_timed = true;
            if (NodeId icon = advance(r)) finished.push_back(icon);
        }
        if (m.animated) {
            DisplayMessage a;
            // At a tempo of 0 or less the message still goes out, but with 0 in its word.
            a.word = g_tempo > 0 ? 1 : 0;
            // A nonzero answer means the animation is over, and clearing the mark keeps the object
            // off the next step's list.
            if (dobj_send(r, kMsgAnimate, &a)) mem_put_u32(at(r, EXOBJ_T_ANIMATED), 0);
            else any_movie = any_movie || exmovie_is_movie(r);
        }
        dml_unlock(exobj_display_list());
    }
    // Reported only after the loop, when no record is held any more, so the handler is free to
    // change the registry.
    for (NodeId icon : finished)
        if (icon != static_cast<NodeId>(-1)) exanim_motion_finished(icon);
    // Also 1 in the step that finished the last timed motion, so one more step follows before the
    // task can stop.
    if (any_timed || any_movie) return 1;
    return g_notice && g_notice(0) ? 1 : 0;
}

void exmotion_update_tempo() {
    ScriptValue v;
    sysvar_get_value(0, SVID_GlobalTempo, 0, &v);
    g_tempo = ev_get_real(&v);
    ev_value_free(&v);
    if (std::isnan(g_tempo)) g_tempo = 0;
    // The period is 1000 / tempo, truncated; beyond 32 bits it is 0xFFFFFFFF.
    const double period = g_tempo > 0 ? 1000.0 / g_tempo : 0;
    // A tempo of 15 gives 66.67, stored as 66. Above 1000 the period truncates to 0, and
    // send_notices then sends nothing. The limit is tested first because converting a larger
    // double to uint32_t is undefined.
    g_notice_period = period >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(period);
    // Starts the schedule afresh, so the new period counts from the next step and not from an old
    // due time.
    g_next_notice = 0;
}

void exmotion_set_notice_hook(int (*hook)(int send)) { g_notice = hook; }
uint32_t exmotion_notice_period() { return g_tempo > 0 ? g_notice_period : 0; }

// ---- the registry's hooks ----

namespace {

void hold_clock(uint8_t* r, int release) { exmotion_control_clock(r, release ? kClkRelease0 : kClkHold0); }

// The sub key tells the two paths of one object apart, and load_path must ask with the same one. A
// path without points writes nothing.
void save_path(const PathRecord& p, int32_t sub_key, uint8_t* r, DisplayMessage* m) {
    auto io = reinterpret_cast<DobjIo>(m->io);
    if (io && p.points) io(p.points, sub_key, m->argument, dml_rec_id(r));
}

void save_motion(uint8_t* r, DisplayMessage* m) {
    save_path(timed_path(r), EXMOTION_SUBKEY_TIMED, r, m);
    save_path(track_path(r), EXMOTION_SUBKEY_TRACK, r, m);
}

PathRecord load_path(const PathRecord& stored, int32_t sub_key, uint8_t* r, DisplayMessage* m) {
    PathRecord p = stored;
    auto io = reinterpret_cast<DobjIo>(m->io);
    // Passing 0 as the handle makes the same callback read instead of write.
    MemHandle block = io ? io(0, sub_key, m->argument, dml_rec_id(r)) : 0;
    // The handle read back is never used: the path is rebuilt from its data.
    p.points = 0;
    if (!block) return PathRecord{};
    const int32_t n = mem_get_size(block);
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    PathRecord fresh;
    if (bytes && curve_init(&fresh) && curve_set_points(&fresh, bytes, n)) {
        // The rebuilt path has only its points; a path saved as dirty is marked so again and its
        // segments are computed at once.
        fresh.dirty = stored.dirty;
        if (fresh.dirty) curve_update(&fresh);
        p = fresh;
    } else {
        curve_free(&fresh);
        p = PathRecord{};
    }
    if (bytes) mem_unlock(block);
    // The block that was read back belongs to this function and is freed whether or not the path
    // could be rebuilt.
    mem_free(block);
    return p;
}

// A restored object: its timed path comes back from the run's attached
// data; a drag cannot go on (the click tracker's state is gone), so it ends.
void restore_motion(uint8_t* r, DisplayMessage* m) {
    const PathRecord timed = load_path(timed_path(r), EXMOTION_SUBKEY_TIMED, r, m);
    PathRecord track = load_path(track_path(r), EXMOTION_SUBKEY_TRACK, r, m);
    // Both records must be replaced before end runs: they still hold handles from the saved run,
    // and end would pass those to curve_free.
    put_timed_path(r, timed);
    put_track_path(r, track);
    // The id referred to a slot of the earlier run's table; 0 makes drag_state answer null.
    mem_put_u32(at(r, EXOBJ_T_DRAG + kDragState), 0);
    if (exmotion_state_of(r) == EXMOTION_DRAGGED) end(r);
}

}  // namespace

// Connects this code to the registry and the task list; until then the registry has no way to
// free, save or restore the motion area through it.
void exmotion_install_hooks() {
    ExobjServices s;
    s.free_paths = free_paths;
    s.hold_clock = hold_clock;
    s.save_motion = save_motion;
    s.restore_motion = restore_motion;
    s.start_motion = exmotion_start_task;
    exobj_set_services(&s);
    extask_set_handler(EXTASK_MOTION, [](int32_t, int32_t) { return exmotion_step(); });
}

// Puts the tempo, the period and the schedule back to their initial values and forgets the
// borrowed hook and drag state pointers, so that none is called after its owner is gone.
void exmotion_remove_hooks() {
    extask_set_handler(EXTASK_MOTION, nullptr);
    g_notice = nullptr;
    g_tempo = 15.0;
    g_notice_period = 66;
    g_next_notice = 0;
    for (auto& s : g_drag_states) s = nullptr;
}
