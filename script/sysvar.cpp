// System variables: the descriptor table, lookup and the compiler's
// questions.
#include "script/sysvar.h"

#include <cstring>

#include "script/nameidx.h"

namespace {

// Set together with g_table once the block is locked and filled, and cleared together with it, so
// a non-null g_table means a complete table.
MemHandle g_block = 0;                        // the table, locked for good
const SystemVariableEntry* g_table = nullptr;
NameIndex g_index{SV_NAME_STRINGS, SV_FIRST_ID, SV_COUNT, {}, 0};

// Null for an id outside the table and for every id while no table is held. Id 8446 gives position
// 253, the last one; 8447 gives 254 and null.
const SystemVariableEntry* entry_of(int id) {
    int pos = id - SV_FIRST_ID;
    if (!g_table || pos < 0 || pos >= SV_COUNT) return nullptr;
    return &g_table[pos];
}

}  // namespace

int sysvar_init_table() {
    // Makes a repeated call release the earlier block instead of leaking it; the name index goes
    // too.
    sysvar_free_table();
    MemHandle block = mem_alloc(static_cast<int32_t>(sizeof sv_table_data), MEM_MOVEABLE);
    if (!block) return 0;
    auto* p = static_cast<SystemVariableEntry*>(mem_lock(block));
    if (!p) {
        mem_free(block);
        return 0;
    }
    std::memcpy(static_cast<void*>(p), sv_table_data, sizeof sv_table_data);
    g_block = block;
    g_table = p;
    return 1;
}

void sysvar_free_table() {
    if (g_block) {
        mem_unlock(g_block);
        mem_free(g_block);
    }
    g_block = 0;
    g_table = nullptr;
    nameidx_free(&g_index);
}

int sysvar_find(const char* name) { return nameidx_find(&g_index, name); }

void sysvar_discard_index() { nameidx_free(&g_index); }

// Loads the name of an id into the buffer; the length, 0 for a nameless or
// unknown id.
int sysvar_get_name(int id, char* buffer, int size) {
    if (size < 1) return 0;
    buffer[0] = 0;
    return nameidx_load_name(&g_index, id - SV_FIRST_ID, buffer, size);
}

int sysvar_get_entry(int id, SystemVariableEntry* entry_out) {
    const SystemVariableEntry* e = entry_of(id);
    // The output is written on failure as well, so the caller holds a zeroed entry rather than
    // stale data.
    if (!e) {
        *entry_out = SystemVariableEntry{};
        return 0;
    }
    *entry_out = *e;
    return 1;
}

int sysvar_is_assignable(int id) {
    const SystemVariableEntry* e = entry_of(id);
    return e && (e->flags & SV_ASSIGNABLE) ? 1 : 0;
}

int sysvar_is_unavailable(int id) {
    const SystemVariableEntry* e = entry_of(id);
    return e && e->category == SVC_UNAVAILABLE ? 1 : 0;
}

int sysvar_has_flags2(int id, uint32_t mask) {
    const SystemVariableEntry* e = entry_of(id);
    return e && (e->flags2 & mask) ? 1 : 0;
}

int sysvar_icon_kind(int id) {
    const SystemVariableEntry* e = entry_of(id);
    // An unknown id gives 0, the same answer as SVK_NONE.
    return e ? (e->flags & SV_KIND_MASK) : 0;
}

int sysvar_check_reference(int id, int in_calc_icon, int with_at_sign) {
    const SystemVariableEntry* e = entry_of(id);
    if (!e) return 0;
    // The order decides which error is reported. A calculation-only variable of kind 0, used with
    // an at-sign outside a Calculation icon, gives 56, not 24. An unknown id has already passed as
    // 0.
    if (e->category == SVC_UNAVAILABLE) return SV_ERR_RESERVED;
    if ((e->flags2 & SV_CALC_ONLY) && !in_calc_icon) return SV_ERR_CALC_ONLY;
    if (with_at_sign && (e->flags & SV_KIND_MASK) == SVK_NONE) return SV_ERR_NO_AT_SIGN;
    return 0;
}
