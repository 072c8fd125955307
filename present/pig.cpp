// PIG streams: opening, closing, the size table and the walk.
#include "present/pig.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads and writes streams of records that begin with an opcode word. A reader goes from pig_open
// through pig_run to pig_close, and the block stays locked in between; a writer goes from
// pig_begin_write through pig_write_record to pig_close, which fills in the header last. The
// PigStream carries the position, the count and the current record to the handlers. The size table
// is shared by all streams and built on first use; 0 in it means that the record states its own
// length.
int8_t g_sizes[PIG_SLOTS];
bool g_sizes_built = false;

constexpr uint32_t kHeaderCount = 14, kHeaderLength = 18, kHeaderWriter = 22, kHeaderBounds = 26,
                   kHeaderPlacement = 34;

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The casts to int16_t keep the sign: a stored 0xFFFF is read as -1, not 65535.
Rect rect_at(const uint8_t* p) {
    return Rect{static_cast<int16_t>(mem_get_u16(p)), static_cast<int16_t>(mem_get_u16(p + 2)),
                static_cast<int16_t>(mem_get_u16(p + 4)), static_cast<int16_t>(mem_get_u16(p + 6))};
}

// Only the low 16 bits of each edge are stored, so an edge of 70000 would read back as 4464.
void put_rect(uint8_t* p, const Rect& r) {
    mem_put_u16(p, static_cast<uint16_t>(r.left));
    mem_put_u16(p + 2, static_cast<uint16_t>(r.top));
    mem_put_u16(p + 4, static_cast<uint16_t>(r.right));
    mem_put_u16(p + 6, static_cast<uint16_t>(r.bottom));
}

bool header_ok(const uint8_t* p, int32_t size) {
    // The size is tested first so that the compare stays inside the block; the four bytes include
    // the terminating zero.
    return size >= PIG_HEADER_SIZE && std::memcmp(p + 2, "PIG", 4) == 0;
}

}  // namespace

void pig_build_size_table() {
    std::memset(g_sizes, 0, sizeof g_sizes);
    // The header is framed as record 0 of 42 bytes, so the walk steps over it like any other
    // record and it counts as one.
    g_sizes[0] = 42;
    for (int op : {1, 2, 4, 16, 33, 34, 48, 49, 64, 65, 66, 67, 73, 82}) g_sizes[op] = 2;
    for (int op : {72, 80, 81}) g_sizes[op] = 4;
    for (int op : {3, 35}) g_sizes[op] = 6;
    for (int op : {6, 14, 38, 46}) g_sizes[op] = 8;
    for (int op : {10, 42, 113, 117, 121, 125}) g_sizes[op] = 10;
    g_sizes[129] = 14;
    g_sizes[133] = g_sizes[137] = 18;
    g_sizes_built = true;
}

void pig_clear_size_table() {
    std::memset(g_sizes, 0, sizeof g_sizes);
    g_sizes_built = false;
}

int pig_fixed_size(int opcode) {
    if (!g_sizes_built) pig_build_size_table();
    return opcode >= 0 && opcode < PIG_SLOTS && g_sizes[opcode] > 0 ? g_sizes[opcode] : 0;
}

int pig_open(MemHandle block, uint32_t caller_value, PigStream* s) {
    if (!block) return PIG_ERR_NO_BLOCK;
    uint8_t* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return PIG_ERR_NO_BLOCK;
    const int32_t size = mem_get_size(block);
    // Up to here the PigStream is untouched, so a failed open leaves it as the caller set it up,
    // with no lock held.
    if (!header_ok(p, size)) {
        mem_unlock(block);
        return PIG_ERR_DAMAGED;
    }
    s->mode = 1;
    s->block = block;
    s->base = p;
    s->caller_value = caller_value;
    // A header length of 5000 in a block of 3000 bytes ends the walk at 3000.
    s->end = std::min(mem_get_u32(p + kHeaderLength), static_cast<uint32_t>(size));
    s->count = static_cast<int32_t>(mem_get_u32(p + kHeaderCount));
    s->bounds = rect_at(p + kHeaderBounds);
    s->offset = 0;
    s->done = 0;
    s->record = nullptr;
    s->record_size = 0;
    return 0;
}

int pig_begin_write(PigStream* s, uint32_t writer_word, const Rect& bounds) {
    *s = PigStream{};
    s->mode = 0;
    s->writer_word = writer_word;
    s->bounds = bounds;
    const uint8_t zeros[PIG_HEADER_SIZE] = {};
    if (!flex_init(&s->writer, 1024, 1024)) return PIG_ERR_NO_MEMORY;
    // The zeros go in as the first record, which makes the count 1 and keeps every later record
    // behind the header's place.
    return pig_write_record(s, zeros, sizeof zeros);
}

int pig_write_record(PigStream* s, const void* record, uint32_t length) {
    // The bytes are appended as they are; the caller must have framed them with an opcode and, for
    // a variable record, the length at 2.
    if (!flex_append(&s->writer, record, length)) return PIG_ERR_NO_MEMORY;
    ++s->count;
    return 0;
}

MemHandle pig_close(PigStream* s, uint32_t* caller_value) {
    if (caller_value) *caller_value = s->caller_value;
    if (s->mode == 1) {
        // Clearing the base makes a second close of a reader skip the unlock.
        if (s->base) mem_unlock(s->block);
        s->base = nullptr;
        return s->block;
    }
    uint32_t size = 0;
    s->block = flex_finish(&s->writer, &size);
    uint8_t* p = s->block ? static_cast<uint8_t*>(mem_lock(s->block)) : nullptr;
    // A buffer shorter than the header has no room for the fields below, so the block is given up.
    if (!p || size < PIG_HEADER_SIZE) {
        if (p) mem_unlock(s->block);
        return s->block = p ? mem_free(s->block) : 0;
    }
    s->end = s->offset = size;
    std::memset(p, 0, PIG_HEADER_SIZE);
    std::memcpy(p + 2, "PIG", 4);
    std::memcpy(p + 6, "WIN", 4);
    std::memcpy(p + 10, "001", 4);
    mem_put_u32(p + kHeaderCount, static_cast<uint32_t>(s->count));
    mem_put_u32(p + kHeaderLength, size);
    mem_put_u32(p + kHeaderWriter, s->writer_word);
    put_rect(p + kHeaderBounds, s->bounds);
    // Both rects start out equal; pig_get_bounds and pig_placement read this second one, pig_open
    // the first.
    put_rect(p + kHeaderPlacement, s->bounds);
    mem_unlock(s->block);
    return s->block;
}

int pig_get_bounds(MemHandle block, uint32_t, Rect* out) {
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
    if (!p) return 0;
    const bool ok = header_ok(p, mem_get_size(block));
    if (ok) *out = rect_at(p + kHeaderPlacement);
    mem_unlock(block);
    return ok;
}

Rect pig_placement(const PigStream* s) { return rect_at(s->base + kHeaderPlacement); }

int pig_run(PigStream* s, const PigTable* table, int limit) { return pig_run_ex(s, table, limit, 0, 0); }

namespace {

// The walk over the records.  With Convert, each record's op and length
// are read swapped when the stream is in the other byte order (`before`)
// and written back swapped after its handler; without it (every reader)
// the loop around each handler stays short.
template <bool Convert>
int run_records(PigStream* s, const PigTable* table, int limit, bool before) {
    for (;;) {
        const uint32_t at = s->offset;
        if (uint64_t{at} + 2 > s->end) return PIG_ERR_DAMAGED;
        uint8_t* p = s->base + at;
        const uint16_t raw_op = mem_get_u16(p);
        const uint16_t op = Convert && before ? swap16(raw_op) : raw_op;
        // An opcode above the limit gets neither a table size nor a handler; it is skipped by the
        // length it states.
        const bool known = op <= limit && op < PIG_SLOTS;
        const int fixed = known ? g_sizes[op] : 0;
        uint32_t raw_len = 0, len = static_cast<uint32_t>(fixed);
        if (fixed <= 0) {
            if (uint64_t{at} + 6 > s->end) return PIG_ERR_DAMAGED;
            raw_len = mem_get_u32(p + 2);
            len = Convert && before ? swap32(raw_len) : raw_len;
            // Six bytes are the opcode word and the length itself.
            if (len < 6) return PIG_ERR_DAMAGED;
        }
        const uint64_t next = uint64_t{at} + len;
        if (next > s->end) return PIG_ERR_DAMAGED;
        // When converting, the handler still finds the opcode and length in their old order and
        // must take the length from record_size. A nonzero result ends the walk at once, with the
        // offset still on this record.
        if (const PigHandler h = known ? table->slot[op] : nullptr) {
            s->record = p;
            s->record_size = len;
            if (const int r = h(s)) return r;
        }
        s->offset = static_cast<uint32_t>(next);
        if constexpr (Convert) {
            // Swapping the raw values serves both directions: a foreign 0x5600 is looked up as
            // 0x0056 (86) and stored so, while our own 0x0056 is looked up as it stands and stored
            // as 0x5600.
            if (fixed <= 0) mem_put_u32(p + 2, swap32(raw_len));
            mem_put_u16(p, swap16(raw_op));
        }
        // The count ends the walk, so bytes after the last counted record are not visited, while
        // reaching the end of the stream too early is damage.
        if (++s->done >= s->count) return 0;
    }
}

}  // namespace

int pig_run_ex(PigStream* s, const PigTable* table, int limit, int convert, int foreign) {
    // The walk reads the table directly, without the check in pig_fixed_size, so it must be built
    // here.
    if (!g_sizes_built) pig_build_size_table();
    s->done = 0;
    // The loop tests the count only after a record, so an empty or negative count has to be
    // stopped before it. The offset is not reset here: walking again from the header needs a new
    // pig_open.
    if (s->count <= 0) return 0;
    return convert ? run_records<true>(s, table, limit, foreign != 0) : run_records<false>(s, table, limit, false);
}

void pig_clear_table(PigTable* t) { *t = PigTable{}; }

bool pig_field_ok(const PigStream* s, uint32_t offset, uint32_t size) {
    return uint64_t{offset} + size <= s->record_size;
}

// These readers check nothing; a handler relies on the record's fixed size or calls pig_field_ok
// first.
int16_t pig_i16(const PigStream* s, uint32_t offset) { return static_cast<int16_t>(mem_get_u16(s->record + offset)); }
uint16_t pig_u16(const PigStream* s, uint32_t offset) { return mem_get_u16(s->record + offset); }
uint32_t pig_u32(const PigStream* s, uint32_t offset) { return mem_get_u32(s->record + offset); }
Rect pig_rect(const PigStream* s, uint32_t offset) { return rect_at(s->record + offset); }

int pig_scan_open(PigScan* scan, MemHandle block, uint32_t caller_value) {
    *scan = PigScan{};
    pig_init_attrs(&scan->spare);
    pig_init_attrs(&scan->current);
    // The stream points into the scan itself, so an open scan must not be copied or moved. The
    // handler table was just emptied and has to be filled between open and run.
    scan->s.attrs = &scan->current;
    scan->s.reader = scan;
    return pig_open(block, caller_value, &scan->s);
}

int pig_scan_run(PigScan* scan) { return pig_run(&scan->s, &scan->table, PIG_LIMIT); }

MemHandle pig_scan_close(PigScan* scan) {
    pig_free_attrs(&scan->current);
    if (scan->drawing_object) pf::DeleteObject(scan->drawing_object);
    scan->drawing_object = 0;
    // After a failed open the base is still null, so this unlocks nothing.
    return pig_close(&scan->s, nullptr);
}
