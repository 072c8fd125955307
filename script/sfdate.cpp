// Date functions: Date, FullDate, Day, Month, Year, DayName, MonthName and
// DateToNum.  A day is read at its noon and a made date is rounded to the
// nearest day: local midnight under daylight saving is 23:00 of the day
// before in standard time, and would otherwise give the wrong day.
#include "script/sfdate.h"

#include "script/evsf.h"
#include "script/sfstrint.h"
#include "shell/str.h"

namespace {

// The text and part handlers take a day number from their first argument, turn it into midday of
// that day with arg_noon, and hand the result to the locale routines. DateToNum goes the other
// way, from day, month and year to a day number. Both directions clamp to the same first and last
// day, so an out-of-range argument gives the nearest end instead of an error. sfdate_install
// enters the handlers in the function table.
constexpr int kTextSize = 64;   // texts keep 63 characters
constexpr uint32_t kDay = 86400;

DateTime arg_noon(int argc, ScriptValue* argv) { return sfdate_noon(sfstr_int_arg(argc, argv, 0, 0)); }

MemHandle sf_date(int argc, ScriptValue* argv) {
    char text[kTextSize];
    intl_format_short_date(text, sizeof text, arg_noon(argc, argv));
    return str_dup_block(text);
}

MemHandle sf_full_date(int argc, ScriptValue* argv) {
    char text[kTextSize];
    intl_format_long_date(text, sizeof text, arg_noon(argc, argv));
    return str_dup_block(text);
}

int32_t sf_day(int argc, ScriptValue* argv) { return intl_get_date_part(arg_noon(argc, argv), 0); }
int32_t sf_month(int argc, ScriptValue* argv) { return intl_get_date_part(arg_noon(argc, argv), 1); }
int32_t sf_year(int argc, ScriptValue* argv) { return intl_get_date_part(arg_noon(argc, argv), 2); }

MemHandle date_name(int argc, ScriptValue* argv, int kind) {
    char text[kTextSize];
    intl_get_date_name(text, sizeof text, arg_noon(argc, argv), kind);
    return str_dup_block(text);
}

MemHandle sf_day_name(int argc, ScriptValue* argv) { return date_name(argc, argv, 0); }
MemHandle sf_month_name(int argc, ScriptValue* argv) { return date_name(argc, argv, 1); }

int32_t sf_date_to_num(int argc, ScriptValue* argv) {
    return sfdate_day_number(sfstr_int_arg(argc, argv, 0, 0), sfstr_int_arg(argc, argv, 1, 0),
                             sfstr_int_arg(argc, argv, 2, 0));
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

struct Entry {
    int id;
    SfHandler handler;
};

const Entry kEntries[] = {
    {31033, {.text = sf_date}},      {31034, {.text = sf_full_date}},   {31035, {.integer = sf_day}},
    {31036, {.integer = sf_month}},  {31037, {.integer = sf_year}},     {31038, {.text = sf_day_name}},
    {31039, {.text = sf_month_name}}, {31040, {.integer = sf_date_to_num}},
};

}  // namespace

DateTime sfdate_noon(int32_t day_number) {
    // The clamp also keeps the 32-bit product from wrapping: noon of day 49709 is 4294900800,
    // while noon of the next day would pass 4294967295.
    uint32_t d = static_cast<uint32_t>(clamp(day_number, SFDATE_FIRST_DAY, SFDATE_LAST_DAY));
    return d * kDay + kDay / 2;
}

int32_t sfdate_day_number(int32_t day, int32_t month, int32_t year) {
    if (year < 70) return SFDATE_FIRST_DAY;
    // Two-digit years belong to the 1900s, so 99 is 1999; a year below 70, or from 100 to 1969,
    // gives the first day.
    if (year < 100) year += 1900;
    if (year < 1970) return SFDATE_FIRST_DAY;
    if (year > 2036) return SFDATE_LAST_DAY;
    month = clamp(month, 1, 12);
    day = clamp(day, 1, 31);
    if (year == 2036 && (month > 2 || (month == 2 && day > 5))) return SFDATE_LAST_DAY;
    DateTime t = intl_make_date(day, month, year);
    // Half a day is added before the division, so a midnight shifted back to 23:00 still counts:
    // 25569 * 86400 - 3600 + 43200, divided by 86400, gives 25569. The sum is 64-bit so that it
    // cannot wrap near the top.
    int32_t n = static_cast<int32_t>((static_cast<uint64_t>(t) + kDay / 2) / kDay);
    return clamp(n, SFDATE_FIRST_DAY, SFDATE_LAST_DAY);
}

void sfdate_install() {
    for (const Entry& e : kEntries) evsf_set_handler(e.id, e.handler);
}
