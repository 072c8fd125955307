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

bool changed_under_run(const EvRun* run) {
    return ev_run_window() != run->window || (ev_run_suspended() != 0) != run->suspended;
}

// The instruction loop.
void interpret(EvRun* run) {
    const uint8_t* code = g_block.data + g_block.code_start;
    int32_t count = static_cast<int32_t>((g_block.code_end - g_block.code_start) / 4);
    int32_t pc = 0;
    while (pc < count) {
        if (ev_get_error()) return;
        if (changed_under_run(run)) {
            ev_set_error(EVR_ERR_ABANDONED);
            return;
        }
        int op = static_cast<int16_t>(mem_get_u16(code + pc * 4));
        int operand = static_cast<int16_t>(mem_get_u16(code + pc * 4 + 2));
        if (op == OP_END) return;
        ++pc;
        int jump = evr_step(run, op, operand);
        if (jump >= 0) pc = jump;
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
    EvRun run{g_sp, ev_run_window(), ev_run_suspended() != 0};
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
