// Conversions between value types, and the truth of a value.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "script/ev.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/fmtnum.h"
#include "shell/intl.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

// Converts a value in place from one type to another. The entry picks a path by source and target
// type; the result is built in a second value while the source is still intact, and only then is
// the source released and overwritten. Strings and symbols share the same reading as numbers. When
// text or a list cannot be stored, the interpreter's error word is set and the value is still
// replaced. The truth test uses the integer conversion and leaves 0 or 1 in the value.
constexpr uint32_t kRealDefaultFormat = 0x80B;   // 11 decimals, 15 significant digits, no trailing zeros
constexpr int kSymbolTextMax = 131;              // "#" and the name
constexpr int kPickMax = 49;                     // number characters read from a text

// The buffer starts as "#" followed by zeros, and the name is written behind the sign, so an id
// for which no name is written reads as "#" alone.
std::string symbol_text(uint32_t id) {
    char buf[kSymbolTextMax + 1] = "#";
    symd_symbol_to_string(id, buf + 1, sizeof buf - 1);
    return buf;
}

// The text a string or symbol reads as.
std::string text_of(const ScriptValue* v) {
    // The text is copied before the unlock, so callers hold no pointer into the value.
    if (ev_type(v) == EV_SYMBOL) return symbol_text(ev_get_word(v));
    std::string s = exvar_lock_text(v);
    exvar_unlock_text(v);
    return s;
}

// The loaded string is a comma-separated list, cut up in place. The whole text must equal one
// word, ignoring case: "yes,on" would match "ON" but not "on 1".
bool is_truth_word(const std::string& text, int string_id) {
    char words[128];
    str_load(words, sizeof words, string_id, 0);
    for (char* w = words; *w;) {
        char* comma = std::strchr(w, ',');
        if (comma) *comma = 0;
        if (str_compare_nocase(w, text.c_str()) == 0) return true;
        if (!comma) break;
        w = comma + 1;
    }
    return false;
}

// Only the locale's signs, digits and decimal points, at most 49 of them,
// full-width forms made single-byte and every decimal point written ".".
std::string pick_number(const std::string& text) {
    char buf[kPickMax + 1];
    str_number_chars(buf, sizeof buf, text.c_str());
    return buf;
}

int32_t text_to_int(const std::string& text) {
    // The word lists are tried on the unfiltered text first, so a listed word wins over any digits
    // in it.
    if (is_truth_word(text, 53)) return 1;
    if (is_truth_word(text, 54)) return 0;
    return str_to_int(pick_number(text).c_str());
}

// Knows no truth words, unlike the integer reading. One sign is taken off by hand, as from_chars
// accepts no "+", and reading stops at a second sign or point: "-1.5.2" gives -1.5.
double text_to_real(const std::string& text) {
    std::string s = pick_number(text);
    const char* p = s.c_str();
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* end = p;
    while (*end >= '0' && *end <= '9') ++end;
    if (*end == '.') {
        ++end;
        while (*end >= '0' && *end <= '9') ++end;
    }
    double d = 0.0;
    // Without a digit, as for an empty text or a lone ".", the result stays 0.
    if (end > p && !(end == p + 1 && *p == '.')) std::from_chars(p, end, d);
    return negative ? -d : d;
}

// Truncation toward zero to 64 bits, of which the low 32 remain.  NaN,
// infinities and magnitudes of 2^63 or more have no 64-bit integer: 0.
int32_t real_to_int(double d) {
    // This test has to precede the cast, which is undefined for such values. Within range the high
    // bits are dropped: 4294967301.0 gives 5, and -1.9 gives -1.
    if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

// A symbol id the dictionary does not hold is symbol 0.
uint32_t held_symbol(uint32_t id) {
    // The tiny buffer only serves to learn whether the id is known; the name is not used.
    char probe[2];
    return id && symd_symbol_to_string(id, probe, sizeof probe) ? id : 0;
}

// The count covers the whole text, blanks and letters included. Nine digits always fit 32 bits,
// ten may not. Stepping by character keeps the second byte of a double-byte character from passing
// for a point.
bool reads_as_real(const std::string& text) {
    if (str_char_count(text.c_str()) > 9) return true;
    for (const char* p = text.c_str(); *p; p = str_next_char(p))
        if (str_char_in_set(p, intl_decimal_chars()) || *p == '.') return true;
    return false;
}

// With default_format set, the format word is ignored. Types without a case, such as references,
// give an empty string.
void to_string(const ScriptValue* v, int default_format, uint32_t format, ScriptValue* out) {
    char buf[kFmtMaxText + 2] = "";
    std::string text;
    switch (ev_type(v)) {
        case EV_INT: text = fmtnum_format_int(ev_get_int(v), default_format ? 0 : format, buf, sizeof buf); break;
        case EV_REAL:
            text = fmtnum_format_real(ev_get_real(v), default_format ? kRealDefaultFormat : format, buf, sizeof buf);
            break;
        case EV_SYMBOL: text = symbol_text(ev_get_word(v)); break;
        default: break;
    }
    // On failure the value keeps the first 7 characters and the error word tells the interpreter.
    if (!ev_value_set_text(out, text.c_str())) ev_set_error(EV_ERR_OUT_OF_MEMORY);
}

void to_int(const ScriptValue* v, ScriptValue* out) {
    int32_t i = 0;
    switch (ev_type(v)) {
        case EV_REAL: i = real_to_int(ev_get_real(v)); break;
        case EV_STRING:
        case EV_SYMBOL: i = text_to_int(text_of(v)); break;
        default: break;
    }
    ev_value_set_int(i, out);
}

void to_real(const ScriptValue* v, ScriptValue* out) {
    double d = 0.0;
    switch (ev_type(v)) {
        // Exact, as a double holds every 32-bit integer.
        case EV_INT: d = ev_get_int(v); break;
        case EV_STRING:
        case EV_SYMBOL: d = text_to_real(text_of(v)); break;
        default: break;
    }
    ev_value_set_real(d, out);
}

void to_symbol(const ScriptValue* v, ScriptValue* out) {
    uint32_t id = 0;
    switch (ev_type(v)) {
        case EV_STRING: {
            std::string text = text_of(v);
            // One leading "#" is skipped, so "#abc" and "abc" give the same symbol.
            id = symd_string_to_symbol(text.c_str() + (text[0] == '#' ? 1 : 0), 1);
            break;
        }
        case EV_INT: id = held_symbol(ev_get_word(v)); break;
        case EV_REAL: id = held_symbol(static_cast<uint32_t>(real_to_int(ev_get_real(v)))); break;
        default: break;
    }
    ev_value_set_symbol(id, out);
}

// Lists become their text, 0, 0.0 or symbol 0; to a list kind, a new list
// takes the elements of the old one as far as both allow.
void convert_list(ScriptValue* v, uint8_t target, int default_format, uint32_t format, ScriptValue* out) {
    ev_value_clear(out);
    bool from_list = ev_is_list_type(v);
    // A source that is not a list counts as having no elements, so its conversion to a list kind
    // copies nothing.
    int32_t n = from_list ? list_value_count(v) : 0;
    if (ev_type_is_list(target)) {
        if (!list_value_new(target, n, out)) {
            ev_set_error(EV_ERR_OUT_OF_MEMORY);
            return;
        }
        for (int32_t i = 1; from_list && i <= n; ++i) {
            ScriptValue e;
            if (list_value_get_at(v, i, &e) != 0) break;
            int code = list_value_set_at(out, i, &e);
            // The element is released whether or not it was stored, hence before the code is
            // tested.
            ev_value_free(&e);
            if (code != 0) break;
        }
        return;
    }
    // Only lists get this far, since the caller comes here when source or target is a list. The
    // integer case also serves EV_NUMBER.
    switch (target) {
        case EV_STRING: {
            MemHandle text = list_value_to_text(v, default_format, format, 0, ev_list_sep_get());
            // No text from a list that no longer exists is not an error; it becomes the empty
            // value.
            if (!text && list_value_is_current(v)) ev_set_error(EV_ERR_OUT_OF_MEMORY);
            ev_value_take_text(out, text);
            break;
        }
        case EV_REAL: ev_value_set_real(0.0, out); break;
        case EV_SYMBOL: ev_value_set_symbol(0, out); break;
        default: ev_value_set_int(0, out); break;
    }
}

}  // namespace

uint8_t ev_value_convert(ScriptValue* v, uint8_t type) { return ev_value_convert_fmt(v, type, 1, 0); }

uint8_t ev_value_convert_fmt(ScriptValue* v, uint8_t target, int default_format, uint32_t format) {
    const uint8_t type = ev_type(v);
    // Nothing is copied or released when the type already fits.
    if (target == type || target == EV_ANY) return type;
    ScriptValue out;
    if (ev_is_list_type(v) || ev_type_is_list(target)) {
        convert_list(v, target, default_format, format, &out);
    } else if (target == EV_NUMBER) {
        if (type == EV_INT || type == EV_REAL) return type;
        if (type == EV_STRING || type == EV_SYMBOL) {
            // "12" becomes an integer, "1.5" a real, and "1234567890" a real because of its ten
            // characters.
            if (reads_as_real(text_of(v)))
                to_real(v, &out);
            else
                to_int(v, &out);
        } else {
            ev_value_set_int(0, &out);
        }
    } else {
        switch (target) {
            case EV_STRING: to_string(v, default_format, format, &out); break;
            case EV_INT: to_int(v, &out); break;
            case EV_REAL: to_real(v, &out); break;
            case EV_SYMBOL: to_symbol(v, &out); break;
            // An unknown target leaves the value untouched.
            default: return type;
        }
    }
    // Released only now, as the helpers above read from it. The plain assignment then hands over
    // whatever the result owns, so out must not be freed.
    ev_value_free(v);
    *v = out;
    return ev_type(v);
}

// Strings and symbols count by their integer reading; references and lists
// are true (the word tested is never 0 for them), and a list's reference
// is released.  The value ends as the integer 0 or 1.
int ev_value_truth(ScriptValue* v) {
    int truth;
    switch (ev_type(v)) {
        case EV_STRING:
        case EV_SYMBOL:
            // The conversion also releases the string's text.
            ev_value_convert(v, EV_INT);
            truth = ev_get_int(v) != 0;
            break;
        case EV_REAL: truth = ev_get_real(v) != 0.0; break;
        case EV_INT: truth = ev_get_int(v) != 0; break;
        case EV_REF: truth = 1; break;
        default:
            if (ev_is_list_type(v)) {
                // The setter below overwrites the bytes without releasing anything, so the list
                // reference has to go first.
                ev_value_free(v);
                truth = 1;
            } else {
                truth = ev_get_word(v) != 0;
            }
            break;
    }
    ev_value_set_int(truth, v);
    return truth;
}
