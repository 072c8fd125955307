// Attribute groups: each icon's TagList of settings, kept in attribute
// chunks (type 37) parallel to the node chunks.  A chunk is a table of
// u32 offsets (count + 1, the first equal to the table's size, the last to
// the chunk's size) followed by the groups.  The offsets come from the
// piece, so an item is used only when it lies inside its chunk.
#include <cstring>

#include "shell/tagl.h"
#include "store/ndint.h"
#include "store/rm.h"

namespace {

constexpr uint16_t kAttrType = 37;
// A group of just its end tag. Its address also serves as a marker: nd_lock_attr compares against
// it to tell this shared constant from bytes inside a chunk.
const uint8_t kEmptyGroup[2] = {0, 0};
// Null until nd_set_link_resolver is called; nd_has_external_media then uses the id exactly as
// given.
NdLinkResolve g_resolve = nullptr;

// The loaded attribute chunk of an icon, loaded on demand.
NdHeld* attr_chunk(NodeId id) {
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    int chunk = static_cast<int>((id >> 8) & 0xFF);
    // Bits 8 to 15 of the id choose the chunk and bits 0 to 7 the entry in it, so node number
    // 0x1234 is entry 0x34 of chunk 0x12. Node number 0 has no group.
    if (!f || chunk >= ND_CHUNK_COUNT || !nd_number_of(id)) return nullptr;
    NdHeld* held = &f->attrs[chunk];
    if (held->data) return held;
    if (!nd_hold(file, nd_chunk_number(f, chunk, 1), held)) return nullptr;
    // The table mirrors the block handles of the loaded chunks. If it cannot be locked the chunk
    // is still usable, because held is what this file reads.
    uint8_t* table = static_cast<uint8_t*>(mem_lock(f->attr_table));
    if (table) {
        mem_put_u32(table + 4 * chunk, held->block);
        mem_unlock(f->attr_table);
    }
    return held;
}

// The byte range of an icon's group inside its chunk; false when the
// chunk's table does not describe one within the chunk.
bool item_range(const NdHeld* held, int index, uint32_t* begin, uint32_t* end) {
    if (held->size < 4) return false;
    uint32_t size = static_cast<uint32_t>(held->size);
    uint32_t table = mem_get_u32(held->data);
    // An item needs its own offset and the one after it. With a 12-byte table (two groups), index
    // 1 needs 4 * 1 + 8 = 12 bytes and passes, while index 2 needs 16 and fails.
    if (table > size || 4u * static_cast<uint32_t>(index) + 8 > table) return false;
    *begin = mem_get_u32(held->data + 4 * index);
    *end = mem_get_u32(held->data + 4 * index + 4);
    // Equal offsets are valid and mean an empty range; nd_get_attr_list answers the empty group
    // for it.
    return *begin >= table && *begin <= *end && *end <= size;
}

// Replaces an icon's group by `length` bytes (even) of `data`.
int splice_group(NodeId id, const uint8_t* data, uint32_t length) {
    NdHeld* held = attr_chunk(id);
    if (!held) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
    int index = static_cast<int>(id & 0xFF);
    uint32_t begin, end;
    if (!item_range(held, index, &begin, &end)) return RM_ERR_DAMAGED;
    // Signed 64-bit, so that a shrinking group gives a negative delta: 12 bytes replaced by 20
    // gives +8, 20 replaced by 12 gives -8.
    int64_t delta = static_cast<int64_t>(length) - (end - begin);
    int64_t size = held->size + delta;
    if (size > 0x7FFFFFF0) return ND_ERR_NO_MEMORY;
    uint32_t tail = static_cast<uint32_t>(held->size) - end;
    // A growing chunk gets its room before anything moves. The block is unlocked because
    // reallocation may relocate it, and data is fetched again even when growing failed, so that
    // held stays locked and usable.
    if (delta > 0) {
        mem_unlock(held->block);
        bool grown = mem_realloc(held->block, static_cast<int32_t>(size), 0) != 0;
        held->data = static_cast<uint8_t*>(mem_lock(held->block));
        if (!grown) return ND_ERR_NO_MEMORY;
    }
    // The tail moves first; copying a longer group first would overwrite its beginning. The two
    // ranges can overlap, hence memmove.
    std::memmove(held->data + begin + length, held->data + end, tail);
    if (length) std::memcpy(held->data + begin, data, length);
    uint32_t table = mem_get_u32(held->data);
    // Starts at the entry after this icon's and runs through the final one, so the last offset
    // keeps matching the chunk's size. Offsets below the old end do not describe moved bytes and
    // stay as they are.
    for (uint32_t at = 4u * static_cast<uint32_t>(index) + 4; at + 4 <= table; at += 4) {
        uint32_t off = mem_get_u32(held->data + at);
        if (off >= end) mem_put_u32(held->data + at, static_cast<uint32_t>(off + delta));
    }
    // Shrinking comes last: cutting the block before the tail had moved down would lose the tail's
    // final bytes.
    if (delta < 0) {
        mem_unlock(held->block);
        mem_realloc(held->block, static_cast<int32_t>(size), 0);
        held->data = static_cast<uint8_t*>(mem_lock(held->block));
    }
    held->size = static_cast<int32_t>(size);
    return 0;
}

// A fresh block holding the group (with its end tag), or 0 for no memory.
MemHandle copy_group(const uint8_t* group, uint32_t length) {
    uint32_t size = tagl_get_size(group, length);
    // A group whose size comes out below 2 is copied as an empty one; the zeroed block already
    // holds its end tag.
    if (size < 2) size = 2;
    MemHandle block = mem_alloc(static_cast<int32_t>(size), MEM_MOVEABLE | MEM_ZEROINIT);
    uint8_t* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return mem_free(block);
    if (size > 2) std::memcpy(p, group, size);
    mem_unlock(block);
    return block;
}

// Reads an attribute of exactly `n` bytes as n / 2 i16 widened.
int read_i16s(NodeId id, uint16_t tag, int32_t* out, int n) {
    uint32_t length;
    const uint8_t* group = nd_get_attr_list(id, &length);
    const uint8_t* rec = tagl_find(group, length, tag);
    // The record's length word sits at byte 2 and its data at byte 4. Any length other than `n`
    // counts as missing, and then every output is set to 0.
    bool ok = rec && mem_get_u16(rec + 2) == n;
    for (int i = 0; i < n / 2; ++i) out[i] = ok ? static_cast<int16_t>(mem_get_u16(rec + 4 + 2 * i)) : 0;
    return ok ? 1 : 0;
}

}  // namespace

void ndattr_close(int file) {
    NdFile* f = &nd_world[file];
    uint8_t* table = f->attr_table ? static_cast<uint8_t*>(mem_lock(f->attr_table)) : nullptr;
    for (int c = 0; c < ND_CHUNK_COUNT; ++c) {
        nd_release(file, &f->attrs[c]);
        // Clears the mirrored handle too, so the table does not keep naming a released chunk.
        if (table) mem_put_u32(table + 4 * c, 0);
    }
    if (table) mem_unlock(f->attr_table);
}

// The result is never null: an icon without a usable group gets the shared empty one. Otherwise it
// points into the loaded chunk, and a later nd_put_attr_list or nd_set_attr on an icon of that
// chunk can move or overwrite those bytes.
const uint8_t* nd_get_attr_list(NodeId id, uint32_t* length) {
    NdHeld* held = attr_chunk(id);
    uint32_t begin, end;
    if (!held || !item_range(held, static_cast<int>(id & 0xFF), &begin, &end) || begin == end) {
        if (length) *length = sizeof kEmptyGroup;
        return kEmptyGroup;
    }
    if (length) *length = end - begin;
    return held->data + begin;
}

MemHandle nd_copy_attr_list(NodeId id) {
    uint32_t length;
    const uint8_t* group = nd_get_attr_list(id, &length);
    return copy_group(group, length);
}

// A null list resets the icon to the empty group. The list stays the caller's: it is unlocked here
// but not freed.
int nd_put_attr_list(NodeId id, MemHandle list) {
    if (!list) return splice_group(id, kEmptyGroup, sizeof kEmptyGroup);
    uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
    if (!p) return ND_ERR_NO_MEMORY;
    uint32_t size = tagl_get_size(p, static_cast<uint32_t>(mem_get_size(list)));
    // Groups are spliced at even lengths, so a size of 7 is rounded up to 8.
    int rc = size >= 2 ? splice_group(id, p, (size + 1) & ~1u) : RM_ERR_DAMAGED;
    mem_unlock(list);
    return rc;
}

MemHandle nd_copy_attr(NodeId id, uint16_t tag) {
    uint32_t length;
    const uint8_t* group = nd_get_attr_list(id, &length);
    MemHandle h = tagl_copy_item(group, length, tag);
    // Running out of memory is folded into 0, so callers have one failure value to test.
    return h == TAGL_NO_MEMORY ? 0 : h;
}

uint16_t nd_get_attr_size_bytes(NodeId id, uint16_t tag) {
    uint32_t length;
    const uint8_t* group = nd_get_attr_list(id, &length);
    return tagl_get_item_size(group, length, tag);
}

// Edits a private copy and then splices it back, so the chunk stays untouched when the edit fails.
int nd_set_attr(NodeId id, uint16_t tag, const void* data, uint32_t length) {
    MemHandle copy = nd_copy_attr_list(id);
    if (!copy) return ND_ERR_NO_MEMORY;
    int rc = tagl_set_item(copy, tag, data, length) ? nd_put_attr_list(id, copy) : ND_ERR_NO_MEMORY;
    mem_free(copy);
    return rc;
}

int nd_set_attr_block(NodeId id, uint16_t tag, MemHandle block, uint32_t length) {
    MemHandle copy = nd_copy_attr_list(id);
    if (!copy) return ND_ERR_NO_MEMORY;
    int rc = tagl_set_item_block(copy, tag, block, length) ? nd_put_attr_list(id, copy) : ND_ERR_NO_MEMORY;
    mem_free(copy);
    return rc;
}

// A non-null result must be paired with nd_unlock_attr. When the tag is missing no lock is taken,
// and nd_unlock_attr ignores the null address.
uint8_t* nd_lock_attr(NodeId id, uint16_t tag, uint16_t* length) {
    uint32_t size;
    const uint8_t* group = nd_get_attr_list(id, &size);
    const uint8_t* rec = tagl_find(group, size, tag);
    if (!rec || group == kEmptyGroup) return nullptr;
    NdHeld* held = attr_chunk(id);
    // A second lock, on top of the one kept while the chunk is loaded.
    mem_lock(held->block);
    if (length) *length = mem_get_u16(rec + 2);
    // Equals rec + 4, the first data byte after tag and length, reached through held->data to get
    // a writable pointer.
    return held->data + (rec - held->data) + 4;
}

void nd_unlock_attr(NodeId id, uint16_t /*tag*/, int changed, uint8_t* address) {
    NdHeld* held = attr_chunk(id);
    if (!held || !address) return;
    mem_unlock(held->block);
    if (changed && held->size >= 4) {
        // Stores up to the table's last offset rather than the whole block: with a 16-byte table
        // whose u32 at byte 12 is 960, 960 bytes are written. An unusable table size falls back to
        // the block's size, and the result is capped to it.
        uint32_t table = mem_get_u32(held->data);
        uint32_t last = table >= 4 && table <= static_cast<uint32_t>(held->size)
                            ? mem_get_u32(held->data + table - 4)
                            : static_cast<uint32_t>(held->size);
        if (last > static_cast<uint32_t>(held->size)) last = static_cast<uint32_t>(held->size);
        rm_store_object(nd_object_id(nd_file_of(id), held->number), kAttrType, held->block,
                        static_cast<int32_t>(last));
    }
}

int nd_get_attr_point(NodeId id, uint16_t tag, int32_t point[2]) { return read_i16s(id, tag, point, 4); }
int nd_get_attr_size(NodeId id, uint16_t tag, int32_t size[2]) { return read_i16s(id, tag, size, 4); }
int nd_get_attr_rect(NodeId id, uint16_t tag, int32_t rect[4]) { return read_i16s(id, tag, rect, 8); }

// Both coordinates are checked before anything changes. A value of -2 is kept as 0xFFFE, which
// read_i16s widens back to -2.
int nd_set_attr_point(NodeId id, uint16_t tag, const int32_t point[2]) {
    for (int i = 0; i < 2; ++i)
        if (point[i] < -32768 || point[i] > 32767) return ND_ERR_RANGE;
    uint8_t data[4];
    mem_put_u16(data, static_cast<uint16_t>(point[0]));
    mem_put_u16(data + 2, static_cast<uint16_t>(point[1]));
    return nd_set_attr(id, tag, data, sizeof data);
}

void nd_set_link_resolver(NdLinkResolve resolve) { g_resolve = resolve; }

int nd_has_external_media(NodeId id) {
    if (g_resolve) id = g_resolve(id);
    uint32_t length;
    const uint8_t* group = nd_get_attr_list(id, &length);
    // Only the tag's presence counts; its data is not looked at.
    return tagl_find(group, length, ND_ATTR_EXTERNAL) ? 1 : 0;
}
