// The Movie icon's place in the run: its handlers and kind slots, the
// executor, trigger kind 4, the script services and the system variables
// MoviePlaying and Media* of Movie icons.
#include "flow/exmovint.h"
#include "flow/exobj.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"

namespace {

bool movie_icon(NodeId icon) { return icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_MOVIE; }

int read_var(int id, NodeId icon, ScriptValue* out) {
    int32_t n = 0;
    switch (id) {
    case SVID_MoviePlaying: n = exmovie_is_playing(movie_icon(icon) ? icon : 0); break;
    case SVID_MediaPlaying:
    case SVID_MediaPosition:
    case SVID_MediaLength:
    case SVID_MediaRate:
        // The sound and video modules answer for their own icons.
        if (!movie_icon(icon)) return 0;
        if (id == SVID_MediaPlaying) n = exmovie_is_playing(icon);
        else if (id == SVID_MediaPosition) n = exmovie_get_position(icon);
        else if (id == SVID_MediaLength) n = exmovie_get_length(icon);
        else n = exmovie_get_rate(icon);
        break;
    default: return 0;
    }
    ev_value_set_int(n, out);
    return 1;
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

// The stored copy of a movie keeps no handle: a restore opens it again.
void clear_handles(uint8_t* r) { mem_put_u32(r + MOVIE_OFF_BLOCK, 0); }

}  // namespace

int exmovie_install() {
    dobj_set_handler(EXMOVIE_HANDLER_INTERNAL, exmovie_internal_proc);
    dobj_set_handler(EXMOVIE_HANDLER_EXTERNAL, exmovie_external_proc);
    exobj_set_kind(EXMOVIE_SLOT_INTERNAL, EXMOVIE_HANDLER_INTERNAL);
    exobj_set_kind(EXMOVIE_SLOT_EXTERNAL, EXMOVIE_HANDLER_EXTERNAL);
    exobj_set_kind_saver(EXMOVIE_SLOT_INTERNAL, clear_handles);
    exobj_set_kind_saver(EXMOVIE_SLOT_EXTERNAL, clear_handles);
    exk_set_executor(ICON_MOVIE, exnodes_movie);
    extrig_set_handler(EXTRIG_KIND_MOVIE, exmovie_trigger_handler);
    SfServices sf;
    sf.exmovie_show = exmovie_show;
    sf.exmovie_set_layer_once = exmovie_set_layer_once;
    sf.exmovie_restart = exmovie_restart;
    sf.exmovie_freeze = exmovie_freeze;
    sf.exmovie_seek = exmovie_seek;
    evsf_set_services(&sf);
    return sysvar_add_owner(&kOwner) == 0 ? 1 : 0;
}

void exmovie_uninstall() {
    // The script services keep their entries: the table drops hooks only
    // all at once.
    sysvar_remove_owner(&kOwner);
    extrig_set_handler(EXTRIG_KIND_MOVIE, nullptr);
    exk_set_executor(ICON_MOVIE, nullptr);
    exobj_set_kind_saver(EXMOVIE_SLOT_INTERNAL, nullptr);
    exobj_set_kind_saver(EXMOVIE_SLOT_EXTERNAL, nullptr);
    exobj_set_kind(EXMOVIE_SLOT_INTERNAL, 0);
    exobj_set_kind(EXMOVIE_SLOT_EXTERNAL, 0);
    dobj_set_handler(EXMOVIE_HANDLER_INTERNAL, nullptr);
    dobj_set_handler(EXMOVIE_HANDLER_EXTERNAL, nullptr);
}
