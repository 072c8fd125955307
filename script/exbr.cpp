// Per-icon runtime records: the table, the one-record cache in front of it
// and the accessors.  The table is a private block of 46-byte records;
// the cached record is written back into its place before any other icon's
// record is looked at, so the table is always whole after a switch.
#include "script/exbrint.h"

#include <cstring>

namespace {

// Keeps one runtime record per icon in a packed table, with the record last used held decoded in
// g_current. Accessors go through reader or writer, which call find; it writes the cached record
// back, searches the table and decodes the match. Changes therefore reach the table only at a
// switch to another icon or a flush, and code that works on the table directly has to flush first.
// A pointer from find refers to the shared cache, so it serves only until another icon is looked
// up.
ExbrTable g_table;
ExbrRecord g_current;
int g_position = 0;   // 1-based place of the current record, 0: none


uint8_t* lock_table() { return g_table.block ? static_cast<uint8_t*>(mem_lock(g_table.block)) : nullptr; }
void unlock_table() { mem_unlock(g_table.block); }

// Leaves g_position as it is, so the record stays current; exbr_flush_current is what drops it.
void write_back() {
    if (!g_position) return;
    if (uint8_t* p = lock_table()) {
        exbr_encode(g_current, p + (g_position - 1) * EXBR_RECORD_SIZE);
        unlock_table();
    }
}

// Place of the icon's record in the table (1-based), 0 when none.
int search(NodeId icon) {
    uint8_t* p = lock_table();
    if (!p) return 0;
    int found = 0;
    for (int i = 0; i < g_table.count && !found; ++i)
        if (mem_get_u32(p + i * EXBR_RECORD_SIZE + EXBR_AT_ICON) == icon) found = i + 1;
    unlock_table();
    return found;
}

// Returns the new record's 1-based place, or 0 when the table is full or memory fails. With 3
// records the block grows to 4 * 46 = 184 bytes, the record goes in at 138 and the result is 4.
int append(const ExbrRecord& record) {
    if (g_table.count >= EXBR_MAX_RECORDS) return 0;
    int32_t size = (g_table.count + 1) * EXBR_RECORD_SIZE;
    MemHandle grown = g_table.block ? mem_realloc(g_table.block, size, MEM_MOVEABLE) : mem_alloc(size, MEM_MOVEABLE);
    // The old handle is replaced only on success, so a failed growth leaves the table as it was.
    if (!grown) return 0;
    g_table.block = grown;
    uint8_t* p = lock_table();
    if (!p) return 0;
    exbr_encode(record, p + g_table.count * EXBR_RECORD_SIZE);
    unlock_table();
    // Counted last, once the bytes are written, so a failure above leaves no unfilled record in
    // the count.
    return ++g_table.count;
}

// Both clocks start here, so times count from the record's creation until a clock is restarted.
ExbrRecord make_record(NodeId icon) {
    ExbrRecord r;
    r.icon = icon;
    clk_control(&r.entry, kClkStart);
    clk_control(&r.response, kClkStart);
    return r;
}

// The icon's record, made current; with `create` a missing one is made.
// Null when there is none (or it cannot be made).  Icon 0 names nothing.
ExbrRecord* find(NodeId icon, bool create) {
    if (!icon) return nullptr;
    if (g_position && g_current.icon == icon) return &g_current;
    // Must come before the switch, since decoding another record overwrites g_current and would
    // lose its changes.
    write_back();
    int at = search(icon);
    if (!at && create) {
        ExbrRecord fresh = make_record(icon);
        at = append(fresh);
    }
    if (!at) return nullptr;
    uint8_t* p = lock_table();
    if (!p) return nullptr;
    exbr_decode(p + (at - 1) * EXBR_RECORD_SIZE, &g_current);
    unlock_table();
    g_position = at;
    return &g_current;
}

// Looking up through reader never adds a record; writer adds one when it is missing, so its
// callers get null only for icon 0 or on failure.
ExbrRecord* reader(NodeId icon) { return find(icon, false); }
ExbrRecord* writer(NodeId icon) { return find(icon, true); }

// Returns the field shifted down to bit 0, or absent when the icon has no record.
int get_bits(NodeId icon, uint16_t mask, int shift, int absent = 0) {
    const ExbrRecord* r = reader(icon);
    return r ? (r->flags & mask) >> shift : absent;
}

ExbrRecord* set_bits(NodeId icon, uint16_t mask, int shift, int value) {
    ExbrRecord* r = writer(icon);
    // Clears the field, then puts the shifted value in; masking keeps an oversized value out of
    // neighbouring flags. With shift 4, a value of 3 goes in as 48.
    if (r) r->flags = static_cast<uint16_t>((r->flags & ~mask) | ((value << shift) & mask));
    return r;
}

}  // namespace

// ---- the record's stored form ----------------------------------------------------------

void exbr_encode(const ExbrRecord& r, uint8_t out[EXBR_RECORD_SIZE]) {
    mem_put_u32(out + EXBR_AT_ICON, r.icon);
    mem_put_u32(out + EXBR_AT_CHILD, r.child);
    mem_put_u16(out + EXBR_AT_COUNTER, static_cast<uint16_t>(r.counter));
    mem_put_u16(out + EXBR_AT_CHILDREN, r.child_count);
    mem_put_u16(out + EXBR_AT_FLAGS, r.flags);
    clk_put_stopwatch(out + EXBR_AT_ENTRY, r.entry);
    clk_put_stopwatch(out + EXBR_AT_RESPONSE, r.response);
    mem_put_u32(out + EXBR_AT_TIME, static_cast<uint32_t>(r.response_time));
    mem_put_u32(out + EXBR_AT_ERASE, r.erase);
    mem_put_u32(out + EXBR_AT_MATCHED, r.matched);
}

void exbr_decode(const uint8_t in[EXBR_RECORD_SIZE], ExbrRecord* r) {
    r->icon = mem_get_u32(in + EXBR_AT_ICON);
    r->child = mem_get_u32(in + EXBR_AT_CHILD);
    r->counter = static_cast<int16_t>(mem_get_u16(in + EXBR_AT_COUNTER));
    r->child_count = mem_get_u16(in + EXBR_AT_CHILDREN);
    r->flags = mem_get_u16(in + EXBR_AT_FLAGS);
    clk_get_stopwatch(in + EXBR_AT_ENTRY, &r->entry);
    clk_get_stopwatch(in + EXBR_AT_RESPONSE, &r->response);
    r->response_time = static_cast<int32_t>(mem_get_u32(in + EXBR_AT_TIME));
    r->erase = mem_get_u32(in + EXBR_AT_ERASE);
    r->matched = mem_get_u32(in + EXBR_AT_MATCHED);
}

// ---- the table as a whole --------------------------------------------------------------

ExbrTable* exbr_table() { return &g_table; }

void exbr_flush_current() {
    write_back();
    // With no current record the next lookup decodes from the table again, and so sees changes
    // made there directly.
    g_position = 0;
}

const ExbrRecord* exbr_current() { return g_position ? &g_current : nullptr; }

void exbr_for_each(void (*visit)(ExbrRecord* record, void* data), void* data) {
    // Brings the cached changes into the table, and keeps a stale cache from later being written
    // over what visit changes.
    exbr_flush_current();
    for (int i = 0; i < g_table.count; ++i) {
        uint8_t* p = lock_table();
        if (!p) return;
        ExbrRecord r;
        exbr_decode(p + i * EXBR_RECORD_SIZE, &r);
        // visit runs with the table unlocked and on a copy, so it may call functions that lock or
        // grow the table. The address is fetched again afterwards because the block can have
        // moved.
        unlock_table();
        visit(&r, data);
        if ((p = lock_table()) != nullptr) {
            exbr_encode(r, p + i * EXBR_RECORD_SIZE);
            unlock_table();
        }
    }
}

void exbr_drop_all() {
    exbr_for_each([](ExbrRecord* r, void*) {
        if (r->erase) set_free(r->erase);
        // The copy is encoded back after the visit, so the zero keeps the table from naming a
        // freed set.
        r->erase = 0;
    }, nullptr);
    if (g_table.block) mem_free(g_table.block);
    g_table.block = 0;
    g_table.count = 0;
    g_position = 0;
}

int exbr_record_count() { return g_table.count; }

// ---- accessors -------------------------------------------------------------------------

int16_t exbr_get_counter(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? r->counter : 0;
}

void exbr_set_counter(NodeId icon, int16_t value) {
    if (ExbrRecord* r = writer(icon)) r->counter = value;
}

int16_t exbr_add_counter(NodeId icon, int16_t delta) {
    ExbrRecord* r = writer(icon);
    if (!r) return 0;
    // The sum is cut back to 16 bits, so 32767 plus 1 wraps to -32768.
    r->counter = static_cast<int16_t>(r->counter + delta);
    return r->counter;
}

uint16_t exbr_get_child_count(NodeId icon) {
    if (!reader(icon)) {
        // Counted once, when the record is made.
        uint16_t children = static_cast<uint16_t>(nd_count_children(icon, 2));
        ExbrRecord* r = writer(icon);
        if (!r) return 0;
        r->child_count = children;
    }
    // One of the two lookups above succeeded, and both leave this icon's record in g_current.
    return g_current.child_count;
}

NodeId exbr_get_current_child(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? r->child : 0;
}

void exbr_set_current_child(NodeId icon, NodeId child) {
    if (ExbrRecord* r = writer(icon)) r->child = child;
}

int exbr_get_response_status(NodeId icon) { return get_bits(icon, EXBR_STATUS_MASK, 4); }
void exbr_set_response_status(NodeId icon, int status) { set_bits(icon, EXBR_STATUS_MASK, 4, status); }
int exbr_get_erase_mask(NodeId icon) { return get_bits(icon, EXBR_ERASE_MASK, 8); }
void exbr_set_erase_mask(NodeId icon, int mask) { set_bits(icon, EXBR_ERASE_MASK, 8, mask); }
int exbr_get_call_flag(NodeId icon) { return get_bits(icon, EXBR_FLAG_CALL, 0); }
// Reduced to 1 or 0 first, because a value such as 2 would be shifted out of the one-bit mask and
// clear the flag.
void exbr_set_call_flag(NodeId icon, int on) { set_bits(icon, EXBR_FLAG_CALL, 0, on ? 1 : 0); }
int exbr_get_force_caps(NodeId icon) { return get_bits(icon, EXBR_FLAG_FORCE_CAPS, 1); }
// Unlike the other flags, this one reads as 1 when the icon has no record.
int exbr_get_pass_flag(NodeId icon) { return get_bits(icon, EXBR_FLAG_PASS, 2, 1); }
void exbr_set_pass_flag(NodeId icon, int on) { set_bits(icon, EXBR_FLAG_PASS, 2, on ? 1 : 0); }
int exbr_get_time_expired(NodeId icon) { return get_bits(icon, EXBR_FLAG_TIME_EXPIRED, 3); }
void exbr_set_time_expired(NodeId icon, int on) { set_bits(icon, EXBR_FLAG_TIME_EXPIRED, 3, on ? 1 : 0); }

// Returns the flag as stored, so 0 after switching it on means the record could not be made.
int exbr_set_force_caps(NodeId icon, int on) {
    const ExbrRecord* r = set_bits(icon, EXBR_FLAG_FORCE_CAPS, 1, on ? 1 : 0);
    return r ? (r->flags & EXBR_FLAG_FORCE_CAPS) >> 1 : 0;
}

uint32_t exbr_get_time_in_icon(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? clk_get_elapsed(&r->entry) : 0;
}

void exbr_control_entry_clock(NodeId icon, int operation) {
    // For an icon without a record this first makes one, whose clock is already started, and then
    // applies the operation.
    if (ExbrRecord* r = writer(icon)) clk_control(&r->entry, operation);
}

int32_t exbr_get_response_time(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? r->response_time : 0;
}

void exbr_reset_response_time(NodeId icon) {
    ExbrRecord* r = writer(icon);
    if (!r) return;
    r->response_time = 0;
    clk_control(&r->response, kClkStart);
}

void exbr_capture_response_time(NodeId icon) {
    ExbrRecord* r = writer(icon);
    if (!r) return;
    // Read before the restart, which begins the next measurement; each capture thus covers the
    // time since the last capture or reset.
    r->response_time = static_cast<int32_t>(clk_get_elapsed(&r->response));
    clk_control(&r->response, kClkStart);
}

void exbr_set_matched_object(NodeId icon, NodeId object) {
    if (ExbrRecord* r = writer(icon)) r->matched = object;
}

NodeId exbr_get_matched_object(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? r->matched : 0;
}

// The set still belongs to the record, which frees it when it is replaced or the table is dropped,
// so callers must not free it.
KeySet exbr_get_erase_list(NodeId icon) {
    const ExbrRecord* r = reader(icon);
    return r ? r->erase : 0;
}

// The record takes over the list on success; a result of 0 means it was not stored and stays with
// the caller.
int exbr_set_erase_list(NodeId icon, KeySet list) {
    ExbrRecord* r = writer(icon);
    if (!r) return 0;
    // Setting the same list again must not free it, as the record goes on using it.
    if (r->erase && r->erase != list) set_free(r->erase);
    r->erase = list;
    return 1;
}
