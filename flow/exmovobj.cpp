// The Movie icon's display-object handlers around the movie handlers of
// both kinds, and its trigger handler (kind 4).
#include <algorithm>
#include <cmath>

#include "flow/exanim.h"
#include "flow/exerase.h"
#include "flow/exmovint.h"
#include "flow/exobj.h"
#include "flow/xmo.h"
#include "media/fm.h"
#include "present/color.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "store/clib.h"

namespace {

enum : int { kAddDraw = 7, kPlace = 13, kStep = 15, kDelete = 27, kActive = 65, kRestore = 67 };

bool follows_motion(const uint8_t* r) {
    const int mode = exmovie_i16(r, EXMOVIE_OFF_PLAY_MODE);
    return mode == EXMOVIE_MODE_MOTION || mode == EXMOVIE_MODE_MOTION_FRAMES;
}

bool external(const uint8_t* r) { return exmovie_i16(r, EXMOVIE_OFF_KIND) == EXMOVIE_EXTERNAL; }

// Message 65 (word 0 pause, 1 run): the frame clock stops or goes on,
// unless the movie is frozen, which only its unfreezing ends.  1 when the
// paused state changed.
bool set_active(uint8_t* r, int active) {
    if (exmovie_i32(r, EXMOVIE_OFF_FROZEN)) return false;
    Stopwatch sw = movieobj_get_watch(r);
    clk_control(&sw, active ? kClkRelease0 : kClkHold0);
    movieobj_put_watch(r, sw);
    const uint8_t paused = active ? 0 : 1;
    const bool flipped = r[MOVIE_OFF_PAUSED] != paused;
    r[MOVIE_OFF_PAUSED] = paused;
    return flipped;
}

// A restored internal movie opens its frames again (the stored record
// kept no handle) and its clock goes on from the frame it showed.
void reload(uint8_t* r) {
    const NodeId library = clib_resolve_icon(exobj_icon_of(r));
    MemHandle record = library ? nd_copy_attr(library, EXMOVIE_ATTR_INTERNAL) : 0;
    const auto* p = record ? static_cast<const uint8_t*>(mem_lock(record)) : nullptr;
    MemHandle movie = 0;
    if (p) {
        FmOpenArgs a;
        a.icon = library;
        a.record = p;
        a.record_size = mem_get_size(record);
        a.palette = color_get_palette();
        a.palette_id = color_get_palette_id();
        int error = 0;
        if (!fm_open(a, &movie, &error)) movie = 0;
        mem_unlock(record);
    }
    if (record) mem_free(record);
    mem_put_u32(r + MOVIE_OFF_BLOCK, movie);
    if (!movie) {
        // Without its frames the movie can only stand still.
        r[MOVIE_OFF_ENDED] = 1;
        exobj_set_animated(r, 0);
        return;
    }
    exmovie_clock_from_current(r);
    exobj_set_animated(r, r[MOVIE_OFF_ENDED] ? 0 : 1);
    dobj_add_update(r, DOBJ_OFF_DRAW, dobj_get_rect(r, DOBJ_OFF_BOUNDS));
}

// Both kinds: what comes before and after the movie's own handler.  The
// events of a step are marked for the next trigger pass, since the motion
// task holds the list while it steps.
int32_t around(uint8_t* r, int code, DisplayMessage* m, DobjHandler base) {
    const NodeId icon = exobj_icon_of(r);
    const bool was_done = r[MOVIE_OFF_ENDED] != 0;
    if (follows_motion(r)) {
        // Every move saves the placement (13); only a motion that began
        // or changed since the last timing restarts it.
        if (code == kPlace && exmotion_state_of(r) != exmovie_i32(r, EXMOVIE_OFF_MOTION_SEEN))
            exmovie_apply_timing(r, 1, 0);
        if (code == kStep && mem_get_u16(r + MOVIE_OFF_REPEAT_LIMIT) == 0 && exmotion_state_of(r) == EXOBJ_MOTION_IDLE)
            r[MOVIE_OFF_ENDED] = 1;
    }
    // An erased movie no longer follows its live properties.
    if (code == kDelete) extrig_remove_kind(icon, EXTRIG_KIND_MOVIE);
    const int32_t result = base(r, code, m);
    switch (code) {
    case kStep: {
        const bool now_done = r[MOVIE_OFF_ENDED] != 0;
        const bool wait = exmovie_i32(r, EXMOVIE_OFF_WAIT) != 0;
        if (now_done && !was_done) {
            if (wait) exk_end_wait(icon);
            exmovie_raise(EXTRIG_EVENT_MEDIA_START, icon, 0);
            exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 0);
        }
        exmovie_raise(EXTRIG_EVENT_MEDIA_STEP, icon, 0);
        // The playing sound is served between frames.
        dobj_poll_sound();
        return now_done ? 1 : result;
    }
    case kDelete:
        exmovie_raise(EXTRIG_EVENT_MEDIA_START, icon, 0);
        exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 0);
        return result;
    case kActive: {
        const bool flipped = m && set_active(r, m->word);
        // The driver heard the new state from its own handler; one step
        // brings the movie's state up to date with it.
        if (flipped && external(r)) {
            DisplayMessage step;
            step.word = 1;
            around(r, kStep, &step, base);
        }
        return result;
    }
    case kRestore:
        if (!external(r)) {
            reload(r);
        } else {
            // A restored external movie has no driver open: it stands
            // still until the icon shows it again.
            r[MOVIE_OFF_ENDED] = 1;
            exobj_set_animated(r, 0);
        }
        return result;
    default: return result;
    }
}

int truth_of(const ScriptValue* v) {
    if (!v) return 0;
    if (ev_type(v) == EV_INT) return ev_get_int(v) != 0;
    if (ev_type(v) == EV_REAL) return ev_get_real(v) != 0.0;
    return 0;
}

double real_of(const ScriptValue* v) {
    if (!v) return 0;
    if (ev_type(v) == EV_INT) return ev_get_int(v);
    if (ev_type(v) == EV_REAL) return std::isnan(ev_get_real(v)) ? 0 : ev_get_real(v);
    return 0;
}

int32_t int_of(const ScriptValue* v) {
    const double d = real_of(v);
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The until condition now, for a retiming in play mode 2.
int until_now(NodeId icon) {
    if (nd_get_prop(icon, EXMOVIE_PROP_PLAY_MODE) != EXMOVIE_MODE_UNTIL) return 0;
    return exeval_eval_bool(icon, EXMOVIE_EXPR_UNTIL, 0);
}

void retime(NodeId icon, void (*change)(uint8_t* r, const ScriptValue* v), const ScriptValue* v, bool step) {
    const int until = until_now(icon);
    uint8_t* r = exmovie_find(icon);
    if (!r) return;
    change(r, v);
    exmovie_apply_timing(r, 1, until);
    if (step) {
        DisplayMessage m;
        dobj_send(r, kStep, &m);
    }
    exmovie_done();
}

void set_first(uint8_t* r, const ScriptValue* v) {
    int32_t first = 0, unused = 0;
    exmovie_frame_range(int_of(v), 1, exmovie_i32(r, MOVIE_OFF_LAST), 1, &first, &unused);
    exmovie_put_i32(r, EXMOVIE_OFF_FIRST, first);
}

void set_last(uint8_t* r, const ScriptValue* v) {
    int32_t unused = 0, last = 0;
    exmovie_frame_range(1, int_of(v), exmovie_i32(r, MOVIE_OFF_LAST), 1, &unused, &last);
    exmovie_put_i32(r, EXMOVIE_OFF_LAST_FRAME, last);
}

void set_rate(uint8_t* r, const ScriptValue* v) {
    exmovie_put_rate(r, real_of(v));
    if (external(r)) xmo_send_rate(r, std::clamp(real_of(v), -EXMOVIE_RATE_CAP, EXMOVIE_RATE_CAP));
}

void set_times(uint8_t* r, const ScriptValue* v) {
    mem_put_u16(r + MOVIE_OFF_REPEAT_LIMIT, static_cast<uint16_t>(std::clamp(int_of(v), 0, 32767)));
}

void set_per_frame(uint8_t* r, const ScriptValue* v) {
    exmovie_put_i16(r, EXMOVIE_OFF_PER_FRAME, std::clamp(int_of(v), 0, 32767));
}

// The until condition came true: the movie is over.
void finish(NodeId icon) {
    uint8_t* r = exmovie_find(icon);
    if (!r) return;
    const bool was_done = r[MOVIE_OFF_ENDED] != 0;
    r[MOVIE_OFF_ENDED] = 1;
    exobj_set_animated(r, 0);
    const bool wait = exmovie_i32(r, EXMOVIE_OFF_WAIT) != 0;
    exmovie_done();
    if (was_done) return;
    if (wait) exk_end_wait(icon);
    exmovie_raise(EXTRIG_EVENT_MEDIA_START, icon, 1);
    exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 1);
}

}  // namespace

int32_t exmovie_internal_proc(uint8_t* r, int code, DisplayMessage* m) { return around(r, code, m, movieobj_proc); }

int32_t exmovie_external_proc(uint8_t* r, int code, DisplayMessage* m) { return around(r, code, m, xmo_display_proc); }

void exmovie_trigger_handler(NodeId icon, int property, const ScriptValue* value, int32_t) {
    if (!exobj_exists(icon, EXOBJ_SUB_MAIN)) return;
    switch (property) {
    case EXMOVIE_EXPR_FIRST: retime(icon, set_first, value, true); return;
    case EXMOVIE_EXPR_LAST: retime(icon, set_last, value, true); return;
    case EXMOVIE_EXPR_RATE:
        retime(icon, set_rate, value, false);
        exmovie_raise(EXTRIG_EVENT_PLAY_STATE, icon, 1);
        return;
    case EXMOVIE_EXPR_TIMES: retime(icon, set_times, value, false); return;
    case EXMOVIE_EXPR_PER_FRAME: retime(icon, set_per_frame, value, false); return;
    case EXMOVIE_EXPR_UNTIL:
        if (truth_of(value)) finish(icon);
        return;
    case EXMOVIE_EXPR_LAYER:
        exobj_set_layer(icon, EXOBJ_SUB_MAIN, exerase_clamp_layer(icon, int_of(value)), 0);
        return;
    case EXMOVIE_EXPR_SOURCE:
        exobj_erase(icon, EXOBJ_SUB_MAIN);
        exmovie_show(icon);
        exmovie_raise(EXTRIG_EVENT_MOVIE_SOURCE, icon, 1);
        return;
    default: return;
    }
}
