// The interpreter's machine: the value stack, the instruction loop and the
// opcodes that move values.  Constants are used in place from the locked
// block, short integers are immediate, and the stack is a fixed array, so
// instructions on numbers allocate nothing.
#include "script/evrun.h"

#include <cstdlib>
#include <cstring>

#include "script/evblk.h"
#include "script/evlock.h"
#include "script/evname.h"
#include "script/evops.h"
#include "script/evrunint.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include <climits>
#include "script/list.h"
#include "shell/symd.h"

namespace {

// 40 slots and a spare above them that absorbs pushes after an overflow.
ScriptValue g_stack[EV_STACK_SLOTS + 1];
int g_sp = 0;
NodeId g_icon = 0;
EvBlockView g_block{};

ScriptValue* spare() {
    ScriptValue* s = &g_stack[EV_STACK_SLOTS];
    ev_value_free(s);
    ev_value_clear(s);
    return s;
}

}  // namespace

ScriptValue* evr_push() {
    if (g_sp >= EV_STACK_SLOTS) {
        ev_set_error(EVR_ERR_TOO_COMPLEX);
        return spare();
    }
    ScriptValue* v = &g_stack[g_sp++];
    ev_value_clear(v);
    return v;
}

// Below the run's first value there is nothing to take: an empty value.
void evr_pop(EvRun* run, ScriptValue* out) {
    if (g_sp <= run->base) {
        ev_value_clear(out);
        return;
    }
    *out = g_stack[--g_sp];
}

void evr_drop(EvRun* run) {
    ScriptValue v;
    evr_pop(run, &v);
    ev_value_free(&v);
}

ScriptValue* evr_peek(EvRun* run) {
    if (g_sp <= run->base) {
        ev_set_error(EVR_ERR_UNDERFLOW);
        return spare();
    }
    return &g_stack[g_sp - 1];
}

// The n values below the top, or null (error -4) when the run has fewer.
ScriptValue* evr_top_n(EvRun* run, int n) {
    if (n < 0 || g_sp - run->base < n) {
        ev_set_error(EVR_ERR_UNDERFLOW);
        return nullptr;
    }
    return &g_stack[g_sp - n];
}

const uint8_t* evr_const(int operand) { return g_block.data + static_cast<uint16_t>(operand); }

NodeId evr_icon() { return g_icon; }

int ev_stack_depth() { return g_sp; }
NodeId ev_get_run_icon() { return g_icon; }

namespace {

// Both can change only inside a called function, but the check is made
// before every instruction, as cheaply as the installed probes allow.
inline bool changed_under_run(const EvRun* run) {
    return (run->window_probe && run->window_probe() != run->window) ||
           (run->suspended_probe && (run->suspended_probe() != 0) != run->suspended);
}

// Values that own nothing: moving or dropping them needs no release.
inline bool owns_nothing(const ScriptValue* v) {
    uint8_t t = v->bytes[1];
    return t == EV_INT || t == EV_REAL || t == EV_SYMBOL || t == EV_REF ||
           (t == EV_STRING && v->bytes[2] != EV_TEXT_BLOCK);
}

// The top two values of the run when both are integers.
inline bool two_integers(const EvRun* run) {
    return g_sp - run->base >= 2 && g_stack[g_sp - 1].bytes[1] == EV_INT && g_stack[g_sp - 2].bytes[1] == EV_INT;
}

// Integer + - * whose result fits, done in place; false for the general path.
inline bool integer_arithmetic(const EvRun* run, int op) {
    if (!two_integers(run) || (op != TK_PLUS && op != TK_MINUS && op != TK_MUL)) return false;
    int64_t x = ev_get_int(&g_stack[g_sp - 2]), y = ev_get_int(&g_stack[g_sp - 1]);
    int64_t r = op == TK_PLUS ? x + y : op == TK_MINUS ? x - y : x * y;
    if (r < INT32_MIN || r > INT32_MAX) return false;
    --g_sp;
    ev_value_set_int(static_cast<int32_t>(r), &g_stack[g_sp - 1]);
    return true;
}

inline bool integer_compare(const EvRun* run, int op) {
    if (!two_integers(run) || op < TK_EQ || op > TK_NE || g_sp > EV_STACK_SLOTS) return false;
    int32_t x = ev_get_int(&g_stack[g_sp - 2]), y = ev_get_int(&g_stack[g_sp - 1]);
    bool r = op == TK_EQ ? x == y : op == TK_GT ? x > y : op == TK_LT ? x < y : op == TK_LE ? x <= y
           : op == TK_GE ? x >= y : x != y;
    ev_value_set_int(r ? 1 : 0, &g_stack[g_sp - 1]);
    return true;
}

// A plain value of a variable (a number, symbol or reference) pushed as
// it is; false for values the general path copies.
inline bool plain_variable(int operand) {
    const EvVariableStore* store = ev_variable_store();
    if (g_sp >= EV_STACK_SLOTS || !store || !store->get_value) return false;
    EvVarRef r = ev_varref_read(g_block.data + static_cast<uint16_t>(operand));
    if (r.flag || r.icon_index) return false;
    ScriptValue lent;
    ev_value_clear(&lent);
    store->get_value(g_icon, 0, r.id, &lent);
    uint8_t t = lent.bytes[1];
    if (t == EV_INT || t == EV_REAL || t == EV_SYMBOL || t == EV_REF) {
        g_stack[g_sp++] = lent;
    } else {
        ScriptValue* slot = &g_stack[g_sp++];
        if (ev_value_copy(slot, &lent) == EV_ERR_NO_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    }
    return true;
}

// Duplicates of plain values are plain copies.
inline bool plain_duplicate(const EvRun* run, int n) {
    if (n <= 0 || g_sp - run->base < n || g_sp + n > EV_STACK_SLOTS) return false;
    for (int i = g_sp - n; i < g_sp; ++i) {
        if (!owns_nothing(&g_stack[i]) || g_stack[i].bytes[1] == EV_STRING) return false;
    }
    for (int i = 0; i < n; ++i) g_stack[g_sp + i] = g_stack[g_sp - n + i];
    g_sp += n;
    return true;
}

// {32} with a plain value above a reference to a variable of the running
// icon: the store gets the value, which takes the reference's place.
inline bool plain_assign(const EvRun* run) {
    const EvVariableStore* store = ev_variable_store();
    if (g_sp - run->base < 2 || !store || !store->set_value || ev_assign_locked()) return false;
    ScriptValue* value = &g_stack[g_sp - 1];
    ScriptValue* ref = &g_stack[g_sp - 2];
    uint8_t t = value->bytes[1];
    if (ref->bytes[1] != EV_REF || (t != EV_INT && t != EV_REAL && t != EV_SYMBOL)) return false;
    if (mem_get_u16(ref->bytes + 4) || mem_get_u16(ref->bytes + 6)) return false;
    int e = store->set_value(g_icon, 0, mem_get_u16(ref->bytes + 2), value);
    if (e == EV_ERR_NO_MEMORY || e == EVR_ERR_MEMORY) ev_set_error(EVR_ERR_MEMORY);
    *ref = *value;
    --g_sp;
    return true;
}

// The opcodes that most loops are made of, on plain values; false sends
// the instruction to the general path.
inline bool fast_step(EvRun* run, int op, int operand, int32_t* pc) {
    switch (op) {
        case OP_VAR: return plain_variable(operand);
        case OP_DUP: return plain_duplicate(run, operand);
        case OP_ASSIGN: return plain_assign(run);
        case OP_SHORT:
            if (g_sp >= EV_STACK_SLOTS) return false;
            ev_value_set_int(operand, &g_stack[g_sp++]);
            return true;
        case OP_ARITH: return integer_arithmetic(run, operand);
        case OP_COMPARE: return integer_compare(run, operand);
        case OP_JUMP: *pc = operand; return true;
        case OP_VARREF: {
            if (g_sp >= EV_STACK_SLOTS) return false;
            ScriptValue* v = &g_stack[g_sp++];
            EvVarRef r = ev_varref_read(g_block.data + static_cast<uint16_t>(operand));
            ev_value_clear(v);
            v->bytes[1] = EV_REF;
            mem_put_u16(v->bytes + 2, r.id);
            mem_put_u16(v->bytes + 4, static_cast<uint16_t>(r.flag));
            mem_put_u16(v->bytes + 6, r.icon_index);
            return true;
        }
        case OP_JUMP_FALSE: {
            if (g_sp <= run->base || g_stack[g_sp - 1].bytes[1] != EV_INT) return false;
            if (ev_get_int(&g_stack[--g_sp]) == 0) *pc = operand;
            return true;
        }
        case OP_POP:
            if (g_sp <= run->base || !owns_nothing(&g_stack[g_sp - 1])) return false;
            --g_sp;
            return true;
        case OP_DROP_UNDER:
            if (g_sp - run->base < 2 || !owns_nothing(&g_stack[g_sp - 2])) return false;
            g_stack[g_sp - 2] = g_stack[g_sp - 1];
            --g_sp;
            return true;
        default: return false;
    }
}

// The instruction loop.
void interpret(EvRun* run) {
    const uint8_t* code = g_block.data + g_block.code_start;
    int32_t count = static_cast<int32_t>((g_block.code_end - g_block.code_start) / 4);
    int32_t pc = 0;
    if (ev_get_error()) return;
    while (pc < count) {
        if (changed_under_run(run)) {
            ev_set_error(EVR_ERR_ABANDONED);
            return;
        }
        int op = static_cast<int16_t>(mem_get_u16(code + pc * 4));
        int operand = static_cast<int16_t>(mem_get_u16(code + pc * 4 + 2));
        if (op == OP_END) return;
        ++pc;
        // The fast steps never set the error word; every other step may.
        if (fast_step(run, op, operand, &pc)) continue;
        int jump = evr_step(run, op, operand);
        if (jump >= 0) pc = jump;
        if (ev_get_error()) return;
    }
}

// Exactly one value is left above the run's start: the result, or the
// empty value after an error or when the code left none or several.
void finish(EvRun* run) {
    int left = g_sp - run->base;
    if (ev_get_error() || left > 1) {
        while (g_sp > run->base) evr_drop(run);
    }
    if (g_sp == run->base) evr_push();
}

}  // namespace

int ev_run_block(NodeId icon, const uint8_t* block, uint32_t size, ScriptValue* result, int allow_assign) {
    ev_value_clear(result);
    EvBlockView view;
    if (ev_validate_block(block, size, &view)) return EVR_ERR_INVALID;
    NodeId saved_icon = g_icon;
    EvBlockView saved_block = g_block;
    int saved_error = ev_get_error();
    g_icon = icon;
    g_block = view;
    ev_set_error(0);
    if (!allow_assign) ev_assign_lock();
    EvRun run{g_sp, ev_run_window(), ev_run_suspended() != 0, ev_window_probe(), ev_suspended_probe()};
    interpret(&run);
    finish(&run);
    evr_pop(&run, result);
    if (ev_type(result) == EV_STRING && ev_text_kind(result) == EV_TEXT_POINTER) {
        ScriptValue pointer = *result;
        if (ev_value_copy(result, &pointer) && !ev_get_error()) ev_set_error(EVR_ERR_MEMORY);
    }
    int e = ev_get_error();
    if (!allow_assign) ev_assign_unlock();
    g_icon = saved_icon;
    g_block = saved_block;
    ev_set_error(saved_error);
    return e == EVR_ERR_ABANDONED ? 0 : e;
}
