// Movie display objects: the frame algorithm (see movieobj.h).
#include "present/movieobj.h"

#include <cstdlib>

#include "present/scr.h"

using namespace pf;

namespace {

// Plays movie records: each kAdvance message picks the frame due, stores it and queues its area
// for repainting, and a later kDraw paints it. next_frame chooses between stepping one frame after
// a fixed wait and computing the frame from the stopwatch's phase. Position, repeat count, ended
// flag and stopwatch are kept in the record; the frame hooks are the only state shared between
// movies. movieobj_init must have filled the record, since it also starts the stopwatch.
enum : int { kDraw = 0, kHit = 1, kFree = 12, kAdvance = 15 };

MovieFrameHooks g_hooks;

int32_t get_i32(const uint8_t* r, int off) { return static_cast<int32_t>(mem_get_u32(r + off)); }
void put_i32(uint8_t* r, int off, int32_t v) { mem_put_u32(r + off, static_cast<uint32_t>(v)); }

// A block that is absent, shorter than 2 bytes or cannot be locked gives 0, which matches neither
// known kind.
uint16_t movie_kind(const uint8_t* r) {
    const MemHandle block = mem_get_u32(r + MOVIE_OFF_BLOCK);
    if (!block || mem_get_size(block) < 2) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    const uint16_t kind = p ? mem_get_u16(p) : 0;
    if (p) mem_unlock(block);
    return kind;
}

// The last frame, or the first again, or the end once the repeats are
// spent.
int32_t wrap(uint8_t* r, int32_t start, int32_t end) {
    const uint16_t limit = mem_get_u16(r + MOVIE_OFF_REPEAT_LIMIT);
    const uint16_t done = static_cast<uint16_t>(mem_get_u16(r + MOVIE_OFF_REPEATS) + 1);
    mem_put_u16(r + MOVIE_OFF_REPEATS, done);
    // With a limit of 2 the first wrap counts 1 and restarts; the second counts 2, sets the ended
    // flag and stays on the last frame.
    if (limit == 0 || done < limit) return start;
    r[MOVIE_OFF_ENDED] = 1;
    return end;
}

int32_t next_timed(uint8_t* r, int32_t current, int32_t start, int32_t end) {
    if (movie_kind(r) == MOVIE_KIND_FRAMES && (r[MOVIE_OFF_FLAGS] & MOVIE_FLAG_HOLD)) return current;
    const Stopwatch sw = movieobj_get_watch(r);
    const uint32_t now = clk_get_elapsed(&sw);
    const int32_t last = get_i32(r, MOVIE_OFF_LAST), duration = get_i32(r, MOVIE_OFF_DURATION);
    // A movie whose last frame is 0 has no step time to wait for.
    const uint32_t step = last > 0 && duration > 0 ? static_cast<uint32_t>(duration / last) : 0;
    const uint32_t at = mem_get_u32(r + MOVIE_OFF_STEP_TIME);
    // The unsigned difference stays right when the clock value wraps past zero.
    if (now - at < step) return current;
    // The wait restarts from now and one call moves one frame at most, so late ticks slow the
    // movie down instead of skipping frames.
    mem_put_u32(r + MOVIE_OFF_STEP_TIME, now);
    // A start above the end plays backwards, from 9 down to 5 for instance.
    const int32_t dir = start < end ? 1 : -1;
    const int32_t next = current + dir;
    if (dir > 0 ? next <= end : next >= end) return next;
    return wrap(r, start, end);
}

int32_t next_untimed(uint8_t* r, int32_t current, int32_t start, int32_t end) {
    const int32_t duration = get_i32(r, MOVIE_OFF_DURATION);
    if (duration <= 0) return current;
    const Stopwatch sw = movieobj_get_watch(r);
    // Both ends count: frames 3 to 7 are 5 frames, with offsets 0 to 4.
    const int32_t count = std::abs(end - start) + 1;
    int16_t offset = 0;
    if (clk_get_phase(&sw, static_cast<uint32_t>(duration), static_cast<int16_t>(count),
                      static_cast<int16_t>(mem_get_u16(r + MOVIE_OFF_REPEAT_LIMIT)), &offset)) {
        r[MOVIE_OFF_ENDED] = 1;
        return end;
    }
    // The frame follows from elapsed time, so late ticks skip frames. Played from 7 down to 3,
    // offset 2 shows frame 5.
    return start < end ? start + offset : start - offset;
}

int32_t next_frame(uint8_t* r) {
    const int32_t current = get_i32(r, MOVIE_OFF_CURRENT);
    const int32_t start = get_i32(r, MOVIE_OFF_START), end = get_i32(r, MOVIE_OFF_END);
    // A movie of one frame returns here, so the ended flag is not set by playing it.
    if (start == end) return start;
    return get_i32(r, MOVIE_OFF_TIMED) ? next_timed(r, current, start, end) : next_untimed(r, current, start, end);
}

int32_t advance(uint8_t* r) {
    if (!scr_get_window()) return 1;
    if (!r[MOVIE_OFF_PAUSED] && !r[MOVIE_OFF_ENDED]) {
        const int32_t next = next_frame(r);
        // An unchanged frame queues no repaint, and one beyond the last is not taken. The ended
        // flag may have been set by the same call that gives the final frame, so it is read only
        // afterwards.
        if (next != get_i32(r, MOVIE_OFF_CURRENT) && next <= get_i32(r, MOVIE_OFF_LAST)) dobj_movie_set_frame(r, next);
    }
    return r[MOVIE_OFF_ENDED];
}

void release(uint8_t* r) {
    const MemHandle block = mem_get_u32(r + MOVIE_OFF_BLOCK);
    if (!block) return;
    // The hook runs before the block is freed, as it is given the handle; the field is then zeroed
    // so a second release does nothing.
    if (movie_kind(r) == MOVIE_KIND_FRAMES && g_hooks.release) g_hooks.release(block);
    mem_free(block);
    mem_put_u32(r + MOVIE_OFF_BLOCK, 0);
}

}  // namespace

void movieobj_set_frame_hooks(const MovieFrameHooks* hooks) { g_hooks = hooks ? *hooks : MovieFrameHooks{}; }

// The record packs the fields without padding, the i32 at an odd multiple of 2, so the structure
// cannot simply be copied over it.
Stopwatch movieobj_get_watch(const uint8_t* r) {
    Stopwatch sw{};
    sw.time = mem_get_u32(r + MOVIE_OFF_WATCH);
    sw.hold = r[MOVIE_OFF_WATCH + 4];
    sw.stopped = r[MOVIE_OFF_WATCH + 5];
    sw.user_flag = get_i32(r, MOVIE_OFF_WATCH + 6);
    return sw;
}

void movieobj_put_watch(uint8_t* r, const Stopwatch& sw) {
    mem_put_u32(r + MOVIE_OFF_WATCH, sw.time);
    r[MOVIE_OFF_WATCH + 4] = sw.hold;
    r[MOVIE_OFF_WATCH + 5] = sw.stopped;
    put_i32(r, MOVIE_OFF_WATCH + 6, sw.user_flag);
}

void dobj_movie_set_frame(uint8_t* r, int32_t frame) {
    put_i32(r, MOVIE_OFF_CURRENT, frame);
    if (movie_kind(r) != MOVIE_KIND_FRAMES) return;
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Starts as the whole movie, which stands if there is no hook. The rect is relative to the
    // movie's corner: 0,0-20,10 in a movie at 100,50 becomes 100,50-120,60.
    Rect f{0, 0, b.right - b.left, b.bottom - b.top};
    if (g_hooks.frame_rect) g_hooks.frame_rect(mem_get_u32(r + MOVIE_OFF_BLOCK), frame, &f);
    OffsetRect(&f, b.left, b.top);
    const int list = mem_get_u16(r + MOVIE_OFF_MODE) == 3 ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE;
    dobj_add_update(r, list, f);
}

int32_t movieobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw: {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (m && m->dc && rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) {
            if (movie_kind(r) == MOVIE_KIND_FRAMES && g_hooks.draw)
                g_hooks.draw(mem_get_u32(r + MOVIE_OFF_BLOCK), get_i32(r, MOVIE_OFF_CURRENT), m->dc, b);
            // Removes the clip, so that later drawing on this dc is not confined to the movie.
            SelectClipRgn(m->dc, 0);
        }
        mem_put_u16(r + DOBJ_OFF_DRAW, 0);
        return 0;
    }
    case kHit: {
        if (!m) return 0;
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (m->x < b.left || m->x >= b.right || m->y < b.top || m->y >= b.bottom) return 0;
        // Tells the sender which record was hit; the right and bottom edges do not count as
        // inside.
        m->argument = r;
        return -1;
    }
    case kFree:
        release(r);
        return dobj_default_proc(r, code, m);
    case kAdvance: return advance(r);
    default: return dobj_default_proc(r, code, m);
    }
}

void movieobj_init(uint8_t* out, const Rect& bounds, const MovieSetup& s, uint16_t flags) {
    dobj_init_record(out, MOVIE_RECORD_SIZE, DOBJ_HANDLER_MOVIE, flags, bounds);
    // Paused, ended, repeats done and last step time thus start at 0.
    for (int i = DOBJ_HEADER_SIZE; i < MOVIE_RECORD_SIZE; ++i) out[i] = 0;
    mem_put_u32(out + MOVIE_OFF_BLOCK, s.block);
    mem_put_u16(out + MOVIE_OFF_REPEAT_LIMIT, s.repeat_limit);
    put_i32(out, MOVIE_OFF_CURRENT, s.start);
    put_i32(out, MOVIE_OFF_LAST, s.last);
    put_i32(out, MOVIE_OFF_START, s.start);
    put_i32(out, MOVIE_OFF_END, s.end);
    put_i32(out, MOVIE_OFF_DURATION, s.duration);
    put_i32(out, MOVIE_OFF_TIMED, s.timed);
    mem_put_u16(out + MOVIE_OFF_MODE, s.display_mode);
    Stopwatch sw{};
    clk_control(&sw, kClkStart);
    movieobj_put_watch(out, sw);
}
