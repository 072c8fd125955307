// The Video icon's start, poll, triggers and end, and the overlay's place
// over the icon's placement object.
#include "playback/vdoicon.h"

#include <algorithm>
#include <climits>

#include "flow/exobj.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/scr.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "store/experm.h"

namespace {

// Plays a Video icon from start to finish. vdo_play_icon makes the icon current, sets up the
// player and the overlay, starts the stretch and adds the triggers; vdo_poll is then called until
// the player is no longer busy, sets the final picture and lets the flow go on. In between,
// vdo_trigger may switch the picture off or stop the disc, and vdo_end_icon ends everything early.
// The driver state's video_icon ties these together: triggers and object moves for another icon
// are ignored.
constexpr uint32_t kSyncEnters = 1, kSyncFinishes = 2;

VideoDriverState* drv() { return vdo_state(); }

intptr_t arg(void* p) { return reinterpret_cast<intptr_t>(p); }

void picture(int on) { vdo_player_command(drv(), VDO_PICTURE, on ? 1 : 0); }

bool truth_of(const ScriptValue* v) {
    // Integers and reals are true when not zero, so 0.5 is true; a null pointer, text or other
    // type is false.
    if (!v) return false;
    if (ev_type(v) == EV_INT) return ev_get_int(v) != 0;
    if (ev_type(v) == EV_REAL) return ev_get_real(v) != 0.0;
    return false;
}

// The disc's last frame (command 16), 0 when the player cannot tell.
int32_t disc_last_frame() {
    uint32_t last = 0;
    if (vdo_player_command(drv(), VDO_LAST_FRAME, arg(&last)) != 0) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(last, INT32_MAX));
}

// The placement object of an icon: its (icon, sub-index), false without.
bool placement_of(NodeId icon, NodeId* object, uint16_t* sub) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(icon, VDO_ATTR_PLACEMENT, &length);
    if (!p) return false;
    const bool ok = length >= 4;
    if (ok) {
        *object = static_cast<NodeId>((icon & 0xFFFF0000u) | mem_get_u16(p));
        *sub = mem_get_u16(p + 2);
    }
    nd_unlock_attr(icon, VDO_ATTR_PLACEMENT, 0, p);
    return ok && *object;
}

}  // namespace

VideoIconState& vdo_icon_state() {
    static VideoIconState s;
    return s;
}

int vdo_place_for_icon(NodeId icon) {
    VideoDriverState* s = drv();
    if (!s->overlay_entry) return VDO_OVERLAY_FAILED;
    VdoPlace place{};
    NodeId object = 0;
    uint16_t sub = 0;
    Rect bounds{};
    const pf::HWND window = scr_get_window();
    // Without a placement object, or when it has no bounds, the overlay driver gets an empty
    // rectangle together with the window.
    if (placement_of(icon, &object, &sub) && exobj_get_bounds(object, sub, &bounds)) {
        pf::POINT a{bounds.left, bounds.top}, b{bounds.right, bounds.bottom};
        // The object's bounds are in the window's client coordinates, while the overlay takes
        // screen coordinates, so both corners are converted.
        if (window) {
            pf::ClientToScreen(window, &a);
            pf::ClientToScreen(window, &b);
        }
        place = VdoPlace{a.x, a.y, b.x, b.y, 0, 0};
    }
    place.window = window;
    return vdo_place_overlay(s, &place);
}

int vdo_object_moved(NodeId icon, uint16_t sub) {
    const NodeId current = drv()->video_icon;
    NodeId object = 0;
    uint16_t placed_sub = 0;
    // Both the icon and the sub-index must match, as one icon can own several display objects.
    if (!current || !placement_of(current, &object, &placed_sub) || object != icon || placed_sub != sub) return -1;
    return vdo_place_for_icon(current);
}

int vdo_set_key_colour(uint32_t colour) {
    if (!scr_get_window()) return 0;
    // The top byte is dropped, leaving red, green and blue; the driver gets both this colour and
    // its nearest index in the current palette.
    const uint32_t rgb = colour & 0xFFFFFFu;
    const pf::UINT index = pf::GetNearestPaletteIndex(color_get_palette(), rgb);
    vdo_set_chroma_key(drv(), static_cast<uint16_t>(index), rgb);
    return 1;
}

void vdo_play_icon(NodeId icon, int resume) {
    VideoDriverState* s = drv();
    VideoIconState& v = vdo_icon_state();
    // The overlay stays hidden while the disc is searched and set up, until vdo_place_for_icon
    // puts it in its new place.
    vdo_hide_overlay(s);
    vdo_set_key_colour(color_get_key_color());
    // Set before the commands and events below, as vdo_trigger and the speed query answer only for
    // the icon named here.
    s->video_icon = static_cast<int32_t>(icon);

    const int speed = static_cast<int>(nd_get_prop(icon, VDO_PROP_SPEED));
    if (speed >= 1 && speed <= 5) {
        v.speed = static_cast<int16_t>(speed);
        vdo_player_command(s, VDO_SPEED, speed);
        extrig_fire(EXTRIG_EVENT_PLAY_STATE, icon);
    }

    // The end frame is the disc's last frame cut down to expression 1034.
    const int32_t start = std::max(exeval_eval_int(icon, VDO_EXPR_START, 0), 0);
    const int32_t wanted_end = exeval_eval_int(icon, VDO_EXPR_END, INT32_MAX);
    // With a disc of 54000 frames and a wanted end of 1200, last and end are both 1200, and a
    // start of 3000 is cut to 1200. last is at least 1, but end may be lower: a wanted end of 0
    // gives last 1 and end 0.
    const int32_t last = std::max(std::min(disc_last_frame(), wanted_end), 1);
    const int32_t end = wanted_end < last ? wanted_end : last;
    const int32_t from = std::min(start, last);
    // On resume the disc is left where it stands.
    if (!resume) vdo_search_frame(from);

    v.channels = static_cast<uint16_t>((nd_get_prop(icon, VDO_PROP_CHANNEL1) ? 1 : 0) |
                                       (nd_get_prop(icon, VDO_PROP_CHANNEL2) ? 2 : 0));
    vdo_player_command(s, VDO_CHANNELS, v.channels);
    vdo_player_command(s, VDO_SOUND, static_cast<intptr_t>(nd_get_prop(icon, VDO_PROP_SOUND)));
    picture(static_cast<int>(nd_get_prop(icon, VDO_PROP_PICTURE)));
    vdo_place_for_icon(icon);
    experm_sync_event(kSyncEnters, ICON_VIDEO, icon);
    // Speed 0 only shows the start frame. An end below the starting frame plays in reverse.
    if (speed != 0) vdo_play_to(s, end, speed == 3, end < from);
    if (resume) return;
    if (nd_get_prop(icon, VDO_PROP_PICTURE_OFF))
        extrig_add(EXTRIG_KIND_VIDEO, icon, VDO_EXPR_PICTURE_OFF, EXTRIG_FLAG_TRUTH, 0);
    if (nd_get_prop(icon, VDO_PROP_END_ON) == 1)
        extrig_add(EXTRIG_KIND_VIDEO, icon, VDO_EXPR_END_WHEN, EXTRIG_FLAG_TRUTH, 0);
}

int vdo_poll(NodeId icon) {
    VideoDriverState* s = drv();
    // With no player there is nothing to wait for, so the wait is ended at once; otherwise the
    // flow would stay at this icon.
    if (!s->player_entry) {
        experm_sync_event(kSyncFinishes, ICON_VIDEO, icon);
        exk_end_wait(icon);
        return 0;
    }
    // A result of 1 asks for another poll; 0 means the icon is done. An open controller also
    // counts as busy.
    if (vdo_busy()) return 1;
    experm_sync_event(kSyncFinishes, ICON_VIDEO, icon);
    const bool waits = nd_get_prop(icon, VDO_PROP_GO_ON) == 0;
    // A waiting icon is finished only while it is the flow's current icon; until then polling goes
    // on.
    if (waits && icon != exk_get_current_icon()) return 1;
    const uint32_t off = nd_get_prop(icon, VDO_PROP_PICTURE_OFF);
    if (off == 0) {
        picture(0);
    } else {
        if (off == 2) {
            const int32_t end = exeval_eval_int(icon, VDO_EXPR_END, 0);
            if (vdo_current_frame() != end) vdo_search_frame(end);
        }
        // If the condition is already true, the picture goes off and its trigger is removed.
        // Otherwise the picture stays on and the trigger is left to switch it off later.
        if (exeval_eval_bool(icon, VDO_EXPR_PICTURE_OFF, 0)) {
            picture(0);
            extrig_remove_property(icon, VDO_EXPR_PICTURE_OFF);
        } else {
            picture(1);
        }
    }
    // While the flow is suspended its wait is not ended.
    if (!exk_get_suspended() && waits) exk_end_wait(icon);
    extrig_remove_property(icon, VDO_EXPR_END_WHEN);
    return 0;
}

void vdo_trigger(NodeId icon, int property, const ScriptValue* value, int32_t) {
    if (icon == 0 || static_cast<int32_t>(icon) != drv()->video_icon || !truth_of(value)) return;
    if (property == VDO_EXPR_PICTURE_OFF) {
        // Ignored while the disc plays; vdo_poll evaluates the same expression again when the
        // stretch ends.
        if (vdo_busy()) return;
        picture(0);
        extrig_remove_property(icon, VDO_EXPR_PICTURE_OFF);
        vdo_close_controller();
    } else if (property == VDO_EXPR_END_WHEN) {
        vdo_stop();
        // Closed as well as stopped, because an open controller would keep vdo_busy nonzero and
        // the icon would never finish.
        vdo_close_controller();
        if (nd_get_prop(icon, VDO_PROP_PICTURE_OFF) && exeval_eval_bool(icon, VDO_EXPR_PICTURE_OFF, 0)) picture(0);
    }
}

void vdo_end_icon() {
    VideoDriverState* s = drv();
    if (s->player_entry) {
        vdo_close_controller();
        // The overlay, disc and picture are touched only when the driver check reports ready; the
        // triggers below are removed either way.
        if (vdo_check(1) == VDO_READY_OK) {
            vdo_hide_overlay(s);
            vdo_stop();
            picture(0);
        }
    }
    const NodeId icon = static_cast<NodeId>(s->video_icon);
    if (icon && nd_is_valid(icon)) {
        extrig_remove_property(icon, VDO_EXPR_PICTURE_OFF);
        extrig_remove_property(icon, VDO_EXPR_END_WHEN);
        s->video_icon = 0;
    }
}
