// Small shared services: the running 64-bit millisecond counter, the block
// checksum, the operating-system version record and the placeholder titles.
#pragma once
#include <cstdint>

#include "shell/fix.h"

void util_counter_start();
// The total milliseconds since util_counter_start (started at that tick),
// counting across the wrap of the 32-bit tick count.  Reads must come less
// than 2^32 ms (49.7 days) apart: whole turns of the tick count between two
// reads cannot be seen.
Counter64 util_counter_read();

// Folds `length` bytes into one value: it starts with the length and, while
// more than 4 bytes remain, adds the next little-endian u32 and ORs in the
// remaining length; the last 1 to 4 bytes are not read.
uint32_t util_block_sum(const uint8_t* bytes, uint16_t length);

struct OsVersion {
    int32_t win95;
    int32_t win98;
    int32_t nt;
    int32_t win32s;
    int32_t major;
    int32_t minor;
    char description[256];
    int32_t description_length;
};

const OsVersion* util_get_os_version();
int util_is_nt();
int util_has_win95_ui();
int util_use_win95_ui();

// 1 when the text is, ignoring case, one of the titles that stand for no
// real title ("Untitled", "DeletedIcon" ...).
int title_is_placeholder(const char* text);
