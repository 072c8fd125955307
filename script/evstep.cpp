// The interpreter's opcodes.  Counts read from the block (call arguments,
// duplications) are checked against the values the run has pushed: a run
// never reaches below its own first value.
#include <cstdlib>
#include <cstring>

#include "script/evblk.h"
#include "script/evlock.h"
#include "script/evname.h"
#include "script/evops.h"
#include "script/evrun.h"
#include "script/evrunint.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/list.h"
#include "shell/symd.h"

namespace {

void set_ref(ScriptValue* v, const EvVarRef& r) {
    ev_value_clear(v);
    v->bytes[1] = EV_REF;
    mem_put_u16(v->bytes + 2, r.id);
    mem_put_u16(v->bytes + 4, static_cast<uint16_t>(r.flag));
    mem_put_u16(v->bytes + 6, r.icon_index);
}

EvVarRef ref_of(const ScriptValue* v) {
    return EvVarRef{mem_get_u16(v->bytes + 2), static_cast<int16_t>(mem_get_u16(v->bytes + 4)), mem_get_u16(v->bytes + 6)};
}

// The icon a reference names: the running icon's file with its icon index,
// 0 when there is none (or the icon came from an expression).
NodeId target_icon(const EvVarRef& r) {
    if (r.flag || !r.icon_index) return 0;
    return nd_make_id(nd_file_of(evr_icon()), r.icon_index);
}

// The variable's value in the icon's scope (0: the running icon's), owned
// by `out` (a copy of what the store lends).
void read_variable_at(uint16_t id, NodeId icon, ScriptValue* out) {
    ev_value_clear(out);
    const EvVariableStore* s = ev_variable_store();
    ScriptValue lent;
    ev_value_clear(&lent);
    if (s && s->get_value) s->get_value(evr_icon(), icon, id, &lent);
    if (ev_value_copy(out, &lent) == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
}

void read_variable(const EvVarRef& r, ScriptValue* out) { read_variable_at(r.id, target_icon(r), out); }

void assign(const EvVarRef& r, const ScriptValue* value) {
    if (ev_assign_locked()) {
        ev_set_error(EVR_ERR_ASSIGNMENT);
        return;
    }
    const EvVariableStore* s = ev_variable_store();
    if (s && s->set_value) {
        int e = s->set_value(evr_icon(), target_icon(r), r.id, value);
        if (e == EV_ERR_NO_MEMORY || e == EVR_ERR_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    }
}

// A reference is read through its variable.
void deref(ScriptValue* v) {
    if (ev_type(v) != EV_REF) return;
    EvVarRef r = ref_of(v);
    read_variable(r, v);
}

// The file whose icons a designator names: the binding icon's when the
// running icon's file is a library and a binding icon is set (a library
// icon's expression then reaches the icons of the file it runs for), else
// the running icon's own.
int designated_file(NodeId run) {
    int file = nd_file_of(run);
    NodeId binding = exvar_get_binding_icon();
    return binding && nd_file_is_library(file) ? nd_file_of(binding) : file;
}

// The icon named by a designator value (a title or an icon id) in the
// designated file, with the variable rebound by name to that file when it
// is not the running icon's; 0 when there is no such icon or counterpart.
NodeId designated_icon(ScriptValue* d, EvVarRef* r) {
    NodeId run = evr_icon();
    int file = designated_file(run);
    NodeId icon = 0;
    if (ev_type(d) == EV_STRING) {
        const char* title = exvar_lock_text(d);
        uint16_t index = 0;
        int e = title[0] ? ev_find_icon_by_title(file, title, &index) : 1;
        exvar_unlock_text(d);
        if (!e) icon = nd_make_id(file, index);
    } else {
        ev_value_convert(d, EV_INT);
        NodeId id = static_cast<NodeId>(ev_get_int(d));
        if (nd_is_valid(id) && nd_file_of(id) == file) icon = id;
    }
    if (icon && file != nd_file_of(run)) {
        int bound = 0;
        if (exvar_translate_variable(nd_file_of(run), r->id, file, &bound) || bound <= 0) return 0;
        r->id = static_cast<uint16_t>(bound);
    }
    return icon;
}

// 21 and 31: the designator on top becomes the variable's value in that
// icon's scope, or a reference to it; an icon not found gives the empty
// value without an error, as does a reference to an icon of another file.
void icon_variable(EvRun* run, int operand, bool as_reference) {
    ScriptValue* top = evr_peek(run);
    EvVarRef r = ev_varref_read(evr_const(operand));
    NodeId icon = designated_icon(top, &r);
    ev_value_free(top);
    ev_value_clear(top);
    if (!icon) return;
    r.flag = 0;
    r.icon_index = static_cast<uint16_t>(icon & 0xFFFF);
    if (!as_reference) read_variable_at(r.id, icon, top);
    else if (nd_file_of(icon) == nd_file_of(evr_icon())) set_ref(top, r);
}

void call(EvRun* run, int operand) {
    const uint8_t* c = evr_const(operand);
    int argc = static_cast<int16_t>(mem_get_u16(c));
    int id = mem_get_u16(c + 2);
    ScriptValue* args = evr_top_n(run, argc);
    if (!args) return;
    ScriptValue result;
    ev_value_clear(&result);
    if (evsf_entry(id)) {
        evsf_call_if_system(evr_icon(), id, argc, args, &result);
    } else if (const EvUserCode* uc = ev_user_code(); uc && uc->call) {
        uc->call(evr_icon(), id, argc, args, &result);
    }
    for (int i = 0; i < argc; ++i) evr_drop(run);
    *evr_push() = result;
}

// 29: the container below the subscript becomes its element (the empty
// value when there is none); true when the element exists.
bool element_read(EvRun* run) {
    ScriptValue sub;
    evr_pop(run, &sub);
    ScriptValue* top = evr_peek(run);
    deref(top);
    ScriptValue element;
    ev_value_clear(&element);
    int e = EV_ERR_BAD;
    if (ev_type(top) == EV_PROPLIST || ev_type(top) == EV_EVENT) {
        e = list_value_get_prop(top, &sub, &element);
    } else if (ev_is_list_type(top)) {
        ev_value_convert(&sub, EV_INT);
        e = list_value_get_at(top, ev_get_int(&sub), &element);
    }
    ev_value_free(&sub);
    ev_value_free(top);
    *top = element;
    return e == 0;
}

// 30: the container below the subscript and the value gets the value; the
// value takes the container's place.
void element_write(EvRun* run) {
    ScriptValue value, sub;
    evr_pop(run, &value);
    evr_pop(run, &sub);
    ScriptValue* top = evr_peek(run);
    deref(top);
    int e = 0;
    if (ev_type(top) == EV_PROPLIST || ev_type(top) == EV_EVENT) {
        e = list_value_set_prop(top, &sub, &value);
    } else if (ev_is_list_type(top)) {
        ev_value_convert(&sub, EV_INT);
        e = list_value_set_at(top, ev_get_int(&sub), &value);
    }
    if (e == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    ev_value_free(&sub);
    ev_value_free(top);
    *top = value;
}

// 32: the value is assigned to the reference below it, which it replaces.
void assign_to_reference(EvRun* run) {
    ScriptValue value;
    evr_pop(run, &value);
    ScriptValue below;
    evr_pop(run, &below);
    if (ev_type(&below) == EV_REF) assign(ref_of(&below), &value);
    ev_value_free(&below);
    *evr_push() = value;
}

// 33 and 34: one step of repeat-with-in (see the compiler's loop layout).
void step_in(EvRun* run, bool element) {
    ScriptValue list;
    evr_pop(run, &list);
    ScriptValue* counter = evr_peek(run);
    ScriptValue copy;
    ev_value_copy(&copy, counter);
    ev_value_free(counter);
    *counter = list;
    *evr_push() = copy;
    if (ev_get_error()) return;
    if (element_read(run)) {
        if (element) element_write(run);
        else assign_to_reference(run);
        ev_value_set_int(1, evr_peek(run));
        return;
    }
    evr_drop(run);
    if (element) evr_drop(run);
    ScriptValue* top = evr_peek(run);
    ev_value_free(top);
    ev_value_set_int(0, top);
}

// 35: the top n values again, in order; negative n reads references.
void duplicate(EvRun* run, int operand) {
    int n = std::abs(operand);
    ScriptValue* from = evr_top_n(run, n);
    if (!from) return;
    for (int i = 0; i < n; ++i) {
        ScriptValue* dst = evr_push();
        if (ev_value_copy(dst, from + i) == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
        if (operand < 0) deref(dst);
    }
}

void new_list(uint8_t kind) {
    ScriptValue* v = evr_push();
    if (!list_value_new(kind, 0, v)) ev_set_error(EVR_ERR_MEMORY);
}

void list_add(EvRun* run, bool with_name) {
    ScriptValue value, name;
    evr_pop(run, &value);
    ev_value_clear(&name);
    if (with_name) evr_pop(run, &name);
    ScriptValue* list = evr_peek(run);
    int e = with_name ? list_value_add_prop(list, &name, &value) : list_value_append(list, &value);
    if (e == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    ev_value_free(&value);
    ev_value_free(&name);
}

void push_string(int operand, bool translate) {
    const char* text = reinterpret_cast<const char*>(evr_const(operand));
    ScriptValue* v = evr_push();
    const EvCharMap* cm = ev_char_map();
    if (!translate || !cm || !cm->script_flag || !cm->script_flag() || !cm->translate) {
        ev_value_set_pointer(v, text);
        return;
    }
    if (!ev_value_set_text(v, text)) {
        ev_set_error(EVR_ERR_MEMORY);
        return;
    }
    char* own = const_cast<char*>(exvar_lock_text(v));
    cm->translate(own, 2, 1);
    exvar_unlock_text(v);
}

void push_real(int operand) {
    const uint8_t* c = evr_const(operand);
    uint64_t bits = mem_get_u32(c) | (static_cast<uint64_t>(mem_get_u32(c + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    ev_value_set_real(d, evr_push());
}

int binary(EvRun* run, int op, bool compare) {
    ScriptValue right;
    evr_pop(run, &right);
    ScriptValue* left = evr_peek(run);
    deref(left);
    deref(&right);
    int e, result = 0;
    if (compare) {
        ScriptValue l;
        ev_value_copy(&l, left);
        e = evo_compare(&l, &right, op, &result);
        ev_value_free(&l);
        ev_value_set_int(result, evr_push());
    } else {
        e = evo_binary(left, &right, op);
    }
    ev_value_free(&right);
    if (e) ev_set_error(e);
    return -1;
}

}  // namespace

int evr_step(EvRun* run, int op, int operand) {
    switch (op) {
        case OP_REAL: push_real(operand); break;
        case OP_STRING: case OP_STRING_MAP: push_string(operand, false); break;
        case OP_STRING_XLAT: push_string(operand, true); break;
        case OP_SHORT: ev_value_set_int(operand, evr_push()); break;
        case OP_LONG: ev_value_set_int(static_cast<int32_t>(mem_get_u32(evr_const(operand))), evr_push()); break;
        case OP_VAR: read_variable(ev_varref_read(evr_const(operand)), evr_push()); break;
        case OP_VARREF: set_ref(evr_push(), ev_varref_read(evr_const(operand))); break;
        case OP_ASSIGN_VAR: assign(ev_varref_read(evr_const(operand)), evr_peek(run)); break;
        case OP_UNARY: {
            ScriptValue* v = evr_peek(run);
            deref(v);
            if (int e = evo_unary(v, operand)) ev_set_error(e);
            break;
        }
        case OP_ARITH: return binary(run, operand, false);
        case OP_COMPARE: return binary(run, operand, true);
        case OP_CALL: call(run, operand); break;
        case OP_DROP_UNDER: {
            ScriptValue top;
            evr_pop(run, &top);
            ScriptValue* below = evr_peek(run);
            ev_value_free(below);
            *below = top;
            break;
        }
        case OP_AND: case OP_OR: {
            ScriptValue* top = evr_peek(run);
            int truth = ev_value_truth(top);
            if (truth == (op == OP_AND)) {
                evr_drop(run);
                break;
            }
            ev_value_free(top);
            ev_value_set_int(truth, top);
            return operand;
        }
        case OP_JUMP_FALSE: {
            ScriptValue v;
            evr_pop(run, &v);
            int truth = ev_value_truth(&v);
            ev_value_free(&v);
            return truth ? -1 : operand;
        }
        case OP_JUMP: return operand;
        case OP_POP: evr_drop(run); break;
        case OP_ICON_VAR: icon_variable(run, operand, false); break;
        case OP_ICON_VARREF: icon_variable(run, operand, true); break;
        case OP_SYMBOL:
            ev_value_set_symbol(symd_string_to_symbol(reinterpret_cast<const char*>(evr_const(operand)), 1), evr_push());
            break;
        case OP_NEW_LIST: new_list(EV_LIST); break;
        case OP_NEW_PROPLIST: new_list(EV_PROPLIST); break;
        case OP_APPEND: list_add(run, false); break;
        case OP_ADD_PROP: list_add(run, true); break;
        case OP_ELEMENT: element_read(run); break;
        case OP_SET_ELEMENT: element_write(run); break;
        case OP_ASSIGN: assign_to_reference(run); break;
        case OP_STEP_IN: step_in(run, false); break;
        case OP_STEP_IN_ELEMENT: step_in(run, true); break;
        case OP_DUP: duplicate(run, operand); break;
        default: ev_set_error(EVR_ERR_INVALID); break;
    }
    return -1;
}
