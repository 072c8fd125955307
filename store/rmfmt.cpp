// Byte layouts of a store file: the 74-byte store header, the 30-byte
// directory entries, the compact records of packaged files and the old
// (versions 2 to 4) entries, with the checks made when a store is opened.
// Everything is read field by field from little-endian bytes.
#include <algorithm>
#include <cstring>

#include "store/rmint.h"
#include "store/unpack.h"

namespace {

void swap_field(uint8_t* p, int width) {
    for (int i = 0; i < width / 2; ++i) {
        uint8_t t = p[i];
        p[i] = p[width - 1 - i];
        p[width - 1 - i] = t;
    }
}

// Byte-reverses the fields of a record laid out as `widths` (0 = skip 2).
void swap_record(uint8_t* p, const int* widths, int n) {
    for (int i = 0; i < n; ++i) {
        if (widths[i] > 0) swap_field(p, widths[i]);
        p += widths[i] > 0 ? widths[i] : 2;
    }
}

uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Bytes of one entry in the stored directory of a version.
int64_t entry_bytes(const StoreHeader& h) {
    if (h.version == 2) return 10;
    if (h.version <= 4) return 16;
    return (h.flags & RM_FLAG_COMPACT) ? RM_COMPACT_SIZE : RM_ENTRY_SIZE;
}

}  // namespace

void rmfmt_read_header(const uint8_t* p, StoreHeader* h) {
    uint32_t* words[8] = {&h->version,     &h->end_offset, &h->data_size,  &h->dir_size,
                          &h->entry_count, &h->dir_offset, &h->free_bytes, &h->used_bytes};
    for (int i = 0; i < 8; ++i) *words[i] = mem_get_u32(p + 4 * i);
    h->must_be_zero = mem_get_u16(p + 32);
    std::memcpy(h->reserved1, p + 34, 20);
    h->flags = mem_get_u16(p + 54);
    h->byte_order = p[56];
    std::memcpy(h->reserved2, p + 57, 17);
}

void rmfmt_write_header(const StoreHeader& h, uint8_t* p) {
    const uint32_t words[8] = {h.version,     h.end_offset, h.data_size,  h.dir_size,
                               h.entry_count, h.dir_offset, h.free_bytes, h.used_bytes};
    for (int i = 0; i < 8; ++i) mem_put_u32(p + 4 * i, words[i]);
    mem_put_u16(p + 32, h.must_be_zero);
    std::memcpy(p + 34, h.reserved1, 20);
    mem_put_u16(p + 54, h.flags);
    p[56] = h.byte_order;
    std::memcpy(p + 57, h.reserved2, 17);
}

// A header of the other byte order: the eight words and the two u16 are
// reversed; the reserved bytes and the mark itself stay as they are.
void rmfmt_swap_header(StoreHeader* h) {
    uint32_t* words[8] = {&h->version,     &h->end_offset, &h->data_size,  &h->dir_size,
                          &h->entry_count, &h->dir_offset, &h->free_bytes, &h->used_bytes};
    for (uint32_t* w : words) *w = swap32(*w);
    h->must_be_zero = swap16(h->must_be_zero);
    h->flags = swap16(h->flags);
}

void rmfmt_read_entry(const uint8_t* p, StoreDirEntry* e) {
    e->number = mem_get_u32(p);
    e->type = mem_get_u16(p + 4);
    e->format = mem_get_u16(p + 6);
    e->stored_size = mem_get_u32(p + 8);
    e->expanded_size = mem_get_u32(p + 12);
    e->compression = mem_get_u16(p + 16);
    e->byte_order = p[18];
    e->reserved0 = p[19];
    e->reserved1 = mem_get_u32(p + 20);
    e->offset = mem_get_u32(p + 24);
    e->flags = mem_get_u16(p + 28);
}

void rmfmt_write_entry(const StoreDirEntry& e, uint8_t* p) {
    mem_put_u32(p, e.number);
    mem_put_u16(p + 4, e.type);
    mem_put_u16(p + 6, e.format);
    mem_put_u32(p + 8, e.stored_size);
    mem_put_u32(p + 12, e.expanded_size);
    mem_put_u16(p + 16, e.compression);
    p[18] = e.byte_order;
    p[19] = e.reserved0;
    mem_put_u32(p + 20, e.reserved1);
    mem_put_u32(p + 24, e.offset);
    mem_put_u16(p + 28, e.flags);
}

// Record n-1 describes object n; record n says where its bytes end.
void rmfmt_read_compact(const uint8_t* dir, uint32_t number, StoreDirEntry* e) {
    const uint8_t* r = dir + (number - 1) * RM_COMPACT_SIZE;
    uint8_t type = r[8], fl = r[9];
    *e = StoreDirEntry{};
    e->number = number;
    e->type = type >= 253 ? static_cast<uint16_t>(0xFF00 | type) : type;
    e->format = 0x4001;
    e->offset = mem_get_u32(r);
    e->stored_size = mem_get_u32(r + RM_COMPACT_SIZE) - e->offset;
    e->expanded_size = mem_get_u32(r + 4);
    e->compression = (fl & 1) ? 2 : 1;
    e->byte_order = (fl & 2) ? 1 : 2;
}

int rmfmt_check_header(StoreHeader* h, int64_t base, int64_t file_size) {
    if (h->version < 2) return RM_ERR_TOO_OLD;
    if (h->version > 6) return RM_ERR_TOO_NEW;
    const int64_t end = h->end_offset;
    if (h->version <= 3) {
        if (end != int64_t{h->data_size} + h->dir_size + base + RM_HEADER_SIZE) return RM_ERR_DAMAGED;
    } else if (end < int64_t{h->dir_offset} + h->dir_size) {
        return RM_ERR_DAMAGED;
    }
    if (h->must_be_zero != 0) return RM_ERR_DAMAGED;
    if (end > file_size) return RM_ERR_DAMAGED;
    // A store ends past its own header: closing a writable store cuts the
    // file at its end, which would cut the header away with it.
    if (end < base + RM_HEADER_SIZE) return RM_ERR_DAMAGED;
    if (h->version <= 4) h->flags &= static_cast<uint16_t>(~RM_FLAG_COMPACT);   // no compact form before 5
    if (h->version <= 3) h->dir_offset = static_cast<uint32_t>(base + h->data_size + RM_HEADER_SIZE);
    // The directory must hold every entry the count promises (a compact one
    // also the end record after the last).
    int64_t records = int64_t{h->entry_count} + ((h->flags & RM_FLAG_COMPACT) ? 1 : 0);
    if (records * entry_bytes(*h) > h->dir_size) return RM_ERR_DAMAGED;
    return RM_OK;
}

namespace {

// Reads one entry of a version 2 to 4 directory into the 30-byte form.
// The stored number is 16 bits and only those bits name the object
// (1..65535): 40000 stays 40000, so (slot << 16) | 40000 reaches it and a
// save writes it back.  False when a version 2 offset plus the prefix
// passes 32 bits: it would wrap into the prefix.
bool read_old_entry(const StoreHeader& h, int32_t prefix, const uint8_t* r, StoreDirEntry* e) {
    *e = StoreDirEntry{};
    e->number = mem_get_u16(r);
    e->type = RM_TYPE_ANY;
    int64_t offset = h.version == 2 ? int64_t{mem_get_u32(r + 2)} + prefix : mem_get_u32(r + 8);
    e->offset = static_cast<uint32_t>(offset);
    e->stored_size = e->expanded_size = mem_get_u32(r + (h.version == 2 ? 6 : 12));
    e->compression = 1;
    e->byte_order = 1;
    e->flags = h.version == 2 ? 0 : mem_get_u16(r + 2);
    return offset <= 0xFFFFFFFFll;
}

// The lookup needs the numbers ascending, and nothing says in which order
// an old directory lists them (one sorted by signed 16-bit numbers puts
// 32768..65535 first): the converted entries are sorted when they are not.
int sort_entries(uint8_t* dir, uint32_t count) {
    bool sorted = true;
    for (uint32_t i = 1; i < count && sorted; ++i)
        sorted = mem_get_u32(dir + int64_t{i - 1} * RM_ENTRY_SIZE) <= mem_get_u32(dir + int64_t{i} * RM_ENTRY_SIZE);
    if (sorted) return RM_OK;
    const int64_t bytes = int64_t{count} * static_cast<int64_t>(sizeof(StoreDirEntry));
    MemHandle tmp = bytes > 0x7FFFFFF0 ? 0 : mem_alloc(static_cast<int32_t>(bytes), MEM_MOVEABLE);
    auto* e = static_cast<StoreDirEntry*>(mem_lock(tmp));
    if (!e) {
        mem_free(tmp);
        return RM_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) rmfmt_read_entry(dir + int64_t{i} * RM_ENTRY_SIZE, &e[i]);
    std::stable_sort(e, e + count, [](const StoreDirEntry& a, const StoreDirEntry& b) { return a.number < b.number; });
    for (uint32_t i = 0; i < count; ++i) rmfmt_write_entry(e[i], dir + int64_t{i} * RM_ENTRY_SIZE);
    mem_unlock(tmp);
    mem_free(tmp);
    return RM_OK;
}

MemHandle convert_old(const StoreHeader& h, int32_t prefix, const uint8_t* raw, int* error) {
    MemHandle dir = mem_alloc(static_cast<int32_t>(h.entry_count * RM_ENTRY_SIZE), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(dir));
    if (!p) {
        mem_free(dir);
        *error = RM_ERR_NO_MEMORY;
        return 0;
    }
    const int step = h.version == 2 ? 10 : 16;
    for (uint32_t i = 0; i < h.entry_count && !*error; ++i) {
        StoreDirEntry e;
        if (!read_old_entry(h, prefix, raw + int64_t{i} * step, &e)) *error = RM_ERR_DAMAGED;
        rmfmt_write_entry(e, p + int64_t{i} * RM_ENTRY_SIZE);
    }
    if (!*error) *error = sort_entries(p, h.entry_count);
    mem_unlock(dir);
    if (*error) {
        mem_free(dir);
        return 0;
    }
    return dir;
}

}  // namespace

MemHandle rmfmt_build_directory(const StoreHeader& h, int32_t prefix, bool other_order, const uint8_t* raw,
                                int* error) {
    *error = RM_OK;
    const bool compact = (h.flags & RM_FLAG_COMPACT) != 0;
    if (h.version >= 5) {
        MemHandle dir = mem_alloc_copy(raw, static_cast<int32_t>(h.dir_size));
        if (!dir) {
            *error = RM_ERR_NO_MEMORY;
            return 0;
        }
        auto* p = static_cast<uint8_t*>(mem_lock(dir));
        if (compact) {
            static const int rec[] = {4, 4};
            if (other_order)
                for (uint32_t i = 0; i <= h.entry_count; ++i) swap_record(p + i * RM_COMPACT_SIZE, rec, 2);
        } else {
            static const int ent[] = {4, 2, 2, 4, 4, 2, 0, 4, 4, 2};
            for (uint32_t i = 0; i < h.entry_count; ++i) {
                uint8_t* e = p + i * RM_ENTRY_SIZE;
                if (other_order) swap_record(e, ent, 10);
                mem_put_u16(e + 28, 0);
            }
        }
        mem_unlock(dir);
        return dir;
    }
    if (int64_t{h.entry_count} * RM_ENTRY_SIZE > 0x7FFFFFF0) {
        *error = RM_ERR_NO_MEMORY;
        return 0;
    }
    return convert_old(h, prefix, raw, error);
}

// The checks of an open.  Full entries must lie inside the store.  Of a
// compact directory only the records before the last two are looked at:
// the last object's size and place are checked when it is loaded, like
// every other claim an entry makes (rmfmt_check_place, rmfmt_check_claims),
// so that one bad entry costs that object and not the whole file.
int rmfmt_check_entries(const StoreHeader& h, const uint8_t* dir) {
    const int64_t end = h.end_offset;
    if (h.flags & RM_FLAG_COMPACT) {
        for (uint32_t i = 0; i + 1 < h.entry_count; ++i) {
            const uint8_t* r = dir + int64_t{i} * RM_COMPACT_SIZE;
            int64_t offset = static_cast<int32_t>(mem_get_u32(r));
            if (static_cast<int32_t>(mem_get_u32(r + 4)) < 0 || offset < 0 || offset > end) return RM_ERR_DAMAGED;
        }
        return RM_OK;
    }
    for (uint32_t i = 0; i < h.entry_count; ++i) {
        StoreDirEntry e;
        rmfmt_read_entry(dir + int64_t{i} * RM_ENTRY_SIZE, &e);
        if (rmfmt_check_place(e, end)) return RM_ERR_DAMAGED;
    }
    return RM_OK;
}

// The lookup halves the directory by number, so a full directory read as
// it was written (versions 5 and 6) must list its numbers rising, each of
// 16 bits and not 0: one out of its place hides it, and others, from every
// lookup.  A number listed twice is still found (as one of the two).
int rmfmt_check_order(const StoreHeader& h, const uint8_t* dir) {
    if (h.flags & RM_FLAG_COMPACT) return RM_OK;
    uint32_t before = 0;
    for (uint32_t i = 0; i < h.entry_count; ++i) {
        const uint32_t number = mem_get_u32(dir + int64_t{i} * RM_ENTRY_SIZE);
        if (number < before || number == 0 || number > 0xFFFF) return RM_ERR_DAMAGED;
        before = number;
    }
    return RM_OK;
}

// Where an entry's stored bytes lie, taken as signed like the rest of the
// format: inside [0, end).  A compact record that falls below the one
// before gives a negative stored size.
int rmfmt_check_place(const StoreDirEntry& e, int64_t end) {
    int64_t stored = static_cast<int32_t>(e.stored_size);
    int64_t offset = static_cast<int32_t>(e.offset);
    return stored < 0 || offset < 0 || offset + stored > end ? RM_ERR_DAMAGED : RM_OK;
}

// What an entry claims of the object in memory.  Deflate never packs
// better than about 1032 to 1, so a larger claim is damage, and a claim is
// never trusted as an allocation size beyond the memory budget.
int rmfmt_check_claims(const StoreDirEntry& e) {
    if (static_cast<int32_t>(e.expanded_size) < 0) return RM_ERR_DAMAGED;
    if (e.compression != UNPACK_DEFLATE) return RM_OK;
    int64_t expanded = e.expanded_size;
    return expanded > int64_t{e.stored_size} * 1032 + 1024 || expanded > int64_t{mem_budget} ? RM_ERR_DAMAGED
                                                                                             : RM_OK;
}
