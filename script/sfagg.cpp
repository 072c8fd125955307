// Aggregates (Min, Max, Sum, Average) and type functions (Fraction,
// Symbol, String, Real, Number, TypeOf).
#include <cmath>
#include <cstring>
#include <vector>

#include "script/list.h"
#include "script/sflistint.h"
#include "script/sfstrint.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

ScriptValue converted(const ScriptValue* v, uint8_t type) {
    ScriptValue copy;
    ev_value_copy(&copy, v);
    ev_value_convert(&copy, type);
    return copy;
}

double real_of(const ScriptValue* v) {
    if (ev_type(v) == EV_REAL) return ev_get_real(v);
    ScriptValue c = converted(v, EV_REAL);
    double d = ev_type(&c) == EV_REAL ? ev_get_real(&c) : 0.0;
    ev_value_free(&c);
    return d;
}

int32_t int_of(const ScriptValue* v) { return sflist_int_of(v); }

// Calls see(element) for the elements of a sole list argument (a property
// list's values), last first, or for every argument.  False when the
// argument is one empty list.
template <typename See>
bool each_operand(int argc, const ScriptValue* argv, See see) {
    if (argc == 1 && list_value_is_current(&argv[0])) {
        int32_t n = list_value_count(&argv[0]);
        for (int32_t i = n; i >= 1; --i) {
            ScriptValue e;
            list_value_value_at(&argv[0], i, &e);
            see(&e);
            ev_value_free(&e);
        }
        return n > 0;
    }
    for (int i = 0; i < argc; ++i) see(&argv[i]);
    return true;
}

// The smallest (largest) operand as a real.  The search starts at an
// infinity so that any operand can win; when none can (all are NaN) the
// answer is the 32-bit bound the search is known to start from elsewhere.
ScriptValue* extreme(ScriptValue* result, int argc, ScriptValue* argv, bool largest) {
    double best = 0.0;
    bool took = false;
    bool any = each_operand(argc, argv, [&](const ScriptValue* v) {
        double x = real_of(v);
        if (std::isnan(x)) return;
        if (!took || (largest ? x > best : x < best)) best = x;
        took = true;
    });
    if (!any) best = 0.0;
    else if (!took) best = largest ? -2147483648.0 : 2147483647.0;
    ev_value_set_real(best, result);
    return result;
}

// Sum of the operands as integers, in 64 bits, and their number.
int64_t total(int argc, const ScriptValue* argv, int64_t* count) {
    int64_t sum = 0;
    *count = 0;
    each_operand(argc, argv, [&](const ScriptValue* v) {
        sum += int_of(v);
        ++*count;
    });
    return sum;
}

// Symbols named by TypeOf, interned once.  A kept id is checked against
// its name, since the dictionary is made anew for each run of the engine.
const char* const kTypeNames[] = {"string", "integer", "real", nullptr, "symbol",
                                  "rect",   "point",   "linearList", "propList", "event"};
SymbolId g_type_ids[10] = {};

}  // namespace

int32_t sflist_int_of(const ScriptValue* v) {
    if (ev_type(v) == EV_INT) return ev_get_int(v);
    ScriptValue c = converted(v, EV_INT);
    int32_t i = ev_type(&c) == EV_INT ? ev_get_int(&c) : 0;
    ev_value_free(&c);
    return i;
}

ScriptValue* sf_min(ScriptValue* result, int argc, ScriptValue* argv) { return extreme(result, argc, argv, false); }
ScriptValue* sf_max(ScriptValue* result, int argc, ScriptValue* argv) { return extreme(result, argc, argv, true); }

// The 32-bit sum wraps as the language's integers do (added unsigned).
int32_t sf_sum(int argc, ScriptValue* argv) {
    int64_t count;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total(argc, argv, &count))));
}

int32_t sf_average(int argc, ScriptValue* argv) {
    int64_t count;
    int64_t sum = total(argc, argv, &count);
    return count ? static_cast<int32_t>(sum / count) : 0;
}

double sf_fraction(int argc, ScriptValue* argv) {
    double x = argc > 0 ? real_of(&argv[0]) : 0.0;
    return std::isinf(x) ? 0.0 : x - std::trunc(x);
}

// A string names its symbol (one leading "#" skipped); any other value
// gives its symbol only when the dictionary holds a name for it.
uint32_t sf_symbol(int argc, ScriptValue* argv) {
    if (argc < 1) return 0;
    if (ev_type(&argv[0]) == EV_STRING) {
        std::string s = sfstr_arg(argc, argv, 0);
        return symd_string_to_symbol(s.c_str() + (s[0] == '#' ? 1 : 0), 1);
    }
    ScriptValue c = converted(&argv[0], EV_SYMBOL);
    uint32_t id = ev_type(&c) == EV_SYMBOL ? ev_get_word(&c) : 0;
    ev_value_free(&c);
    char name[2];
    return id && symd_symbol_to_string(id, name, sizeof name) ? id : 0;
}

MemHandle sf_string(int argc, ScriptValue* argv) {
    if (argc < 1) return 0;
    ev_value_convert(&argv[0], EV_STRING);
    return sfstr_block(sfstr_arg(argc, argv, 0));
}

double sf_real(int argc, ScriptValue* argv) { return argc > 0 ? real_of(&argv[0]) : 0.0; }

ScriptValue* sf_number(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_set_int(0, result);
    if (argc < 1) return result;
    ScriptValue c = converted(&argv[0], EV_NUMBER);
    if (ev_type(&c) == EV_INT || ev_type(&c) == EV_REAL) *result = c;
    else ev_value_free(&c);
    return result;
}

uint32_t sf_type_of(int argc, ScriptValue* argv) {
    uint8_t type = argc > 0 ? ev_type(&argv[0]) : EV_STRING;
    if (type >= std::size(kTypeNames) || !kTypeNames[type]) return 0;
    SymbolId& id = g_type_ids[type];
    char name[16];
    if (!id || !symd_symbol_to_string(id, name, sizeof name) || str_compare_nocase(name, kTypeNames[type]) != 0)
        id = symd_string_to_symbol(kTypeNames[type], 1);
    return id;
}
