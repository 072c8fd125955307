// Chunk lists: loading, sizing, prefetching and purging the store objects
// that hold an icon's content.
#include "store/chunk.h"

#include "store/fs.h"
#include "store/rm.h"
#include "store/rmint.h"

namespace {

// The byte size less a 4-byte head, over 4 bytes a value: a 16-byte list holds (16 - 4) / 4 = 3
// values. A null list counts 0.
int32_t list_count(LongList list) { return list ? (set_get_size_long(list) - 4) / 4 : 0; }

// Hands the byte ranges of chunks first..last that are not in memory to
// `hand` (merging contiguous ones).  False when a chunk has no directory
// entry or `hand` refuses a range.
template <typename Hand>
bool each_range(LongList list, int first, int last, Hand hand) {
    // The pending range, not yet handed over. Chunks stored at 100 (50 bytes) and 150 (30 bytes)
    // become one range, start 100 and length 80; length 0 means nothing is pending.
    int32_t start = 0, length = 0;
    int slot = 0;
    for (int i = first; i <= last; ++i) {
        uint32_t id = chunk_object_id(list, i);
        if (!id) return false;
        MemHandle block = rm_get_loaded_block(id);
        // A discarded block still has a handle but no content, so it is fetched like a missing
        // one.
        if (block && !mem_is_discarded(block)) continue;
        slot = rm_id_slot(id);
        int32_t index = rmdir_find(slot, rm_id_number(id));
        StoreDirEntry e;
        if (index < 0 || rmdir_get(slot, index, &e) != 0) return false;
        int32_t at = static_cast<int32_t>(e.offset), size = static_cast<int32_t>(e.stored_size);
        if (length && at == start + length) {
            length += size;
            continue;
        }
        // A gap closes the pending range. Ranges handed over before a later failure are not taken
        // back.
        if (length && !hand(slot, start, length)) return false;
        start = at;
        length = size;
    }
    // The last range is still pending when the loop ends. With nothing missing, `hand` is not
    // called and the answer is true.
    return !length || hand(slot, start, length);
}

}  // namespace

LongList chunk_get_node_list(NodeId id) {
    LongList list = nd_copy_attr(id, ND_ATTR_CHUNKS);
    if (!list) return 0;
    // The copy's owner value is overwritten with the icon it was read through, because
    // chunk_object_id takes the file from it.
    if (!set_put_long(list, 1, id)) {
        mem_free(list);
        return 0;
    }
    return list;
}

void chunk_free_list(LongList list) { mem_free(list); }

// The owner value is not a chunk, so a list of three values has two chunks and one with the owner
// alone has none.
int chunk_get_count(LongList list) {
    int32_t n = list_count(list);
    return n > 1 ? n - 1 : 0;
}

NodeId chunk_get_owner(LongList list) { return set_get_long(list, 1); }
void chunk_set_owner(LongList list, NodeId owner) { set_put_long(list, 1, owner); }

uint32_t chunk_object_id(LongList list, int i) {
    if (!list || i < 1 || i > chunk_get_count(list)) return 0;
    // Chunk i is value i + 1, after the owner. Only the low 16 bits are the object number, and
    // number 0 means no object.
    uint32_t number = set_get_long(list, i + 1) & 0xFFFF;
    return number ? rm_make_id(nd_file_of(chunk_get_owner(list)), number) : 0;
}

int32_t chunk_get_size(LongList list, int i, int expanded) {
    uint32_t id = chunk_object_id(list, i);
    return id ? rm_get_object_size(id, expanded) : 0;
}

int32_t chunk_get_total_size(LongList list, int expanded) {
    // Summed in 64 bits and capped at INT32_MAX, so a large list cannot wrap to a negative size.
    int64_t total = 0;
    for (int i = 1, n = chunk_get_count(list); i <= n; ++i) total += chunk_get_size(list, i, expanded);
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t nd_get_chunks_size(NodeId id) {
    LongList list = chunk_get_node_list(id);
    int32_t size = chunk_get_total_size(list, 0);
    chunk_free_list(list);
    return size;
}

MemHandle chunk_load(LongList list, int i) {
    uint32_t id = chunk_object_id(list, i);
    return id ? rm_load_object(id) : 0;
}

void chunk_unlock(LongList list, int i) {
    uint32_t id = chunk_object_id(list, i);
    if (id) rm_unlock_object(id, 0);
}

// 1 means the chunk has an object and was asked for, not that it has arrived.
int chunk_prefetch(LongList list, int i) {
    uint32_t id = chunk_object_id(list, i);
    if (!id) return 0;
    rm_prefetch_object(id);
    return 1;
}

int chunk_prefetch_range(LongList list, int first, int last) {
    // Since the callback accepts each range, 0 here means a chunk without an object or directory
    // entry. A failed request shows only in rm_error.
    return each_range(list, first, last, [](int slot, int32_t at, int32_t length) {
               // A refused request is remembered; the walk goes on.
               int rc = fs_prefetch(rm_get_file(slot), at, length);
               if (rc) rm_error = rc;
               return true;
           })
               ? 1
               : 0;
}

// Chunks already in memory count as arrived; the first range that is not ready ends the walk.
int chunk_check_range(LongList list, int first, int last) {
    return each_range(list, first, last, [](int slot, int32_t at, int32_t length) {
               return fs_range_ready(rm_get_file(slot), at, length) != 0;
           })
               ? 1
               : 0;
}

void chunk_purge(LongList list) {
    for (int i = 1, n = chunk_get_count(list); i <= n; ++i) {
        uint32_t id = chunk_object_id(list, i);
        if (id) rmlru_purge_object(id);
    }
}

void chunk_purge_node(NodeId id) {
    LongList list = chunk_get_node_list(id);
    chunk_purge(list);
    chunk_free_list(list);
}
