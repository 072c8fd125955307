// The video module's queries, player operations, the ten Video functions,
// the video variables, module 15, and the hooks it fills at start-up.
#include <algorithm>
#include <cstring>
#include <string>

#include "flow/exanim.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "playback/vdoicon.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"

namespace {

// Connects scripts and the flow kernel to the disc player. vdo_install registers the script
// functions, the variable reader, the module procedure and the hooks; afterwards calls arrive
// through those and end as commands to the one driver state, which also names the current video
// icon. Script functions first make sure the drivers are open, while the plain queries and
// operations such as vdo_current_frame and vdo_stop use the driver as it stands. The speed and
// sound channels last set are kept in the shared icon state, so later calls can build on them.
VideoDriverState* drv() { return vdo_state(); }

intptr_t arg(void* p) { return reinterpret_cast<intptr_t>(p); }

// The Video functions and queries open the drivers on their first need.
void ensure() {
    if (!drv()->player_entry) vdo_ensure_open(drv());
}

int32_t int_arg(int argc, ScriptValue* argv, int i) { return sfstr_int_arg(argc, argv, i, 0); }

NodeId current_video_icon() {
    const NodeId icon = exk_get_current_icon();
    // The flow's current icon may be of another type, or no longer valid; both give 0, which
    // callers take as no video icon. This is not always the icon on the player, which vdo_get_icon
    // gives.
    return icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_VIDEO ? icon : 0;
}

// The icon's start frame, at least 0.
int32_t start_frame(NodeId icon) {
    return icon ? std::max(exeval_eval_int(icon, VDO_EXPR_START, 0), 0) : 0;
}

bool video_icon(NodeId icon) { return icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_VIDEO; }

// The Media* variables of Video icons and the video variables.
int read_var(int id, NodeId icon, ScriptValue* out) {
    // Returns 1 with the value stored, or 0 with out untouched for an id or icon that is not
    // handled here.
    int32_t n = 0;
    switch (id) {
    case SVID_VideoFrame: n = vdo_frame_now(); break;
    case SVID_VideoDone: n = vdo_is_idle(); break;
    case SVID_VideoResponding: n = vdo_responding(); break;
    case SVID_MediaPosition:
    case SVID_MediaLength:
    case SVID_MediaRate:
    case SVID_MediaPlaying:
        if (!video_icon(icon)) return 0;
        // Rate and playing are 0 for an icon other than the one on the player. An open controller
        // counts as playing, since vdo_busy reports it.
        if (id == SVID_MediaPosition) n = vdo_current_frame();
        else if (id == SVID_MediaLength) n = vdo_last_frame_of_icon();
        else if (id == SVID_MediaRate) vdo_speed_of_icon(icon, &n);
        else n = static_cast<NodeId>(drv()->video_icon) == icon && vdo_busy() != 0;
        break;
    default: return 0;
    }
    ev_value_set_int(n, out);
    return 1;
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

// Media first: the video stops when its icon goes with the container's
// displays.
void end_under(NodeId container, int level) {
    const NodeId icon = static_cast<NodeId>(drv()->video_icon);
    // The icon is ended only when the erase code says this container and level take its media
    // along; vdo_end_icon then also removes its triggers.
    if (icon && exerase_media_goes(container, level, icon)) vdo_end_icon();
}

void moved(NodeId icon, uint16_t sub) { vdo_object_moved(icon, sub); }

int media_play(NodeId icon, int) {
    ensure();
    // A resume of 0 means a fresh start: the disc is searched to the start frame and the triggers
    // are added.
    vdo_play_icon(icon, 0);
    return 0;
}

void set_handlers(bool on) {
    // One list serves both switching on and off, so a number added here is also cleared by
    // vdo_uninstall.
    evsf_set_handler(31063, {.integer = on ? vdo_fn_display : nullptr});
    evsf_set_handler(31064, {.integer = on ? vdo_fn_sound : nullptr});
    evsf_set_handler(31065, {.integer = on ? vdo_fn_speed : nullptr});
    evsf_set_handler(31087, {.integer = on ? vdo_fn_text : nullptr});
    evsf_set_handler(31134, {.integer = on ? vdo_fn_pause : nullptr});
    evsf_set_handler(31135, {.integer = on ? vdo_fn_play : nullptr});
    evsf_set_handler(31136, {.integer = on ? vdo_fn_step : nullptr});
    evsf_set_handler(31137, {.integer = on ? vdo_fn_seek : nullptr});
    evsf_set_handler(31138, {.integer = on ? vdo_fn_chroma_key : nullptr});
    // Registered through the text member because vdo_fn_send returns a memory block, where the
    // others return an integer.
    evsf_set_handler(31139, {.text = on ? vdo_fn_send : nullptr});
}

}  // namespace

// ---- queries ----

NodeId vdo_get_icon() { return static_cast<NodeId>(drv()->video_icon); }

int32_t vdo_current_frame() {
    uint32_t frame = 0;
    // A failed command reads as frame 0, so callers cannot tell it from a real 0.
    if (vdo_player_command(drv(), VDO_FRAME, arg(&frame)) != 0) return 0;
    return static_cast<int32_t>(frame);
}

int32_t vdo_frame_now() {
    // Unlike vdo_current_frame, this opens the drivers first, as a script may read the variable
    // before any video has played.
    ensure();
    return vdo_current_frame();
}

int32_t vdo_last_frame_of_icon() {
    const NodeId icon = vdo_get_icon();
    // Without a valid current icon the answer is 0xFFFF (65535), not 0.
    if (!icon || !nd_is_valid(icon)) return 0xFFFF;
    uint32_t last = 0;
    vdo_player_command(drv(), VDO_LAST_FRAME, arg(&last));
    return static_cast<int32_t>(last);
}

int vdo_speed_of_icon(NodeId icon, int32_t* out) {
    if (!out) return 6;
    *out = icon && icon == vdo_get_icon() ? vdo_icon_state().speed : 0;
    return 0;
}

int vdo_is_idle() {
    ensure();
    // An open controller makes this 0 even when the disc stands still.
    return vdo_busy() == 0 ? 1 : 0;
}

int vdo_responding() {
    ensure();
    VideoDriverState* s = drv();
    int16_t out = 0;
    // A driver must be open, must not be the built-in one, and must answer the ready command with
    // 0. The order matters: the command is sent only once the first two hold.
    return s->player_entry && !vdo_is_builtin(s->player_entry) &&
                   vdo_player_command(s, VDO_READY, arg(&out)) == 0
               ? 1
               : 0;
}

int vdo_busy() {
    // Checked before the player is asked, so a stopped disc still counts as busy while the palette
    // is open; vdo_poll then keeps the icon waiting.
    if (vdo_icon_state().controller) return VDO_CONTROLLER_BUSY;
    return vdo_player_command(drv(), VDO_BUSY, 0);
}

// ---- player operations ----

void vdo_stop() { vdo_player_command(drv(), VDO_STOP, 0); }

// The lowest frame searched for is 1, so a start frame of 0 becomes 1.
int vdo_search_frame(int32_t frame) { return vdo_player_command(drv(), VDO_SEARCH, std::max(frame, 1)); }

// ---- the Video functions ----

int32_t vdo_fn_display(int argc, ScriptValue* argv) {
    ensure();
    vdo_player_command(drv(), VDO_PICTURE, int_arg(argc, argv, 0) != 0 ? 1 : 0);
    return 0;
}

int32_t vdo_fn_sound(int argc, ScriptValue* argv) {
    ensure();
    const int32_t channel = int_arg(argc, argv, 0);
    // The number is used directly as a bit mask: 1 and 2 are single channels and 3 is both. Any
    // other number changes nothing.
    if (channel < 1 || channel > 3) return 0;
    VideoIconState& v = vdo_icon_state();
    // With both channels on (3), switching channel 1 off gives 3 & ~1 = 2, leaving channel 2
    // playing.
    if (int_arg(argc, argv, 1) != 0) v.channels = static_cast<uint16_t>(v.channels | channel);
    else v.channels = static_cast<uint16_t>(v.channels & ~channel);
    vdo_player_command(drv(), VDO_CHANNELS, v.channels);
    return 0;
}

int32_t vdo_fn_speed(int argc, ScriptValue* argv) {
    ensure();
    const int32_t n = int_arg(argc, argv, 0);
    // The sign gives the direction and the size gives the speed; beyond 5 either way the call is
    // ignored.
    if (n > 5 || n < -5) return 0;
    VideoDriverState* s = drv();
    // Zero only stops the disc. The stored speed is kept, so a later vdo_fn_play still sees it.
    if (n == 0) {
        vdo_stop();
        return 0;
    }
    const int speed = n > 0 ? n : -n;
    vdo_icon_state().speed = static_cast<int16_t>(speed);
    vdo_player_command(s, VDO_SPEED, speed);
    // Forward runs to the end of the disc, not to the icon's end frame; backward runs to the
    // icon's start frame, or 0 without an icon.
    if (n > 0) {
        uint32_t last = 0;
        vdo_player_command(s, VDO_LAST_FRAME, arg(&last));
        // The frame arrives unsigned; it is capped at INT32_MAX so the cast cannot turn it
        // negative.
        vdo_play_to(s, static_cast<int32_t>(std::min<uint32_t>(last, INT32_MAX)), n == 3, 0);
    } else {
        vdo_play_to(s, start_frame(vdo_get_icon()), 0, 1);
    }
    return 0;
}

int32_t vdo_fn_text(int argc, ScriptValue* argv) {
    ensure();
    // Kept in a local because the record holds only a pointer into it, which has to stay valid
    // until the command returns.
    const std::string text = sfstr_arg(argc, argv, 0);
    const NodeId icon = current_video_icon();
    VdoText t{};
    t.text = text.c_str();
    t.number = static_cast<uint16_t>(int_arg(argc, argv, 1));
    t.sound = icon ? nd_get_prop(icon, VDO_PROP_SOUND) : 0;
    vdo_player_command(drv(), VDO_TEXT, arg(&t));
    return 0;
}

int32_t vdo_fn_pause(int, ScriptValue*) {
    ensure();
    vdo_stop();
    return 0;
}

int32_t vdo_fn_play(int argc, ScriptValue* argv) {
    ensure();
    const int32_t frame = int_arg(argc, argv, 0);
    // The direction follows from the present position: from frame 900, a target of 300 plays in
    // reverse.
    vdo_play_to(drv(), frame, vdo_icon_state().speed == 3, frame < vdo_current_frame());
    return 0;
}

int32_t vdo_fn_step(int argc, ScriptValue* argv) {
    ensure();
    // Nonzero steps back; zero steps forward.
    vdo_player_command(drv(), int_arg(argc, argv, 0) != 0 ? VDO_STEP_BACK : VDO_STEP_FORWARD, 0);
    return 0;
}

int32_t vdo_fn_seek(int argc, ScriptValue* argv) {
    ensure();
    vdo_search_frame(int_arg(argc, argv, 0));
    return 0;
}

// One colour, or red, green and blue as 16-bit components.
int32_t vdo_fn_chroma_key(int argc, ScriptValue* argv) {
    ensure();
    if (!scr_get_window()) return 0;
    uint32_t colour = static_cast<uint32_t>(int_arg(argc, argv, 0));
    // With one or two arguments the first is taken as a packed colour. With three, each 16-bit
    // part is divided by 256 to fit a byte: 65535, 32768 and 0 become 255, 128 and 0, packed with
    // red lowest as 0x0080FF.
    if (argc >= 3) {
        auto part = [&](int i) { return (static_cast<uint32_t>(int_arg(argc, argv, i)) & 0xFFFFu) / 256u; };
        colour = part(0) + part(1) * 256u + part(2) * 65536u;
    }
    vdo_set_key_colour(colour);
    return 0;
}

// The reply is bounded by its buffer whatever the driver wrote.
MemHandle vdo_fn_send(int argc, ScriptValue* argv) {
    ensure();
    const std::string text = sfstr_arg(argc, argv, 0);
    // Zeroed first, so a driver that writes nothing yields an empty text.
    char reply[VDO_REPLY_SIZE] = {};
    VdoSend s{};
    s.text = text.c_str();
    s.number = static_cast<uint32_t>(int_arg(argc, argv, 1));
    s.reply = reply;
    vdo_player_command(drv(), VDO_SEND, arg(&s));
    reply[VDO_REPLY_SIZE - 1] = 0;
    return sfstr_block(std::string_view(reply, std::strlen(reply)));
}

// ---- module 15 ----

namespace {

void restart(NodeId icon, int resume, bool controller) {
    if (!drv()->player_entry) vdo_ensure_open(drv());
    vdo_play_icon(icon, resume);
    // Opened after the icon has started, because the palette's buttons work on the current video
    // icon set there.
    if (controller && nd_get_prop(icon, VDO_PROP_CONTROLLER) == 1) vdo_open_control_window(icon);
}

}  // namespace

int vdo_module_proc(ModuleStateMessage* m) {
    VideoDriverState* s = drv();
    switch (m->operation) {
    case EXOP_STARTUP:
        // Gives the speed a value for scripts that play before any icon has set one.
        vdo_icon_state().speed = 3;
        if (!s->player_entry) vdo_read_settings(s);
        return 0;
    case EXOP_INIT: m->state_size = 0; return 0;
    case EXOP_RESTORE:
        // The module keeps no state of its own, so a restored piece starts its video icon again
        // from the start frame. The controller comes back only if the flow waits at the icon.
        if (const NodeId icon = current_video_icon())
            restart(icon, 0, nd_get_prop(icon, VDO_PROP_GO_ON) == 0);
        return 0;
    case EXOP_CLOSE:
        vdo_shutdown();
        vdo_close_controller();
        return 0;
    case EXOP_DELETE: {
        int16_t out = 0;
        // The player is reset and the icon forgotten only if the player answers that it is ready.
        if (vdo_player_command(s, VDO_READY, arg(&out)) == 0) {
            vdo_player_command(s, VDO_RESET, 0);
            vdo_stop();
            s->video_icon = 0;
            vdo_close_controller();
        }
        return 0;
    }
    case EXOP_SUSPEND:
        vdo_shutdown();
        vdo_close_controller();
        return 0;
    case EXOP_RESUME:
        // Only an icon the flow is still waiting at is taken up again. A resume of 1 skips the
        // search and does not add the triggers a second time.
        if (const NodeId icon = current_video_icon(); icon && exk_get_state() == EXK_ST_WAIT) restart(icon, 1, true);
        return 0;
    case EXOP_SHOWN_AGAIN:
    case EXOP_WINDOW_MOVED:
        // The overlay sits at screen coordinates, so it has to be placed anew when the window
        // moves or reappears.
        if (s->overlay_entry && s->video_icon && scr_get_window()) vdo_place_for_icon(static_cast<NodeId>(s->video_icon));
        return 0;
    case EXOP_RUN_ENDS:
        vdo_hide_overlay(s);
        vdo_shutdown();
        vdo_close_controller();
        return 0;
    default: return 0;
    }
}

// ---- start-up ----

int vdo_install() {
    SfServices sf;
    sf.vdo_play_icon = media_play;
    sf.vdo_stop = vdo_stop;
    sf.vdo_search_frame = vdo_search_frame;
    sf.vdo_open_control_window = vdo_open_control_window;
    evsf_set_services(&sf);
    set_handlers(true);
    exk_set_executor(ICON_VIDEO, exnodes_video);
    extrig_set_handler(EXTRIG_KIND_VIDEO, vdo_trigger);
    // The lambda adapts the task's integer argument to the icon id; vdo_poll's result goes back to
    // the task code.
    extask_set_handler(EXTASK_VIDEO, [](int32_t icon, int32_t) { return vdo_poll(static_cast<NodeId>(icon)); });
    exmotion_set_moved_hook(moved);
    // These registrations report failure with a nonzero value; any failure ends the installation
    // with 0, and 1 means all were accepted.
    if (exerase_add_media_hook(end_under)) return 0;
    if (ex_register_module(EXMOD_VIDEO, vdo_module_proc)) return 0;
    return sysvar_add_owner(&kOwner) == 0 ? 1 : 0;
}

void vdo_uninstall() {
    // Goes through the registrations from last to first, so nothing new arrives by the time the
    // controller is closed.
    sysvar_remove_owner(&kOwner);
    ex_register_module(EXMOD_VIDEO, nullptr);
    exerase_remove_media_hook(end_under);
    exmotion_set_moved_hook(nullptr);
    extask_set_handler(EXTASK_VIDEO, nullptr);
    extrig_set_handler(EXTRIG_KIND_VIDEO, nullptr);
    exk_set_executor(ICON_VIDEO, nullptr);
    set_handlers(false);
    vdo_close_controller();
}
