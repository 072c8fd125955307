// Icon expressions: a copy of the compiled block is run, so that the
// icon's chunk may move or unload while the code runs.
#include "script/exeval.h"

#include "script/evp.h"
#include "script/evrun.h"
#include "shell/mem.h"

namespace {

// Evaluation copies an icon's compiled attribute, runs it under a lock and frees the copy before
// returning. The typed readers share that path, then convert the value or use the caller's
// fallback. Attached calculations also switch the calculation context and discard their value. The
// hook held here is called after one has run for its own icon.
void (*g_trigger_pass)() = nullptr;

// The value of the expression, or `found` 0 when the icon has none.
int evaluate(NodeId icon, uint16_t attribute, ScriptValue* out, NodeId scope, int* found) {
    *found = 0;
    // Cleared before any early return, so callers can free the value on every path.
    ev_value_clear(out);
    MemHandle block = nd_copy_attr(icon, attribute);
    if (!block) return EXEVAL_NO_EXPRESSION;
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    if (!code) {
        mem_free(block);
        return EXEVAL_NO_EXPRESSION;
    }
    *found = 1;
    // A scope that is not a valid node falls back to the icon itself.
    int e = ev_run_block(nd_is_valid(scope) ? scope : icon, code, static_cast<uint32_t>(mem_get_size(block)), out, 1);
    mem_unlock(block);
    mem_free(block);
    return e;
}

// The attached calculation in the calculation context; true when it ran.
bool run_attached(NodeId icon, NodeId scope) {
    if (!nd_get_prop(icon, 1)) return false;
    int old = evp_set_calc_context(1);
    ScriptValue v;
    int e = exeval_eval_property(icon, EXEVAL_ATTACHED, &v, scope);
    // Putting back the previous context, not 0, keeps an enclosing calculation's setting intact.
    evp_set_calc_context(old);
    ev_value_free(&v);
    // A run that ended in another error still counts as having run.
    return e != EXEVAL_NO_EXPRESSION;
}

}  // namespace

void exeval_set_trigger_pass(void (*pass)()) { g_trigger_pass = pass; }

int exeval_eval_property(NodeId icon, uint16_t attribute, ScriptValue* out, NodeId scope) {
    int found;
    return evaluate(icon, attribute, out, scope, &found);
}

void exeval_run_attached(NodeId icon) {
    if (nd_get_prop(icon, EXEVAL_RUNS_ELSEWHERE)) return;
    if (run_attached(icon, icon) && g_trigger_pass) g_trigger_pass();
}

// Neither the runs-elsewhere property nor the trigger pass applies on this route.
void exeval_run_in_scope(NodeId icon, NodeId scope) { run_attached(icon, scope); }

int exeval_eval_bool(NodeId icon, uint16_t attribute, int fallback) {
    ScriptValue v;
    int found;
    evaluate(icon, attribute, &v, icon, &found);
    // The fallback depends on whether code was found, not on the run's error code.
    int r = found ? ev_value_truth(&v) : fallback;
    ev_value_free(&v);
    return r;
}

int32_t exeval_seconds_to_ms(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;   // NaN, zero and negative limits
    // The cap precedes the cast because an out-of-range conversion is undefined: 3000000 seconds
    // gives 2147483647, while 1.5 gives 1500.
    if (ms >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(ms);
}

int32_t exeval_time_limit_ms(NodeId icon, uint16_t attribute) {
    // Without an expression the limit is 0.
    return exeval_seconds_to_ms(exeval_eval_real(icon, attribute, 0.0));
}

int32_t exeval_eval_int(NodeId icon, uint16_t attribute, int32_t fallback) {
    ScriptValue v;
    int found;
    evaluate(icon, attribute, &v, icon, &found);
    int32_t r = fallback;
    if (found) {
        ev_value_convert(&v, EV_INT);
        r = ev_get_int(&v);
    }
    ev_value_free(&v);
    return r;
}

double exeval_eval_real(NodeId icon, uint16_t attribute, double fallback) {
    ScriptValue v;
    int found;
    evaluate(icon, attribute, &v, icon, &found);
    double r = fallback;
    if (found) {
        ev_value_convert(&v, EV_REAL);
        r = ev_get_real(&v);
    }
    ev_value_free(&v);
    return r;
}
