// Math functions of the scripting language.  No floating-point trap is
// enabled: domain errors give the library's special values (infinities,
// NaN), which print as "#".
#include <cmath>
#include <cstdint>
#include <limits>

#include "script/evsf.h"
#include "script/exrand.h"
#include "script/sfstr.h"

namespace {

double real_arg(int argc, const ScriptValue* argv, int i) {
    if (i >= argc) return 0.0;
    if (ev_type(&argv[i]) == EV_INT) return ev_get_int(&argv[i]);
    return ev_type(&argv[i]) == EV_REAL ? ev_get_real(&argv[i]) : 0.0;
}

bool is_int(int argc, const ScriptValue* argv, int i) { return i < argc && ev_type(&argv[i]) == EV_INT; }

int32_t int_arg(int argc, const ScriptValue* argv, int i) { return is_int(argc, argv, i) ? ev_get_int(&argv[i]) : 0; }

// A whole value inside the integer range as an integer, else a real.
void set_number(double d, ScriptValue* result) {
    if (std::fabs(d) < 2147483647.0 && d == std::trunc(d))
        ev_value_set_int(static_cast<int32_t>(d), result);
    else
        ev_value_set_real(d, result);
}

// ABS keeps the type; the absolute value of -2^31 has no integer, so it is
// the real 2147483648, as unary minus gives it.
ScriptValue* sf_abs(ScriptValue* result, int argc, ScriptValue* argv) {
    if (!is_int(argc, argv, 0)) {
        ev_value_set_real(std::fabs(real_arg(argc, argv, 0)), result);
    } else {
        int32_t i = int_arg(argc, argv, 0);
        if (i == std::numeric_limits<int32_t>::min())
            ev_value_set_real(2147483648.0, result);
        else
            ev_value_set_int(i < 0 ? -i : i, result);
    }
    return result;
}

// INT: a real as the conversion to integer reads it.
int32_t sf_int(int argc, ScriptValue* argv) {
    if (argc < 1) return 0;
    ScriptValue v = argv[0];
    if (ev_type(&v) != EV_REAL) return int_arg(argc, argv, 0);
    ev_value_convert(&v, EV_INT);
    return ev_get_int(&v);
}

int32_t sf_sign(int argc, ScriptValue* argv) {
    double d = real_arg(argc, argv, 0);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

double sf_sqrt(int argc, ScriptValue* argv) { return std::sqrt(std::fabs(real_arg(argc, argv, 0))); }
double sf_sin(int argc, ScriptValue* argv) { return std::sin(real_arg(argc, argv, 0)); }
double sf_cos(int argc, ScriptValue* argv) { return std::cos(real_arg(argc, argv, 0)); }
double sf_tan(int argc, ScriptValue* argv) { return std::tan(real_arg(argc, argv, 0)); }
double sf_atan(int argc, ScriptValue* argv) { return std::atan(real_arg(argc, argv, 0)); }
double sf_asin(int argc, ScriptValue* argv) { return std::asin(real_arg(argc, argv, 0)); }
double sf_acos(int argc, ScriptValue* argv) { return std::acos(real_arg(argc, argv, 0)); }
double sf_exp(int argc, ScriptValue* argv) { return std::exp(real_arg(argc, argv, 0)); }
double sf_exp10(int argc, ScriptValue* argv) { return std::pow(10.0, real_arg(argc, argv, 0)); }
double sf_ln(int argc, ScriptValue* argv) { return std::log(real_arg(argc, argv, 0)); }
double sf_log10(int argc, ScriptValue* argv) { return std::log10(real_arg(argc, argv, 0)); }

// 10 to the power n by repeated squaring, the reciprocal for a negative n.
double round_factor(int32_t n) {
    int64_t e = n < 0 ? -static_cast<int64_t>(n) : n;
    double f = 1.0, base = 10.0;
    for (; e; e >>= 1) {
        if (e & 1) f *= base;
        base *= base;
        if (std::isinf(f)) break;
    }
    return n < 0 ? 1.0 / f : f;
}

// Round(x [, n]): halves away from zero, with a correction for values that
// fall just short of the next integer.  A factor too large for a double,
// or a product that overflows, leaves x as it is; a factor of 0 gives 0.
double sf_round(int argc, ScriptValue* argv) {
    double x = real_arg(argc, argv, 0);
    double factor = round_factor(int_arg(argc, argv, 1));
    if (!std::isfinite(x)) return x;
    if (factor == 0.0) return 0.0;
    double y = x * factor;
    if (std::isinf(factor) || !std::isfinite(y)) return x;
    y += y > 0 ? 0.5 : -0.5;
    double i = std::trunc(y);
    if (std::fabs(y) - std::fabs(i) >= 0.99999999) i += y > 0 ? 1.0 : -1.0;
    return i / factor;
}

// MOD: the remainder with the sign of a; integer b of 0 gives 0, and b of
// -1 gives the true remainder 0 (also for a = -2^31, which would trap).
ScriptValue* sf_mod(ScriptValue* result, int argc, ScriptValue* argv) {
    if (!is_int(argc, argv, 0) || !is_int(argc, argv, 1)) {
        ev_value_set_real(std::fmod(real_arg(argc, argv, 0), real_arg(argc, argv, 1)), result);
        return result;
    }
    int32_t a = int_arg(argc, argv, 0), b = int_arg(argc, argv, 1);
    ev_value_set_int(b == 0 || b == -1 ? 0 : a % b, result);
    return result;
}

// Random(min, max, step) from the run's generator.
ScriptValue* sf_random(ScriptValue* result, int argc, ScriptValue* argv) {
    double lo = real_arg(argc, argv, 0), hi = real_arg(argc, argv, 1), step = std::fabs(real_arg(argc, argv, 2));
    if (lo > hi) std::swap(lo, hi);
    double r = exrand_next();
    if (step == 0.0) {
        ev_value_set_real(lo + (hi - lo) * r / EXRAND_MAX, result);
        return result;
    }
    double top = lo + step * std::trunc((hi - lo) / step);
    double e = (top - lo + step) * r / (EXRAND_MAX + 1.0);
    set_number(lo + std::trunc(e / step) * step, result);
    return result;
}

struct Entry {
    int id;
    SfHandler handler;
};

const Entry kEntries[] = {
    {31000, {.value = sf_abs}},  {31001, {.integer = sf_int}}, {31002, {.real = sf_atan}},
    {31003, {.real = sf_cos}},   {31004, {.real = sf_sin}},    {31005, {.real = sf_tan}},
    {31006, {.real = sf_exp}},   {31007, {.real = sf_ln}},     {31008, {.real = sf_exp10}},
    {31009, {.real = sf_log10}}, {31010, {.integer = sf_sign}}, {31011, {.real = sf_sqrt}},
    {31013, {.real = sf_round}}, {31014, {.value = sf_mod}},   {31042, {.value = sf_random}},
    {31094, {.real = sf_asin}},  {31095, {.real = sf_acos}},
};

}  // namespace

void sfmath_install() {
    for (const Entry& e : kEntries) evsf_set_handler(e.id, e.handler);
}
