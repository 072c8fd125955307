// ArrayGet and ArraySet: see exarray.h.
#include "script/exarray.h"

#include <cstring>

#include "script/evlock.h"

namespace {

MemHandle g_slots = 0;          // EXARRAY_SLOTS values, zeroed (empty) at creation
ScriptValue* g_values = nullptr;   // its data: the block stays locked while it exists

// The slot index named by the first argument, or -1 when out of range.
int slot_of(int argc, ScriptValue* argv) {
    if (argc < 1) return -1;
    if (ev_type(&argv[0]) != EV_INT) ev_value_convert(&argv[0], EV_INT);
    int32_t index = ev_get_int(&argv[0]);
    return index >= 0 && index < EXARRAY_SLOTS ? index : -1;
}

// The slots, made on first use when `create` says so; null when there are
// none (or no memory for them).  The block never changes size, so it is
// locked once for its whole life.
ScriptValue* slots(bool create) {
    if (!g_values && create) {
        g_slots = mem_alloc(static_cast<int32_t>(sizeof(ScriptValue) * EXARRAY_SLOTS), MEM_MOVEABLE | MEM_ZEROINIT);
        g_values = g_slots ? static_cast<ScriptValue*>(mem_lock(g_slots)) : nullptr;
        if (!g_values) g_slots = mem_free(g_slots);
    }
    return g_values;
}

}  // namespace

ScriptValue* sf_array_get(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    int slot = slot_of(argc, argv);
    if (slot < 0) return result;
    ScriptValue* values = slots(false);
    if (!values) return result;   // nothing was ever set
    if (ev_value_copy(result, &values[slot]) == EV_ERR_NO_MEMORY) {
        ev_value_clear(result);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
    }
    return result;
}

ScriptValue* sf_array_set(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    if (ev_assign_locked()) {
        ev_set_error(EV_ERR_IMPROPER_ASSIGNMENT);
        return result;
    }
    int slot = slot_of(argc, argv);
    if (slot < 0 || argc < 2) return result;
    ScriptValue stored;
    int code = ev_value_copy(&stored, &argv[1]);
    if (code == EV_ERR_GONE) ev_value_clear(&stored);   // a list no longer alive
    ScriptValue* values = code == EV_ERR_NO_MEMORY ? nullptr : slots(true);
    if (!values) {
        ev_value_free(&stored);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
        return result;
    }
    ev_value_free(&values[slot]);
    values[slot] = stored;
    if (ev_value_copy(result, &stored) == EV_ERR_NO_MEMORY) {
        ev_value_clear(result);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
    }
    return result;
}

ScriptValue* exarray_slots() { return slots(false); }

ScriptValue* exarray_make_slots() { return slots(true); }

void exarray_free() {
    if (g_values) {
        for (int i = 0; i < EXARRAY_SLOTS; ++i) ev_value_free(&g_values[i]);
        mem_unlock(g_slots);
    }
    g_values = nullptr;
    g_slots = mem_free(g_slots);
}
