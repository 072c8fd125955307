/*
 * Looks resources up by type and number, scanning a replaceable table first and the compiled one
 * after it.
 */
#include "resources/res.h"

extern const RcResource rc_resource_table[];
extern const size_t rc_resource_count;

namespace {
const RcResource* g_table = nullptr;
size_t g_count = 0;
}  // namespace

namespace {
const RcResource* find_in(const RcResource* t, size_t n, uint16_t type, uint16_t id) {
    // An entry with null bytes is passed over, so in the replaceable table it does not hide the
    // compiled resource.
    for (size_t i = 0; t && i < n; ++i)
        if (t[i].type == type && t[i].id == id && t[i].bytes) return &t[i];
    return nullptr;
}
}  // namespace

const RcResource* rc_find_resource(uint16_t type, uint16_t id) {
    const RcResource* r = find_in(g_table, g_count, type, id);
    return r ? r : find_in(rc_resource_table, rc_resource_count, type, id);
}

void rc_use_resources(const RcResource* table, size_t count) {
    g_table = table;
    g_count = table ? count : 0;
}
