// The reference table: slots in a vector, each with a stamp that changes
// whenever the slot is freed, so an old handle never finds the new entry.
#include "plugin/veah.h"

#include <vector>

#include "script/list.h"

namespace {

struct Entry {
    VeahKind kind = VEAH_NONE;
    uint16_t stamp = 1;
    MemHandle block = 0;
    double real = 0;
    ScriptValue list{};
    uint32_t next_free = 0;   // slot number + 1 of the next free entry
};

// Slot numbers fit the low 16 bits of a handle, 0 excluded.
constexpr size_t kMaxEntries = 0xFFFF;

std::vector<Entry> g_entries;
uint32_t g_free = 0;
int32_t g_live = 0;

uint32_t handle_of(size_t slot) { return (static_cast<uint32_t>(g_entries[slot].stamp) << 16) | (slot + 1); }

Entry* find(uint32_t handle) {
    uint32_t slot = handle & 0xFFFF;
    if (slot == 0 || slot > g_entries.size()) return nullptr;
    Entry& e = g_entries[slot - 1];
    if (e.kind == VEAH_NONE || e.stamp != (handle >> 16)) return nullptr;
    return &e;
}

Entry* take_slot(VeahKind kind, uint32_t* handle) {
    size_t slot;
    if (g_free) {
        slot = g_free - 1;
        g_free = g_entries[slot].next_free;
    } else {
        if (g_entries.size() >= kMaxEntries) return nullptr;
        g_entries.emplace_back();
        slot = g_entries.size() - 1;
    }
    Entry& e = g_entries[slot];
    e.kind = kind;
    e.next_free = 0;
    ++g_live;
    *handle = handle_of(slot);
    return &e;
}

void give_slot(Entry* e) {
    size_t slot = static_cast<size_t>(e - g_entries.data());
    e->kind = VEAH_NONE;
    e->block = 0;
    e->real = 0;
    ev_value_clear(&e->list);
    // Stamps skip 0 so that no handle of a live entry is 0.
    if (++e->stamp == 0) e->stamp = 1;
    e->next_free = g_free;
    g_free = static_cast<uint32_t>(slot + 1);
    --g_live;
}

}  // namespace

uint32_t veah_new_string(MemHandle block) {
    uint32_t h = 0;
    if (Entry* e = take_slot(VEAH_STRING, &h)) e->block = block;
    return h;
}

uint32_t veah_new_real(double value) {
    uint32_t h = 0;
    if (Entry* e = take_slot(VEAH_REAL, &h)) e->real = value;
    return h;
}

uint32_t veah_new_list(const ScriptValue* list) {
    // The value may lie in the table itself (a copy of an entry's list),
    // which the new slot can move.
    const ScriptValue value = *list;
    uint32_t h = 0;
    if (Entry* e = take_slot(VEAH_LIST, &h)) e->list = value;
    return h;
}

VeahKind veah_kind(uint32_t handle) {
    Entry* e = find(handle);
    return e ? e->kind : VEAH_NONE;
}

MemHandle veah_string(uint32_t handle) {
    Entry* e = find(handle);
    return e && e->kind == VEAH_STRING ? e->block : 0;
}

bool veah_real(uint32_t handle, double* out) {
    Entry* e = find(handle);
    if (!e || e->kind != VEAH_REAL) return false;
    *out = e->real;
    return true;
}

const ScriptValue* veah_list(uint32_t handle) {
    Entry* e = find(handle);
    return e && e->kind == VEAH_LIST ? &e->list : nullptr;
}

MemHandle veah_take_string(uint32_t handle) {
    Entry* e = find(handle);
    if (!e || e->kind != VEAH_STRING) return 0;
    MemHandle block = e->block;
    give_slot(e);
    return block;
}

bool veah_take_list(uint32_t handle, ScriptValue* out) {
    Entry* e = find(handle);
    if (!e || e->kind != VEAH_LIST) return false;
    *out = e->list;
    give_slot(e);
    return true;
}

void veah_free(uint32_t handle) {
    Entry* e = find(handle);
    if (!e) return;
    if (e->kind == VEAH_STRING && e->block) mem_free(e->block);
    if (e->kind == VEAH_LIST) list_value_release(&e->list);
    give_slot(e);
}

int32_t veah_live() { return g_live; }

void veah_clear() {
    for (size_t i = 0; i < g_entries.size(); ++i)
        if (g_entries[i].kind != VEAH_NONE) veah_free(handle_of(i));
    g_entries.clear();
    g_free = 0;
    g_live = 0;
}
