// The interpreter's operators on values: unary, arithmetic, concatenation
// and comparison, with lists taken element by element.
#include "script/evops.h"

#include <cmath>
#include <cstring>

#include "script/evrun.h"
#include "script/evtok.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/str.h"

namespace {

// Applies script operators to values, writing the result over the left operand; scalar operands
// may also be converted on the way, the right one included. Unary and binary operators send lists
// to elementwise, which calls the same operator again on copies of the elements, so nested lists
// recurse until scalars are reached. Comparison does not go element by element: it reduces both
// operands to one negative, zero or positive order, which relation turns into the answer. Status
// is returned as 0 or an error code.
bool is_list(const ScriptValue* v) { return ev_is_list_type(v); }

double number_of(const ScriptValue* v) { return ev_type(v) == EV_REAL ? ev_get_real(v) : ev_get_int(v); }

// a := a op b for two numbers, in 32-bit integers when both are integers
// and the operator allows it, and in reals when the exact result does not
// fit (integer results never wrap).
int arithmetic(ScriptValue* a, ScriptValue* b, int op) {
    ev_value_convert(a, EV_NUMBER);
    ev_value_convert(b, EV_NUMBER);
    // Division and power are done in reals even for two integers, so 7 / 2 gives 3.5.
    bool real = ev_type(a) == EV_REAL || ev_type(b) == EV_REAL || op == TK_DIV || op == TK_POW;
    if (!real) {
        // 64 bits hold the exact sum, difference or product of two 32-bit integers. 2147483647 + 1
        // gives 2147483648, which fails the range test and is worked out again below as a real.
        int64_t x = ev_get_int(a), y = ev_get_int(b), r;
        switch (op) {
            case TK_MUL: r = x * y; break;
            case TK_PLUS: r = x + y; break;
            case TK_MINUS: r = x - y; break;
            default: return EVR_ERR_OPERATOR;
        }
        if (r >= INT32_MIN && r <= INT32_MAX) {
            ev_value_set_int(static_cast<int32_t>(r), a);
            return 0;
        }
    }
    double x = number_of(a), y = number_of(b), r;
    switch (op) {
        case TK_MUL: r = x * y; break;
        // A zero divisor gives HUGE_VAL whatever the dividend, and no error.
        case TK_DIV: r = y == 0.0 ? HUGE_VAL : x / y; break;
        case TK_PLUS: r = x + y; break;
        case TK_MINUS: r = x - y; break;
        case TK_POW: r = std::pow(x, y); break;
        default: return EVR_ERR_OPERATOR;
    }
    ev_value_set_real(r, a);
    return 0;
}

// A left operand that owns its block grows in place: the text is appended
// without copying the left text.  False when it cannot (nothing changed).
bool append_in_place(ScriptValue* a, ScriptValue* b) {
    MemHandle h = ev_text_block(a);
    if (ev_text_kind(a) != EV_TEXT_BLOCK || !h) return false;
    const char* ta = exvar_lock_text(a);
    size_t la = std::strlen(ta);
    // The lock ends before the resize below, because a moveable block may change its address; ta
    // must not be used after this.
    exvar_unlock_text(a);
    // An overlong left text is left to concatenate, which cuts it. The test also keeps the
    // unsigned subtraction below from wrapping.
    if (la > EV_MAX_CONCAT) return false;
    const char* tb = exvar_lock_text(b);
    size_t lb = std::strlen(tb);
    // The right text is cut to the room left: with 29990 bytes on the left, 20 more are cut to 10.
    if (lb > EV_MAX_CONCAT - la) lb = EV_MAX_CONCAT - la;
    bool ok = mem_realloc16(h, static_cast<int32_t>(la + lb + 1), 0) != 0;
    if (ok) {
        char* p = static_cast<char*>(mem_lock(h));
        std::memcpy(p + la, tb, lb);
        p[la + lb] = 0;
        mem_unlock(h);
        // The value keeps the block's size, terminator included, at byte 4, so it must follow each
        // resize: 300 and 20 bytes of text store 321.
        mem_put_u32(a->bytes + 4, static_cast<uint32_t>(la + lb + 1));
    }
    exvar_unlock_text(b);
    return ok;
}

// a := a ^ b, at most 30000 bytes.
int concatenate(ScriptValue* a, ScriptValue* b) {
    ev_value_convert(a, EV_STRING);
    ev_value_convert(b, EV_STRING);
    if (append_in_place(a, b)) return 0;
    const char* ta = exvar_lock_text(a);
    const char* tb = exvar_lock_text(b);
    size_t la = std::strlen(ta), lb = std::strlen(tb);
    if (la > EV_MAX_CONCAT) la = EV_MAX_CONCAT;
    if (lb > EV_MAX_CONCAT - la) lb = EV_MAX_CONCAT - la;
    ScriptValue out;
    ev_value_clear(&out);
    int e = 0;
    // Up to 7 bytes and the terminator fit in the local buffer; from 8 bytes on, a block is
    // allocated.
    if (la + lb < 8) {
        char small[8];
        std::memcpy(small, ta, la);
        std::memcpy(small + la, tb, lb);
        small[la + lb] = 0;
        ev_value_set_text(&out, small);
    } else if (MemHandle h = mem_alloc(static_cast<int32_t>(la + lb + 1), MEM_MOVEABLE)) {
        char* p = static_cast<char*>(mem_lock(h));
        std::memcpy(p, ta, la);
        std::memcpy(p + la, tb, lb);
        p[la + lb] = 0;
        mem_unlock(h);
        // The block now belongs to the value, so it is not freed here.
        ev_value_take_text(&out, h);
    } else {
        e = EVR_ERR_MEMORY;
    }
    exvar_unlock_text(b);
    exvar_unlock_text(a);
    // The left value is freed only after its text has been copied and unlocked. When memory ran
    // out, it is replaced by the cleared value.
    ev_value_free(a);
    *a = out;
    return e;
}

int relation(int c, int op, int* result) {
    switch (op) {
        case TK_EQ: *result = c == 0; return 0;
        case TK_GT: *result = c > 0; return 0;
        case TK_LT: *result = c < 0; return 0;
        case TK_LE: *result = c <= 0; return 0;
        case TK_GE: *result = c >= 0; return 0;
        case TK_NE: *result = c != 0; return 0;
        default: *result = 0; return EVR_ERR_OPERATOR;
    }
}

// 0 for a value that is no list, 1 for a linear list, rect or point, 2 for a list with property
// names. In list_order this puts a number before any list.
int family(const ScriptValue* v) {
    if (!is_list(v)) return 0;
    return ev_type(v) == EV_PROPLIST || ev_type(v) == EV_EVENT ? 2 : 1;
}

// Lists order by family, then by count, then by their text.
int list_order(const ScriptValue* a, const ScriptValue* b) {
    int fa = family(a), fb = family(b);
    if (fa != fb) return fa < fb ? -1 : 1;
    // Equal families mean both are lists here, since the caller has at least one. Count outranks
    // content: [9, 9] comes before [1, 2, 3].
    int32_t na = list_value_count(a), nb = list_value_count(b);
    if (na != nb) return na < nb ? -1 : 1;
    MemHandle ha = list_value_to_text(a, 1, 0, 0, 0), hb = list_value_to_text(b, 1, 0, 0, 0);
    int c;
    if (!ha || !hb) {
        // A list whose text could not be made sorts first, and two such lists count as equal.
        c = !ha && !hb ? 0 : !ha ? -1 : 1;
    } else {
        c = str_compare(static_cast<const char*>(mem_lock(ha)), static_cast<const char*>(mem_lock(hb)));
        mem_unlock(ha);
        mem_unlock(hb);
    }
    mem_free(ha);
    mem_free(hb);
    return c;
}

int scalar_order(ScriptValue* a, ScriptValue* b) {
    // Two strings, or any symbol, compare as text; other pairs compare as numbers. So "10" against
    // "9" is a text comparison, but "10" against 9 is a numeric one.
    if ((ev_type(a) == EV_STRING && ev_type(b) == EV_STRING) || ev_type(a) == EV_SYMBOL || ev_type(b) == EV_SYMBOL) {
        ev_value_convert(a, EV_STRING);
        ev_value_convert(b, EV_STRING);
        int c = ev_string_compare(a, b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    ev_value_convert(a, EV_NUMBER);
    ev_value_convert(b, EV_NUMBER);
    if (ev_type(a) == EV_REAL || ev_type(b) == EV_REAL) {
        double d = number_of(a) - number_of(b);
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    // Compared directly, since a difference of two 32-bit integers could overflow.
    int32_t x = ev_get_int(a), y = ev_get_int(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Element i of a list (for property lists the value of pair i), or a copy
// of a value that is not a list.
int operand_at(const ScriptValue* v, int32_t i, ScriptValue* out) {
    if (!is_list(v)) return ev_value_copy(out, v);
    if (ev_type(v) != EV_PROPLIST && ev_type(v) != EV_EVENT) return list_value_get_at(v, i, out);
    ScriptValue name;
    list_value_name_at(v, i, &name);
    int e = list_value_get_prop(v, &name, out);
    ev_value_free(&name);
    return e;
}

// The list made by applying the operator to every element; it takes the
// kind (and property names) of the left operand when that is a list.
template <typename F>
int elementwise(ScriptValue* a, const ScriptValue* b, F op) {
    // The model sets the kind, the names and the length of the result. [1, 2] + [10, 20, 30] has
    // two elements, 11 and 22.
    const ScriptValue* model = is_list(a) ? a : b;
    uint8_t kind = ev_type(model);
    int32_t n = list_value_count(model);
    // A right operand that is no list has no end, so it pairs with every element of the left list.
    int32_t nb = b && is_list(b) ? list_value_count(b) : INT32_MAX;
    ScriptValue out;
    if (!list_value_new(kind, 0, &out)) return EVR_ERR_MEMORY;
    int e = 0;
    for (int32_t i = 1; i <= n && !e; ++i) {
        ScriptValue x, y;
        ev_value_clear(&x);
        operand_at(a, i, &x);
        // Past the end of a shorter right list, the left element is kept as it is: [1, 2, 3] +
        // [10, 20] gives [11, 22, 3]. When the right operand is the model, the left one is a
        // scalar and is copied anew each time, so 5 - [1, 2] gives [4, 3].
        if (b && (model == b || i <= nb)) {
            ev_value_clear(&y);
            operand_at(b, i, &y);
            e = op(&x, &y);
            ev_value_free(&y);
        } else if (!b) {
            e = op(&x, nullptr);
        }
        if (kind == EV_PROPLIST || kind == EV_EVENT) {
            ScriptValue name;
            list_value_name_at(model, i, &name);
            if (list_value_add_prop(&out, &name, &x) == EV_ERR_NO_MEMORY) e = EVR_ERR_MEMORY;
            ev_value_free(&name);
        } else {
            // A new linear list grows by appending; rects and points have their places.
            int r = kind == EV_LIST ? list_value_append(&out, &x) : list_value_set_at(&out, i, &x);
            if (r == EV_ERR_NO_MEMORY) e = EVR_ERR_MEMORY;
        }
        ev_value_free(&x);
    }
    // The left operand may be the model read throughout the loop, so it is freed only now. After
    // an error in the loop it is still replaced, by the elements made so far; only a failure to
    // create the list leaves it untouched.
    ev_value_free(a);
    *a = out;
    return e;
}

}  // namespace

int evo_unary(ScriptValue* v, int op) {
    if (is_list(v)) return elementwise(v, nullptr, [op](ScriptValue* x, ScriptValue*) { return evo_unary(x, op); });
    switch (op) {
        case TK_PLUS: return 0;
        case TK_NOT: ev_value_set_int(ev_value_truth(v) ? 0 : 1, v); return 0;
        case TK_MINUS:
            ev_value_convert(v, EV_NUMBER);
            if (ev_type(v) == EV_REAL) ev_value_set_real(-ev_get_real(v), v);
            else if (ev_get_int(v) == INT32_MIN) ev_value_set_real(2147483648.0, v);
            else ev_value_set_int(-ev_get_int(v), v);
            return 0;
        default: return EVR_ERR_OPERATOR;
    }
}

int evo_binary(ScriptValue* a, ScriptValue* b, int op) {
    // Lists are tested before the operator, so concatenation also goes element by element: "a" ^
    // ["b", "c"] gives ["ab", "ac"].
    if (is_list(a) || is_list(b)) {
        return elementwise(a, b, [op](ScriptValue* x, ScriptValue* y) { return evo_binary(x, y, op); });
    }
    if (op == TK_CONCAT) return concatenate(a, b);
    return arithmetic(a, b, op);
}

// Scalars may be left converted to strings or numbers, while lists are only read. An unknown
// operator sets the result to 0 and returns an error.
int evo_compare(ScriptValue* a, ScriptValue* b, int op, int* result) {
    int c;
    if (is_list(a) || is_list(b)) c = list_order(a, b);
    else c = scalar_order(a, b);
    return relation(c, op, result);
}
