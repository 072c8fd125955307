/*
 * Finds strings by binary search in the generated table, which works only while that table stays
 * sorted by id.
 */
#include "resources/rc.h"

#include <algorithm>

// Filled in by the generated strings_table.cpp, sorted by id.
extern const RcString rc_string_table[];
extern const size_t rc_string_count;

const RcString* rc_find_string(uint16_t id) {
    const RcString* end = rc_string_table + rc_string_count;
    const RcString* it = std::lower_bound(rc_string_table, end, id,
                                          [](const RcString& s, uint16_t v) { return s.id < v; });
    // The search stops at the first id not below the wanted one, so a gap needs this test.
    return (it != end && it->id == id) ? it : nullptr;
}

const RcString* rc_strings(size_t* count) {
    if (count) *count = rc_string_count;
    return rc_string_table;
}
