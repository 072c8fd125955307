// Locale formats: the separators and accepted-character sets of the user's
// regional settings ("intl" section of the Windows settings), and the
// program's DateTime value with its date and time texts.
#pragma once
#include <cstdint>

// Seconds since 1899-12-31 00:00 local time, unsigned 32 bits (a stored
// format).  The last value is 2036-02-06 06:28:15; the day numbers of the
// scripting language are DateTime / 86400.
using DateTime = uint32_t;

// Reads the separators and builds the character sets (early start-up).
void intl_init();

char intl_decimal_char();
char intl_thousand_char();
char intl_list_char();
const char* intl_decimal_chars();
const char* intl_thousand_chars();
const char* intl_list_chars();
const char* intl_sign_chars();
const char* intl_digit_chars();

// The current time; after the last DateTime it wraps modulo 2^32.
DateTime intl_get_now();

int intl_format_short_date(char* buffer, int size, DateTime date);
int intl_format_long_date(char* buffer, int size, DateTime date);
int intl_format_date(char* buffer, int size, DateTime date, const char* pattern);
int intl_format_time(char* buffer, int size, DateTime date, int with_seconds);
int intl_get_date_part(DateTime date, int part);
char* intl_get_date_name(char* buffer, int size, DateTime date, int kind);

// 00:00 local time of the day; days and months out of range roll over.
// Days before 1899-12-31 give 0 and days after the last DateTime give
// 0xFFFFFFFF.
DateTime intl_make_date(int day, int month, int year);

// Fills each output that is not null; returns 0, or -1 (outputs untouched)
// when the date does not convert.
// Local calendar fields of a DateTime; false when it does not convert.
struct tm;
bool intl_to_local(DateTime date, struct tm* out);

int intl_split_date_time(int* year, int* month, int* day, int* hour, int* minute, int* second,
                         DateTime date);
