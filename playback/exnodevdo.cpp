// The Video icon's executor: checks the player (asking the user when it
// cannot be reached), starts the video with its 300 ms polling task, and
// waits for it unless the icon lets the flow go on.
#include "playback/vdoicon.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "store/experm.h"

namespace {

constexpr uint32_t kSyncEnters = 1;

void enter(NodeId icon) {
    if (vdo_check(1) != VDO_READY_OK) {
        experm_sync_event(kSyncEnters, ICON_VIDEO, icon);
        return;
    }
    extask_add(EXTASK_VIDEO, static_cast<int32_t>(icon), 0, VDO_POLL_MS);
    vdo_play_icon(icon, 0);
    if (nd_get_prop(icon, VDO_PROP_END_ON) == 1) {
        // The end condition may already hold.
        ScriptValue v{};
        if (exeval_eval_property(icon, VDO_EXPR_END_WHEN, &v, icon) == 0) vdo_trigger(icon, VDO_EXPR_END_WHEN, &v, 0);
        ev_value_free(&v);
    }
    if (nd_get_prop(icon, VDO_PROP_GO_ON)) return;
    exk_set_state(EXK_ST_WAIT);
    if (nd_get_prop(icon, VDO_PROP_CONTROLLER) == 1) vdo_open_control_window(icon);
}

}  // namespace

int exnodes_video(KernelMessage* m) {
    const NodeId icon = static_cast<NodeId>(m->icon);
    switch (m->code) {
    case EXK_ENTER: enter(icon); return 0;
    case EXK_MOUSE:
    case EXK_KEY:
        if (nd_get_prop(icon, VDO_PROP_INPUT_STOPS) != 1) return 0;
        vdo_stop();
        vdo_close_controller();
        return 1;
    default: return 0;
    }
}
