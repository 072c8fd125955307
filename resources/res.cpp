#include "resources/res.h"

extern const RcResource rc_resource_table[];
extern const size_t rc_resource_count;

namespace {
const RcResource* g_table = nullptr;
size_t g_count = 0;
}  // namespace

const RcResource* rc_find_resource(uint16_t type, uint16_t id) {
    const RcResource* t = g_table ? g_table : rc_resource_table;
    size_t n = g_table ? g_count : rc_resource_count;
    for (size_t i = 0; i < n; ++i)
        if (t[i].type == type && t[i].id == id && t[i].bytes) return &t[i];
    return nullptr;
}

void rc_use_resources(const RcResource* table, size_t count) {
    g_table = table;
    g_count = table ? count : 0;
}
