// Display lists (see dml.h).
#include "present/dml.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t g_next_id = 1;
uint64_t g_stamp = 0;

bool length_ok(uint32_t n) { return n >= DML_MIN_RECORD && n <= DML_MAX_RECORD; }

// The caller's record length, rounded to even in the record itself; 0 when
// the list cannot take it (checked before anything is changed).
uint16_t take_length(uint8_t* record) {
    uint32_t n = dml_rec_length(record);
    n += n & 1;
    if (!length_ok(n)) return 0;
    mem_put_u16(record, static_cast<uint16_t>(n));
    return static_cast<uint16_t>(n);
}

// The record of the id, searched for from the top down below `end`: a
// record put in just below the top is found without walking the list.
uint8_t* find_below(uint8_t* end, uint32_t id) {
    for (uint8_t* r = dml_prev(end); r; r = dml_prev(r))
        if (dml_rec_id(r) == id) return r;
    return nullptr;
}

}  // namespace

void dml_read_header(const uint8_t* p, DisplayList* out) {
    out->block = mem_get_u32(p);
    out->base = nullptr;
    out->used = mem_get_u32(p + 8);
    out->lock = static_cast<int16_t>(mem_get_u16(p + 12));
}

void dml_write_header(const DisplayList& list, uint8_t* p) {
    mem_put_u32(p, list.block);
    mem_put_u32(p + 4, 0);
    mem_put_u32(p + 8, list.used);
    mem_put_u16(p + 12, static_cast<uint16_t>(list.lock));
    mem_put_u16(p + 14, 0);
}

int dml_clear_header(DisplayList* list) {
    *list = DisplayList{};
    dml_restamp(list);
    return 1;
}

MemHandle dml_init(DisplayList* list) {
    MemHandle h = mem_alloc(4, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!h) return 0;
    *list = DisplayList{h, nullptr, 4, 0};
    dml_restamp(list);
    return h;
}

void dml_free(DisplayList* list) {
    if (list->block) {
        if (list->lock > 0) mem_unlock(list->block);   // dml locks the block once
        mem_free(list->block);
    }
    dml_clear_header(list);
}

uint8_t* dml_lock(DisplayList* list) {
    if (!list->block) return nullptr;
    if (list->lock == 0) {
        list->base = static_cast<uint8_t*>(mem_lock(list->block));
        if (!list->base) return nullptr;
    }
    ++list->lock;
    return list->base;
}

void dml_unlock(DisplayList* list) {
    if (list->lock <= 0) return;
    if (--list->lock == 0) {
        mem_unlock(list->block);
        list->base = nullptr;
    }
}

uint8_t* dml_first(const DisplayList* list) {
    if (!list->block || !list->base || list->used <= 4) return nullptr;
    return list->base + 2;
}

uint8_t* dml_last(const DisplayList* list) {
    if (!list->block || !list->base || list->used <= 4) return nullptr;
    return dml_prev(list->base + list->used - 2);
}

uint8_t* dml_next(uint8_t* record) {
    uint8_t* next = record + dml_rec_length(record) + 2;
    return dml_rec_length(next) == 0 ? nullptr : next;
}

uint8_t* dml_prev(uint8_t* record) {
    int16_t len = static_cast<int16_t>(mem_get_u16(record - 2));
    if (len == 0) return nullptr;   // the leading zero word
    return record - 2 - len;
}

uint8_t* dml_find(const DisplayList* list, uint32_t id) {
    for (uint8_t* r = dml_first(list); r; r = dml_next(r))
        if (dml_rec_id(r) == id) return r;
    return nullptr;
}

uint8_t* dml_find_deep(const DisplayList* list, uint32_t id) {
    for (uint8_t* r = dml_first(list); r; r = dml_next(r)) {
        if (dml_rec_id(r) == id) return r;
        if (mem_get_u32(r + DML_OFF_HANDLER) != DML_GROUP_HANDLER_ID) continue;
        if (dml_rec_length(r) < DML_OFF_GROUP_MEMBERS + DML_HEADER_SIZE) continue;
        DisplayList members;
        dml_read_header(r + DML_OFF_GROUP_MEMBERS, &members);
        if (!members.block) continue;
        members.lock = 0;   // a saved count says nothing about this walk
        if (!dml_lock(&members)) return nullptr;
        uint8_t* found = dml_find(&members, id);
        dml_unlock(&members);
        if (found) return found;
    }
    return nullptr;
}

// The block's room grows by half again when it runs out, so that N inserts
// cost N reallocations' worth of copying only log N times; the bytes past
// `used` mean nothing and are never stored.
int dml_grow(DisplayList* list, uint32_t n) {
    if (!list->block && !dml_init(list)) return 0;
    uint64_t want = static_cast<uint64_t>(list->used) + n;
    if (want > 0x7FFFFFF0u) return 0;
    const int32_t room = mem_get_size(list->block);
    if (room > 0 && want <= static_cast<uint64_t>(room)) return 1;
    const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>(want, room + room / 2ull), 0x7FFFFFF0u);
    const bool locked = list->lock > 0;
    if (locked) mem_unlock(list->block);
    MemHandle h = mem_realloc(list->block, static_cast<int32_t>(grown), MEM_MOVEABLE);
    if (!h && grown > want) h = mem_realloc(list->block, static_cast<int32_t>(want), MEM_MOVEABLE);
    if (locked) list->base = static_cast<uint8_t*>(mem_lock(list->block));
    return h ? 1 : 0;
}

uint8_t* dml_append_space(DisplayList* list, uint32_t n) {
    if (!length_ok(n) || !dml_grow(list, n + 2)) return nullptr;
    uint8_t* base = dml_lock(list);
    if (!base) return nullptr;
    uint32_t old_end = list->used - 2;
    list->used += n + 2;
    list->stamp = dml_new_stamp();
    mem_put_u16(base + list->used - 2, 0);
    mem_put_u16(base + list->used - 4, static_cast<uint16_t>(n));
    return base + old_end;
}

uint32_t dml_append_copy(DisplayList* list, uint8_t* record) {
    uint16_t n = take_length(record);
    if (!n) return 0;
    uint8_t* space = dml_append_space(list, n);
    if (!space) return 0;
    std::memcpy(space, record, n);
    uint32_t id = dml_next_id();
    mem_put_u32(space + 2, id);
    dml_unlock(list);
    return id;
}

uint32_t dml_insert_copy(DisplayList* list, uint32_t before_id, uint8_t* record) {
    uint16_t n = take_length(record);
    if (!n) return 0;
    const uint32_t old_used = list->block ? list->used : 4;
    const DmlInsert from{list->stamp, list->base_stamp, 0, 0};
    uint8_t* space = dml_append_space(list, n);
    if (!space) return 0;
    // The appended space is not framed as a record yet: the search starts
    // at the old end, below it (the word before the space is the old last
    // record's trailing copy, or the list's leading zero).
    uint8_t* at = find_below(space, before_id);
    if (at) {
        uint32_t from_at = static_cast<uint32_t>(at - list->base);
        std::memmove(at + n + 2, at, old_used - from_at);
        space = at;
        dml_restamp(list);
        list->inserted = from;
        list->inserted.at = from_at;
        list->inserted.size = n + 2u;
    }
    std::memcpy(space, record, n);
    uint32_t id = dml_next_id();
    mem_put_u32(space + 2, id);
    mem_put_u16(space + n, n);
    dml_unlock(list);
    return id;
}

void dml_remove(DisplayList* list, uint32_t offset, uint32_t count) {
    if (!list->block || offset + static_cast<uint64_t>(count) > list->used) return;
    uint8_t* base = dml_lock(list);
    if (!base) return;
    std::memmove(base + offset, base + offset + count, list->used - offset - count);
    list->used -= count;
    dml_restamp(list);
    dml_unlock(list);
}

uint32_t dml_next_id() { return g_next_id++; }
// Never 0, the stamp of a list no call here has touched.
uint64_t dml_new_stamp() { return ++g_stamp; }
void dml_restamp(DisplayList* list) {
    list->stamp = list->base_stamp = dml_new_stamp();
    list->inserted = DmlInsert{};
}
void dml_set_next_id(uint32_t value) { g_next_id = value; }
