// Byte layouts of a store file: the 74-byte store header, the 30-byte
// directory entries, the compact records of packaged files and the old
// (versions 2 to 4) entries, with the checks made when a store is opened.
// Everything is read field by field from little-endian bytes.
#include <cstring>

#include "store/rmint.h"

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
    if (h->version <= 4) h->flags &= static_cast<uint16_t>(~RM_FLAG_COMPACT);   // no compact form before 5
    if (h->version <= 3) h->dir_offset = static_cast<uint32_t>(base + h->data_size + RM_HEADER_SIZE);
    // The directory must hold every entry the count promises (a compact one
    // also the end record after the last).
    int64_t records = int64_t{h->entry_count} + ((h->flags & RM_FLAG_COMPACT) ? 1 : 0);
    if (records * entry_bytes(*h) > h->dir_size) return RM_ERR_DAMAGED;
    return RM_OK;
}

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
    int64_t bytes = int64_t{h.entry_count} * RM_ENTRY_SIZE;
    if (bytes > 0x7FFFFFF0) {
        *error = RM_ERR_NO_MEMORY;
        return 0;
    }
    MemHandle dir = mem_alloc(static_cast<int32_t>(bytes), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!dir) {
        *error = RM_ERR_NO_MEMORY;
        return 0;
    }
    auto* p = static_cast<uint8_t*>(mem_lock(dir));
    const int step = h.version == 2 ? 10 : 16;
    for (uint32_t i = 0; i < h.entry_count; ++i) {
        const uint8_t* r = raw + int64_t{i} * step;
        StoreDirEntry e;
        e.number = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(mem_get_u16(r))));
        e.type = RM_TYPE_ANY;
        int64_t offset = h.version == 2 ? int64_t{mem_get_u32(r + 2)} + prefix : mem_get_u32(r + 8);
        e.stored_size = e.expanded_size = mem_get_u32(r + (h.version == 2 ? 6 : 12));
        e.compression = 1;
        e.byte_order = 1;
        e.flags = h.version == 2 ? 0 : mem_get_u16(r + 2);
        if (offset > 0xFFFFFFFFll) *error = RM_ERR_DAMAGED;
        e.offset = static_cast<uint32_t>(offset);
        rmfmt_write_entry(e, p + int64_t{i} * RM_ENTRY_SIZE);
    }
    mem_unlock(dir);
    if (*error) {
        mem_free(dir);
        return 0;
    }
    return dir;
}

int rmfmt_check_entries(const StoreHeader& h, const uint8_t* dir) {
    const int64_t end = h.end_offset;
    if (h.flags & RM_FLAG_COMPACT) {
        // Every record, the end record too: offsets rise and stay inside.
        int64_t previous = 0;
        for (uint32_t i = 0; i <= h.entry_count; ++i) {
            const uint8_t* r = dir + int64_t{i} * RM_COMPACT_SIZE;
            int64_t offset = static_cast<int32_t>(mem_get_u32(r));
            if (offset < 0 || offset > end || offset < previous) return RM_ERR_DAMAGED;
            if (i < h.entry_count && static_cast<int32_t>(mem_get_u32(r + 4)) < 0) return RM_ERR_DAMAGED;
            previous = offset;
        }
        return RM_OK;
    }
    for (uint32_t i = 0; i < h.entry_count; ++i) {
        StoreDirEntry e;
        rmfmt_read_entry(dir + int64_t{i} * RM_ENTRY_SIZE, &e);
        int64_t stored = static_cast<int32_t>(e.stored_size);
        int64_t offset = static_cast<int32_t>(e.offset);
        if (stored < 0 || offset < 0 || offset + stored > end) return RM_ERR_DAMAGED;
        if (static_cast<int32_t>(e.expanded_size) < 0) return RM_ERR_DAMAGED;
    }
    return RM_OK;
}

// Deflate never packs better than about 1032 to 1; anything claiming more
// is damaged, and the claim is never trusted as an allocation size.
int64_t rmfmt_max_expanded(uint32_t stored) { return int64_t{stored} * 1032 + 1024; }
