// The expression interpreter: a stack machine over the 4-byte instructions
// of a compiled block (evblk.h), run in the scope of an icon.  One process-
// wide value stack of 40 slots is shared by nested runs (a function that
// evaluates code runs above its caller's values).
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

constexpr int EV_STACK_SLOTS = 40;

// Error-word values the interpreter sets itself.
constexpr int EVR_ERR_INVALID = -1;      // bad opcode, or a block that fails validation
constexpr int EVR_ERR_OPERATOR = -3;     // bad operator code
constexpr int EVR_ERR_UNDERFLOW = -4;    // a value taken that the run does not have
constexpr int EVR_ERR_ABANDONED = -6;    // the presentation or the run's suspension changed
constexpr int EVR_ERR_TOO_COMPLEX = 10;
constexpr int EVR_ERR_MEMORY = 11;
constexpr int EVR_ERR_ASSIGNMENT = 12;

// Longest text a concatenation makes, in bytes without the NUL.
constexpr int EV_MAX_CONCAT = 30000;

// Runs the block (`size` bytes held, locked by the caller) in the icon's
// scope and moves its one result into *result (which the caller then
// owns).  Unless assignments are allowed, the assignment lock is held for
// the run.  Returns the run's error code; an abandoned run returns 0.  The
// running icon, the error word and the current block of an enclosing run
// are restored on return.
int ev_run_block(NodeId icon, const uint8_t* block, uint32_t size, ScriptValue* result, int allow_assign);
NodeId ev_get_run_icon();
// Values on the stack (all runs); for tests of nesting and cleanliness.
int ev_stack_depth();
