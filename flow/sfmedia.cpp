// MediaPlay, MediaPause, MediaSeek and GetMovieInstance: each hands the
// icon to the sound, movie or video module by its type, through the
// function hooks, since those modules are built elsewhere.
#include <algorithm>

#include "flow/sfgen.h"
#include "script/evsf.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "store/clib.h"

namespace {

// Lets scripts start, pause and seek an icon's media and ask for a movie's instance value. Each
// handler checks its first argument through icon_arg, then calls an entry of the service table. An
// entry may be unset, so each is tested first and its action is skipped when absent. The handlers
// can be reached by number once sfgen_install_media has run.
constexpr uint32_t kVideoControlOption = 0x2000308;
constexpr uint16_t kMovieDriverAttr = 33;

// The icon argument when valid, else 0.
NodeId icon_arg(int argc, ScriptValue* argv) {
    const NodeId icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    // The low 16 bits must exceed 6: 0x10006 gives 0, 0x10007 passes.
    return icon && nd_is_valid(icon) && (icon & 0xFFFF) > 6 ? icon : 0;
}

int32_t sf_media_play(int argc, ScriptValue* argv) {
    const NodeId icon = icon_arg(argc, argv);
    const SfServices& s = evsf_services();
    // A rejected icon selects 0, so nd_get_type is not asked about it.
    switch (icon ? nd_get_type(icon) : 0) {
    case ICON_MOVIE:
        if (s.exmovie_restart) s.exmovie_restart(icon);
        break;
    case ICON_SOUND:
        if (s.exsound_play_icon) s.exsound_play_icon(icon, 1);
        break;
    case ICON_VIDEO:
        if (s.vdo_play_icon) s.vdo_play_icon(icon, 0);
        if (nd_get_prop(icon, kVideoControlOption) == 1 && s.vdo_open_control_window) s.vdo_open_control_window(icon);
        break;
    default: break;
    }
    return 0;
}

int32_t sf_media_pause(int argc, ScriptValue* argv) {
    const NodeId icon = icon_arg(argc, argv);
    const int pause = sfstr_int_arg(argc, argv, 1, 0) != 0;
    const SfServices& s = evsf_services();
    switch (icon ? nd_get_type(icon) : 0) {
    case ICON_MOVIE:
        if (s.exmovie_freeze) s.exmovie_freeze(icon, pause);
        break;
    case ICON_SOUND:
        if (s.exsound_pause) s.exsound_pause(pause);
        break;
    case ICON_VIDEO:
        // Only a nonzero second argument acts on video; 0 leaves it as it is.
        if (pause && s.vdo_stop) s.vdo_stop();
        break;
    default: break;
    }
    return 0;
}

int32_t sf_media_seek(int argc, ScriptValue* argv) {
    const NodeId icon = icon_arg(argc, argv);
    const int32_t position = sfstr_int_arg(argc, argv, 1, 0);
    const SfServices& s = evsf_services();
    switch (icon ? nd_get_type(icon) : 0) {
    case ICON_MOVIE:
        if (s.exmovie_seek) s.exmovie_seek(icon, position);
        break;
    case ICON_SOUND: {
        int32_t samples = 0;
        // The seek takes samples, so the position is converted for this icon first. If the
        // conversion fails, no seek is made, rather than one to the initial 0.
        if (s.exsound_ms_to_samples && s.exsound_seek && s.exsound_ms_to_samples(icon, position, &samples))
            s.exsound_seek(samples);
        break;
    }
    case ICON_VIDEO:
        // Frames start at 1 here: 0 or -5 becomes 1.
        if (s.vdo_search_frame) s.vdo_search_frame(std::max<int32_t>(position, 1));
        break;
    default: break;
    }
    return 0;
}

int32_t sf_get_movie_instance(int argc, ScriptValue* argv) {
    NodeId icon = icon_arg(argc, argv);
    // Resolved before the checks below, because type and attribute are read from the resolved
    // icon, which may be 0.
    if (icon) icon = clib_resolve_icon(icon);
    if (!icon || nd_get_type(icon) != ICON_MOVIE || !nd_get_attr_size_bytes(icon, kMovieDriverAttr)) return 0;
    const SfServices& s = evsf_services();
    return s.xmo_instance_value ? s.xmo_instance_value(icon) : 0;
}

}  // namespace

void sfgen_install_media() {
    evsf_set_handler(31168, {.integer = sf_media_play});
    evsf_set_handler(31169, {.integer = sf_media_pause});
    evsf_set_handler(31170, {.integer = sf_media_seek});
    evsf_set_handler(31179, {.integer = sf_get_movie_instance});
}
