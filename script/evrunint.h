// The interpreter's internals shared by the machine (evrun.cpp) and the
// opcodes (evstep.cpp).
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "script/evrun.h"
#include "store/nd.h"

struct EvRun {
    int base;                    // stack index of the run's first value
    uint32_t window;             // the presentation window when the run began
    bool suspended;              // the kernel's suspended flag when the run began
    uint32_t (*window_probe)();  // the probes of both, null when none is installed
    int (*suspended_probe)();
};

// The value stack: 40 slots and a spare above them that absorbs pushes
// after an overflow; evr_sp is the next free slot.
extern ScriptValue evr_stack_slots[EV_STACK_SLOTS + 1];
extern int evr_sp;

ScriptValue* evr_push();
void evr_pop(EvRun* run, ScriptValue* out);
void evr_drop(EvRun* run);
ScriptValue* evr_peek(EvRun* run);
ScriptValue* evr_top_n(EvRun* run, int n);
const uint8_t* evr_const(int operand);
NodeId evr_icon();
// One instruction; the instruction number to go on at, or -1 for the next.
int evr_step(EvRun* run, int op, int operand);

struct EvdProgram;
// Runs a decoded program from its first instruction (evloop.cpp).
void ev_interpret(EvRun* run, const EvdProgram* program);
