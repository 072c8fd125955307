// Locale formats: separators, accepted-character sets, DateTime conversion
// and date and time texts.
#include "shell/intl.h"

#include <cstring>
#include <ctime>

#include "platform/sys/profile.h"
#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

// Reads the user's regional settings into separators and accepted-character sets, and converts
// DateTime values to and from calendar fields and texts. intl_init must run before the accessors
// give the user's values; until then they give the built-in "." and "," defaults. The date
// functions don't depend on intl_init: they convert through intl_to_local, and the format
// functions read their own settings at each call. A DateTime is C run time plus kEpochShift minus
// the time-zone offset, and intl_to_local undoes exactly that sum.
constexpr int kSetSize = 43;   // at most 42 characters and a NUL

char g_decimal = '.', g_thousand = ',', g_list = ',';
char g_decimal_set[kSetSize] = ".";
char g_thousand_set[kSetSize] = ",";
char g_list_set[kSetSize] = ",";
char g_sign_set[kSetSize] = "+-";
char g_digit_set[kSetSize] = "0123456789";

// Seconds from 1899-12-31 to 1970-01-01 (0x100000000 - 0x7C543000).
constexpr int64_t kEpochShift = 2209075200;
// intl_make_date stops at this value, while intl_get_now wraps past it.
constexpr int64_t kLastDateTime = 0xFFFFFFFFLL;

// The C run time's time-zone offset: seconds west of UTC, without daylight
// saving.
int64_t tz_offset() {
    // tzset loads the zone into the timezone variable, which holds 18000 for a zone five hours
    // west and a negative number east of UTC.
    tzset();
    return static_cast<int64_t>(timezone);
}

// One separator character and its accepted set: the setting's text and the
// standard character.
char read_separator(const char* key, const char* def, char* set) {
    char text[kSetSize];
    pf::GetProfileStringA("intl", key, def, text, sizeof text);
    // Half of a double-byte character can't serve as a separator, so a lead byte, like an empty
    // setting, falls back to the standard character.
    char c = (text[0] && !str_is_lead_byte(static_cast<unsigned char>(text[0]))) ? text[0] : def[0];
    // The set takes the whole setting and then the standard character, so both are accepted: a ","
    // decimal setting gives the set ",.".
    str_copy(set, text, kSetSize);
    str_append(set, def, kSetSize);
    return c;
}

}  // namespace

bool intl_to_local(DateTime date, struct tm* out) {
    // The sum is done in 64 bits because dates before 1970 give a negative time. With a zero
    // offset, 2209075200 gives 0, which is 1970-01-01.
    time_t t = static_cast<time_t>(static_cast<int64_t>(date) - kEpochShift + tz_offset());
    return localtime_r(&t, out) != nullptr;
}

// Each set is rewritten from its start before the Japanese characters are appended, so a second
// call doesn't pile them up. The Japanese mode is tested here, so it must be settled beforehand.
void intl_init() {
    g_decimal = read_separator("sDecimal", ".", g_decimal_set);
    g_thousand = read_separator("sThousand", ",", g_thousand_set);
    g_list = read_separator("sList", ",", g_list_set);
    std::strcpy(g_sign_set, "+-");
    std::strcpy(g_digit_set, "0123456789");
    if (str_is_japanese_mode()) {
        str_append(g_decimal_set, "\x81\x42\x81\x44", kSetSize);
        str_append(g_thousand_set, "\x81\x41", kSetSize);
        str_append(g_list_set, "\x81\x41", kSetSize);
        str_append(g_sign_set, "\x81\x7B\x81\x5B", kSetSize);
        // The longest set: 10 plus 20 bytes, which fits in the 42 allowed.
        str_append(g_digit_set, "\x82\x4F\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58",
                   kSetSize);
    }
}

char intl_decimal_char() { return g_decimal; }
char intl_thousand_char() { return g_thousand; }
char intl_list_char() { return g_list; }
const char* intl_decimal_chars() { return g_decimal_set; }
const char* intl_thousand_chars() { return g_thousand_set; }
const char* intl_list_chars() { return g_list_set; }
const char* intl_sign_chars() { return g_sign_set; }
const char* intl_digit_chars() { return g_digit_set; }

DateTime intl_get_now() {
    // With the zone 18000 seconds west, run time 0 gives 2209057200, which reads back as
    // 1969-12-31 19:00.
    int64_t v = static_cast<int64_t>(std::time(nullptr)) - tz_offset() + kEpochShift;
    return static_cast<DateTime>(static_cast<uint64_t>(v));   // modulo 2^32
}

DateTime intl_make_date(int day, int month, int year) {
    struct tm tm {};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    // Lets mktime decide whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // -1 is mktime's failure mark but also a valid second just before 1970, so it is refused only
    // when the fields are not those of 1969-12-31.
    if (t == static_cast<time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return 0;
    int64_t v = static_cast<int64_t>(t) - tz_offset() + kEpochShift;
    // The limits are applied in 64 bits, before the cast could wrap the value into another date.
    if (v < 0) return 0;
    if (v > kLastDateTime) return static_cast<DateTime>(kLastDateTime);
    return static_cast<DateTime>(v);
}

int intl_split_date_time(int* year, int* month, int* day, int* hour, int* minute, int* second,
                         DateTime date) {
    struct tm tm;
    if (!intl_to_local(date, &tm)) return -1;
    if (year) *year = tm.tm_year + 1900;
    if (month) *month = tm.tm_mon + 1;
    if (day) *day = tm.tm_mday;
    if (hour) *hour = tm.tm_hour;
    if (minute) *minute = tm.tm_min;
    if (second) *second = tm.tm_sec;
    return 0;
}

int intl_get_date_part(DateTime date, int part) {
    struct tm tm;
    // 0 answers both a bad part number and a failed conversion; no real day, month or year here is
    // 0.
    if (part < 0 || part > 2 || !intl_to_local(date, &tm)) return 0;
    if (part == 0) return tm.tm_mday;
    if (part == 1) return tm.tm_mon + 1;
    return tm.tm_year + 1900;
}

// Kind 0 is the weekday and kind 1 the month. The fields count from 0, so string 1200 belongs to
// Sunday and 1184 to January. On failure the result is null and the buffer is empty.
char* intl_get_date_name(char* buffer, int size, DateTime date, int kind) {
    if (size > 0) buffer[0] = 0;
    struct tm tm;
    if ((kind != 0 && kind != 1) || !intl_to_local(date, &tm)) return nullptr;
    if (kind == 0)
        str_load(buffer, size, 1200, tm.tm_wday);
    else
        str_load(buffer, size, 1184, tm.tm_mon);
    return buffer;
}

int intl_format_short_date(char* buffer, int size, DateTime date) {
    char pattern[80];
    pf::GetProfileStringA("intl", "sShortDate", "M/d/yy", pattern, sizeof pattern);
    return intl_format_date(buffer, size, date, pattern);
}

int intl_format_long_date(char* buffer, int size, DateTime date) {
    char pattern[80];
    pf::GetProfileStringA("intl", "sLongDate", "dddd, MMMM d, yyyy", pattern, sizeof pattern);
    return intl_format_date(buffer, size, date, pattern);
}

int intl_format_time(char* buffer, int size, DateTime date, int with_seconds) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    struct tm tm;
    if (!intl_to_local(date, &tm)) return 0;
    int i_time = static_cast<int>(pf::GetProfileIntA("intl", "iTime", 0));
    int lead_zero = static_cast<int>(pf::GetProfileIntA("intl", "iTLzero", 0));
    char sep[8];
    pf::GetProfileStringA("intl", "sTime", ":", sep, sizeof sep);
    // The seconds carry their own leading separator, so one format serves with or without them.
    char seconds[24] = "";
    if (with_seconds) lmpr_format(seconds, sizeof seconds, "%s%02d", sep, tm.tm_sec);
    char suffix[8] = "";
    int hour = tm.tm_hour;
    // iTime 0 asks for the 12-hour clock; otherwise the suffix stays empty and the hour is left as
    // it is.
    if (i_time == 0) {
        suffix[0] = ' ';
        if (hour < 12)
            pf::GetProfileStringA("intl", "s1159", "AM", suffix + 1, sizeof suffix - 1);
        else
            pf::GetProfileStringA("intl", "s2359", "PM", suffix + 1, sizeof suffix - 1);
        // Hour 0 and hour 12 both show as 12, and 13 shows as 1. With the default settings
        // 13:05:09 becomes "1:05:09 PM".
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    return lmpr_format(buffer, size, lead_zero == 1 ? "%02d%s%02d%s%s" : "%d%s%02d%s%s", hour, sep,
                       tm.tm_min, seconds, suffix);
}
