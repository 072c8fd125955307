// The motion module's system variables and its start-up (see exanim.h).
#include "flow/exanim.h"
#include "flow/exk.h"
#include "present/dml.h"
#include "script/extrig.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/svset.h"

namespace {

// Moving, Animating and Dragging from the motion state of the icon's
// display object; PathPosition, PositionX and PositionY its position
// interpolated between the range's end values.
int read_var(int id, NodeId icon, ScriptValue* out) {
    switch (id) {
    case SVID_Moving: case SVID_Animating: case SVID_Dragging: case SVID_PathPosition: case SVID_PositionX:
    case SVID_PositionY: break;
    default: return 0;
    }
    uint8_t* r = icon ? exobj_find(icon, EXOBJ_SUB_MAIN) : nullptr;
    const int32_t state = r ? exmotion_state_of(r) : EXMOTION_IDLE;
    ExmotionPosition p;
    if (r) {
        exmotion_get_object_motion(r, &p);
        dml_unlock(exobj_display_list());
    }
    const double f = p.position / 65536.0;
    switch (id) {
    case SVID_Moving: ev_value_set_int(state != EXMOTION_IDLE ? 1 : 0, out); break;
    case SVID_Animating: ev_value_set_int(state == EXMOTION_TIMED ? 1 : 0, out); break;
    case SVID_Dragging: ev_value_set_int(state == EXMOTION_DRAGGED ? 1 : 0, out); break;
    case SVID_PositionY: ev_value_set_real(r ? p.y_start + f * (p.y_end - p.y_start) : 0.0, out); break;
    default: ev_value_set_real(r ? p.x_start + f * (p.x_end - p.x_start) : 0.0, out); break;
    }
    return 1;
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

void on_trigger(NodeId icon, int property, const ScriptValue* value, int32_t data) {
    exanim_on_trigger(icon, property, value, data);
}

}  // namespace

int exanim_register() {
    exmotion_install_hooks();
    extrig_set_handler(EXTRIG_KIND_ANIMATION, on_trigger);
    // Assigning GlobalTempo, or resetting it, recomputes the tempo.
    SysvarSetters s = *sysvar_get_setters();
    s.tempo_changed = exmotion_update_tempo;
    sysvar_set_setters(&s);
    exk_set_executor(ICON_MOTION, exnodes_motion);
    return sysvar_add_owner(&kOwner);
}

void exanim_unregister() {
    sysvar_remove_owner(&kOwner);
    exk_set_executor(ICON_MOTION, nullptr);
    SysvarSetters s = *sysvar_get_setters();
    s.tempo_changed = nullptr;
    sysvar_set_setters(&s);
    extrig_set_handler(EXTRIG_KIND_ANIMATION, nullptr);
    exmotion_remove_hooks();
}
