// Icon functions that act on the screen: redisplaying and erasing icons and
// responses, changing an icon's layer, and marking Decision paths untaken.
// Icons numbered below 7 are never screen icons, so they are ignored.
#include <cstdint>

#include "flow/exdecis.h"
#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exwind.h"
#include "flow/sficon.h"
#include "present/dml.h"
#include "script/evsf.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"

namespace {

constexpr int kShowResponse = 17, kEraseResponse = 18;

const SfServices& svc() { return evsf_services(); }

// A flag held for the life of a call: a second call while the first runs
// finds it taken and returns at once.
class Guard {
public:
    explicit Guard(bool* flag) : flag_(*flag ? nullptr : flag) {
        if (flag_) *flag_ = true;
    }
    ~Guard() {
        if (flag_) *flag_ = false;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool held() const { return flag_ != nullptr; }

private:
    bool* flag_;
};

bool g_in_display = false, g_in_show_response = false, g_in_erase_response = false;

// The first argument when it is a valid icon of the screen.
NodeId screen_icon(int argc, const ScriptValue* argv, int i = 0) {
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, i, 0));
    return nd_is_valid(icon) && nd_number_of(icon) >= SFICON_FIRST_SCREEN ? icon : 0;
}

bool shows_objects(int type) {
    return type == ICON_DISPLAY || type == ICON_INTERACTION || type == ICON_MOVIE || type == ICON_SPRITE;
}

void redisplay(NodeId icon) {
    switch (nd_get_type(icon)) {
    case ICON_DISPLAY: case ICON_INTERACTION: case ICON_SPRITE: exdisp_redisplay_icon(icon); break;
    case ICON_MOVIE:
        if (svc().exmovie_show) svc().exmovie_show(icon);
        break;
    default: break;
    }
}

int32_t display_icon(int argc, ScriptValue* argv, bool keep) {
    Guard guard(&g_in_display);
    NodeId icon = screen_icon(argc, argv);
    if (!guard.held() || !icon) return 0;
    bool had = exobj_exists(icon, EXOBJ_SUB_MAIN) != 0;
    redisplay(icon);
    if (!keep || had || !shows_objects(nd_get_type(icon))) return 0;
    // Range and layer erases pass over it from now on.
    if (uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN)) {
        exobj_set_auto_erase(r, 0);
        dml_unlock(exobj_display_list());
    }
    return 0;
}

int32_t sf_display_icon(int argc, ScriptValue* argv) { return display_icon(argc, argv, false); }
int32_t sf_display_icon_no_erase(int argc, ScriptValue* argv) { return display_icon(argc, argv, true); }

int32_t response_message(int argc, ScriptValue* argv, bool* flag, int code) {
    Guard guard(flag);
    NodeId icon = screen_icon(argc, argv);
    if (!guard.held() || !icon || !nd_is_response(icon)) return 0;
    if (svc().exans_send_to_response_type) svc().exans_send_to_response_type(icon, code, nd_get_parent(icon));
    exwind_flush(0);
    return 0;
}

int32_t sf_display_response(int argc, ScriptValue* argv) {
    return response_message(argc, argv, &g_in_show_response, kShowResponse);
}
int32_t sf_erase_response(int argc, ScriptValue* argv) {
    return response_message(argc, argv, &g_in_erase_response, kEraseResponse);
}

int32_t sf_erase_all(int, ScriptValue*) {
    exwind_erase_all();
    return 0;
}

// The running icon's own display stays: the icon is still at work on it.
int32_t sf_erase_icon(int argc, ScriptValue* argv) {
    if (sfstr_int_arg(argc, argv, 0, 0) == -1) return sf_erase_all(argc, argv);
    NodeId icon = screen_icon(argc, argv);
    if (!icon || icon == exk_get_current_icon()) return 0;
    exobj_erase(icon, nd_get_type(icon) == ICON_CALC ? EXOBJ_SUB_PICTURE : EXOBJ_SUB_MAIN);
    return 0;
}

// LayerDisplay(layer [, icon]): the running icon's layer is kept for its
// next display; a shown icon's object moves now.
int32_t sf_layer_display(int argc, ScriptValue* argv) {
    NodeId icon = argc >= 2 ? screen_icon(argc, argv, 1) : exk_get_current_icon();
    if (!nd_is_valid(icon) || nd_number_of(icon) < SFICON_FIRST_SCREEN) return 0;
    int type = nd_get_type(icon);
    if (!shows_objects(type)) return 0;
    int32_t layer = exerase_clamp_layer(icon, sfstr_int_arg(argc, argv, 0, 0));
    if (icon == exk_get_current_icon()) {
        if (type != ICON_MOVIE) exdisp_set_layer_override(icon, layer);
        else if (svc().exmovie_set_layer_once) svc().exmovie_set_layer_once(icon, layer);
        return 0;
    }
    if (!exobj_exists(icon, EXOBJ_SUB_MAIN)) return 0;
    if (type != ICON_MOVIE) exobj_set_display_mode(icon, EXOBJ_SUB_MAIN, exdisp_mode_of(icon, layer));
    exobj_set_layer(icon, EXOBJ_SUB_MAIN, layer, 0);
    exwind_flush(0);
    return 0;
}

void mark_untaken(NodeId path) {
    exdata_set_flags(path, static_cast<uint16_t>(exdata_get_flags(path) | EXDECIS_UNTAKEN));
}

// ReplaceSelection([icon]): a Decision's paths, or one path, may be taken
// again; without an argument, the current Decision's selected path.
int32_t sf_replace_selection(int argc, ScriptValue* argv) {
    if (argc >= 1) {
        auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
        if (!nd_is_valid(icon)) return 0;
        if (nd_get_type(icon) == ICON_DECISION) exdecis_mark_all_untaken(icon);
        else if (nd_is_decision_path(icon)) mark_untaken(icon);
        return 0;
    }
    NodeId decision = exk_get_current_decision();
    if (!nd_is_valid(decision) || nd_get_type(decision) != ICON_DECISION) return 0;
    NodeId selected = exbr_get_current_child(decision);
    if (exdecis_count_untaken(decision) > 0 || nd_get_prop(decision, EXDECIS_PROP_BRANCH) != EXDECIS_RANDOM_UNTAKEN) {
        if (nd_is_valid(selected)) mark_untaken(selected);
    } else {
        exdecis_mark_all_untaken(decision);
    }
    return 0;
}

}  // namespace

void sficon_install_screen() {
    evsf_set_handler(31110, {.integer = sf_display_icon});
    evsf_set_handler(31127, {.integer = sf_display_icon_no_erase});
    evsf_set_handler(31262, {.integer = sf_display_response});
    evsf_set_handler(31263, {.integer = sf_erase_response});
    evsf_set_handler(31113, {.integer = sf_erase_all});
    evsf_set_handler(31116, {.integer = sf_erase_icon});
    evsf_set_handler(31119, {.integer = sf_layer_display});
    evsf_set_handler(31080, {.integer = sf_replace_selection});
}
