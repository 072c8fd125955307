// The interpreter's machine: the value stack, its primitives and the run
// of a block (the instruction loop is evloop.cpp).  Constants are used in
// place from the locked block, short integers are immediate, and the stack
// is a fixed array, so instructions on numbers allocate nothing.
#include "script/evrun.h"

#include <cstdlib>
#include <cstring>

#include "script/evblk.h"
#include "script/evdec.h"
#include "script/evlock.h"
#include "script/evname.h"
#include "script/evops.h"
#include "script/evrunint.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include "script/list.h"
#include "shell/symd.h"

// 40 slots and a spare above them that absorbs pushes after an overflow.
ScriptValue evr_stack_slots[EV_STACK_SLOTS + 1];
int evr_sp = 0;

namespace {

NodeId g_icon = 0;
EvBlockView g_block{};

ScriptValue* spare() {
    ScriptValue* s = &evr_stack_slots[EV_STACK_SLOTS];
    ev_value_free(s);
    ev_value_clear(s);
    return s;
}

}  // namespace

ScriptValue* evr_push() {
    if (evr_sp >= EV_STACK_SLOTS) {
        ev_set_error(EVR_ERR_TOO_COMPLEX);
        return spare();
    }
    ScriptValue* v = &evr_stack_slots[evr_sp++];
    ev_value_clear(v);
    return v;
}

// Below the run's first value there is nothing to take: an empty value.
void evr_pop(EvRun* run, ScriptValue* out) {
    if (evr_sp <= run->base) {
        ev_value_clear(out);
        return;
    }
    *out = evr_stack_slots[--evr_sp];
}

void evr_drop(EvRun* run) {
    ScriptValue v;
    evr_pop(run, &v);
    ev_value_free(&v);
}

ScriptValue* evr_peek(EvRun* run) {
    if (evr_sp <= run->base) {
        ev_set_error(EVR_ERR_UNDERFLOW);
        return spare();
    }
    return &evr_stack_slots[evr_sp - 1];
}

// The n values below the top, or null (error -4) when the run has fewer.
ScriptValue* evr_top_n(EvRun* run, int n) {
    if (n < 0 || evr_sp - run->base < n) {
        ev_set_error(EVR_ERR_UNDERFLOW);
        return nullptr;
    }
    return &evr_stack_slots[evr_sp - n];
}

const uint8_t* evr_const(int operand) { return g_block.data + static_cast<uint16_t>(operand); }

NodeId evr_icon() { return g_icon; }

int ev_stack_depth() { return evr_sp; }
NodeId ev_get_run_icon() { return g_icon; }

namespace {

// Exactly one value is left above the run's start: the result, or the
// empty value after an error or when the code left none or several.
void finish(EvRun* run) {
    int left = evr_sp - run->base;
    if (ev_get_error() || left > 1) {
        while (evr_sp > run->base) evr_drop(run);
    }
    if (evr_sp == run->base) evr_push();
}

}  // namespace

int ev_run_block(NodeId icon, const uint8_t* block, uint32_t size, ScriptValue* result, int allow_assign) {
    ev_value_clear(result);
    EvdProgram* program = evd_acquire(block, size);
    if (!program) return EVR_ERR_INVALID;
    NodeId saved_icon = g_icon;
    EvBlockView saved_block = g_block;
    int saved_error = ev_get_error();
    g_icon = icon;
    g_block = program->view;
    ev_set_error(0);
    if (!allow_assign) ev_assign_lock();
    EvRun run{evr_sp, ev_run_window(), ev_run_suspended() != 0, ev_window_probe(), ev_suspended_probe()};
    ev_interpret(&run, program);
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
    evd_release(program);
    ev_set_error(saved_error);
    return e == EVR_ERR_ABANDONED ? 0 : e;
}
