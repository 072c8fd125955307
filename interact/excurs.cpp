// The tracked response areas, the area cache and module 18.
#include "interact/excurs.h"

#include <vector>

#include "interact/excursi.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "shell/mem.h"
#include "shell/wbs.h"
#include "store/exrec.h"

namespace {

// Keeps two element tables, the response areas tracked for the mouse and a cache of response
// rectangles, and carries both through the module's state messages. The area table keeps the
// positions its callers choose, because the search in the cursor code runs through it in order;
// the cache is kept sorted by response so that it can use the sorted find. On a save each table is
// packed into its own user record, and the state block holds only the record numbers and counts. A
// restore loads both tables or clears both, then drops elements whose icons are no longer valid.
constexpr uint32_t kAreaKey = (4u << 16) | 2;    // the response, a u32 at byte 2
constexpr uint32_t kCacheKey = (4u << 16) | 0;   // the response, a u32 at byte 0
constexpr int kTriggerKind = 2;
constexpr uint16_t kTriggerFlags = 128;

// The element tables exist only between init or restore and close or delete, so most entry points
// test wbs_is_valid first.
ElementTable g_areas, g_cache;
uint16_t g_area_record = 0, g_cache_record = 0;
// Carried unchanged from a restored block into the next saved one; only init zeroes it.
uint8_t g_reserved[16] = {};

// The response key as it lies in an element (little-endian).
uint8_t* key_of(NodeId response, uint8_t (&buffer)[4]) {
    mem_put_u32(buffer, response);
    return buffer;
}

// Only the key bytes of the probe matter. The table is in caller order, not response order, so
// this must not become a sorted find. Returns the 1-based position, or 0 when the response is not
// tracked; a null `out` sends the element to a scratch buffer.
uint32_t find_area(NodeId response, uint8_t* out) {
    uint8_t k[4];
    uint8_t probe[EXCURS_AREA_SIZE] = {};
    std::copy(key_of(response, k), k + 4, probe + 2);
    uint8_t dest[EXCURS_AREA_SIZE];
    const uint32_t at = wbs_find(&g_areas, probe, out ? out : dest, kAreaKey);
    return at;
}

// Rewrites only the flags word and leaves the rest of the element as it was. With flags 5,
// clearing EXCURS_TRACKING (4) leaves 1. An untracked response is ignored.
void set_flag(NodeId response, uint16_t flag, int on) {
    uint8_t e[EXCURS_AREA_SIZE];
    const uint32_t at = find_area(response, e);
    if (!at) return;
    const uint16_t f = mem_get_u16(e);
    mem_put_u16(e, static_cast<uint16_t>(on ? f | flag : f & ~flag));
    wbs_set_item(&g_areas, at, e);
}

// A table as a user record: its elements packed one after the other.
int store_table(ElementTable* t, uint16_t record, int size, uint16_t* count) {
    const uint32_t n = wbs_get_count(t);
    *count = static_cast<uint16_t>(n);
    // With no record file open nothing is kept, and the store would not
    // take the block: make none.
    if (!exrec_slot()) return 0;
    // The extra byte keeps the block from being empty when the table is; it is not part of the
    // record. Three areas make a 31-byte block stored with a size of 30.
    std::vector<uint8_t> packed(n * static_cast<uint32_t>(size) + 1);
    // Table positions start at 1 and the packed bytes at 0, hence i - 1.
    for (uint32_t i = 1; i <= n; ++i) wbs_get_item(t, i, packed.data() + (i - 1) * size);
    MemHandle h = mem_alloc_copy(packed.data(), static_cast<int32_t>(packed.size()));
    if (!h) return EX_ERR_NO_MEMORY;
    // The block passes to the store only on success, so it is freed here when the store refuses
    // it.
    if (exrec_store_record(record, h, static_cast<int32_t>(n * size))) {
        mem_free(h);
        return EX_ERR_NO_MEMORY;
    }
    exrec_release_record(record);   // the store holds the block now
    return 0;
}

// Reads a table back: its record must hold exactly `count` elements.  A
// block naming no record is refused: a later save would keep nothing
// there and report success.
int load_table(ElementTable* t, uint16_t record, int size, uint16_t count) {
    wbs_clear(t);
    // The multiplication is done in 32 bits. A count of 3 areas asks for exactly 30 bytes; the
    // check also keeps the loop below from reading past the block.
    if (!record || exrec_record_size(record) != static_cast<int32_t>(count) * size) return EX_ERR_STATE_SIZE;
    if (!count) return 0;
    MemHandle h = exrec_load_record(record);
    const auto* p = static_cast<const uint8_t*>(h ? mem_lock(h) : nullptr);
    if (!p) return EX_ERR_NO_MEMORY;
    // A failed append ends the loop but still reaches the unlock and release below.
    int rc = 0;
    for (uint16_t i = 0; i < count && !rc; ++i)
        if (!wbs_append(t, p + i * size)) rc = EX_ERR_NO_MEMORY;
    mem_unlock(h);
    exrec_release_record(record);
    return rc;
}

// The validity test comes before the type is read, so a stale id is never asked for its type.
bool is_response(NodeId icon) { return icon && nd_is_valid(icon) && nd_get_response_type(icon) != 0; }

// Elements naming no valid response (or, for areas, interaction) are
// dropped; the cache is sorted again.
void drop_stale() {
    // Runs from the last element down, since a delete moves the later ones forward and those have
    // already been looked at.
    for (uint32_t i = wbs_get_count(&g_areas); i >= 1; --i) {
        uint8_t e[EXCURS_AREA_SIZE];
        wbs_get_item(&g_areas, i, e);
        const NodeId interaction = mem_get_u32(e + 6);
        if (!is_response(mem_get_u32(e + 2)) || !nd_is_valid(interaction)) wbs_delete(&g_areas, i);
    }
    for (uint32_t i = wbs_get_count(&g_cache); i >= 1; --i) {
        uint8_t e[EXCURS_CACHE_SIZE];
        wbs_get_item(&g_cache, i, e);
        if (!is_response(mem_get_u32(e))) wbs_delete(&g_cache, i);
    }
    wbs_sort(&g_cache, kCacheKey);
}

// Old tables are freed first, so init can be repeated. Both empty tables are stored straight away
// under their new records, which makes a failure to store show up here and not at the first save.
int init_tables() {
    wbs_free(&g_areas);
    wbs_free(&g_cache);
    if (!wbs_create(&g_areas, EXCURS_AREA_SIZE, nullptr) || !wbs_create(&g_cache, EXCURS_CACHE_SIZE, nullptr))
        return EX_ERR_NO_MEMORY;
    g_area_record = exrec_new_record();
    g_cache_record = exrec_new_record();
    if (!g_area_record || !g_cache_record) return EX_ERR_NO_MEMORY;
    uint16_t n = 0;
    if (store_table(&g_areas, g_area_record, EXCURS_AREA_SIZE, &n) ||
        store_table(&g_cache, g_cache_record, EXCURS_CACHE_SIZE, &n))
        return EX_ERR_NO_MEMORY;
    std::fill(g_reserved, g_reserved + 16, 0);
    return 0;
}

int restore(const uint8_t* p) {
    std::copy(p, p + 16, g_reserved);
    g_area_record = mem_get_u16(p + 16);
    g_cache_record = mem_get_u16(p + 20);
    // A table that is still valid is reused, as load_table clears it before filling it.
    if (!wbs_is_valid(&g_areas) && !wbs_create(&g_areas, EXCURS_AREA_SIZE, nullptr)) return EX_ERR_NO_MEMORY;
    if (!wbs_is_valid(&g_cache) && !wbs_create(&g_cache, EXCURS_CACHE_SIZE, nullptr)) return EX_ERR_NO_MEMORY;
    int rc = load_table(&g_areas, g_area_record, EXCURS_AREA_SIZE, mem_get_u16(p + 18));
    if (!rc) rc = load_table(&g_cache, g_cache_record, EXCURS_CACHE_SIZE, mem_get_u16(p + 22));
    // Neither table is kept when one fails to load, so the areas and the cache come from the same
    // saved state.
    if (rc) {
        wbs_clear(&g_areas);
        wbs_clear(&g_cache);
        return rc;
    }
    // Ids in the records may name icons that have gone since the save, so the check runs once both
    // tables are loaded.
    drop_stale();
    return 0;
}

// The tables are stored before the block is written: a failure leaves the caller's block
// untouched, and the counts come from the store step. Offsets must stay in step with restore().
int save(uint8_t* p) {
    uint16_t areas = 0, cached = 0;
    if (store_table(&g_areas, g_area_record, EXCURS_AREA_SIZE, &areas) ||
        store_table(&g_cache, g_cache_record, EXCURS_CACHE_SIZE, &cached))
        return EX_ERR_NO_MEMORY;
    std::copy(g_reserved, g_reserved + 16, p);
    mem_put_u16(p + 16, g_area_record);
    mem_put_u16(p + 18, areas);
    mem_put_u16(p + 20, g_cache_record);
    mem_put_u16(p + 22, cached);
    return 0;
}

}  // namespace

ElementTable* excurs_areas() { return &g_areas; }

// Positions start at 1. With three areas, 1 to 4 are used as given, while 0 or 5 both mean the
// end, 4. The enabled bit is the value of the active expression at this moment; excurs_set_enabled
// changes it later.
void excurs_track_area(NodeId response, int position, uint16_t flags) {
    if (!response || !wbs_is_valid(&g_areas)) return;
    uint8_t e[EXCURS_AREA_SIZE];
    // Only the cursor and enter bits are taken from the caller; a new area starts out tracked.
    uint16_t f = static_cast<uint16_t>((flags & (EXCURS_SHOW_CURSOR | EXCURS_ENTER)) | EXCURS_TRACKING);
    if (exeval_eval_bool(response, EXCURS_EXPR_ACTIVE, 1)) f |= EXCURS_ENABLED;
    mem_put_u16(e, f);
    mem_put_u32(e + 2, response);
    mem_put_u32(e + 6, nd_get_parent(response));
    const uint32_t n = wbs_get_count(&g_areas);
    const uint32_t at = position < 1 || static_cast<uint32_t>(position) > n + 1 ? n + 1 : static_cast<uint32_t>(position);
    // A table that cannot grow leaves the area untracked.
    if (!wbs_insert(&g_areas, at, e)) return;
    // Added only after the insert has worked, so no trigger is set up for an area missing from the
    // table.
    extrig_add(kTriggerKind, response, EXCURS_EXPR_ACTIVE, kTriggerFlags, 0);
}

int excurs_is_tracked(NodeId response) { return wbs_is_valid(&g_areas) && find_area(response, nullptr) ? 1 : 0; }
void excurs_set_tracking(NodeId response, int on) { set_flag(response, EXCURS_TRACKING, on); }
void excurs_set_enabled(NodeId response, int on) { set_flag(response, EXCURS_ENABLED, on); }

void excurs_untrack_area(NodeId response) {
    uint8_t e[EXCURS_AREA_SIZE];
    const uint32_t at = wbs_is_valid(&g_areas) ? find_area(response, e) : 0;
    if (!at) return;
    wbs_delete(&g_areas, at);
    // The area must be gone before this runs, or the search could find it again. Both zero
    // arguments limit the update to the cursor: no response is entered or left.
    if (mem_get_u16(e) & EXCURS_SHOW_CURSOR) excurs_update(nullptr, 0, 0);
}

int excurs_area_count() { return static_cast<int>(wbs_get_count(&g_areas)); }

uint16_t excurs_area_flags(int position, NodeId* response) {
    uint8_t e[EXCURS_AREA_SIZE] = {};
    // A position with no element gives flags of 0 and leaves *response untouched.
    if (!wbs_get_item(&g_areas, static_cast<uint32_t>(position), e)) return 0;
    if (response) *response = mem_get_u32(e + 2);
    return mem_get_u16(e);
}

NodeId excurs_area_interaction(int position) {
    uint8_t e[EXCURS_AREA_SIZE] = {};
    if (!wbs_get_item(&g_areas, static_cast<uint32_t>(position), e)) return 0;
    return mem_get_u32(e + 6);
}

// Replaces the rectangle of a response already cached, so each response has one element at most.
// Coordinates go through unsigned storage and back without loss: -5 is kept as 0xFFFFFFFB and read
// as -5.
void excurs_cache_area(NodeId response, const pf::RECT& a) {
    if (!wbs_is_valid(&g_cache)) return;
    uint8_t e[EXCURS_CACHE_SIZE];
    mem_put_u32(e, response);
    mem_put_u32(e + 4, static_cast<uint32_t>(a.left));
    mem_put_u32(e + 8, static_cast<uint32_t>(a.top));
    mem_put_u32(e + 12, static_cast<uint32_t>(a.right));
    mem_put_u32(e + 16, static_cast<uint32_t>(a.bottom));
    uint8_t old[EXCURS_CACHE_SIZE];
    if (const uint32_t at = wbs_find_sorted(&g_cache, e, old, kCacheKey)) {
        wbs_set_item(&g_cache, at, e);
        return;
    }
    // An append puts the element last, so the table must be sorted again before the next sorted
    // find.
    if (wbs_append(&g_cache, e)) wbs_sort(&g_cache, kCacheKey);
}

int excurs_cached_area(NodeId response, pf::RECT* out) {
    if (!wbs_is_valid(&g_cache)) return 0;
    uint8_t e[EXCURS_CACHE_SIZE] = {};
    mem_put_u32(e, response);
    // The same buffer serves as probe and result: the key goes in and the whole element comes back
    // over it.
    if (!wbs_find_sorted(&g_cache, e, e, kCacheKey)) return 0;
    if (out)
        *out = pf::RECT{static_cast<int32_t>(mem_get_u32(e + 4)), static_cast<int32_t>(mem_get_u32(e + 8)),
                        static_cast<int32_t>(mem_get_u32(e + 12)), static_cast<int32_t>(mem_get_u32(e + 16))};
    return 1;
}

void excurs_forget_area(NodeId response) {
    if (!wbs_is_valid(&g_cache)) return;
    uint8_t e[EXCURS_CACHE_SIZE] = {};
    mem_put_u32(e, response);
    // Taking one element out leaves the others in order, so no sort is needed.
    wbs_find_delete_sorted(&g_cache, e, kCacheKey);
}

// Init and restore finish by showing the default cursor, which also forgets the entered response
// of an earlier run.
int excurs_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: {
        m->state_size = EXCURS_STATE_SIZE;
        const int rc = init_tables();
        if (rc) return rc;
        if (m->state) save(m->state);
        excurs_show_default();
        return 0;
    }
    case EXOP_RESTORE: {
        if (m->state_size != EXCURS_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
        const int rc = restore(m->state);
        if (!rc) excurs_show_default();
        return rc;
    }
    case EXOP_SAVE:
        if (m->state_size != EXCURS_STATE_SIZE || !m->state) return 0;
        return save(m->state);
    case EXOP_CLOSE:
        // Close lets go of the records but keeps them in the store with their numbers, so the
        // saved state can be restored.
        if (g_area_record) exrec_release_record(g_area_record);
        if (g_cache_record) exrec_release_record(g_cache_record);
        wbs_free(&g_areas);
        wbs_free(&g_cache);
        return 0;
    case EXOP_DELETE:
        if (g_area_record) exrec_delete_record(g_area_record);
        if (g_cache_record) exrec_delete_record(g_cache_record);
        // Zeroed so that a later close or delete does not touch records that are gone.
        g_area_record = g_cache_record = 0;
        wbs_free(&g_areas);
        wbs_free(&g_cache);
        return 0;
    default: return 0;
    }
}
