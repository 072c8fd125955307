// The date functions of the scripting language: texts and parts of a day
// number, and the day number of a calendar date.  Day numbers count whole
// days since 1899-12-31 and are held to 25568 (1970-01-01) .. 49709
// (2036-02-05), the days a DateTime can carry.
#pragma once
#include <cstdint>

#include "shell/intl.h"

constexpr int32_t SFDATE_FIRST_DAY = 25568;
constexpr int32_t SFDATE_LAST_DAY = 49709;

void sfdate_install();

// The day number of a date (the rules of DateToNum).
int32_t sfdate_day_number(int32_t day, int32_t month, int32_t year);
// Noon of a day number (clamped): its parts read the same under daylight
// saving as without it.
DateTime sfdate_noon(int32_t day_number);
