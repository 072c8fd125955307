// Event triggers, module 4 of the module-state table: the list lives in
// its own record of the user record file.  The state block names that
// record, the bytes used and allocated, and the combined mask; the block's
// handle means nothing in another run, so its place holds 0.
//
// The list is kept in a private block; the record gets a copy in which
// every last value is zeroed, because a value may hold a handle and
// handles must not reach the disk.  A restored list is checked record by
// record before it is used.
#include <cstring>

#include "script/exstate.h"
#include "script/extrigint.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

constexpr int ST_HANDLE = 0, ST_RECORD = 4, ST_USED = 6, ST_ALLOCATED = 8, ST_MASK = 10;
constexpr int ERR_DAMAGED = 5000;

void write_state(uint8_t* state) {
    if (!state) return;
    const TrigList& list = trig_list();
    mem_put_u32(state + ST_HANDLE, 0);
    mem_put_u16(state + ST_RECORD, list.record);
    mem_put_u16(state + ST_USED, static_cast<uint16_t>(list.used));
    mem_put_u16(state + ST_ALLOCATED, static_cast<uint16_t>(list.allocated));
    mem_put_u32(state + ST_MASK, extrig_get_mask());
}

// The used bytes with every last value zeroed and bits 0 and 2 cleared.
MemHandle stored_copy() {
    const TrigList& list = trig_list();
    TrigLock l;
    if (!l.p) return 0;
    MemHandle copy = mem_alloc_copy(l.p, list.used);
    auto* p = copy ? static_cast<uint8_t*>(mem_lock(copy)) : nullptr;
    if (!p) {
        if (copy) mem_free(copy);
        return 0;
    }
    for (int32_t at = 0; at + EXTRIG_RECORD_SIZE <= list.used;) {
        int32_t length = mem_get_u16(p + at + TR_LENGTH);
        if (length < EXTRIG_RECORD_SIZE) break;
        std::memset(p + at + TR_VALUE, 0, sizeof(ScriptValue));
        uint16_t flags = mem_get_u16(p + at + TR_FLAGS);
        mem_put_u16(p + at + TR_FLAGS, flags & ~(EXTRIG_FLAG_HAS_VALUE | EXTRIG_FLAG_RUNNING));
        at += length;
    }
    mem_unlock(copy);
    return copy;
}

int store_list() {
    const TrigList& list = trig_list();
    MemHandle copy = stored_copy();
    if (!copy) return RM_ERR_NO_MEMORY;
    int rc = exrec_store_record(list.record, copy, list.used);
    if (rc) mem_free(copy);
    return rc;
}

// Forgets the list in memory and lets go of its record.
void release_list() {
    uint16_t record = trig_list().record;
    trig_free_list();
    if (record) exrec_release_record(record);
}

int init(ModuleStateMessage* m) {
    m->state_size = EXTRIG_STATE_SIZE;
    release_list();
    if (!trig_new_list()) return RM_ERR_NO_MEMORY;
    uint16_t record = exrec_new_record();
    if (!record) {
        trig_free_list();
        int rc = rm_last_error();
        return rc ? rc : RM_ERR_NO_MEMORY;
    }
    trig_list().record = record;
    int rc = store_list();
    if (rc) {
        exrec_delete_record(record);
        trig_free_list();
        return rc;
    }
    write_state(m->state);
    return 0;
}

// Records of at least the fixed size with whole entries, inside the used
// bytes, the end record (and only it) last.
bool list_is_sound(const uint8_t* p, int32_t used) {
    int32_t at = 0;
    while (at + EXTRIG_RECORD_SIZE <= used) {
        int32_t length = mem_get_u16(p + at + TR_LENGTH);
        int32_t kind = static_cast<int32_t>(mem_get_u32(p + at + TR_KIND));
        if (length < EXTRIG_RECORD_SIZE || (length - EXTRIG_RECORD_SIZE) % EXTRIG_ENTRY_SIZE ||
            at + length > used)
            return false;
        if (kind == EXTRIG_KIND_END) return length == EXTRIG_RECORD_SIZE && at + length == used;
        at += length;
    }
    return false;
}

// Last values are not kept across runs; running marks of the saved run
// mean nothing either.
void forget_values(uint8_t* p, int32_t used) {
    for (int32_t at = 0; at + EXTRIG_RECORD_SIZE <= used;) {
        int32_t length = mem_get_u16(p + at + TR_LENGTH);
        std::memset(p + at + TR_VALUE, 0, sizeof(ScriptValue));
        uint16_t flags = mem_get_u16(p + at + TR_FLAGS);
        mem_put_u16(p + at + TR_FLAGS, flags & ~(EXTRIG_FLAG_HAS_VALUE | EXTRIG_FLAG_RUNNING));
        at += length;
    }
}

// A private copy of the record's block when it holds a sound list of
// `used` bytes; *error says why not.
MemHandle load_list(uint16_t record, int32_t used, int* error) {
    MemHandle loaded = exrec_load_record(record);
    int32_t size = exrec_record_size(record);
    if (!loaded) {
        *error = RM_ERR_NO_MEMORY;
        return 0;
    }
    *error = ERR_DAMAGED;
    if (size < used || size > EXTRIG_MAX_BYTES || size > mem_get_size(loaded)) return 0;
    const auto* src = static_cast<const uint8_t*>(mem_lock(loaded));
    if (!src) return 0;
    MemHandle copy = list_is_sound(src, used) ? mem_alloc_copy(src, size) : 0;
    mem_unlock(loaded);
    if (!copy) return 0;
    auto* p = static_cast<uint8_t*>(mem_lock(copy));
    if (!p) {
        mem_free(copy);
        return 0;
    }
    forget_values(p, used);
    mem_unlock(copy);
    *error = 0;
    return copy;
}

int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXTRIG_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    uint16_t record = mem_get_u16(m->state + ST_RECORD);
    int32_t used = static_cast<int16_t>(mem_get_u16(m->state + ST_USED));
    release_list();
    if (used < EXTRIG_RECORD_SIZE) return ERR_DAMAGED;
    int error = 0;
    MemHandle block = load_list(record, used, &error);
    if (!block) {
        exrec_release_record(record);
        return error;
    }
    TrigList& list = trig_list();
    list.block = block;
    list.record = record;
    list.used = used;
    list.allocated = mem_get_size(block);
    list.marked = true;
    list.dirty = false;
    trig_rebuild_mask();
    return 0;
}

int save(ModuleStateMessage* m) {
    TrigList& list = trig_list();
    if (!list.block || !list.record) return 0;
    extrig_compact();
    if (m->state_size == EXTRIG_STATE_SIZE) write_state(m->state);
    return store_list();
}

void close(bool delete_record) {
    uint16_t record = trig_list().record;
    release_list();
    if (record && delete_record) exrec_delete_record(record);
}

}  // namespace

int extrig_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
        close(false);
        return 0;
    case EXOP_DELETE:
        close(true);
        return 0;
    default:
        return 0;
    }
}
