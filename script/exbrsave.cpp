// Per-icon runtime records as module 8 of the module-state table.  The
// table is stored as count x 46 bytes in one user record; the containers'
// erase lists go into a second one as a tagged list (tag: the icon's
// number, data: the key set's count and keys).  Handles mean nothing in
// another run: a stored record holds 1 in its erase-list field when it has
// a list, and the state block holds 0 for the table's handle.
//
// State block (56 bytes): u32 table handle (0), u16 table record, u16
// erase-list record, the 46-byte current record, i16 record count.
#include <cstring>
#include <vector>

#include "script/exbrint.h"
#include "script/exstate.h"
#include "shell/tagl.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

constexpr int AT_TABLE_RECORD = 4;
constexpr int AT_LISTS_RECORD = 6;
constexpr int AT_CURRENT = 8;
constexpr int AT_COUNT = 54;
constexpr int ERR_DAMAGED = 5000;
constexpr int ERR_NO_MEMORY = 8;

void write_state(uint8_t* state) {
    ExbrTable* t = exbr_table();
    std::memset(state, 0, EXBR_STATE_SIZE);
    mem_put_u16(state + AT_TABLE_RECORD, t->table_record);
    mem_put_u16(state + AT_LISTS_RECORD, t->lists_record);
    if (const ExbrRecord* current = exbr_current()) {
        ExbrRecord copy = *current;
        copy.erase = 0;
        exbr_encode(copy, state + AT_CURRENT);
    }
    mem_put_u16(state + AT_COUNT, static_cast<uint16_t>(t->count));
}

// Stores `block` (which the store takes) as a record and lets go of it.
int store(uint16_t record, MemHandle block, int32_t size) {
    if (!block) return ERR_NO_MEMORY;
    if (!exrec_slot()) {
        mem_free(block);
        return 0;
    }
    int rc = exrec_store_record(record, block, size);
    if (rc) mem_free(block);
    else exrec_release_record(record);
    return rc;
}

// The table in its stored form.
MemHandle stored_table(int32_t* size) {
    ExbrTable* t = exbr_table();
    *size = t->count * EXBR_RECORD_SIZE;
    MemHandle copy = mem_alloc(*size, MEM_MOVEABLE);
    auto* out = copy ? static_cast<uint8_t*>(mem_lock(copy)) : nullptr;
    auto* in = out && t->block ? static_cast<const uint8_t*>(mem_lock(t->block)) : nullptr;
    if (!out || (!in && *size)) {
        if (out) mem_unlock(copy);
        mem_free(copy);
        return 0;
    }
    if (*size) std::memcpy(out, in, static_cast<size_t>(*size));
    for (int i = 0; i < t->count; ++i) {
        uint8_t* field = out + i * EXBR_RECORD_SIZE + EXBR_AT_ERASE;
        mem_put_u32(field, mem_get_u32(field) ? 1 : 0);
    }
    if (in) mem_unlock(t->block);
    mem_unlock(copy);
    return copy;
}

struct ListBuild {
    MemHandle list;
    bool failed;
};

void add_list(ExbrRecord* r, void* data) {
    auto* b = static_cast<ListBuild*>(data);
    uint16_t tag = nd_number_of(r->icon);
    if (!r->erase || !tag || b->failed) return;
    int32_t n = set_get_count(r->erase);
    std::vector<uint8_t> bytes(2 + 2 * static_cast<size_t>(n));
    mem_put_u16(bytes.data(), static_cast<uint16_t>(n));
    for (int32_t k = 1; k <= n; ++k) mem_put_u16(bytes.data() + 2 * k, set_get(r->erase, k));
    if (!tagl_set_item_ex(&b->list, tag, bytes.data(), static_cast<uint32_t>(bytes.size()), 1)) b->failed = true;
}

int save(ModuleStateMessage* m) {
    ExbrTable* t = exbr_table();
    if (m->state_size != EXBR_STATE_SIZE || !m->state || !t->table_record) return 0;
    write_state(m->state);
    exbr_flush_current();
    int32_t size = 0;
    MemHandle table = stored_table(&size);
    int rc = store(t->table_record, table, size);
    if (rc) return rc;
    ListBuild b{tagl_create(), false};
    if (b.list) exbr_for_each(add_list, &b);
    if (!b.list || b.failed) {
        if (b.list) tagl_free(b.list);
        return ERR_NO_MEMORY;
    }
    auto* p = static_cast<const uint8_t*>(mem_lock(b.list));
    int32_t list_size = p ? static_cast<int32_t>(tagl_get_size(p, static_cast<uint32_t>(mem_get_size(b.list)))) : 0;
    if (p) mem_unlock(b.list);
    return store(t->lists_record, b.list, list_size);
}

void release_records() {
    ExbrTable* t = exbr_table();
    if (t->table_record) exrec_release_record(t->table_record);
    if (t->lists_record) exrec_release_record(t->lists_record);
}

void forget() {
    exbr_drop_all();
    exbr_table()->table_record = 0;
    exbr_table()->lists_record = 0;
}

int init(ModuleStateMessage* m) {
    forget();
    m->state_size = EXBR_STATE_SIZE;
    uint16_t table = exrec_new_record();
    uint16_t lists = table ? exrec_new_record() : 0;
    int rc = lists ? 0 : (rm_last_error() ? rm_last_error() : ERR_NO_MEMORY);
    if (!rc) rc = store(table, mem_alloc(0, MEM_MOVEABLE), 0);
    MemHandle empty = rc ? 0 : tagl_create();
    if (!rc) rc = store(lists, empty, static_cast<int32_t>(tagl_end_size()));
    if (rc) {
        if (table) exrec_delete_record(table);
        if (lists) exrec_delete_record(lists);
        return rc;
    }
    exbr_table()->table_record = table;
    exbr_table()->lists_record = lists;
    if (m->state) write_state(m->state);
    return 0;
}

// A key set made from a stored list item: i16 count, then the keys; 0
// with *damaged set when the count runs past the item.
KeySet list_from_item(const uint8_t* item, uint16_t length, bool* damaged) {
    int32_t n = length >= 2 ? static_cast<int16_t>(mem_get_u16(item)) : -1;
    if (n < 0 || 2 + 2 * n > length) {
        *damaged = true;
        return 0;
    }
    KeySet set = set_create();
    for (int32_t k = 1; set && k <= n; ++k) {
        if (!set_insert_at(set, k, mem_get_u16(item + 2 * k))) {
            set_free(set);
            set = 0;
        }
    }
    return set;
}

struct ListRestore {
    const uint8_t* data;   // the erase-list record, or null
    uint32_t avail;
    bool damaged;
    bool no_memory;
};

void restore_list(ExbrRecord* r, void* data) {
    auto* lr = static_cast<ListRestore*>(data);
    if (!r->erase) return;
    r->erase = 0;
    const uint8_t* item = lr->data ? tagl_find(lr->data, lr->avail, nd_number_of(r->icon)) : nullptr;
    if (!item || lr->damaged || lr->no_memory) return;
    bool damaged = false;
    r->erase = list_from_item(item + 4, mem_get_u16(item + 2), &damaged);
    if (damaged) lr->damaged = true;
    else if (!r->erase) lr->no_memory = true;
}

// The table's records copied out of its stored form, erase-list fields
// marking the records that had a list.
int load_table(uint16_t record, int count) {
    if (count < 0 || count > EXBR_MAX_RECORDS) return ERR_DAMAGED;
    int32_t size = count * EXBR_RECORD_SIZE;
    MemHandle stored = exrec_load_record(record);
    if (!stored) return ERR_NO_MEMORY;
    int rc = 0;
    MemHandle block = 0;
    if (exrec_record_size(record) != size || mem_get_size(stored) < size) {
        rc = ERR_DAMAGED;
    } else {
        block = mem_alloc(size, MEM_MOVEABLE);
        auto* in = static_cast<const uint8_t*>(mem_lock(stored));
        auto* out = block ? static_cast<uint8_t*>(mem_lock(block)) : nullptr;
        if (in && out && size) std::memcpy(out, in, static_cast<size_t>(size));
        if (!in || !out) rc = ERR_NO_MEMORY;
        if (in) mem_unlock(stored);
        if (out) mem_unlock(block);
    }
    exrec_release_record(record);
    if (rc) {
        if (block) mem_free(block);
        return rc;
    }
    exbr_table()->block = block;
    exbr_table()->count = count;
    return 0;
}

int load_lists(uint16_t record) {
    MemHandle stored = exrec_load_record(record);
    auto* p = stored ? static_cast<const uint8_t*>(mem_lock(stored)) : nullptr;
    int32_t avail = p ? std::min(exrec_record_size(record), mem_get_size(stored)) : 0;
    ListRestore lr{p, static_cast<uint32_t>(avail), false, false};
    exbr_for_each(restore_list, &lr);
    if (p) mem_unlock(stored);
    if (stored) exrec_release_record(record);
    return lr.damaged ? ERR_DAMAGED : lr.no_memory ? ERR_NO_MEMORY : 0;
}

// Saves write both records, so a saved block must name two different
// ones and neither 0 (the save would be lost) nor 1 (the directory, which
// the table is walking while the modules save).
bool own_records(uint16_t table, uint16_t lists) { return table >= 2 && lists >= 2 && table != lists; }

int restore(const ModuleStateMessage* m) {
    forget();
    if (m->state_size != EXBR_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    uint16_t table = mem_get_u16(m->state + AT_TABLE_RECORD);
    uint16_t lists = mem_get_u16(m->state + AT_LISTS_RECORD);
    int count = static_cast<int16_t>(mem_get_u16(m->state + AT_COUNT));
    if (!own_records(table, lists)) return ERR_DAMAGED;
    int rc = load_table(table, count);
    if (!rc) rc = load_lists(lists);
    if (rc) {
        forget();
        return rc;
    }
    exbr_table()->table_record = table;
    exbr_table()->lists_record = lists;
    return 0;
}

void hold(ExbrRecord* r, void* data) {
    int operation = *static_cast<int*>(data);
    clk_control(&r->entry, operation);
    clk_control(&r->response, operation);
}

}  // namespace

int exbr_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        return save(m);
    case EXOP_CLOSE:
        release_records();
        forget();
        return 0;
    case EXOP_DELETE:
        release_records();
        if (exbr_table()->table_record) exrec_delete_record(exbr_table()->table_record);
        if (exbr_table()->lists_record) exrec_delete_record(exbr_table()->lists_record);
        forget();
        return 0;
    case EXOP_SUSPEND:
    case EXOP_RESUME: {
        int operation = m->operation == EXOP_SUSPEND ? kClkHold0 : kClkRelease0;
        exbr_for_each(hold, &operation);
        return 0;
    }
    default:
        return 0;
    }
}
