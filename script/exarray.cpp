// ArrayGet and ArraySet: see exarray.h.
#include "script/exarray.h"

#include <cstring>

#include "script/evlock.h"

namespace {

MemHandle g_slots = 0;   // EXARRAY_SLOTS values, zeroed (empty) at creation

// The slot index named by the first argument, or -1 when out of range.
int slot_of(int argc, ScriptValue* argv) {
    if (argc < 1) return -1;
    if (ev_type(&argv[0]) != EV_INT) ev_value_convert(&argv[0], EV_INT);
    int32_t index = ev_get_int(&argv[0]);
    return index >= 0 && index < EXARRAY_SLOTS ? index : -1;
}

ScriptValue* lock_slots(bool create) {
    if (!g_slots && create)
        g_slots = mem_alloc(static_cast<int32_t>(sizeof(ScriptValue) * EXARRAY_SLOTS), MEM_MOVEABLE | MEM_ZEROINIT);
    return g_slots ? static_cast<ScriptValue*>(mem_lock(g_slots)) : nullptr;
}

}  // namespace

ScriptValue* sf_array_get(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    int slot = slot_of(argc, argv);
    if (slot < 0) return result;
    ScriptValue* slots = lock_slots(false);
    if (!slots) return result;   // nothing was ever set
    if (ev_value_copy(result, &slots[slot]) == EV_ERR_NO_MEMORY) {
        ev_value_clear(result);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
    }
    mem_unlock(g_slots);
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
    ScriptValue* slots = code == EV_ERR_NO_MEMORY ? nullptr : lock_slots(true);
    if (!slots) {
        ev_value_free(&stored);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
        return result;
    }
    ev_value_free(&slots[slot]);
    slots[slot] = stored;
    if (ev_value_copy(result, &stored) == EV_ERR_NO_MEMORY) {
        ev_value_clear(result);
        ev_set_error(EV_ERR_OUT_OF_MEMORY);
    }
    mem_unlock(g_slots);
    return result;
}

void exarray_free() {
    ScriptValue* slots = lock_slots(false);
    if (slots) {
        for (int i = 0; i < EXARRAY_SLOTS; ++i) ev_value_free(&slots[i]);
        mem_unlock(g_slots);
    }
    g_slots = mem_free(g_slots);
}
