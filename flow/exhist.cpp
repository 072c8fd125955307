// Module 21: the navigation history.  The pages are an array of 32-bit
// icon ids, oldest first, in a 400-byte block that the user record file
// holds as one record; the 22-byte state block names that record and
// carries the count and the back position.  The block is the record's
// loaded block, which the store owns: it is this module's only while the
// store still holds it in the record (see held_block).
#include "flow/exhist.h"

#include <cstring>

#include "script/exstate.h"
#include "shell/mem.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

struct History {
    MemHandle block = 0;       // the record's loaded block, owned by the store
    uint32_t block_size = 0;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t back = 0;         // entry that going back reads next, less one
    uint16_t record = 0;
    uint32_t checked = 0;      // see exrec_held_block
};

History g_hist;

// State block: handle (0 when written), block size, count, capacity, back
// position, record number.
void write_state(uint8_t* state) {
    mem_put_u32(state, 0);   // a handle means nothing in another run
    mem_put_u32(state + 4, g_hist.block_size);
    mem_put_u32(state + 8, g_hist.count);
    mem_put_u32(state + 12, g_hist.capacity);
    mem_put_u32(state + 16, g_hist.back);
    mem_put_u16(state + 20, g_hist.record);
}

void forget() { g_hist = History{}; }

// The page array, or 0 once the store no longer holds it in the record
// (exrec_held_block); the list is then forgotten, so that nothing reads,
// writes, saves or deletes through it.
MemHandle held_block() {
    if (g_hist.block && !exrec_held_block(g_hist.record, g_hist.block, &g_hist.checked)) forget();
    return g_hist.block;
}

int init(ModuleStateMessage* m) {
    forget();
    m->state_size = EXHIST_STATE_SIZE;
    MemHandle block = mem_alloc(EXHIST_BLOCK_SIZE, MEM_ZEROINIT);
    if (!block) return RM_ERR_NO_MEMORY;
    uint16_t record = exrec_new_record();
    if (!record) {
        mem_free(block);
        int rc = rm_last_error();
        return rc ? rc : RM_ERR_NO_MEMORY;
    }
    int rc = exrec_store_record(record, block, EXHIST_BLOCK_SIZE);
    if (rc) {
        mem_free(block);
        exrec_delete_record(record);
        return rc;
    }
    g_hist.block = block;
    g_hist.block_size = EXHIST_BLOCK_SIZE;
    g_hist.capacity = EXHIST_CAPACITY;
    g_hist.record = record;
    if (m->state) write_state(m->state);
    return 0;
}

// A saved state is taken only when it describes a list this module could
// have written: the fixed sizes, a count within them, and a record that
// holds the whole array.
int restore(const ModuleStateMessage* m) {
    if (m->state_size != EXHIST_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    forget();
    History h;
    h.block_size = mem_get_u32(m->state + 4);
    h.count = mem_get_u32(m->state + 8);
    h.capacity = mem_get_u32(m->state + 12);
    h.back = mem_get_u32(m->state + 16);
    h.record = mem_get_u16(m->state + 20);
    if (h.block_size != EXHIST_BLOCK_SIZE || h.capacity != EXHIST_CAPACITY || h.count > EXHIST_CAPACITY ||
        h.record < 2)
        return RM_ERR_DAMAGED;
    if (!exrec_slot() || rmdir_find(exrec_slot(), h.record) < 0) return RM_ERR_NO_MEMORY;
    h.block = exrec_load_record(h.record);
    if (!h.block) return RM_ERR_NO_MEMORY;
    if (exrec_record_size(h.record) < static_cast<int32_t>(EXHIST_BLOCK_SIZE) ||
        mem_get_size(h.block) < static_cast<int32_t>(EXHIST_BLOCK_SIZE)) {
        exrec_release_record(h.record);
        return RM_ERR_DAMAGED;
    }
    g_hist = h;
    return 0;
}

int save(ModuleStateMessage* m) {
    if (m->state_size != EXHIST_STATE_SIZE || !m->state || !held_block()) return 0;
    write_state(m->state);
    return exrec_store_record(g_hist.record, g_hist.block, static_cast<int32_t>(g_hist.block_size));
}

// The page array, locked; null without a list.  The block's own size
// must still hold the whole array: a module sharing the record may have
// resized the block under its handle.
uint8_t* lock_pages() {
    MemHandle block = held_block();
    if (!block || mem_get_size(block) < static_cast<int32_t>(g_hist.block_size)) return nullptr;
    return static_cast<uint8_t*>(mem_lock(block));
}
void unlock_pages() { mem_unlock(g_hist.block); }

}  // namespace

int exhist_add_page(uint32_t page, uint32_t navigation_flags) {
    if ((navigation_flags & EXHIST_FLAG_BACK) != 0) return 0;
    uint8_t* p = lock_pages();
    if (!p) return 0;
    if (g_hist.count > 0 && mem_get_u32(p + 4 * (g_hist.count - 1)) == page) {
        // The same page again: going back starts from it once more.
        g_hist.back = g_hist.count - 1;
        unlock_pages();
        return 0;
    }
    if (g_hist.count >= g_hist.capacity) {
        g_hist.count -= 1;
        if (static_cast<int32_t>(g_hist.back) > 0) g_hist.back -= 1;
        std::memmove(p, p + 4, 4 * g_hist.count);
    }
    mem_put_u32(p + 4 * g_hist.count, page);
    g_hist.count += 1;
    g_hist.back = g_hist.count - 1;
    unlock_pages();
    return 1;
}

uint32_t exhist_get_page(uint32_t n) {
    if (n == 0 || n > g_hist.count) return 0;
    uint8_t* p = lock_pages();
    if (!p) return 0;
    uint32_t page = mem_get_u32(p + 4 * (g_hist.count - n));
    unlock_pages();
    return page;
}

uint32_t exhist_go_back() {
    if (g_hist.count == 0) return 0;
    // Past the oldest entry the position keeps running below 0 (as an
    // unsigned number, far above the count), so every further call reads
    // nothing until a page is added.
    g_hist.back -= 1;
    if (g_hist.back >= g_hist.count) return 0;
    uint8_t* p = lock_pages();
    if (!p) return 0;
    uint32_t page = mem_get_u32(p + 4 * g_hist.back);
    unlock_pages();
    return page;
}

void exhist_purge() {
    g_hist.count = 0;
    g_hist.back = 0;
}

int exhist_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
    case EXOP_DELETE:
        if (held_block()) exrec_drop_record(g_hist.record, m->operation == EXOP_DELETE);
        forget();
        return 0;
    default:
        return 0;
    }
}

int exhist_register() { return ex_register_module(EXMOD_HISTORY, exhist_module_state); }
