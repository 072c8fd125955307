// Authoring functions with effect in the player: the system message box,
// the objects of Motion icons and hot-object and target-area responses,
// and the Sprite icons' properties.  Stored records are written only
// where they are long enough to hold what is written.
#include <cstring>

#include "flow/exasset.h"
#include "flow/exobj.h"
#include "flow/sficon.h"
#include "platform/ui/msgbox.h"
#include "platform/win/win.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sfconst.h"
#include "script/sfstrint.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"

namespace {

constexpr uint16_t kAttrMotionTarget = 12;
constexpr uint16_t kAttrHotObject = 39;
constexpr uint16_t kAttrTargetObject = 30;
constexpr int kHotObject = 4, kTargetArea = 11;
// Bits 6-7 of byte 3 of the icon-type part: the object may be moved.
constexpr uint32_t kPropMovable = 0x20306C0;
// The response's area rectangle: four i16 from byte 1 of its part.
constexpr uint32_t kPropArea = (3u << 24) | (1u << 16) | 8;
// A derived property that also lets an object be bound.
constexpr uint32_t kPropBindable = 1;

bool two_ints(int argc, const ScriptValue* argv) {
    return argc == 2 && ev_type(&argv[0]) == EV_INT && ev_type(&argv[1]) == EV_INT;
}

uint32_t symbol_at(int argc, const ScriptValue* argv, int i) {
    return i < argc && ev_type(&argv[i]) == EV_SYMBOL ? ev_get_word(&argv[i]) : 0;
}

pf::UINT icon_style(uint32_t s) {
    if (sfconst_is(s, SFCONST_EXCLAMATION) || sfconst_is(s, SFCONST_WARNING)) return pf::MB_ICONEXCLAMATION;
    if (sfconst_is(s, SFCONST_ASTERISK)) return pf::MB_ICONASTERISK;
    if (sfconst_is(s, SFCONST_QUESTION)) return pf::MB_ICONQUESTION;
    if (sfconst_is(s, SFCONST_STOP) || sfconst_is(s, SFCONST_ERROR) || sfconst_is(s, SFCONST_HAND))
        return pf::MB_ICONSTOP;
    return pf::MB_ICONINFORMATION;
}

pf::UINT button_style(uint32_t s) {
    if (sfconst_is(s, SFCONST_ABORT_RETRY_IGNORE)) return pf::MB_ABORTRETRYIGNORE;
    if (sfconst_is(s, SFCONST_OK_CANCEL)) return pf::MB_OKCANCEL;
    if (sfconst_is(s, SFCONST_RETRY_CANCEL)) return pf::MB_RETRYCANCEL;
    if (sfconst_is(s, SFCONST_YES_NO)) return pf::MB_YESNO;
    if (sfconst_is(s, SFCONST_YES_NO_CANCEL)) return pf::MB_YESNOCANCEL;
    return pf::MB_OK;
}

// Only this program's own live windows may own the box; any other handle
// from a script means the presentation window.
pf::HWND owner_window(int32_t handle) {
    auto hwnd = static_cast<pf::HWND>(static_cast<uint32_t>(handle));
    pf::DWORD pid = 0;
    if (hwnd && pf::IsWindow(hwnd) && pf::GetWindowThreadProcessId(hwnd, &pid) && pid == pf::GetCurrentProcessId())
        return hwnd;
    return main_get_window();
}

int32_t sf_system_message_box(int argc, ScriptValue* argv) {
    pf::HWND owner = 0;
    pf::UINT style = sfauth_box_style(argc, argv, &owner);
    const char* text = argc > 1 ? exvar_lock_text(&argv[1]) : "";
    const char* caption = argc > 2 ? exvar_lock_text(&argv[2]) : "";
    int answer = pf::MessageBox(owner, text, caption, style);
    if (argc > 2) exvar_unlock_text(&argv[2]);
    if (argc > 1) exvar_unlock_text(&argv[1]);
    return answer;
}

// SetMotionObject(motion icon, object icon): attribute 12 names the object.
int32_t sf_set_motion_object(int argc, ScriptValue* argv) {
    if (!two_ints(argc, argv)) return 0;
    auto icon = static_cast<NodeId>(ev_get_int(&argv[0]));
    auto object = static_cast<NodeId>(ev_get_int(&argv[1]));
    int32_t target[2];
    if (nd_get_type(icon) == ICON_MOTION && nd_get_attr_point(icon, kAttrMotionTarget, target) &&
        static_cast<uint16_t>(target[0]) == nd_number_of(object) && target[1] == 0)
        return 1;
    uint8_t record[4];
    mem_put_u16(record, nd_number_of(object));
    mem_put_u16(record + 2, 0);
    return nd_set_attr(icon, kAttrMotionTarget, record, sizeof record) == 0 ? 1 : 0;
}

// Binds a hot-object or target-area response to an object: 1 when done or
// nothing to do, 0 when the object icon is not valid.
int32_t bind_object(int argc, ScriptValue* argv) {
    if (!two_ints(argc, argv)) return 1;
    auto response = static_cast<NodeId>(ev_get_int(&argv[0]));
    auto object = static_cast<NodeId>(ev_get_int(&argv[1]));
    int type = nd_get_response_type(response);
    if ((type != kHotObject && type != kTargetArea) || nd_get_type(nd_get_parent(response)) != ICON_INTERACTION)
        return 1;
    if (!nd_is_valid(object)) return 0;
    bool content = nd_has_display_content(object) != 0;
    if (!content && !nd_get_prop(object, kPropBindable)) return 1;
    uint8_t record[4];
    mem_put_u16(record, nd_number_of(object));
    mem_put_u16(record + 2, content ? 0 : 10);
    if (type == kHotObject) {
        nd_set_attr(response, kAttrHotObject, record, sizeof record);
        if (content && nd_get_prop(object, kPropMovable) == 0) nd_set_prop(object, kPropMovable, 1);
        return 1;
    }
    nd_set_attr(response, kAttrTargetObject, record, sizeof record);
    Rect bounds;
    if (exobj_get_bounds(object, EXOBJ_SUB_MAIN, &bounds)) {
        uint8_t area[8];
        const int32_t edges[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
        for (int i = 0; i < 4; ++i) mem_put_u16(area + 2 * i, static_cast<uint16_t>(edges[i]));
        // A response part too short for the rectangle is left as it is.
        nd_write_prop_bytes(response, kPropArea, area);
    }
    return 1;
}

int32_t sf_set_target_object(int argc, ScriptValue* argv) { return bind_object(argc, argv); }

// Answers the inverse of the binding, which pieces may test for.
int32_t sf_set_hot_object(int argc, ScriptValue* argv) {
    if (!two_ints(argc, argv)) return 0;
    return bind_object(argc, argv) ? 0 : 1;
}

int32_t sf_set_icon_property(int argc, ScriptValue* argv) {
    if (argc != 3 || ev_type(&argv[0]) != EV_INT || ev_type(&argv[1]) != EV_SYMBOL) return 0;
    auto icon = static_cast<NodeId>(ev_get_int(&argv[0]));
    if (!nd_is_valid(icon)) return 0;
    if (nd_get_type(icon) != ICON_SPRITE) return 1;
    return exasset_set_icon_property(icon, ev_get_word(&argv[1]), &argv[2]);
}

ScriptValue* sf_get_icon_property(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (argc != 2 || ev_type(&argv[0]) != EV_INT || ev_type(&argv[1]) != EV_SYMBOL) return result;
    auto icon = static_cast<NodeId>(ev_get_int(&argv[0]));
    if (nd_is_valid(icon)) exasset_get_icon_property(icon, ev_get_word(&argv[1]), result);
    return result;
}

}  // namespace

pf::UINT sfauth_box_style(int argc, const ScriptValue* argv, pf::HWND* owner) {
    *owner = owner_window(sfstr_int_arg(argc, argv, 0, 0));
    if (argc >= 4 && ev_type(&argv[3]) == EV_INT) return static_cast<pf::UINT>(ev_get_int(&argv[3]));
    pf::UINT style = icon_style(symbol_at(argc, argv, 4)) | button_style(symbol_at(argc, argv, 3));
    int32_t def = sfstr_int_arg(argc, argv, 5, 0);
    if (def == 2) style |= pf::MB_DEFBUTTON2;
    if (def == 3) style |= pf::MB_DEFBUTTON3;
    if (argc == 7) {
        uint32_t modality = symbol_at(argc, argv, 6);
        if (sfconst_is(modality, SFCONST_SYSTEM_MODAL)) style |= pf::MB_SYSTEMMODAL;
        if (sfconst_is(modality, SFCONST_TASK_MODAL)) {
            style |= pf::MB_TASKMODAL;
            *owner = 0;
        }
    }
    return style;
}

void sfauth_install() {
    evsf_set_handler(31364, {.integer = sf_system_message_box});
    evsf_set_handler(31351, {.integer = sf_set_motion_object});
    evsf_set_handler(31350, {.integer = sf_set_target_object});
    evsf_set_handler(31349, {.integer = sf_set_hot_object});
    evsf_set_handler(31203, {.integer = sf_set_icon_property});
    evsf_set_handler(31204, {.value = sf_get_icon_property});
    sfpost_install();
}
