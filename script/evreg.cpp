// Translating statements on integers into their register form (evdec.h).
// The expression's instructions are followed with a stack of operands that
// stand for the values the interpreter would push: constants and variable
// reads stay operands until an operation takes them, so that `s + i * 2`
// becomes two register operations reading s, i and 2 where they are used.
#include <vector>

#include "shell/mem.h"
#include "script/evdec.h"
#include "script/evsf.h"
#include "script/evtok.h"

namespace {

constexpr int kArrayGet = SF_FIRST_ID + 58;
constexpr int kArraySet = SF_FIRST_ID + 59;

bool plain_ref(const EvVarRef& r) { return r.flag == 0 && r.icon_index == 0; }

struct Translation {
    EvdStatement* st;
    std::vector<EvdOperand> stack;
    size_t base;   // values pushed before the expression (the variable reference)
};

bool room_for(Translation* t, size_t extra) {
    size_t used = t->base + t->stack.size() + extra;
    if (used > EVD_REGISTERS) return false;
    if (used > t->st->room) t->st->room = static_cast<uint8_t>(used);
    return true;
}

bool push(Translation* t, EvdOperand o) {
    if (!room_for(t, 1)) return false;
    t->stack.push_back(o);
    return true;
}

// One operation taking the top `n` operands; its result is a register.
bool emit(Translation* t, uint8_t code, int16_t op, int n) {
    if (t->stack.size() < static_cast<size_t>(n) || t->st->count >= EVD_REGISTER_OPS) return false;
    EvdRegisterOpcode& o = t->st->ops[t->st->count++];
    size_t at = t->stack.size() - static_cast<size_t>(n);
    o.code = code;
    o.op = op;
    o.a = t->stack[at];
    o.b = n > 1 ? t->stack[at + 1] : EvdOperand{EVD_CONSTANT, 0};
    o.dst = static_cast<uint8_t>(at);
    t->stack.resize(at);
    return push(t, EvdOperand{EVD_IN_REGISTER, static_cast<int32_t>(at)});
}

bool is_arith(int op) { return op == TK_MUL || op == TK_PLUS || op == TK_MINUS; }
bool is_relation(int op) { return op >= TK_EQ && op <= TK_NE; }

// A call the form covers: ArrayGet(index) inside, ArraySet(index, value)
// as the statement's end (0: neither).
int call_kind(const EvdInstr& in) {
    int argc = static_cast<int16_t>(mem_get_u16(in.constant));
    int id = mem_get_u16(in.constant + 2);
    if (id == kArrayGet && argc == 1) return kArrayGet;
    if (id == kArraySet && argc == 2) return kArraySet;
    return 0;
}

// One instruction of the expression; false when the form does not cover it.
bool step(Translation* t, const EvdInstr& in) {
    switch (in.op) {
        case OP_SHORT: return push(t, EvdOperand{EVD_CONSTANT, in.operand});
        case OP_LONG: return push(t, EvdOperand{EVD_CONSTANT, in.value});
        case OP_VAR:
            if (!plain_ref(in.ref) || !evd_kept_variable(in.ref.id)) return false;
            return push(t, EvdOperand{EVD_VARIABLE, in.ref.id});
        case OP_ARITH:
            return is_arith(in.operand) && emit(t, EVD_R_ARITH, in.operand, 2);
        case OP_COMPARE:
            return is_relation(in.operand) && emit(t, EVD_R_RELATION, in.operand, 2);
        case OP_ELEMENT:
            return t->stack.size() >= 2 && t->stack[t->stack.size() - 2].kind == EVD_VARIABLE &&
                   emit(t, EVD_R_ELEMENT, 0, 2);
        case OP_CALL:
            return call_kind(in) == kArrayGet && emit(t, EVD_R_ARRAY_GET, 0, 1);
        default: return false;
    }
}

// The statement's last instruction before its pop: true when it ends the
// statement as the form covers it.
bool ends(Translation* t, const EvdInstr& in) {
    EvdStatement* st = t->st;
    size_t n = t->stack.size();
    if (t->base == 1 && in.op == OP_ASSIGN && n == 1) {
        st->end = EVD_END_ASSIGN;
        st->a = t->stack[0];
        return true;
    }
    if (t->base == 1 && in.op == OP_SET_ELEMENT && n == 2) {
        st->end = EVD_END_SET_ELEMENT;
    } else if (t->base == 0 && in.op == OP_CALL && n == 2 && call_kind(in) == kArraySet) {
        st->end = EVD_END_ARRAY_SET;
        st->array_set = kArraySet;
    } else {
        return false;
    }
    st->a = t->stack[0];
    st->b = t->stack[1];
    return true;
}

}  // namespace

bool evd_translate_statement(const std::vector<EvdInstr>& code, size_t i, EvdStatement* out) {
    *out = EvdStatement{};
    Translation t{out, {}, 0};
    size_t k = i;
    if (code[k].op == OP_VARREF) {
        if (!plain_ref(code[k].ref)) return false;
        out->variable = code[k].ref.id;
        t.base = 1;
        out->room = 1;
        ++k;
    }
    for (; k + 1 < code.size(); ++k) {
        if (ends(&t, code[k])) break;
        if (!step(&t, code[k])) return false;
    }
    if (k + 1 >= code.size() || code[k + 1].op != OP_POP) return false;
    k += 2;
    if (k < code.size() && code[k].op == OP_JUMP) {
        out->jumps = true;
        out->target = code[k].operand;
        ++k;
    }
    out->length = static_cast<int32_t>(k - i);
    return true;
}
