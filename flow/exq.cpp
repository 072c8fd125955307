// Module 20: the deferred kernel operations.  The block is the loaded
// record of the queue in the user record file, so saving stores it in
// place; it grows by 50 entries at a time.  The store owns the block: it
// is this module's only while the store still holds it in the record
// (see held_block).
#include "flow/exq.h"

#include <cstring>

#include "script/exstate.h"
#include "shell/mem.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

MemHandle g_block = 0;
int32_t g_count = 0;
int32_t g_insert = 0;
uint16_t g_record = 0;
uint32_t g_checked = 0;   // see exrec_held_block
int32_t g_entry = 0;

int32_t used_bytes() { return g_count * g_entry; }

void forget() {
    g_block = 0;
    g_count = 0;
    g_insert = 0;
    g_record = 0;
    g_checked = 0;
}

// The queue's block, or 0 once the store no longer holds it in the record
// (exrec_held_block); the queue is then forgotten, so that nothing reads,
// writes, resizes, saves or deletes through it.
MemHandle held_block() {
    if (g_block && !exrec_held_block(g_record, g_block, &g_checked)) forget();
    return g_block;
}

// The block's capacity is its own size, read whenever it is wanted rather
// than remembered: a module sharing the record may have resized the block
// under its handle.
int32_t capacity() { return g_block ? mem_get_size(g_block) : 0; }

bool grow_for_one() {
    int32_t need = (g_count + 1) * g_entry;
    int32_t has = capacity();
    if (has >= need) return true;
    if (!mem_realloc(g_block, has + EXQ_GROW_ENTRIES * g_entry, MEM_MOVEABLE)) return false;
    return capacity() >= need;
}

// The state block field by field; the block's handle means nothing in
// another run, so its place holds 0.
void write_state(uint8_t* s) {
    mem_put_u32(s, 0);
    mem_put_u32(s + 4, static_cast<uint32_t>(capacity()));
    mem_put_u32(s + 8, static_cast<uint32_t>(g_count));
    mem_put_u32(s + 12, static_cast<uint32_t>(g_insert));
    mem_put_u16(s + 16, g_record);
    mem_put_u32(s + 18, static_cast<uint32_t>(g_entry));
}

int init(ModuleStateMessage* m) {
    m->state_size = EXQ_STATE_SIZE;
    uint16_t record = exrec_new_record();
    if (!record) return rm_last_error() ? rm_last_error() : RM_ERR_NO_MEMORY;
    MemHandle block = mem_alloc(EXQ_GROW_ENTRIES * EXQ_KERNEL_ENTRY, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!block) return RM_ERR_NO_MEMORY;
    int rc = exrec_store_record(record, block, 0);
    if (rc) {
        exrec_delete_record(record);
        return rc;
    }
    g_block = block;
    g_checked = 0;
    g_count = 0;
    g_insert = 0;
    g_record = record;
    if (!g_entry) g_entry = EXQ_KERNEL_ENTRY;
    if (m->state) write_state(m->state);
    return 0;
}

// A restored queue must describe what its record holds: kernel entries,
// a count whose entries lie within the record, an insert position within
// the count.  Anything else is a damaged state.
int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXQ_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    const uint8_t* s = m->state;
    auto count = static_cast<int32_t>(mem_get_u32(s + 8));
    auto insert = static_cast<int32_t>(mem_get_u32(s + 12));
    uint16_t record = mem_get_u16(s + 16);
    auto entry = static_cast<int32_t>(mem_get_u32(s + 18));
    if (entry != EXQ_KERNEL_ENTRY || count < 0 || insert < 0 || insert > count) return EX_ERR_STATE_SIZE;
    int32_t stored = exrec_record_size(record);
    if (static_cast<int64_t>(count) * entry > stored) return EX_ERR_STATE_SIZE;
    MemHandle block = exrec_load_record(record);
    if (!block) return RM_ERR_NO_MEMORY;
    if (mem_get_size(block) < count * entry) {
        exrec_release_record(record);
        return EX_ERR_STATE_SIZE;
    }
    g_block = block;
    g_checked = 0;
    g_count = count;
    g_insert = insert;
    g_record = record;
    g_entry = entry;
    return 0;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXQ_STATE_SIZE || !m->state || !held_block()) return 0;
    write_state(m->state);
    return exrec_store_record(g_record, g_block, used_bytes());
}

}  // namespace

void exq_configure(int entry_size, int keep) {
    if (!keep || entry_size != g_entry) g_count = 0;
    g_entry = entry_size;
    g_insert = g_count;
}

int exq_push(const uint8_t* entry) {
    if (!held_block() || g_entry <= 0) return 0;
    if (g_insert > g_count) g_insert = g_count;
    if (!grow_for_one()) return 0;
    auto* p = static_cast<uint8_t*>(mem_lock(g_block));
    if (!p) return 0;
    uint8_t* at = p + g_insert * g_entry;
    std::memmove(at + g_entry, at, static_cast<size_t>((g_count - g_insert) * g_entry));
    std::memcpy(at, entry, static_cast<size_t>(g_entry));
    mem_unlock(g_block);
    ++g_count;
    return 1;
}

// An entry the block no longer reaches (a module sharing the record
// shrank it) is not read.
int exq_pop(uint8_t* out) {
    if (!held_block() || g_count <= 0 || g_entry <= 0 || used_bytes() > capacity()) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_block));
    if (!p) return 0;
    --g_count;
    std::memcpy(out, p + g_count * g_entry, static_cast<size_t>(g_entry));
    mem_unlock(g_block);
    if (g_insert > g_count) g_insert = g_count;
    return 1;
}

int exq_count() { return g_count; }
int exq_insert_position() { return g_insert; }
int exq_entry_size() { return g_entry; }

int exq_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
    case EXOP_DELETE:
        if (held_block()) exrec_drop_record(g_record, m->operation == EXOP_DELETE);
        forget();
        return 0;
    default:
        return 0;
    }
}
