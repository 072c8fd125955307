// Motion icons: starting a motion, its triggers, the positioning kinds
// shared with Display icons, and the executor (see exanim.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "flow/exanim.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "present/dml.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "store/experm.h"

namespace {

// Turns a Motion icon into movement of another icon's display object. exanim_start_motion reads
// the target, evaluates the icon's expressions into a path with start and end fractions, and then
// either hands a timed motion to the object's registry record or moves the object at once.
// Fractions are 16.16, with 0x10000 as the whole path. exanim_on_trigger later adjusts the running
// motion or starts it again when an expression changes, and exanim_motion_finished ends the flow's
// wait. A record found with exobj_find is used only until unlock, and is looked up again
// afterwards.
constexpr int kSyncEnters = 1, kSyncFinishes = 2;

void flush() {
    const ExkServices* s = exk_services();
    if (s && s->flush_display) s->flush_display();
}
void unlock() { dml_unlock(exobj_display_list()); }

// The object a motion acts on, and the offset that the point kind adds to its centre when the icon
// has no X or Y expression.
struct Target {
    NodeId icon = 0;
    uint16_t sub = 0;
    int16_t dx = 0, dy = 0;
};

// The attribute holds four 16-bit words: icon index, sub-index, dx and dy. The index is resolved
// in the motion icon's own file. A missing or short attribute, or index 0, leaves icon 0, which
// callers treat as no target.
Target target_of(NodeId motion) {
    Target t;
    uint16_t length = 0;
    uint8_t* a = nd_lock_attr(motion, EXANIM_ATTR_TARGET, &length);
    if (!a) return t;
    if (length >= 8) {
        const uint16_t index = mem_get_u16(a);
        t.icon = index ? nd_make_id(nd_file_of(motion), index) : 0;
        t.sub = mem_get_u16(a + 2);
        t.dx = static_cast<int16_t>(mem_get_u16(a + 4));
        t.dy = static_cast<int16_t>(mem_get_u16(a + 6));
    }
    nd_unlock_attr(motion, EXANIM_ATTR_TARGET, 0, a);
    return t;
}

bool has(NodeId icon, uint16_t attribute) { return nd_get_attr_size_bytes(icon, attribute) > 0; }
double real_of(NodeId icon, uint16_t attribute) { return exeval_eval_real(icon, attribute, 0.0); }
bool perpetual(NodeId icon) { return nd_get_prop(icon, EXANIM_PROP_CONCURRENCY) >= 2; }

// The stored path of attribute 15.  A path stored without its segments
// (every length 0) has them computed now.
bool load_path(NodeId icon, PathRecord* out) {
    if (!curve_init(out)) return false;
    uint16_t length = 0;
    uint8_t* a = nd_lock_attr(icon, EXANIM_ATTR_PATH, &length);
    // An icon without the attribute still succeeds, with a path that has no points, so callers
    // must check the count before using it.
    if (!a) return true;
    const int ok = curve_set_points(out, a, length);
    nd_unlock_attr(icon, EXANIM_ATTR_PATH, 0, a);
    if (ok && out->count >= 2 && out->length == 0) {
        out->dirty = 1;
        curve_update(out);
    }
    return ok != 0;
}

// Builds the straight path for motions that have only a destination. On success the caller owns
// the path and must free it or hand it to a record; on failure it is already freed.
bool two_point_path(Point from, Point to, PathRecord* out) {
    if (!curve_init(out)) return false;
    if (curve_insert_point(out, 1, from.x, from.y, 0) && curve_insert_point(out, 2, to.x, to.y, 0)) {
        curve_update(out);
        return true;
    }
    curve_free(out);
    return false;
}

// Interpolates between two coordinates at a 16.16 fraction, to the nearest
// pixel (halves away from zero).
int32_t lerp(int32_t a, int32_t b, int32_t f) {
    // 64 bits are needed because a difference of 40000 times 0x10000 already exceeds 32. Negative
    // steps are rounded by magnitude, so both directions match: at half way, 10 to 13 gives 12 and
    // 10 to 7 gives 8.
    const int64_t d = (int64_t{b} - a) * f;
    const int64_t step = d >= 0 ? (d + 0x8000) >> 16 : -((-d + 0x8000) >> 16);
    return static_cast<int32_t>(std::clamp<int64_t>(a + step, INT32_MIN, INT32_MAX));
}

// Reads two corner points as x, y, x, y in signed 16-bit words. They are the ends of the line for
// kind 3 and opposite corners of the area for kind 4. When this answers false, v is not filled.
bool line_of(NodeId icon, int32_t v[4]) {
    uint16_t length = 0;
    uint8_t* a = nd_lock_attr(icon, EXANIM_ATTR_LINE, &length);
    if (!a) return false;
    const bool ok = length >= 8;
    for (int i = 0; ok && i < 4; ++i) v[i] = static_cast<int16_t>(mem_get_u16(a + 2 * i));
    nd_unlock_attr(icon, EXANIM_ATTR_LINE, 0, a);
    return ok;
}

// The range expressions of one axis: current, start and end values.
int32_t axis_fraction(NodeId icon, uint16_t current, uint16_t start, uint16_t end, int range, double* s,
                      double* e) {
    *s = real_of(icon, start);
    *e = real_of(icon, end);
    // The evaluated start and end go back to the caller as well, because they are kept in the
    // object's position record.
    return exanim_apply_range(exanim_fraction(real_of(icon, current), *s, *e), range);
}

// Only expressions the icon really has are watched. Rate and layer apply to every kind, the range
// expressions just to the kinds that evaluate them.
void register_triggers(NodeId icon, int kind) {
    std::vector<uint16_t> attrs;
    if (kind == 2 || kind == 3) attrs = {EXANIM_EXPR_X, EXANIM_EXPR_X_START, EXANIM_EXPR_X_END};
    if (kind == 4)
        attrs = {EXANIM_EXPR_Y, EXANIM_EXPR_Y_START, EXANIM_EXPR_Y_END, EXANIM_EXPR_X, EXANIM_EXPR_X_START,
                 EXANIM_EXPR_X_END};
    attrs.push_back(EXANIM_EXPR_RATE);
    attrs.push_back(EXANIM_EXPR_LAYER);
    for (uint16_t a : attrs)
        if (has(icon, a)) extrig_add(EXTRIG_KIND_ANIMATION, icon, a, 0, 0);
}

// Only a timed motion is stopped; a dragged or idle object keeps its state. The unlock belongs to
// a successful find, so it stays inside the if.
void stop_timed(const Target& t) {
    if (uint8_t* r = exobj_find(t.icon, t.sub)) {
        if (exmotion_state_of(r) == EXMOTION_TIMED) exmotion_set_timed(r, nullptr);
        unlock();
    }
}

// The common way out when a motion cannot run. It stops what was moving the target, reports the
// finish if the enter event was taken, and answers 0 so that the flow does not wait for a motion
// that will never end.
int fail(NodeId icon, const Target& t) {
    stop_timed(t);
    if (experm_sync_event(kSyncEnters, ICON_MOTION, icon)) experm_sync_event(kSyncFinishes, ICON_MOTION, icon);
    return 0;
}

// What a motion will do once planned. The defaults cover the whole path; only kind 2 changes the
// fractions.
struct Plan {
    PathRecord path;
    int32_t start = 0, end = 0x10000;
    ExmotionPosition position;
};

// Step 6: the path and the fractions of each kind.  False when there is none.
bool plan_of(NodeId icon, int kind, const Target& t, Point centre, const Rect& bounds, Plan* p) {
    const int range = static_cast<int>(nd_get_prop(icon, EXANIM_PROP_RANGE));
    Point to = centre;
    switch (kind) {
    case 1: return load_path(icon, &p->path);
    case 2: {
        if (!load_path(icon, &p->path)) return false;
        // The value chooses where on the stored path to stop: 25 in a range of 0 to 100 gives
        // 0x4000, a quarter of the way.
        p->end = axis_fraction(icon, EXANIM_EXPR_X, EXANIM_EXPR_X_START, EXANIM_EXPR_X_END, range,
                               &p->position.x_start, &p->position.x_end);
        return true;
    }
    case 3:
        // The value is already used up in finding the destination, so the path runs straight from
        // the present centre and is travelled whole. Without a stored line the destination is the
        // centre itself and the object stays put.
        if (!exanim_point_on_line(icon, range, &to, &p->position)) to = centre;
        return two_point_path(centre, to, &p->path);
    case 4:
        if (!exanim_point_in_area(icon, range, &to, &p->position)) to = centre;
        return two_point_path(centre, to, &p->path);
    default:
        if (has(icon, EXANIM_EXPR_X) || has(icon, EXANIM_EXPR_Y)) {
            to = Point{exeval_eval_int(icon, EXANIM_EXPR_X, 0), exeval_eval_int(icon, EXANIM_EXPR_Y, 0)};
        } else {
            // With neither expression the move is relative: a centre of (100, 50) with offsets 20
            // and -10 goes to (120, 40). If just one expression exists, the other coordinate
            // evaluates with the default 0.
            rect_get_center(bounds, &to);
            to.x += t.dx, to.y += t.dy;
        }
        return two_point_path(centre, to, &p->path);
    }
}

int32_t layer_for(NodeId icon, const uint8_t* r) {
    if (!has(icon, EXANIM_EXPR_LAYER)) return exobj_get_layer_of(r);
    return exerase_clamp_layer(icon, exeval_eval_int(icon, EXANIM_EXPR_LAYER, 0));
}

}  // namespace

int32_t exanim_apply_range(int32_t v, int range) {
    if (range == 0) return std::clamp<int32_t>(v, 0, 0x10000);
    // Wrapping keeps the low 16 bits: 0x18000 becomes 0x8000 and -0x4000 becomes 0xC000. Exactly
    // 0x10000 is left alone, since masking it would throw the object from the end back to the
    // start.
    if (range == 1 && (v < 0 || v > 0x10000)) return v & 0xFFFF;
    return v;
}

int32_t exanim_fraction(double current, double start, double end) {
    // An empty range counts as its end, which also avoids dividing by zero. Otherwise 30 in a
    // range of 20 to 60 gives 0.25, or 0x4000.
    if (start == end) return 0x10000;
    const double f = (current - start) / (end - start) * 65536.0;
    // NaN and values beyond 32 bits have no truncation: they are clamped.
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(f);
}

int32_t exanim_duration(double rate, int speed, int32_t start, int32_t end, int32_t path_length) {
    double ms;
    if (speed) {
        // The factor is 1000 / 72. At rate 2, a whole path of 144 pixels takes 144 * 2 * 13.89, or
        // 4000 ms; half of that path takes 2000. The sign of a speed is dropped, whereas a
        // negative time becomes 0 and so an immediate move.
        const double pixels = std::round(std::abs((static_cast<double>(end) - start) / 65536.0) * path_length);
        ms = pixels * rate * 13.88888888888889;
        if (ms < 0) ms = -ms;
    } else {
        ms = std::max(rate, 0.0) * 1000.0;
    }
    if (std::isnan(ms)) return 0;
    if (ms >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(ms);
}

int exanim_point_on_line(NodeId icon, int range, Point* out, ExmotionPosition* pos) {
    int32_t v[4];
    if (!line_of(icon, v)) return 0;
    // Evaluated into a local so that the caller's record changes only on success and keeps its
    // icon and y range, which do not belong to a line.
    ExmotionPosition p;
    p.position = axis_fraction(icon, EXANIM_EXPR_X, EXANIM_EXPR_X_START, EXANIM_EXPR_X_END, range, &p.x_start, &p.x_end);
    *out = Point{lerp(v[0], v[2], p.position), lerp(v[1], v[3], p.position)};
    if (pos) pos->position = p.position, pos->x_start = p.x_start, pos->x_end = p.x_end;
    return 1;
}

int exanim_point_in_area(NodeId icon, int range, Point* out, ExmotionPosition* pos) {
    int32_t v[4];
    if (!line_of(icon, v)) return 0;
    ExmotionPosition p;
    const int32_t fx = axis_fraction(icon, EXANIM_EXPR_X, EXANIM_EXPR_X_START, EXANIM_EXPR_X_END, range, &p.x_start, &p.x_end);
    const int32_t fy = axis_fraction(icon, EXANIM_EXPR_Y, EXANIM_EXPR_Y_START, EXANIM_EXPR_Y_END, range, &p.y_start, &p.y_end);
    *out = Point{lerp(v[0], v[2], fx), lerp(v[1], v[3], fy)};
    if (pos) {
        // The record has one position word, so an area stores its x fraction there; the y fraction
        // shows only in the point.
        pos->position = fx;
        pos->x_start = p.x_start, pos->x_end = p.x_end, pos->y_start = p.y_start, pos->y_end = p.y_end;
    }
    return 1;
}

int exanim_point_on_path(NodeId icon, int range, Point* out, ExmotionPosition* pos) {
    // load_path succeeds without the attribute, so its absence is ruled out first, before anything
    // is evaluated.
    if (!has(icon, EXANIM_ATTR_PATH)) return 0;
    PathRecord path;
    if (!load_path(icon, &path)) return 0;
    ExmotionPosition p;
    p.position = axis_fraction(icon, EXANIM_EXPR_X, EXANIM_EXPR_X_START, EXANIM_EXPR_X_END, range, &p.x_start, &p.x_end);
    const bool ok = path.count > 0;
    // The point is taken before the path is freed, and the path is freed whether or not it had
    // points.
    if (ok) *out = curve_point_at(&path, p.position);
    curve_free(&path);
    if (ok && pos) pos->position = p.position, pos->x_start = p.x_start, pos->x_end = p.x_end;
    return ok ? 1 : 0;
}

void exanim_move_object(NodeId icon, uint16_t sub, int32_t x, int32_t y, int32_t duration) {
    uint8_t* r = exobj_find(icon, sub);
    if (!r) return;
    Point c;
    rect_get_center(dobj_get_rect(r, DOBJ_OFF_BOUNDS), &c);
    if (c.x == x && c.y == y) {
        unlock();
        return;
    }
    ExmotionTimed t;
    // If the path cannot be built the object still arrives, by the immediate move below.
    if (duration > 0 && two_point_path(c, Point{x, y}, &t.path)) {
        t.duration = duration;
        t.start = t.current = 0;
        t.end = 0x10000;
        clk_control(&t.clock, kClkStart);
        // The record takes over the path here, so it must not be freed afterwards.
        exmotion_set_timed(r, &t);
    } else {
        // A timed motion left running would carry the object off along its old path after the
        // jump.
        if (exmotion_state_of(r) == EXMOTION_TIMED) exmotion_set_timed(r, nullptr);
        exmotion_move_centre(x, y, r);
    }
    unlock();
}

int exanim_start_motion(NodeId icon) {
    const Target t = target_of(icon);
    uint8_t* r = t.icon ? exobj_find(t.icon, t.sub) : nullptr;
    if (!r) return fail(icon, t);
    ExmotionPosition position;
    // Position and bounds are copied out so that the record can be unlocked before the icon's
    // expressions are evaluated.
    exmotion_get_position(r, &position);
    const Rect bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    unlock();

    const int kind = static_cast<int>(nd_get_prop(icon, EXANIM_PROP_KIND));
    const bool forever = perpetual(icon);
    // The condition governs only whole-path motions. A perpetual icon watches it even while it is
    // false, so that a later change can start the motion. Any other icon watches it only once it
    // holds, so that a change to false can stop the motion.
    if (kind == 1 && has(icon, EXANIM_EXPR_CONDITION)) {
        const bool holds = exeval_eval_bool(icon, EXANIM_EXPR_CONDITION, 0) != 0;
        if (forever || holds) extrig_add(EXTRIG_KIND_ANIMATION, icon, EXANIM_EXPR_CONDITION, 0, 0);
        if (!holds) return 0;
    }
    if (forever) register_triggers(icon, kind);

    Point centre;
    rect_get_center(bounds, &centre);
    Plan plan;
    plan.position = position;
    // A path-to-value motion goes on from where this same icon last left the object: after
    // stopping at 0x4000, a new value of 0x8000 travels only the second quarter. If another icon
    // has positioned the object since, it begins at the start of the path.
    plan.start = kind == 2 && position.icon == icon ? position.position : 0;
    if (!plan_of(icon, kind, t, centre, bounds, &plan)) return fail(icon, t);
    // Fewer than two points give nothing to travel along. This also catches an icon with no stored
    // path.
    if (plan.path.count < 2) {
        curve_free(&plan.path);
        return fail(icon, t);
    }
    curve_update(&plan.path);
    const int32_t duration = exanim_duration(real_of(icon, EXANIM_EXPR_RATE), nd_get_prop(icon, EXANIM_PROP_SPEED) != 0,
                                             plan.start, plan.end, plan.path.length);
    experm_sync_event(kSyncEnters, ICON_MOTION, icon);

    // The object may be gone after the evaluations and the enter event, so it is found again. From
    // here each exit must free the path or hand it over.
    r = exobj_find(t.icon, t.sub);
    if (!r) {
        curve_free(&plan.path);
        return fail(icon, t);
    }
    const int32_t layer = layer_for(icon, r);
    // Marks the object as positioned by this icon. exanim_on_trigger and the start fraction above
    // both compare against it.
    plan.position.icon = icon;
    if (duration > 0 && plan.start != plan.end) {
        exmotion_set_position(r, plan.position);
        ExmotionTimed timed;
        timed.duration = duration;
        // The clock is held at 0 while the layer changes and the display is flushed, and is
        // started only below, so that this work does not use up part of the motion's time.
        clk_control(&timed.clock, kClkStop);
        clk_set_elapsed(&timed.clock, 0);
        timed.start = timed.current = plan.start;
        timed.end = plan.end;
        // The record owns the path from the next call on, which is why this branch does not free
        // it.
        timed.path = plan.path;
        exmotion_set_timed(r, &timed);
        unlock();
        exobj_set_layer(t.icon, t.sub, layer, 1);
        flush();
        // The lock was given up for the layer change and the flush, so the old pointer must not be
        // reused.
        if ((r = exobj_find(t.icon, t.sub))) {
            exmotion_control_clock(r, kClkStart);
            unlock();
        }
        // Only concurrency 0 makes the flow wait; the other settings let it run on beside the
        // motion.
        return nd_get_prop(icon, EXANIM_PROP_CONCURRENCY) == 0 ? 1 : 0;
    }
    // Nothing to do over time, so only the end point matters and the path can go at once.
    const Point end = curve_point_at(&plan.path, plan.end);
    curve_free(&plan.path);
    if (forever && kind >= 2) {
        DisplayMessage m;
        m.word = DOBJ_LEVEL4;
        dobj_send(r, 77, &m);
    }
    // Kept as the starting fraction for this icon's next run.
    if (kind == 2) plan.position.position = plan.end;
    exmotion_set_position(r, plan.position);
    if (forever) {
        exmotion_move_centre(end.x, end.y, r);
        unlock();
        if (kind >= 2) exobj_set_layer(t.icon, t.sub, layer, 1);
    } else {
        // exanim_move_object finds and locks the record itself, so this lock is released first.
        // Its duration of 0 means a jump, which also ends a timed motion still running on the
        // object.
        unlock();
        exanim_move_object(t.icon, t.sub, end.x, end.y, 0);
    }
    flush();
    return 0;
}

// Closes what exanim_start_motion opened: the object gets its icon's layer back, a waiting flow is
// let go, and the finish event answers the enter event.
void exanim_motion_finished(NodeId icon) {
    const Target t = target_of(icon);
    if (t.icon) exobj_apply_icon_layer(t.icon, t.sub);
    exk_end_wait(icon);
    experm_sync_event(kSyncFinishes, ICON_MOTION, icon);
}

namespace {

// A trigger hands over its expression's value in whatever form the
// expression gave (an integer, a real, a text): read as the number or the
// truth the attribute means, as the expression's own evaluation does.
double real_of(const ScriptValue* value) {
    if (!value) return 0;
    // Conversion works in place, so it is done on a copy that is freed here and the trigger's own
    // value stays as it was. A null value or a failed copy or conversion reads as 0.
    ScriptValue v;
    if (ev_value_copy(&v, value) != 0) return 0;
    const double r = ev_value_convert(&v, EV_REAL) == EV_REAL ? ev_get_real(&v) : 0;
    ev_value_free(&v);
    return r;
}

int32_t int_of(const ScriptValue* value) {
    if (!value) return 0;
    ScriptValue v;
    if (ev_value_copy(&v, value) != 0) return 0;
    const int32_t r = ev_value_convert(&v, EV_INT) == EV_INT ? ev_get_int(&v) : 0;
    ev_value_free(&v);
    return r;
}

bool truth_of(const ScriptValue* value) {
    if (!value) return false;
    ScriptValue v;
    if (ev_value_copy(&v, value) != 0) return false;
    const bool r = ev_value_truth(&v) != 0;
    ev_value_free(&v);
    return r;
}

}  // namespace

void exanim_on_trigger(NodeId icon, int attribute, const ScriptValue* value, int32_t) {
    const Target t = target_of(icon);
    uint8_t* r = t.icon ? exobj_find(t.icon, t.sub) : nullptr;
    ExmotionPosition pos;
    // The motion can be adjusted in place only if this icon was the last to position the object
    // and it is still in timed motion. The comma expression fills pos before its icon is compared,
    // and only when there is a record.
    const bool ours = r && (exmotion_get_position(r, &pos), pos.icon == icon) && exmotion_state_of(r) == EXMOTION_TIMED;
    if (!ours) {
        if (r) unlock();
        // A condition that changed to false must not start a motion. Perpetual icons go on,
        // because exanim_start_motion tests the condition itself.
        if (attribute == EXANIM_EXPR_CONDITION && !perpetual(icon) && !exeval_eval_bool(icon, attribute, 0)) return;
        exanim_start_motion(icon);
        return;
    }
    switch (attribute) {
    case EXANIM_EXPR_RATE: {
        // The new duration keeps the motion's progress: elapsed time scales.
        ExmotionTimed m;
        exmotion_get_timed(r, &m);
        const int32_t now = exanim_duration(real_of(value), nd_get_prop(icon, EXANIM_PROP_SPEED) != 0,
                                            m.start, m.end, m.path.length);
        // With 1000 of 4000 ms elapsed and a new duration of 2000, elapsed becomes 500, still a
        // quarter. The test keeps a zero duration out of the division.
        if (m.duration > 0 && now > 0) {
            const double elapsed = static_cast<double>(clk_get_elapsed(&m.clock)) * now / m.duration;
            clk_set_elapsed(&m.clock, elapsed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(elapsed));
        }
        m.duration = now;
        // The path in m is the record's own, handed back with the new times, so it is not freed
        // here.
        exmotion_set_timed(r, &m);
        unlock();
        return;
    }
    case EXANIM_EXPR_LAYER:
        unlock();
        // The motion itself goes on; only the layer changes, clamped as it is at the start.
        exobj_set_layer(t.icon, t.sub, exerase_clamp_layer(icon, int_of(value)), 0);
        return;
    case EXANIM_EXPR_CONDITION:
        unlock();
        // A perpetual motion under way is left to run. Any other stops where it is, and its
        // triggers are removed so that a later change does not start it again.
        if (!perpetual(icon) && !truth_of(value)) {
            extrig_remove_kind(icon, EXTRIG_KIND_ANIMATION);
            stop_timed(t);
        }
        return;
    // One of the range expressions changed, so the destination is out of date. The motion is
    // planned afresh from where the object is now.
    default:
        unlock();
        exanim_start_motion(icon);
        return;
    }
}

int exnodes_motion(KernelMessage* m) {
    if (m->code != EXK_ENTER) return 0;
    // Pending drawing is shown before the motion begins. The wait state set here lasts until
    // exanim_motion_finished ends it.
    flush();
    if (exanim_start_motion(static_cast<NodeId>(m->icon))) exk_set_state(EXK_ST_WAIT);
    return 0;
}
