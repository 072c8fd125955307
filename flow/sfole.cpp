// The OLE functions: each finds the OLE member of a Display or
// Interaction icon's main display and passes its arguments to the OLE
// layer.  Other icons, and icons without an OLE object, do nothing.
#include <string>

#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/sfgen.h"
#include "media/ole.h"
#include "present/grpobj.h"
#include "script/evsf.h"
#include "script/sfstrint.h"

namespace {

// Lets scripts run, list and configure the verbs and settings of the OLE object in an icon's
// display. Each handler reads its arguments, then gives with_ole_member a lambda that works on the
// object's record. Results come back through captured variables, whose starting values are the
// answer when no object is found.
constexpr int kVerbNameSize = 42;      // up to 41 characters
constexpr int kTriggerVerbSize = 41;   // up to 40 characters

bool ole_icon(NodeId icon) {
    if (!icon || !nd_is_valid(icon) || (icon & 0xFFFF) <= 6) return false;
    const int type = nd_get_type(icon);
    return type == ICON_DISPLAY || type == ICON_INTERACTION;
}

// Runs `fn` on the icon's OLE member record with the registry's list
// locked; false (nothing run) without one.
template <class Fn>
bool with_ole_member(NodeId icon, Fn fn) {
    uint32_t id = 0;
    // The id found here is what picks the member out of the display's list below.
    if (!ole_icon(icon) || !exole_get_ole_object(icon, &id)) return false;
    // A record that is found comes with the registry's list locked, so every path after the null
    // check must reach the dml_unlock at the end.
    uint8_t* main = exobj_find(icon, EXOBJ_SUB_MAIN);
    if (!main) return false;
    DisplayList members = grpobj_members(main);
    bool found = false;
    if (dml_lock(&members)) {
        // The record is good only while the locks are held, so fn must not keep the pointer. When
        // no member matches, the unlocking below still runs.
        if (uint8_t* m = dml_find_deep(&members, id)) {
            fn(m);
            found = true;
        }
        dml_unlock(&members);
        // members is a local copy of the list, so it is stored back into the main record while
        // that record is still locked.
        grpobj_set_members(main, members);
    }
    dml_unlock(exobj_display_list());
    return found;
}

NodeId icon_arg(int argc, ScriptValue* argv) { return static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)); }

MemHandle sf_ole_get_object_verbs(int argc, ScriptValue* argv) {
    const NodeId icon = argc >= 1 ? icon_arg(argc, argv) : exk_get_current_icon();
    std::string verbs;
    with_ole_member(icon, [&](uint8_t* m) {
        const int count = ole_get_verb_count(m);
        // Verbs count from 1 and each name ends in a carriage return: Edit and Open give
        // "Edit\rOpen\r".
        for (int n = 1; n <= count; ++n) {
            // Cleared for each verb, so a name that is not filled in adds an empty line, not the
            // previous name.
            char name[kVerbNameSize] = {};
            ole_get_verb_name(m, n, name, sizeof name, 1);
            verbs += name;
            verbs += '\r';
        }
    });
    return verbs.empty() ? 0 : sfstr_block(verbs);
}

int32_t sf_ole_do_verb(int argc, ScriptValue* argv) {
    const std::string verb = sfstr_arg(argc, argv, 1);
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_do_verb_by_name(m, verb.c_str()); });
    return 0;
}

int32_t sf_ole_iconize(int argc, ScriptValue* argv) {
    // Without a second argument the flag is 1, so naming just the icon turns the setting on.
    const int flag = sfstr_int_arg(argc, argv, 1, 1);
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_set_iconic(m, flag); });
    return 0;
}

int32_t sf_ole_set_auto_update(int argc, ScriptValue* argv) {
    const int flag = sfstr_int_arg(argc, argv, 1, 1);
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_set_auto_update(m, flag); });
    return 0;
}

int32_t sf_ole_update_now(int argc, ScriptValue* argv) {
    with_ole_member(icon_arg(argc, argv), [](uint8_t* m) { ole_update_now(m); });
    return 0;
}

int32_t sf_ole_set_trigger(int argc, ScriptValue* argv) {
    const int trigger = sfstr_int_arg(argc, argv, 1, 0);
    // Only the low 16 bits are passed on: 65537 arrives as 1.
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_set_trigger(m, static_cast<uint16_t>(trigger)); });
    return 0;
}

int32_t sf_ole_get_trigger(int argc, ScriptValue* argv) {
    int32_t trigger = 0;
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { trigger = ole_get_trigger(m); });
    return trigger;
}

int32_t sf_ole_set_trigger_verb(int argc, ScriptValue* argv) {
    const std::string verb = sfstr_arg(argc, argv, 1);
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_set_trigger_verb(m, verb.c_str()); });
    return 0;
}

MemHandle sf_ole_get_trigger_verb(int argc, ScriptValue* argv) {
    char verb[kTriggerVerbSize] = {};
    with_ole_member(icon_arg(argc, argv), [&](uint8_t* m) { ole_get_trigger_verb(m, verb, sizeof verb); });
    // The buffer starts zeroed, so a missing object and an empty name both return 0 instead of a
    // text block.
    return verb[0] ? sfstr_block(verb) : 0;
}

}  // namespace

void sfole_install() {
    // The union member must match the handler's return type: text for a MemHandle, integer for an
    // int32_t.
    evsf_set_handler(31167, {.text = sf_ole_get_object_verbs});
    evsf_set_handler(31159, {.integer = sf_ole_do_verb});
    evsf_set_handler(31160, {.integer = sf_ole_iconize});
    evsf_set_handler(31161, {.integer = sf_ole_set_auto_update});
    evsf_set_handler(31162, {.integer = sf_ole_update_now});
    evsf_set_handler(31163, {.integer = sf_ole_set_trigger});
    evsf_set_handler(31164, {.integer = sf_ole_get_trigger});
    evsf_set_handler(31165, {.integer = sf_ole_set_trigger_verb});
    evsf_set_handler(31166, {.text = sf_ole_get_trigger_verb});
}
