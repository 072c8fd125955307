// Display sequence numbers: the run-wide counter and the list of erased
// ranges (4-byte entries {i16 first, i16 last}, inclusive).
//
// When compaction cannot bring the live numbers below 506, the counter is
// held: every further display gets 510, so that numbers never wrap into
// the low 9 bits' earlier values (a wrapped number would look older than
// the displays before it and range erases would miss it).  Compaction is
// tried again once a range has been erased.
#include "flow/exseq.h"

#include <cstring>

#include "flow/exseqint.h"
#include "script/exstate.h"
#include "store/exrec.h"
#include "store/rm.h"

namespace {

constexpr int ERR_DAMAGED = 5000;
constexpr int ERR_NO_MEMORY = 8;

int16_t g_counter = 1;
uint16_t g_record = 0;
MemHandle g_ranges = 0;   // private block of the entries; 0 while empty
int32_t g_size = 0;       // bytes of entries
bool g_held = false;      // compaction failed: numbers stay at 510
bool g_erased_since = false;
const ExseqRegistry* g_registry = nullptr;

int16_t entry_at(const uint8_t* p, int i, int half) {
    return static_cast<int16_t>(mem_get_u16(p + 4 * i + 2 * half));
}

void free_ranges() {
    if (g_ranges) mem_free(g_ranges);
    g_ranges = 0;
    g_size = 0;
}

void forget() {
    free_ranges();
    g_record = 0;
    g_counter = 1;
    g_held = false;
    g_erased_since = false;
}

// Widens the first entry that overlaps first..last; false when none does.
bool widen(int first, int last) {
    auto* p = g_ranges ? static_cast<uint8_t*>(mem_lock(g_ranges)) : nullptr;
    if (!p) return false;
    bool done = false;
    for (int i = 0; i < g_size / 4 && !done; ++i) {
        int f = entry_at(p, i, 0), l = entry_at(p, i, 1);
        if (f > last || l < first) continue;
        mem_put_u16(p + 4 * i, static_cast<uint16_t>(f < first ? f : first));
        mem_put_u16(p + 4 * i + 2, static_cast<uint16_t>(l > last ? l : last));
        done = true;
    }
    mem_unlock(g_ranges);
    return done;
}

void append(int first, int last) {
    uint8_t entry[4];
    mem_put_u16(entry, static_cast<uint16_t>(first));
    mem_put_u16(entry + 2, static_cast<uint16_t>(last));
    if (!g_ranges) {
        g_ranges = mem_alloc_copy(entry, 4);
        if (g_ranges) g_size = 4;
        return;
    }
    if (mem_append16(g_ranges, entry, 4, g_size)) g_size += 4;
}

}  // namespace

// ---- numbers ---------------------------------------------------------------------------

void exseq_set_registry(const ExseqRegistry* registry) { g_registry = registry; }
const ExseqRegistry* exseq_registry() { return g_registry; }

int16_t exseq_next_number() {
    if (g_counter > EXSEQ_LAST_NUMBER) {
        if (!g_held || g_erased_since) exseq_renumber();
        if (g_counter > EXSEQ_LAST_NUMBER) return EXSEQ_LAST_NUMBER;
    }
    return g_counter++;
}

int16_t exseq_get_counter() { return g_counter; }

void exseq_add_erased_range(int first, int last) {
    if (last == 0) last = g_counter - 1;
    if (last < first) return;
    if (first < INT16_MIN || last > INT16_MAX) return;
    if (!widen(first, last)) append(first, last);
    if (g_held) g_erased_since = true;
}

int exseq_is_erased(int number) {
    if (number == 0) return 1;
    auto* p = g_ranges ? static_cast<const uint8_t*>(mem_lock(g_ranges)) : nullptr;
    if (!p) return 0;
    int erased = 0;
    for (int i = 0; i < g_size / 4 && !erased; ++i)
        if (number >= entry_at(p, i, 0) && number <= entry_at(p, i, 1)) erased = 1;
    mem_unlock(g_ranges);
    return erased;
}

int exseq_get_icon_number(NodeId icon) {
    int n = exdata_get_flags(icon) & EXSEQ_FLAG_MASK;
    return exseq_is_erased(n) ? 0 : n;
}

int exseq_range_count() { return g_size / 4; }

int exseq_get_range(int index, int* first, int* last) {
    if (index < 1 || index > g_size / 4) return 0;
    auto* p = static_cast<const uint8_t*>(mem_lock(g_ranges));
    if (!p) return 0;
    *first = entry_at(p, index - 1, 0);
    *last = entry_at(p, index - 1, 1);
    mem_unlock(g_ranges);
    return 1;
}

void exseq_apply_compaction(int16_t counter) {
    g_counter = counter;
    free_ranges();
    g_held = false;
    g_erased_since = false;
}

void exseq_hold() {
    g_held = true;
    g_erased_since = false;
}

// ---- module state ----------------------------------------------------------------------

namespace {

void write_state(uint8_t* state) {
    mem_put_u16(state, static_cast<uint16_t>(g_counter));
    mem_put_u16(state + 2, g_record);
    mem_put_u32(state + 4, 0);   // the list's handle means nothing in another run
    mem_put_u32(state + 8, static_cast<uint32_t>(g_size));
}

// Stores a copy of the entries (the store takes it) and lets go of it.
int store_ranges() {
    if (!exrec_slot()) return 0;
    MemHandle copy = g_ranges ? mem_duplicate(g_ranges) : mem_alloc(0, MEM_MOVEABLE);
    if (!copy) return ERR_NO_MEMORY;
    int rc = exrec_store_record(g_record, copy, g_size);
    if (rc) mem_free(copy);
    else exrec_release_record(g_record);
    return rc;
}

int init(ModuleStateMessage* m) {
    forget();
    m->state_size = EXSEQ_STATE_SIZE;
    uint16_t record = exrec_new_record();
    if (!record) return rm_last_error() ? rm_last_error() : ERR_NO_MEMORY;
    g_record = record;
    int rc = store_ranges();
    if (rc) {
        exrec_delete_record(record);
        g_record = 0;
        return rc;
    }
    if (m->state) write_state(m->state);
    return 0;
}

// The stored entries, each a range with first <= last.
int load_ranges(uint16_t record, int32_t size) {
    if (size == 0) return 0;
    MemHandle stored = exrec_load_record(record);
    if (!stored) return ERR_NO_MEMORY;
    int rc = 0;
    auto* p = static_cast<const uint8_t*>(mem_lock(stored));
    if (!p) rc = ERR_NO_MEMORY;
    else if (exrec_record_size(record) != size || mem_get_size(stored) < size) rc = ERR_DAMAGED;
    for (int i = 0; !rc && i < size / 4; ++i)
        if (entry_at(p, i, 0) > entry_at(p, i, 1)) rc = ERR_DAMAGED;
    if (!rc) {
        g_ranges = mem_alloc_copy(p, size);
        if (g_ranges) g_size = size;
        else rc = ERR_NO_MEMORY;
    }
    if (p) mem_unlock(stored);
    exrec_release_record(record);
    return rc;
}

int restore(const ModuleStateMessage* m) {
    forget();
    if (m->state_size != EXSEQ_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    int16_t counter = static_cast<int16_t>(mem_get_u16(m->state));
    uint16_t record = mem_get_u16(m->state + 2);
    auto size = static_cast<int32_t>(mem_get_u32(m->state + 8));
    if (counter < 1 || counter > EXSEQ_LAST_NUMBER + 1 || size < 0 || size % 4 || size > MEM_MAX_BOUNDED)
        return ERR_DAMAGED;
    // Later saves write the ranges into this record even when none are read
    // from it now: 0 would lose them, and 1 is the directory, which the
    // table is walking while the modules save.
    if (record < 2) return ERR_DAMAGED;
    int rc = load_ranges(record, size);
    if (rc) {
        forget();
        return rc;
    }
    g_counter = counter;
    g_record = record;
    return 0;
}

}  // namespace

int exseq_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT:
        return init(m);
    case EXOP_RESTORE:
        return restore(m);
    case EXOP_SAVE:
        if (m->state_size != EXSEQ_STATE_SIZE || !m->state || !g_record) return 0;
        write_state(m->state);
        return store_ranges();
    case EXOP_CLOSE:
    case EXOP_DELETE:
        exrec_drop_record(g_record, m->operation == EXOP_DELETE);
        forget();
        return 0;
    default:
        return 0;
    }
}

int exseq_register() { return ex_register_module(EXMOD_SEQUENCE, exseq_state); }
