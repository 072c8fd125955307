// CallTarget: a system function run by the target player (the player
// window this one was started for).  The request carries the function's
// id and arguments; the answer carries the target's code and three values:
// the result, a message (empty for none) and the target's IOStatus.
#include <vector>

#include "script/everr.h"
#include "script/evsf.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sfevalint.h"
#include "script/sfstrint.h"
#include "script/svid.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "shell/wizard.h"

namespace {

constexpr int ERR_CANNOT_CALL = 18;
constexpr int ERR_UNDEFINED = 21;
constexpr int ERR_TOO_MANY = 15;
constexpr int ERR_TOO_FEW = 29;
constexpr int ERR_NOT_ON_TARGET = 47;
constexpr int ERR_NO_TARGET = 48;
constexpr int kInCallTarget = 7754;   // "in CallTarget"
constexpr uint8_t WIZ_SYMBOL_TEXT = 20, WIZ_LIST_TEXT = 19;

// A value as it travels: strings, integers and reals as they are, symbols
// by name, lists, rects and points in their text form.  Other types keep
// their type, which the packet refuses (52).
WizValue to_wire(const ScriptValue* v) {
    WizValue w;
    w.type = ev_type(v);
    switch (w.type) {
        case EV_STRING: w.text = sfstr_arg(1, v, 0); break;
        case EV_INT: w.integer = ev_get_int(v); break;
        case EV_REAL: w.real = ev_get_real(v); break;
        case EV_SYMBOL:
        case EV_RECT:
        case EV_POINT:
        case EV_LIST:
        case EV_PROPLIST:
        case EV_EVENT: {
            w.type = w.type == EV_SYMBOL ? WIZ_SYMBOL_TEXT : WIZ_LIST_TEXT;
            ScriptValue copy;
            ev_value_copy(&copy, v);
            ev_value_convert(&copy, EV_STRING);
            w.text = sfstr_arg(1, &copy, 0);
            ev_value_free(&copy);
            break;
        }
        default: break;
    }
    return w;
}

// The answer's result value; a type that this side cannot hold is empty.
void from_wire(const WizValue& w, ScriptValue* out) {
    ev_value_clear(out);
    switch (w.type) {
        case EV_STRING:
        case WIZ_LIST_TEXT: ev_value_set_text(out, w.text.c_str()); break;
        case EV_INT: ev_value_set_int(w.integer, out); break;
        case EV_REAL: ev_value_set_real(w.real, out); break;
        case WIZ_SYMBOL_TEXT: ev_value_set_symbol(symd_string_to_symbol(w.text.c_str(), 0), out); break;
        default: break;
    }
}

// The code's text when the target sent no message: 18 names CallTarget,
// 21 and 47 the function.
MemHandle message_of(int code, const std::string& name) {
    std::string insert;
    if (code == ERR_CANNOT_CALL) {
        char buf[64];
        str_load(buf, sizeof buf, kInCallTarget, 0);
        insert = buf;
    } else if (code == ERR_UNDEFINED || code == ERR_NOT_ON_TARGET) {
        insert = name;
    }
    int length = insert.empty() ? 0 : str_char_count(insert.c_str());
    return ev_error_text(code, insert.c_str(), 0, length);
}

// The function's id when the target may run it with this many arguments;
// else 0 and *code the reason.
int callable(const std::string& name, int args, int* code) {
    int id = evsf_find(name.c_str());
    *code = 0;
    if (!evsf_entry(id)) *code = ERR_UNDEFINED;
    else if (!evsf_has_flag(id, SF_TARGET)) *code = ERR_NOT_ON_TARGET;
    else if (args < evsf_min_args(id)) *code = ERR_TOO_FEW;
    else if (args > evsf_max_args(id)) *code = ERR_TOO_MANY;
    return *code ? 0 : id;
}

}  // namespace

// CallTarget(function name [, arguments ...])
ScriptValue* sf_call_target(ScriptValue* result, int argc, ScriptValue* argv) {
    NodeId caller = evsf_calling_icon();
    ev_value_clear(result);
    std::string name = sfstr_arg(argc, argv, 0);
    int code = 0;
    int id = callable(name, argc > 0 ? argc - 1 : 0, &code);
    if (!id) {
        sfev_report(caller, code, message_of(code, name));
        return result;
    }
    std::vector<WizValue> values;
    for (int i = 1; i < argc; ++i) values.push_back(to_wire(&argv[i]));
    uint32_t word = 0;
    std::vector<WizValue> answer;
    code = wizard_call_target(static_cast<uint32_t>(id), values, &word, &answer);
    bool answered = code == 0 && answer.size() == 3;
    if (code == 0) code = static_cast<int32_t>(word);
    if (answered) {
        from_wire(answer[0], result);
        if (evsf_has_flag(id, SF_IOSTATUS)) exvar_set_int(caller, SVID_IOStatus, 0, answer[2].integer);
        if (code >= ERR_NO_TARGET && code <= ERR_NO_TARGET + 3) {
            ev_value_free(result);
            ev_value_set_int(code, result);
        }
    }
    const std::string message = answered ? answer[1].text : "";
    if (message.empty()) {
        sfev_report(caller, code, message_of(code, name));
    } else {
        exvar_set_int(caller, SVID_EvalStatus, 0, code);
        exvar_set_text(caller, SVID_EvalMessage, 0, message.c_str());
    }
    return result;
}
