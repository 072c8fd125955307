// The play state of the one sound: playing, finishing, stopping and the
// polling task (see exsound.h).
#include "playback/exsound.h"

#include "playback/exsndint.h"
#include "playback/mimp.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/clk.h"
#include "shell/task.h"
#include "store/clib.h"
#include "store/experm.h"

namespace {

// Runs the one sound from request to end. exsound_play stops the previous sound, records the new
// one in g, announces it through begin, starts the device and adds the polling task. That task
// services the device, reports when a prerolled sound becomes audible and detects its end. Natural
// ends and stops both lead to exsound_finish, which releases a waiting flow, raises the closing
// events and frees the caller's block. A finish requested during a poll is put off to the next one
// through end_pending.
PlayState g;
ExsoundDevice g_dev;

constexpr int kSyncEnters = 1, kSyncFinishes = 2;
constexpr uint16_t kPollEvents = 0x7FFF;
constexpr int kRepeatOnce = 0, kRepeatTimes = 1, kRepeatUntil = 2;

struct PollTask {
    IdleTask task;
};

void raise(int event, NodeId icon) { extrig_fire(event, icon); }
void raise_sound_playing() { extrig_mark_event(EXTRIG_EVENT_VARIABLE, SVID_SoundPlaying); }

// The caller's data block is owned once handed over.
void drop_caller_data() {
    if (g.data) mem_free(g.data);
    g.data = 0;
    g.data_format = 0;
    g.media = nullptr;
}

// The icon's own preroll wins over the global one. A value that doesn't convert to an integer
// counts as 0, meaning no preroll.
int32_t preroll_of(NodeId icon) {
    ScriptValue v;
    ScriptValue copy;
    ev_value_clear(&copy);
    if (exvar_get_preroll(icon, &v)) {
        ev_value_copy(&copy, &v);
    } else {
        sysvar_get_value(0, SVID_GlobalPreroll, icon, &copy);
    }
    ev_value_convert(&copy, EV_INT);
    const int32_t n = ev_type(&copy) == EV_INT ? ev_get_int(&copy) : 0;
    ev_value_free(&copy);
    return n;
}

void remove_poll_task() {
    if (g.poll_task) task_delete(g.poll_task);
    g.poll_task = 0;
}

// exsound_poll_task may have removed the task; the zeroed id then tells the scheduler to delete
// it.
int poll_proc(IdleTask*) {
    exsound_poll_task();
    return g.poll_task ? kTaskGoOn : kTaskDelete;
}

bool add_poll_task() {
    if (g.poll_task) return true;
    PollTask t{};
    g.poll_task = task_set(0, &t.task, sizeof t, poll_proc, EXSOUND_POLL_MS, kPollEvents);
    return g.poll_task > 0;
}

// The sound became audible.
void started() {
    g.preroll_pending = 0;
    experm_sync_event(kSyncEnters, ICON_SOUND, g.icon);
    raise(EXTRIG_EVENT_PLAY_STATE, g.icon);
    raise_sound_playing();
}

// Marks the sound as playing before the device starts, so a failed start must go through
// exsound_finish to undo the wait and the events.
void begin(NodeId icon, int wait, int concurrency) {
    g.preroll_pending = 0;
    g.icon = icon;
    g.wait_flag = wait;
    g.playing = 1;
    // The flow is held only for concurrency 0; other kinds play alongside it.
    if (wait && concurrency == 0) {
        g.wait_icon = exk_get_current_icon();
        exk_set_state(EXK_ST_WAIT);
    }
    if (icon && preroll_of(icon) > 0) g.preroll_pending = 1;
    raise(EXTRIG_EVENT_MEDIA_START, icon);
    // With a preroll, the announcement is left to the first poll whose service call reports sound.
    if (!g.preroll_pending) started();
}

// The device drops the stream; the rate is normal again.
void drop_stream(bool remove_displays) {
    if (remove_displays && g_dev.release) g_dev.release();
    g.started = 0;
    g.rate = EXSOUND_RATE_ONE;
}

// Turns the icon's settings into a device request. Loops stay at 1 unless changed here: a times
// count of 3 gives 3, and an until condition that is still false gives 0, which runs until
// stopped.
int start_device(NodeId icon, int repeat_kind) {
    ExsoundStart s;
    s.icon = icon;
    s.media = g.media;
    s.data = g.data;
    s.data_format = g.data_format;
    s.rate = EXSOUND_RATE_ONE;
    // An icon without a rate expression keeps the normal rate.
    if (icon && nd_get_attr_size_bytes(icon, EXSOUND_EXPR_RATE) > 0)
        s.rate = exsound_rate_from_percent(exeval_eval_real(icon, EXSOUND_EXPR_RATE, 100.0));
    if (repeat_kind == kRepeatTimes && g.repeat_count > 1) s.loops = g.repeat_count;
    if (repeat_kind == kRepeatUntil && !exeval_eval_bool(icon, EXSOUND_EXPR_UNTIL, 0)) s.loops = 0;
    if (!g_dev.start) return EXSOUND_ERR_REFUSED;
    const int r = g_dev.start(&s);
    if (r) return r;
    g.started = 1;
    g.rate = s.rate;
    return 0;
}

// The count of the repeat kind: 0 plays nothing.
int32_t count_for(NodeId icon, int repeat_kind, int perpetual) {
    switch (repeat_kind) {
    case kRepeatTimes: {
        const int32_t n = exeval_eval_int(icon, EXSOUND_EXPR_TIMES, 1);
        return n < 1 ? 0 : n;
    }
    case kRepeatUntil:
        // A perpetual sound goes on even when its condition already holds; start_device then gives
        // it a single loop.
        if (exeval_eval_bool(icon, EXSOUND_EXPR_UNTIL, 0) && !perpetual) return 0;
        // This trigger is what later ends the endless loop, by way of exsound_trigger_handler.
        extrig_add(EXTRIG_KIND_SOUND, icon, EXSOUND_EXPR_UNTIL, EXTRIG_FLAG_TRUTH, 0);
        return -1;
    default: return 1;
    }
}

}  // namespace

PlayState& exsound_state() { return g; }
const ExsoundDevice& exsound_device() { return g_dev; }

// Merges rather than replaces: operations left unset in d keep their present function, and a null
// d clears the table.
void exsound_set_device(const ExsoundDevice* d) {
    if (!d) {
        g_dev = ExsoundDevice{};
        return;
    }
    auto take = [](auto& slot, auto fn) {
        if (fn) slot = fn;
    };
    take(g_dev.start, d->start);
    take(g_dev.service, d->service);
    take(g_dev.status, d->status);
    take(g_dev.position, d->position);
    take(g_dev.seek, d->seek);
    take(g_dev.pause, d->pause);
    take(g_dev.resume, d->resume);
    take(g_dev.stop, d->stop);
    take(g_dev.set_rate, d->set_rate);
    take(g_dev.release, d->release);
    take(g_dev.devices, d->devices);
    take(g_dev.info, d->info);
    take(g_dev.info_bytes, d->info_bytes);
}

int exsound_init() {
    g = PlayState{};
    g.created = 1;
    g.rate = EXSOUND_RATE_ONE;
    return 1;
}

void exsound_shutdown() {
    if (!g.created) return;
    // Cleared before the stop so that exsound_finish doesn't resume the flow during shut-down.
    g.wait_flag = 0;
    exsound_stop(1);
    remove_poll_task();
    drop_caller_data();
    // Media and provider go after the stop, which still uses both the device and the sound's
    // media.
    exsound_drop_button_media();
    exsound_drop_provider();
    g = PlayState{};
}

void exsound_finish() {
    // The poll is still working with this sound, so the next exsound_poll_task does the finishing.
    if (g.in_poll) {
        g.end_pending = 1;
        return;
    }
    const NodeId icon = g.icon;
    if (g.playing) {
        experm_sync_event(kSyncFinishes, ICON_SOUND, icon);
        // Cleared before the wait ends, so code resumed by it sees no sound playing.
        g.playing = 0;
        g.paused = 0;
        if (g.wait_flag) {
            // A sound whose own icon holds the wait is released first; a queued icon is considered
            // only when another icon waits.
            if (icon && icon == g.wait_icon) {
                exk_end_wait(g.wait_icon);
            } else if (g.next_pending) {
                // The queued Sound icon is entered now; its executor runs
                // its entry calculation as it enters it.
                g.next_pending = 0;
                g.next_icon = 0;
                exk_end_sound_wait();
            } else {
                exk_end_wait(g.wait_icon);
            }
        }
        raise(EXTRIG_EVENT_MEDIA_START, icon);
        raise(EXTRIG_EVENT_PLAY_STATE, icon);
        g.icon = 0;
        g.wait_icon = 0;
        raise_sound_playing();
    }
    // Runs even when nothing was playing, since the early exits of exsound_play rely on it to free
    // the block.
    drop_caller_data();
}

int exsound_play_icon(NodeId icon, int wait) {
    if (!nd_is_valid(icon) || nd_get_type(icon) != ICON_SOUND) return EXSOUND_ERR_NULL;
    // The start condition is evaluated only for a waiting call. Triggers pass wait 0 and start at
    // once.
    const int start_now = !wait || exeval_eval_bool(icon, EXSOUND_EXPR_START, 1);
    return exsound_play(icon, nullptr, 0, 0, wait, start_now, static_cast<int>(nd_get_prop(icon, EXSOUND_PROP_CONCURRENCY)),
                        static_cast<int>(nd_get_prop(icon, EXSOUND_PROP_REPEAT)));
}

// Returns 0 also when nothing gets played, for instance on a false start condition or a count of
// 0; other values are device errors. The block belongs to this module on every path.
int exsound_play(NodeId icon, ImportedMedia* media, MemHandle data, uint32_t data_format, int wait, int start_now,
                 int concurrency, int repeat_kind) {
    // The block is taken before the playing sound stops: the same block
    // handed in again (a button clicked twice) is detached from the
    // finishing sound rather than freed under the caller.
    if (data && data == g.data) g.data = 0;
    exsound_stop(1);
    if (!g.created) {
        if (data) mem_free(data);
        return 0;
    }
    const int perpetual = concurrency == EXSOUND_PERPETUAL;
    // A finish deferred by a running poll left the old block behind.
    if (g.data && g.data != data) mem_free(g.data);
    g.media = media;
    g.data = data;
    g.data_format = data_format;
    // A perpetual icon passes with a false start condition, because its triggers still have to be
    // set below.
    if ((!start_now && !perpetual) || (icon && !clib_resolve_icon(icon))) {
        exsound_finish();
        return 0;
    }
    const int32_t count = icon ? count_for(icon, repeat_kind, perpetual) : 1;
    if (count == 0) {
        exsound_finish();
        return 0;
    }
    g.repeat_count = count;
    g.perpetual = perpetual;
    begin(icon, wait, concurrency);
    if (perpetual && icon) {
        extrig_add(EXTRIG_KIND_SOUND, icon, EXSOUND_EXPR_START, EXTRIG_FLAG_TRUTH, 0);
        extrig_add(EXTRIG_KIND_SOUND, icon, EXSOUND_EXPR_RATE, 0, 0);
    }
    // The perpetual sound isn't due yet: finishing here leaves its start trigger armed to play it
    // later.
    if (!start_now) {
        exsound_finish();
        return 0;
    }
    if (const int r = start_device(icon, repeat_kind)) {
        exsound_alert(icon, r);
        exsound_finish();
        return r;
    }
    g.count_copy = g.repeat_count;
    // Without the task nobody would notice the end, and a waiting flow would stay held.
    if (!add_poll_task()) exsound_stop(1);
    return 0;
}

// Without force this acts only on a playing sound; with force it also clears the stream, displays
// and block left by one that has ended.
void exsound_stop(int force) {
    if (!g.created || (!force && !g.playing)) return;
    if (g.started && g_dev.stop) g_dev.stop();
    drop_stream(true);
    exsound_finish();
}

void exsound_stop_perpetual() {
    if (!g.playing) return;
    g.perpetual = 0;
    exsound_stop(1);
}

NodeId exsound_get_playing_icon() { return g.playing ? g.icon : 0; }
// Also true while paused or prerolling, which exsound_sound_playing excludes.
int exsound_is_playing() { return g.playing; }
int exsound_sound_playing() { return g.playing && !g.paused && !g.preroll_pending ? 1 : 0; }

void exsound_wait_for_sound() {
    g.wait_icon = exk_get_current_icon();
    exk_set_state(EXK_ST_WAIT);
}

// Holds one icon: a later call replaces the earlier one until exsound_finish takes it.
void exsound_queue_after(NodeId icon) {
    g.next_icon = icon;
    g.next_pending = 1;
}

// An extra service call for busy loops. It can report audibility, but leaves detecting the end to
// the task.
void exsound_poll() {
    if (!g.playing || !g.started) return;
    const uint32_t now = clk_get_ticks();
    // Unsigned subtraction survives the tick counter's wrap: last 0xFFFFFFF0 and now 0x50 give 96,
    // still under 100.
    if (g.serviced && now - g.last_service < static_cast<uint32_t>(EXSOUND_POLL_MS)) return;
    g.serviced = 1;
    g.last_service = now;
    if (g_dev.service && g_dev.service() && g.preroll_pending) started();
}

void exsound_poll_task() {
    if (g.end_pending) {
        g.end_pending = 0;
        exsound_finish();
        if (!g.playing) remove_poll_task();
        return;
    }
    if (!g.playing || !g.started) {
        remove_poll_task();
        return;
    }
    // Service and the step event can lead to exsound_stop; this flag keeps the state intact until
    // they return.
    g.in_poll = 1;
    g.serviced = 1;
    g.last_service = clk_get_ticks();
    if (g_dev.service && g_dev.service() && g.preroll_pending) started();
    raise(EXTRIG_EVENT_MEDIA_STEP, g.icon);
    // A stop made during the step has cleared started, so it isn't taken for a natural end and its
    // pending finish runs at the next poll.
    const bool ended = g.started && !g.paused && !(g_dev.status && g_dev.status() == 1);
    g.in_poll = 0;
    if (!ended) return;
    // Removed before exsound_finish, whose events may start another sound that needs a task of its
    // own.
    remove_poll_task();
    if (g_dev.stop) g_dev.stop();
    // A perpetual sound that ends by itself keeps its display objects; exsound_stop releases them.
    drop_stream(!g.perpetual);
    exsound_finish();
}
