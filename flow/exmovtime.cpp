// The Movie icon's timing: the frames played, the direction, the rate, the
// duration of one pass and the frame clock (see exmovie.h).
#include <algorithm>
#include <cmath>

#include "flow/exanim.h"
#include "flow/exmovint.h"
#include "flow/exobj.h"
#include "flow/xmo.h"
#include "media/fm.h"
#include "script/exeval.h"

namespace {

// The max keeps the upper bound at 0 or more, since std::clamp is undefined when its bounds cross;
// a last index of -1 yields frame 0.
int32_t clamp_frame(int32_t v, int32_t last_index) { return std::clamp(v, 0, std::max(last_index, 0)); }

// Takes the range in either order, because a backwards pass has start above end. A current of -1
// lies outside any clamped range, so an unshown movie is sent to its start.
bool inside(int32_t current, int32_t start, int32_t end) {
    return start <= end ? current >= start && current <= end : current <= start && current >= end;
}

// The top of 32767 lets the value fit the record's signed 16-bit per-frame field; negative counts
// become 0.
int32_t count_of(int32_t v) { return std::clamp(v, 0, 32767); }

Stopwatch watch(const uint8_t* r) { return movieobj_get_watch(r); }

int16_t kind_of(const uint8_t* r) { return exmovie_i16(r, EXMOVIE_OFF_KIND); }

}  // namespace

// Works on plain values only and touches no record. The motion rules come first, then direction
// and rate, then the length of a pass, and last the position and done flag, which depend on the
// results before them.
ExmovieTiming exmovie_timing(const ExmovieTimingIn& in) {
    ExmovieTiming t;
    t.current = in.current;
    t.count = in.count;
    bool skip_duration = false;
    if (in.play_mode == EXMOVIE_MODE_MOTION || in.play_mode == EXMOVIE_MODE_MOTION_FRAMES) {
        // A movie tied to its object's motion ends with it.
        if (in.motion_state == EXOBJ_MOTION_IDLE) {
            t.motion_ended = 1;
            t.done = 1;
            if (t.current < 0) t.current = in.first;
            return t;
        }
        // The passes share the motion's time: 3000 ms with a per-frame count of 4 gives four
        // passes of 750 ms. A count of 0 avoids the division and makes the movie done below.
        if (in.play_mode == EXMOVIE_MODE_MOTION_FRAMES && in.motion_state == 0) {
            t.duration = in.per_frame ? in.motion_duration / in.per_frame : 0;
            t.count = in.per_frame;
            t.current = in.first;
            skip_duration = true;
        } else {
            // In mode 3 a count of 0 sets no limit, because that mode is not among the counted
            // ones below.
            t.count = 0;
        }
    }
    const bool negative = in.rate < 0;
    t.backwards = (in.last < in.first) != negative;
    t.start = in.first;
    t.end = in.last;
    // Only a negative rate has a visible effect here, as swapping equal frames changes nothing.
    // First 0, last 9 at rate -10 plays from 9 to 0; first 9, last 0 at -10 plays forwards from 0
    // to 9.
    if (negative != (in.first == in.last)) std::swap(t.start, t.end);
    t.rate = std::clamp(in.rate, -EXMOVIE_RATE_CAP, EXMOVIE_RATE_CAP);
    // A NaN passes through std::clamp unchanged, so it is turned into 0 here and the movie counts
    // as stopped.
    if (std::isnan(t.rate)) t.rate = 0;
    t.stopped = t.rate == 0;
    const double speed = std::fabs(t.rate);
    if (!skip_duration) {
        // The rate is already capped, so a full-speed movie at 9999 compares equal to 240 and gets
        // no duration.
        const bool untimed = t.rate == 0 || t.start == t.end || (speed == EXMOVIE_RATE_CAP && in.full_speed);
        // Both end frames count: 0 to 9 at 10 frames per second is (9000 + 1000) / 10 = 1000 ms.
        // Doubles keep long ranges from overflowing.
        const double ms = untimed ? 0 : (std::fabs(double(t.end) - t.start) * 1000.0 + 1000.0) / speed;
        t.duration = ms >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
    }
    if (!inside(t.current, t.start, t.end)) {
        t.go_to_start = 1;
        t.current = t.start;
    } else if (t.current != t.start && t.duration != 0) {
        t.elapsed = exmovie_elapsed_at(t.start, t.current, t.rate, t.duration);
    }
    const bool counted = in.play_mode == EXMOVIE_MODE_TIMES || in.play_mode == EXMOVIE_MODE_MOTION_FRAMES;
    // A single frame leaves nothing to play. A zero count ends only the counted modes; in the
    // others it means no limit.
    t.done = t.start == t.end || (in.play_mode == EXMOVIE_MODE_UNTIL && in.until_true) || (counted && t.count == 0);
    return t;
}

void exmovie_frame_range(int32_t first_value, int32_t last_value, int32_t last_index, int has_last_property,
                         int32_t* first, int32_t* last) {
    // The 1-based values less one, in 64 bits so that the extremes clamp.
    *first = static_cast<int32_t>(std::clamp<int64_t>(int64_t{first_value} - 1, 0, std::max(last_index, 0)));
    *last = static_cast<int32_t>(std::clamp<int64_t>(int64_t{last_value} - 1, 0, std::max(last_index, 0)));
    // Without a stored last frame, index 0 stands for the whole movie; a stored value of 1 gives
    // the same index but must stay a one-frame end.
    if (*last == 0 && !has_last_property) *last = clamp_frame(last_index, last_index);
}

// A stored rate of 0 is kept and stops the movie; only a missing property hands over to the
// movie's own rate.
double exmovie_choose_rate(double value, int has_rate_property, double own_rate) {
    if (std::isnan(value)) value = 0;
    return value == 0 && !has_rate_property ? own_rate : value;
}

// Frame 1 at rate 30 begins at 33.33 ms; cut to 33 the clock would still be in frame 0, so the
// added millisecond gives 34. Results too big for 32 bits saturate.
uint32_t exmovie_elapsed_at(int32_t start, int32_t current, double rate, int32_t duration) {
    const double speed = std::fabs(rate);
    if (current == start || duration == 0 || speed == 0 || std::isnan(speed)) return 0;
    const double passed = std::fabs(double(current) - start);
    const double ms = passed * 1000.0 / speed + 1;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

// ---- reading the icon ----

ExmovieProps exmovie_read_props(NodeId icon, int16_t kind, int32_t last_index) {
    ExmovieProps p;
    p.play_mode = static_cast<int>(nd_get_prop(icon, EXMOVIE_PROP_PLAY_MODE));
    if (p.play_mode == EXMOVIE_MODE_TIMES) p.count = count_of(exeval_eval_int(icon, EXMOVIE_EXPR_TIMES, 1));
    else p.count = 0;
    if (p.play_mode == EXMOVIE_MODE_MOTION_FRAMES)
        p.per_frame = count_of(exeval_eval_int(icon, EXMOVIE_EXPR_PER_FRAME, 0));
    p.first_value = exeval_eval_int(icon, EXMOVIE_EXPR_FIRST, 0);
    p.has_last = nd_get_attr_size_bytes(icon, EXMOVIE_EXPR_LAST) != 0;
    // The fallback is 1-based like the property: a last index of 9 gives 10, which becomes index 9
    // again.
    p.last_value = exeval_eval_int(icon, EXMOVIE_EXPR_LAST, last_index + 1);
    p.wait = nd_get_prop(icon, EXMOVIE_PROP_CONCURRENCY) == 0;
    p.full_speed = nd_get_prop(icon, EXMOVIE_PROP_FULL_SPEED) != 0;
    p.options = (nd_get_prop(icon, EXMOVIE_PROP_OPTION_A) ? 1 : 0) | (nd_get_prop(icon, EXMOVIE_PROP_OPTION_B) ? 2 : 0);
    // Being nonzero, this fallback also wins over the movie's own rate in exmovie_choose_rate.
    const double fallback = p.full_speed && kind == EXMOVIE_INTERNAL ? EXMOVIE_RATE_FULL_SPEED : 0;
    p.rate_value = exeval_eval_real(icon, EXMOVIE_EXPR_RATE, fallback);
    p.has_rate = nd_get_attr_size_bytes(icon, EXMOVIE_EXPR_RATE) != 0;
    if (p.play_mode == EXMOVIE_MODE_UNTIL) p.until_true = exeval_eval_bool(icon, EXMOVIE_EXPR_UNTIL, 0);
    return p;
}

double exmovie_own_rate(const uint8_t* r) {
    const MemHandle block = mem_get_u32(r + MOVIE_OFF_BLOCK);
    if (!block) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    if (!p) return 0;
    // The block's size is checked against its kind's layout before any field is read; a shorter
    // block leaves the rate at 0.
    const int32_t size = mem_get_size(block);
    double rate = 0;
    if (kind_of(r) == EXMOVIE_INTERNAL) {
        if (size >= FM_RECORD_SIZE) rate = mem_get_u16(p + FM_REC_RATE);
    } else if (size >= XMO_BLOCK_SIZE) {
        if (mem_get_u16(p + XMO_B_RATE_SET)) {
            uint64_t bits = mem_get_u32(p + XMO_B_RATE_VALUE) |
                            (static_cast<uint64_t>(mem_get_u32(p + XMO_B_RATE_VALUE + 4)) << 32);
            std::memcpy(&rate, &bits, sizeof rate);
        }
        // The rate stored in the block serves when the driver has set none, or set 0 or NaN.
        if (rate == 0 || std::isnan(rate)) rate = mem_get_u16(p + XMO_B_RATE);
    }
    mem_unlock(block);
    return rate;
}

// ---- the record ----

void exmovie_apply_setup(uint8_t* r, const ExmovieProps& p, double own_rate) {
    // The record's last index must be filled in before the setup, since both frame limits are
    // clamped to it.
    const int32_t last_index = exmovie_i32(r, MOVIE_OFF_LAST);
    exmovie_put_i16(r, EXMOVIE_OFF_PLAY_MODE, p.play_mode);
    exmovie_put_i16(r, EXMOVIE_OFF_VARIANT, p.play_mode == 5 || p.play_mode == 6 ? p.play_mode : 0);
    mem_put_u16(r + MOVIE_OFF_REPEAT_LIMIT, static_cast<uint16_t>(p.count));
    exmovie_put_i16(r, EXMOVIE_OFF_PER_FRAME, p.per_frame);
    int32_t first = 0, last = 0;
    exmovie_frame_range(p.first_value, p.last_value, last_index, p.has_last, &first, &last);
    exmovie_put_i32(r, EXMOVIE_OFF_FIRST, first);
    exmovie_put_i32(r, EXMOVIE_OFF_LAST_FRAME, last);
    exmovie_put_i32(r, EXMOVIE_OFF_RESERVED, -1);
    exmovie_put_i32(r, EXMOVIE_OFF_WAIT, p.wait);
    exmovie_put_i32(r, MOVIE_OFF_TIMED, p.full_speed);
    exmovie_put_i32(r, EXMOVIE_OFF_OPTIONS, p.options);
    exmovie_put_rate(r, exmovie_choose_rate(p.rate_value, p.has_rate, own_rate));
    // A movie that stopped on its last frame plays again from its start.
    if (last == exmovie_i32(r, MOVIE_OFF_CURRENT)) exmovie_put_i32(r, MOVIE_OFF_CURRENT, -1);
    exmovie_apply_timing(r, 0, p.until_true);
    // Sent after the timing, which writes the capped rate back: a rate of 300 reaches the driver
    // as 240.
    if (kind_of(r) == EXMOVIE_EXTERNAL) xmo_send_rate(r, exmovie_rate_of(r));
}

void exmovie_apply_timing(uint8_t* r, int keep_position, int until_true) {
    ExmovieTimingIn in;
    in.play_mode = exmovie_i16(r, EXMOVIE_OFF_PLAY_MODE);
    in.motion_state = exmotion_state_of(r);
    ExmotionTimed motion;
    if (in.motion_state == 0 && exmotion_get_timed(r, &motion)) in.motion_duration = motion.duration;
    in.per_frame = exmovie_i16(r, EXMOVIE_OFF_PER_FRAME);
    in.count = mem_get_u16(r + MOVIE_OFF_REPEAT_LIMIT);
    // The chosen frames are kept apart from the start and end written below. Those may be swapped
    // for a negative rate, and reading them back would reverse the direction at each retiming.
    in.first = exmovie_i32(r, EXMOVIE_OFF_FIRST);
    in.last = exmovie_i32(r, EXMOVIE_OFF_LAST_FRAME);
    in.rate = exmovie_rate_of(r);
    in.full_speed = exmovie_i32(r, MOVIE_OFF_TIMED);
    in.until_true = until_true;
    const bool external = kind_of(r) == EXMOVIE_EXTERNAL;
    // An external movie's frame is its driver's.
    in.current = external ? xmo_get_frame(r) : exmovie_i32(r, MOVIE_OFF_CURRENT);
    if (external) exmovie_put_i32(r, MOVIE_OFF_CURRENT, in.current);
    const ExmovieTiming t = exmovie_timing(in);
    // Stored even when the motion has ended, so that the placement message retimes the movie only
    // after another change of state.
    exmovie_put_i32(r, EXMOVIE_OFF_MOTION_SEEN, in.motion_state);
    if (t.motion_ended) {
        r[MOVIE_OFF_ENDED] = 1;
        if (in.current < 0 && !external) dobj_movie_set_frame(r, t.current);
        else exmovie_put_i32(r, MOVIE_OFF_CURRENT, t.current);
        exobj_set_animated(r, 0);
        return;
    }
    exmovie_put_i32(r, MOVIE_OFF_START, t.start);
    exmovie_put_i32(r, MOVIE_OFF_END, t.end);
    exmovie_put_rate(r, t.rate);
    if (t.stopped) r[MOVIE_OFF_FLAGS] |= MOVIE_FLAG_HOLD;
    else r[MOVIE_OFF_FLAGS] &= static_cast<uint8_t>(~MOVIE_FLAG_HOLD);
    exmovie_put_i32(r, MOVIE_OFF_DURATION, t.duration);
    mem_put_u16(r + MOVIE_OFF_REPEAT_LIMIT, static_cast<uint16_t>(t.count));
    Stopwatch sw = watch(r);
    clk_control(&sw, kClkStart);
    if (t.go_to_start) {
        if (!external) dobj_movie_set_frame(r, t.start);
        else if (keep_position) xmo_seek_frame(r, t.start);
        else exmovie_put_i32(r, MOVIE_OFF_CURRENT, t.start);
    } else {
        exmovie_put_i32(r, MOVIE_OFF_CURRENT, t.current);
        if (t.elapsed) clk_set_elapsed(&sw, t.elapsed);
    }
    const bool frozen = exmovie_i32(r, EXMOVIE_OFF_FROZEN) != 0;
    // Held only after the elapsed time is set, so a frozen movie's clock stands at its current
    // frame.
    if (frozen) clk_control(&sw, kClkHold0);
    // The stopwatch was changed in a local copy, so it has to be written back to the record.
    movieobj_put_watch(r, sw);
    mem_put_u32(r + MOVIE_OFF_STEP_TIME, clk_get_elapsed(&sw));
    mem_put_u16(r + MOVIE_OFF_REPEATS, 0);
    r[MOVIE_OFF_PAUSED] = frozen ? 1 : 0;
    r[MOVIE_OFF_ENDED] = t.done ? 1 : 0;
    exobj_set_animated(r, t.done ? 0 : 1);
}

// Unlike a full retiming, this keeps the range, repeat counter and done flag. When the current
// frame is outside the range, the clock simply starts afresh.
void exmovie_clock_from_current(uint8_t* r) {
    Stopwatch sw = watch(r);
    clk_control(&sw, kClkStart);
    const int32_t start = exmovie_i32(r, MOVIE_OFF_START), end = exmovie_i32(r, MOVIE_OFF_END);
    const int32_t current = exmovie_i32(r, MOVIE_OFF_CURRENT);
    if (inside(current, start, end))
        clk_set_elapsed(&sw, exmovie_elapsed_at(start, current, exmovie_rate_of(r), exmovie_i32(r, MOVIE_OFF_DURATION)));
    if (exmovie_i32(r, EXMOVIE_OFF_FROZEN)) clk_control(&sw, kClkHold0);
    movieobj_put_watch(r, sw);
    mem_put_u32(r + MOVIE_OFF_STEP_TIME, clk_get_elapsed(&sw));
}
