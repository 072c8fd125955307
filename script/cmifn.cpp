// The 59 tracking functions.  Each passes its arguments on as the function
// table's signature left them and answers the operation's result: a new
// text block for the functions with a string result, the integer payload
// for the others.  One template makes every handler, indexed by operation.
#include <array>
#include <cstring>
#include <utility>

#include "script/cmiint.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sfkern.h"

namespace {

template <int Op>
MemHandle text_handler(int argc, ScriptValue* argv) {
    ScriptValue result;
    cmi_call(&result, argc, Op, argv);
    ev_value_convert(&result, EV_STRING);
    const char* text = exvar_lock_text(&result);
    MemHandle block = mem_alloc_copy(text, static_cast<int32_t>(std::strlen(text) + 1));
    exvar_unlock_text(&result);
    ev_value_free(&result);
    return block;
}

template <int Op>
int32_t int_handler(int argc, ScriptValue* argv) {
    ScriptValue result;
    cmi_call(&result, argc, Op, argv);
    ev_value_convert(&result, EV_INT);
    int32_t value = ev_get_int(&result);
    ev_value_free(&result);
    return value;
}

template <size_t... Op>
constexpr std::array<SfHandler, sizeof...(Op)> text_handlers(std::index_sequence<Op...>) {
    return {SfHandler{.text = text_handler<static_cast<int>(Op)>}...};
}
template <size_t... Op>
constexpr std::array<SfHandler, sizeof...(Op)> int_handlers(std::index_sequence<Op...>) {
    return {SfHandler{.integer = int_handler<static_cast<int>(Op)>}...};
}

using Ops = std::make_index_sequence<CMI_OPERATION_COUNT + 1>;
constexpr std::array<SfHandler, CMI_OPERATION_COUNT + 1> kText = text_handlers(Ops{});
constexpr std::array<SfHandler, CMI_OPERATION_COUNT + 1> kInt = int_handlers(Ops{});

}  // namespace

void cmi_set_timed_out() { cmi_send(CMI_SetTimedOut); }

// Each function has the name of its operation; its result type in the
// function table chooses the form of its handler.
void cmi_install() {
    for (int op = 1; op <= CMI_OPERATION_COUNT; ++op) {
        int id = evsf_find(cmi_primary_name(op));
        const SystemFunctionEntry* e = evsf_entry(id);
        if (!e) continue;
        evsf_set_handler(id, e->result_type == EV_STRING ? kText[static_cast<size_t>(op)] : kInt[static_cast<size_t>(op)]);
    }
    cmi_install_variables();
    sfkern_offer_final_report(cmi_final_report);
}
