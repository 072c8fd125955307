// String functions over the numbers in a text: NumCount and GetNumber.  A
// number starts at a digit, at a sign before a digit (or before a decimal
// point and a digit), or at a decimal point before a digit; it runs over
// digits, then one decimal point and the digits after it.  Signs, digits
// and decimal points are the locale's sets, full-width forms included.
#include "script/sfstr.h"
#include "script/sfstrint.h"
#include "shell/intl.h"
#include "shell/str.h"

namespace {

// The locale's three sets as lookup tables, rebuilt when the locale's
// texts or the code page change (both are set at start-up).
struct NumberSets {
    unsigned code_page = 0;
    std::string digit_text, point_text, sign_text;
    SfCharSet digit, point, sign;
};

const NumberSets& number_sets() {
    static NumberSets n;
    if (n.code_page != str_get_code_page() || n.digit_text != intl_digit_chars() || n.point_text != intl_decimal_chars() ||
        n.sign_text != intl_sign_chars()) {
        n.code_page = str_get_code_page();
        n.digit_text = intl_digit_chars();
        n.point_text = intl_decimal_chars();
        n.sign_text = intl_sign_chars();
        n.digit = sfstr_char_set(n.digit_text);
        n.point = sfstr_char_set(n.point_text);
        n.sign = sfstr_char_set(n.sign_text);
    }
    return n;
}

// A text and the locale's sets, looked up once per call: the check of the
// locale costs more than a character test.
struct Scan {
    std::string_view s;
    const NumberSets& sets;
};

bool is_in(const Scan& t, size_t i, const SfCharSet& set) { return i < t.s.size() && sfstr_in_set(t.s, i, set); }
bool is_digit(const Scan& t, size_t i) { return is_in(t, i, t.sets.digit); }
bool is_point(const Scan& t, size_t i) { return is_in(t, i, t.sets.point); }
bool is_sign(const Scan& t, size_t i) { return is_in(t, i, t.sets.sign); }

// A decimal point directly followed by a digit.
bool point_digit(const Scan& t, size_t i) { return is_point(t, i) && is_digit(t, sfstr_next(t.s, i)); }

bool number_starts(const Scan& t, size_t i) {
    if (is_digit(t, i) || point_digit(t, i)) return true;
    if (!is_sign(t, i)) return false;
    size_t j = sfstr_next(t.s, i);
    return is_digit(t, j) || point_digit(t, j);
}

// End of the number that starts at i.
size_t number_end(const Scan& t, size_t i) {
    if (is_sign(t, i)) i = sfstr_next(t.s, i);
    while (is_digit(t, i)) i = sfstr_next(t.s, i);
    if (point_digit(t, i)) {
        i = sfstr_next(t.s, i);
        while (is_digit(t, i)) i = sfstr_next(t.s, i);
    }
    return i;
}

// Calls fn(start, end) for each number; fn returns false to stop.
template <typename Fn>
void each_number(std::string_view s, Fn fn) {
    Scan t{s, number_sets()};
    for (size_t i = 0; i < s.size();) {
        if (!number_starts(t, i)) {
            i = sfstr_next(s, i);
            continue;
        }
        size_t end = number_end(t, i);
        if (!fn(i, end)) return;
        i = end;
    }
}

int32_t sf_num_count(int argc, ScriptValue* argv) {
    SfText text(argc, argv, 0);
    return sfstr_count_numbers(text.text);
}

// GetNumber(n, text): the number's text converted as every text is.
ScriptValue* sf_get_number(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t n = sfstr_int_arg(argc, argv, 0, 0);
    SfText text(argc, argv, 1);
    sfstr_nth_number(text.text, n, result);
    return result;
}

}  // namespace

int32_t sfstr_count_numbers(std::string_view text) {
    int32_t n = 0;
    each_number(text, [&](size_t, size_t) { return ++n, true; });
    return n;
}

void sfstr_nth_number(std::string_view text, int32_t n, ScriptValue* result) {
    std::string found;
    ev_value_set_int(0, result);
    if (n < 1) return;
    each_number(text, [&](size_t start, size_t end) {
        if (--n > 0) return true;
        found = text.substr(start, end - start);
        return false;
    });
    if (n != 0) return;
    if (!ev_value_set_text(result, found.c_str())) {
        ev_value_set_int(0, result);
        return;
    }
    ev_value_convert(result, EV_NUMBER);
}

void sfstr_install_numbers() {
    evsf_set_handler(31031, {.integer = sf_num_count});
    evsf_set_handler(31032, {.value = sf_get_number});
}

void sfstr_install() {
    sfstr_install_basic();
    sfstr_install_patterns();
    sfstr_install_lines();
    sfstr_install_numbers();
}
