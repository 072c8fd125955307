// Resources compiled into the program: the string table.
#pragma once
#include <cstddef>
#include <cstdint>

// One string-table entry: its bytes (code-page text, may hold any byte but
// NUL) and its length.
struct RcString {
    uint16_t id;
    uint16_t length;
    const char* text;
};

// The entry with this id, or null when the table has none.
const RcString* rc_find_string(uint16_t id);

// The whole table, sorted by id (for checks and listings).
const RcString* rc_strings(size_t* count);
