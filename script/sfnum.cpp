// String functions over the numbers in a text: NumCount and GetNumber.  A
// number starts at a digit, at a sign before a digit (or before a decimal
// point and a digit), or at a decimal point before a digit; it runs over
// digits, then one decimal point and the digits after it.  Signs, digits
// and decimal points are the locale's sets, full-width forms included.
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

bool is_in(const std::string& s, size_t i, const SfCharSet& set) { return i < s.size() && sfstr_in_set(s, i, set); }
bool is_digit(const std::string& s, size_t i) { return is_in(s, i, number_sets().digit); }
bool is_point(const std::string& s, size_t i) { return is_in(s, i, number_sets().point); }
bool is_sign(const std::string& s, size_t i) { return is_in(s, i, number_sets().sign); }

// A decimal point directly followed by a digit.
bool point_digit(const std::string& s, size_t i) { return is_point(s, i) && is_digit(s, sfstr_next(s, i)); }

bool number_starts(const std::string& s, size_t i) {
    if (is_digit(s, i) || point_digit(s, i)) return true;
    if (!is_sign(s, i)) return false;
    size_t j = sfstr_next(s, i);
    return is_digit(s, j) || point_digit(s, j);
}

// End of the number that starts at i.
size_t number_end(const std::string& s, size_t i) {
    if (is_sign(s, i)) i = sfstr_next(s, i);
    while (is_digit(s, i)) i = sfstr_next(s, i);
    if (point_digit(s, i)) {
        i = sfstr_next(s, i);
        while (is_digit(s, i)) i = sfstr_next(s, i);
    }
    return i;
}

// Calls fn(start, end) for each number; fn returns false to stop.
template <typename Fn>
void each_number(const std::string& s, Fn fn) {
    for (size_t i = 0; i < s.size();) {
        if (!number_starts(s, i)) {
            i = sfstr_next(s, i);
            continue;
        }
        size_t end = number_end(s, i);
        if (!fn(i, end)) return;
        i = end;
    }
}

int32_t sf_num_count(int argc, ScriptValue* argv) {
    int32_t n = 0;
    each_number(sfstr_arg(argc, argv, 0), [&](size_t, size_t) { return ++n, true; });
    return n;
}

// GetNumber(n, text): the number's text converted as every text is.
ScriptValue* sf_get_number(ScriptValue* result, int argc, ScriptValue* argv) {
    int32_t n = sfstr_int_arg(argc, argv, 0, 0);
    std::string s = sfstr_arg(argc, argv, 1), found;
    ev_value_set_int(0, result);
    if (n < 1) return result;
    each_number(s, [&](size_t start, size_t end) {
        if (--n > 0) return true;
        found = s.substr(start, end - start);
        return false;
    });
    if (n != 0) return result;
    if (!ev_value_set_text(result, found.c_str())) {
        ev_value_set_int(0, result);
        return result;
    }
    ev_value_convert(result, EV_NUMBER);
    return result;
}

}  // namespace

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
