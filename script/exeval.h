// Running the expressions that icons store in their attributes: the
// attached calculation (attribute 1001) and option expressions (a repeat
// count, a time limit, a condition ...).  A Calculation icon has no
// executor: entering it runs its attached calculation.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

constexpr uint16_t EXEVAL_ATTACHED = 1001;
// The answer when the icon has no such expression.
constexpr int EXEVAL_NO_EXPRESSION = 1000;
// Option of a Calculation icon whose calculation runs elsewhere.
constexpr uint32_t EXEVAL_RUNS_ELSEWHERE = 0x2020780;

// Runs the expression stored under `attribute` in the scope icon (the icon
// itself when the scope is not a valid icon); *out receives the value,
// which the caller then owns.  The interpreter's code, or 1000 (and the
// empty value) when the icon has no such attribute.
int exeval_eval_property(NodeId icon, uint16_t attribute, ScriptValue* out, NodeId scope);
void exeval_run_attached(NodeId icon);
void exeval_run_in_scope(NodeId icon, NodeId scope);
int exeval_eval_bool(NodeId icon, uint16_t attribute, int fallback);
int32_t exeval_eval_int(NodeId icon, uint16_t attribute, int32_t fallback);
double exeval_eval_real(NodeId icon, uint16_t attribute, double fallback);
// A time limit in seconds (a real expression, 0 when missing) as
// milliseconds: not a number or below 0 gives 0, beyond 2147483647 ms
// gives 2147483647.
int32_t exeval_time_limit_ms(NodeId icon, uint16_t attribute);
int32_t exeval_seconds_to_ms(double seconds);

// The trigger pass that follows an attached calculation, so that triggers
// on the variables it changed fire at once (installed by the triggers).
void exeval_set_trigger_pass(void (*pass)());
