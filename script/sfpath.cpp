// Path arguments of system functions.
#include "script/sfpath.h"

#include "script/exvar.h"
#include "script/sfsvc.h"
#include "shell/str.h"

char* sfpath_value_to_local(const ScriptValue* value, char* buffer, int size) {
    if (!value || !buffer || size < 1) return nullptr;
    // An installed hook alone decides the outcome, a null answer included; the type check and
    // plain copy below serve only when there is none.
    if (auto hook = evsf_services().xfsp_value_to_local_path) return hook(value, buffer, size);
    if (ev_type(value) != EV_STRING) return nullptr;
    str_copy(buffer, exvar_lock_text(value), size);
    exvar_unlock_text(value);
    return buffer;
}
