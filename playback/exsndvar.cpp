// The Sound module's place in the run: its system variables, trigger kind
// 5, module 16, alert 90 and the hooks of the layers below
// that it fills.
#include <cstring>

#include "flow/exerase.h"
#include "flow/exksvc.h"
#include "flow/exsync.h"
#include "interact/btn.h"
#include "interact/exclock.h"
#include "media/fm.h"
#include "playback/exsndint.h"
#include "present/dobj.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "shell/msg.h"
#include "shell/oserr.h"
#include "shell/tagl.h"
#include "shell/util.h"
#include "store/rm.h"

namespace {

// Connects the sound player to the rest of the program. exsound_install resets the play state,
// then fills the hooks through which scripts, triggers, button clicks, erasing and module saves
// reach the exsound functions, and exsound_uninstall shuts the player down before it clears hooks.
// Variable reads go from read_var to read_media and answer 1 when handled. Triggers come back
// through exsound_trigger_handler, which starts, stops or re-rates a sound according to whether
// its icon is the one playing. All of it works on the single PlayState behind exsound_state.
constexpr int kAlertVariantDriver = 2;
constexpr int kButtonDontShow = 2;

bool sound_icon(NodeId icon) { return icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_SOUND; }

void set_int(ScriptValue* out, int32_t n) { ev_value_set_int(n, out); }

// The Media* variables answer for Sound icons only; the movie and video
// modules answer for theirs.
int read_media(int id, NodeId icon, ScriptValue* out) {
    // Returning 0 means "not handled", which leaves icons of other types to other owners.
    if (!sound_icon(icon)) return 0;
    const PlayState& g = exsound_state();
    int32_t n = 0;
    switch (id) {
    // This stays 1 while a preroll is pending, unlike SoundPlaying, which waits until the sound is
    // audible.
    case SVID_MediaPlaying: n = g.playing && g.icon == icon && !g.paused; break;
    case SVID_MediaPosition:
        // An icon that isn't playing keeps the initial n and reads as position 0.
        if (g.playing && g.icon == icon) exsound_get_position(&n);
        break;
    case SVID_MediaLength: exsound_get_length(icon, &n); break;
    case SVID_MediaRate: exsound_get_rate(icon, &n); break;
    default: return 0;
    }
    set_int(out, n);
    return 1;
}

int read_var(int id, NodeId icon, ScriptValue* out) {
    switch (id) {
    case SVID_SoundPlaying: set_int(out, exsound_sound_playing()); return 1;
    case SVID_SoundAvailable: set_int(out, exsound_devices()); return 1;
    case SVID_SoundBytes: set_int(out, exsound_get_file_size(icon)); return 1;
    default: return read_media(id, icon, out);
    }
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

// Null and values that are neither integer nor real count as false, so a text result neither
// starts nor stops a sound.
int truth_of(const ScriptValue* v) {
    if (!v) return 0;
    if (ev_type(v) == EV_INT) return ev_get_int(v) != 0;
    if (ev_type(v) == EV_REAL) return ev_get_real(v) != 0.0;
    return 0;
}

double real_of(const ScriptValue* v) {
    if (!v) return 0;
    if (ev_type(v) == EV_INT) return ev_get_int(v);
    if (ev_type(v) == EV_REAL) return ev_get_real(v);
    return 0;
}

// Media first: the playing sound stops when its icon goes with the
// container's displays.
void stop_under(NodeId container, int level) {
    const NodeId icon = exsound_get_playing_icon();
    // A stopped player gives icon 0, which skips the erase test.
    if (icon && exerase_media_goes(container, level, icon)) exsound_stop(1);
}

int start_sync_clock(NodeId child, int32_t ms) { return exclock_start_clock(child, ms, 0, 1); }

}  // namespace

// Runs when a watched expression of a Sound icon changes. A rate matters while that icon plays, a
// start condition while it doesn't.
void exsound_trigger_handler(NodeId icon, int property, const ScriptValue* value, int32_t) {
    PlayState& g = exsound_state();
    const bool playing_icon = g.playing && g.icon == icon;
    switch (property) {
    case EXSOUND_EXPR_RATE:
        if (!playing_icon) return;
        // The new rate is kept in the state even if the device has no set_rate operation.
        g.rate = exsound_rate_from_percent(real_of(value));
        if (exsound_device().set_rate) exsound_device().set_rate(g.rate);
        extrig_fire(EXTRIG_EVENT_PLAY_STATE, icon);
        return;
    case EXSOUND_EXPR_START:
        if (!playing_icon && truth_of(value)) exsound_play_icon(icon, 0);
        return;
    case EXSOUND_EXPR_UNTIL:
        if (playing_icon) {
            if (!truth_of(value)) return;
            exsound_stop(1);
            extrig_remove_property(icon, EXSOUND_EXPR_UNTIL);
        } else if (nd_get_prop(icon, EXSOUND_PROP_CONCURRENCY) != EXSOUND_PERPETUAL) {
            // The sound is over, so its until-trigger goes. A perpetual icon keeps its trigger,
            // since its start condition may play it again.
            extrig_remove_property(icon, EXSOUND_EXPR_UNTIL);
        }
        return;
    default: exsound_play_icon(icon, 0); return;
    }
}

int exsound_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: m->state_size = 0; return 0;
    case EXOP_SAVE:
    case EXOP_CLOSE:
    case EXOP_DELETE:
    case EXOP_SUSPEND:
    // Despite the name, this stops whatever sound is playing, perpetual or not.
    case EXOP_RUN_ENDS: exsound_stop_perpetual(); return 0;
    default: return 0;
    }
}

void exsound_alert(NodeId icon, int error) {
    PlayState& g = exsound_state();
    // The switch lives in PlayState, so exsound_init and exsound_shutdown turn the alerts on again
    // along with the rest.
    if (g.alerts_off) return;
    char title[256] = {};
    if (icon) nd_get_title(icon, title, sizeof title);
    const char* text = oserr_get_text(error);
    if (msg_alert(EXSOUND_ALERT, 1, kAlertVariantDriver, title, text ? text : "") == kButtonDontShow)
        g.alerts_off = 1;
}

int exsound_alerts_off() { return exsound_state().alerts_off; }
void exsound_reset_alerts() { exsound_state().alerts_off = 0; }

// Returns 1 on success and 0 when one of the last three registrations fails.
int exsound_install() {
    // Comes first because it replaces the whole PlayState.
    exsound_init();
    SfServices sf;
    sf.exsound_stop = exsound_stop;
    sf.exsound_play_icon = exsound_play_icon;
    sf.exsound_pause = exsound_pause;
    sf.exsound_seek = exsound_seek;
    sf.exsound_ms_to_samples = exsound_ms_to_samples;
    sf.exsound_poll = exsound_poll;
    sf.exsound_get_playing_icon = exsound_get_playing_icon;
    evsf_set_services(&sf);
    ExkServices k;
    k.sound_playing = exsound_is_playing;
    k.sound_queue = exsound_queue_after;
    exk_set_services(&k);
    exk_set_executor(ICON_SOUND, exnodes_sound);
    extrig_set_handler(EXTRIG_KIND_SOUND, exsound_trigger_handler);
    ExsyncClockHooks c;
    c.start = start_sync_clock;
    c.pause = exclock_pause;
    c.resume = exclock_resume;
    exsync_set_clock_hooks(&c);
    dobj_set_sound_poll(exsound_poll);
    fm_set_sound_poll(exsound_poll);
    btn_set_sound_player(exsound_play_button_sound);
    util_set_sound_stop([] { exsound_stop(1); });
    // Unforced, so it does nothing unless a sound is playing; the hook above also drops a leftover
    // stream.
    msg_set_before_fn([] { exsound_stop(0); });
    if (exerase_add_media_hook(stop_under)) return 0;
    if (ex_register_module(EXMOD_SOUND, exsound_module_state)) return 0;
    return sysvar_add_owner(&kOwner) == 0 ? 1 : 0;
}

void exsound_uninstall() {
    // Goes first, while the trigger and executor hooks are still set, because stopping a sound
    // raises events.
    exsound_shutdown();
    sysvar_remove_owner(&kOwner);
    ex_register_module(EXMOD_SOUND, nullptr);
    exerase_remove_media_hook(stop_under);
    msg_set_before_fn(nullptr);
    util_set_sound_stop(nullptr);
    btn_set_sound_player(nullptr);
    fm_set_sound_poll(nullptr);
    dobj_set_sound_poll(nullptr);
    extrig_set_handler(EXTRIG_KIND_SOUND, nullptr);
    exk_set_executor(ICON_SOUND, nullptr);
}
