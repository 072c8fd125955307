// VeaStream and VeaCallbackStream.  Sizes and positions are 32-bit words;
// every sum that could pass 32 bits is made in 64.
#include "plugin/veastrm.h"

#include <algorithm>
#include <cstring>

#include "plugin/veaiface.h"
#include "shell/mem.h"
#include "store/chunk.h"
#include "store/rm.h"

namespace {

// Implements two stream classes that share one interface: Stream works on a single memory block,
// and CbStream reads a list of stored chunks as one run of bytes. A Stream first gets its data
// from open_on_memory or ms_open_store; s_open then sets the mode and rewinds, and closing ends
// the access but keeps the data. A CbStream needs its chunk list from the setup table before
// cb_open, after which it holds at most one chunk loaded and steps through the list as it reads.
// The status table tells whether the chunks ahead are present and starts preloading them.
constexpr VeaResult kNoStoreError = static_cast<VeaResult>(0x800413C8u);
constexpr VeaResult kStoreFailed = static_cast<VeaResult>(0x800413C9u);
constexpr uint64_t kMostBytes = 0x7FFFFFFFu;   // the largest movable block

struct Stream {
    VeaClassInstance header;
    // Data is attached. This is separate from access_open: a closed stream can still hold its data
    // and be opened again.
    uint8_t has_data;
    uint8_t from_store;
    // Consulted in release_block, and only for data from the store.
    uint8_t delete_on_close;
    uint8_t access_open;
    uint8_t growable;
    // What the data permits: 0 reading, 1 both, 2 writing. s_open holds the requested mode,
    // numbered the same way, against it.
    uint32_t access;
    uint32_t mode;
    uint32_t seek_mode;
    // May lie past data_size, because is_set_position sets no upper limit.
    uint32_t position;
    // Never more than capacity. The bytes between the two are kept zero, so data that grows over
    // them takes in no leftovers.
    uint32_t data_size;
    uint32_t capacity;
    // Spare bytes asked for beyond what a write needs.
    uint32_t grow_step;
    MemHandle block;
    uint32_t store_id;   // the store reference's object id when from store
    uint16_t store_type;
};

// The cast holds only while header is the first member of Stream.
Stream* stream_of(void* iface) { return reinterpret_cast<Stream*>(vea_iface_owner(iface)); }

// Resizes a block, every byte from `valid` on cleared.  Bytes the block
// gains are zero already (clearing them again would touch every page of a
// large block that the memory layer leaves untouched until written), so
// only the old bytes past `valid` are cleared here.
bool resize_cleared(MemHandle block, uint32_t valid, uint32_t size) {
    // Read before the block is resized, since the old size tells which bytes may hold leftovers.
    const int32_t had = mem_get_size(block);
    // The limit is tested before the cast, which would turn a larger size negative.
    if (size > kMostBytes || !mem_realloc(block, static_cast<int32_t>(size), MEM_MOVEABLE)) return false;
    // With 100 old bytes of which 40 are valid, growing to 200 clears bytes 40 to 99 here;
    // shrinking to 60 clears only 40 to 59.
    const uint32_t stale_end = std::min(static_cast<uint32_t>(std::max(had, 0)), size);
    if (stale_end > valid) {
        auto* p = static_cast<uint8_t*>(mem_lock(block));
        std::memset(p + valid, 0, stale_end - valid);
        mem_unlock(block);
    }
    return true;
}

void release_block(Stream* s) {
    if (s->has_data) {
        // Store data belongs to the store, so it is unlocked or deleted there and never passed to
        // mem_free.
        if (s->from_store) {
            if (s->delete_on_close)
                rm_delete_object(s->store_id);
            else
                rm_unlock_object(s->store_id, 0);
        } else if (s->block) {
            mem_free(s->block);
        }
    }
    // Everything that says data is attached goes back to zero, so a second call does nothing and
    // the stream can take new data.
    s->has_data = s->from_store = s->delete_on_close = s->access_open = s->growable = 0;
    s->block = 0;
    s->store_id = 0;
    s->store_type = 0;
    s->position = s->data_size = s->capacity = 0;
}

// ---- IVeaStream -----------------------------------------------------------------------

VeaResult s_open(Stream* s, int32_t mode, int32_t seek_mode) {
    // An open stream must be closed before its mode can change; this is reported ahead of missing
    // data.
    if (s->access_open) return VEA_E_STREAM_OPEN;
    if (!s->has_data) return VEA_E_NOT_READY;
    switch (mode) {
        case 0:
            if (s->access == 2) return VEA_E_ACCESS;
            break;
        case 1:
            // Mode 1 both reads and writes, so it needs data that permits both; modes 0 and 2 also
            // accept access 1.
            if (s->access != 1) return VEA_E_ACCESS;
            break;
        case 2:
            if (s->access == 0) return VEA_E_ACCESS;
            break;
        default: return VEA_E_BAD_MODE;
    }
    // Seek mode 0 forbids is_set_position; 1 and 2 are treated alike there.
    if (seek_mode < 0 || seek_mode > 2) return VEA_E_BAD_MODE;
    s->mode = static_cast<uint32_t>(mode);
    s->seek_mode = static_cast<uint32_t>(seek_mode);
    s->position = 0;
    s->access_open = 1;
    return VEA_OK;
}

VeaResult s_peek(Stream* s, void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (!s->access_open) return VEA_E_STREAM_CLOSED;
    if (s->mode == 2) return VEA_E_ACCESS;
    if (!buffer && count) return VEA_E_INVALID_ARG;
    // The test keeps the subtraction from wrapping when the position lies past the end.
    uint32_t avail = s->position >= s->data_size ? 0 : s->data_size - s->position;
    uint32_t n = std::min(count, avail);
    if (n) {
        // The block is movable, so its address is taken for this one copy and not kept.
        std::memcpy(buffer, static_cast<uint8_t*>(mem_lock(s->block)) + s->position, n);
        mem_unlock(s->block);
    }
    if (done) *done = n;
    // A short read is reported as the end although its bytes were delivered: at position 8 of 10,
    // asking for 5 copies 2 and sets done to 2. Asking for 0 succeeds even at the end.
    return n < count ? VEA_E_END_OF_FILE : VEA_OK;
}

VeaResult s_read(Stream* s, void* buffer, uint32_t count, uint32_t* done) {
    uint32_t n = 0;
    VeaResult r = s_peek(s, buffer, count, &n);
    // n is 0 when the peek was refused, so the position moves only by what was copied.
    s->position += n;
    if (done) *done = n;
    return r;
}

VeaResult s_write(Stream* s, const void* data, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (!s->access_open) return VEA_E_STREAM_CLOSED;
    if (s->mode == 0) return VEA_E_ACCESS;
    if (!data && count) return VEA_E_INVALID_ARG;
    uint64_t end = static_cast<uint64_t>(s->position) + count;
    VeaResult r = VEA_OK;
    // Writing over existing data or into spare capacity needs no new room.
    if (end > s->data_size && end > s->capacity) {
        if (s->growable) {
            uint64_t want = end + s->grow_step;
            // A stream written a step at a time grows by half its size
            // at least, so that writing n bytes moves the block O(log n)
            // times, not n / step times; taking the block trims it.
            const uint64_t half_more = static_cast<uint64_t>(s->capacity) + s->capacity / 2;
            // With capacity 100 and step 10, a write ending at 101 wants 111 but gets 150; one
            // ending at 300 wants 310 and gets that. Half as much again is dropped when it would
            // pass the limit, so a smaller growth can still succeed.
            if (half_more > want && half_more <= kMostBytes) want = half_more;
            // Growth past what a block can hold is refused, never wrapped.
            if (want > kMostBytes || !resize_cleared(s->block, s->capacity, static_cast<uint32_t>(want)))
                r = VEA_E_OUT_OF_MEMORY;
            else
                s->capacity = static_cast<uint32_t>(want);
        } else {
            r = VEA_E_BLOCK_FULL;
        }
        // What fits is still written, and the error is returned with it: in a fixed block of 100,
        // writing 10 bytes at 95 stores 5, sets done to 5 and reports a full block.
        if (r != VEA_OK) count = s->position >= s->capacity ? 0 : s->capacity - s->position;
    }
    if (count) {
        std::memcpy(static_cast<uint8_t*>(mem_lock(s->block)) + s->position, data, count);
        mem_unlock(s->block);
    }
    // The data size below is limited by the capacity, because a position set beyond the block
    // would otherwise count bytes that do not exist.
    s->position += count;
    // What lay beyond the written bytes stays data.
    s->data_size = std::max(s->data_size, std::min(s->position, s->capacity));
    if (done) *done = count;
    return r;
}

// Runs body on the stream only while access is open, so the callers need no test of their own.
template <class F>
VeaResult open_only(void* self, F&& body) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        Stream* s = stream_of(self);
        if (!s->access_open) return VEA_E_STREAM_CLOSED;
        return body(s);
    });
}

using IS = IVeaStream;
VeaResult is_open(IS* self, int32_t mode, int32_t seek) {
    return vea_door(VEA_E_NOT_READY, [&] { return s_open(stream_of(self), mode, seek); });
}
VeaResult is_close(IS* self) {
    return open_only(self, [](Stream* s) {
        // The block and its data stay, and s_open can start again from position 0.
        s->access_open = 0;
        return VEA_OK;
    });
}
VeaResult is_read(IS* self, void* b, uint32_t n, uint32_t* done) {
    return vea_door(VEA_E_NOT_READY, [&] { return s_read(stream_of(self), b, n, done); });
}
VeaResult is_peek(IS* self, void* b, uint32_t n, uint32_t* done) {
    return vea_door(VEA_E_NOT_READY, [&] { return s_peek(stream_of(self), b, n, done); });
}
VeaResult is_write(IS* self, const void* b, uint32_t n, uint32_t* done) {
    return vea_door(VEA_E_NOT_READY, [&] { return s_write(stream_of(self), b, n, done); });
}
VeaResult is_get_position(IS* self, uint32_t* out) {
    return open_only(self, [&](Stream* s) {
        if (!out) return VEA_E_INVALID_ARG;
        *out = s->position;
        return VEA_OK;
    });
}
VeaResult is_set_position(IS* self, uint32_t position) {
    return open_only(self, [&](Stream* s) {
        if (s->seek_mode == 0) return VEA_E_POSITION;
        // A position past the end is accepted: a read there gives nothing and reports the end, and
        // a write within the capacity leaves zeros in the gap.
        s->position = position;
        return VEA_OK;
    });
}
VeaResult is_get_size(IS* self, uint32_t* out) {
    return open_only(self, [&](Stream* s) {
        if (!out) return VEA_E_INVALID_ARG;
        *out = s->data_size;
        return VEA_OK;
    });
}
VeaResult is_is_open(IS* self) { return stream_of(self)->access_open ? VEA_OK : VEA_E_STREAM_CLOSED; }
VeaResult is_get_modes(IS* self, int32_t* mode, int32_t* seek) {
    return open_only(self, [&](Stream* s) {
        if (!mode || !seek) return VEA_E_INVALID_ARG;
        *mode = static_cast<int32_t>(s->mode);
        *seek = static_cast<int32_t>(s->seek_mode);
        return VEA_OK;
    });
}

#define GENERIC(T)                                                                     \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query),     \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref),                         \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)

// Three generic slots and ten of its own make 13, the number FileTable copies; a slot added here
// has to be counted there too.
const IVeaStreamVtbl kStream = {GENERIC(IS),  is_open,         is_close,    is_read,
                                is_peek,      is_write,        is_get_position, is_set_position,
                                is_get_size,  is_is_open,      is_get_modes};

// ---- IVeaMemoryStream ------------------------------------------------------------------

using MS = IVeaMemoryStream;

VeaResult open_on_memory(Stream* s, uint32_t initial, int32_t access, uint32_t block, uint32_t length, uint32_t step) {
    if (s->has_data) return VEA_E_STREAM_OPEN;
    if (access < 0 || access > 2) return VEA_E_INVALID_ARG;
    bool growable = initial == 0;
    // An initial size of 0 makes the stream growable and starts it at the data's length, or at one
    // step when there is no data. With length 0 and step 512 it starts with 512 bytes of capacity
    // and no data.
    uint32_t size = growable ? (length ? length : step) : initial;
    if (size > kMostBytes || length > kMostBytes) return VEA_E_INVALID_ARG;
    if (!block) {
        // A new block holds the data it is said to hold: the data never
        // lies beyond the capacity.
        if (length > size) return VEA_E_INVALID_ARG;
        block = mem_alloc(static_cast<int32_t>(size), MEM_MOVEABLE | MEM_ZEROINIT);
        if (!block) return VEA_E_OUT_OF_MEMORY;
    } else {
        // A block handed in must be a live block holding the data it claims.
        int32_t real = mem_lock(block) ? mem_get_size(block) : -1;
        // The lock served only to test that the block is live, so it is undone before the block
        // may be resized.
        if (real >= 0) mem_unlock(block);
        if (real < 0 || length > static_cast<uint32_t>(real)) return VEA_E_INVALID_ARG;
        // The block is brought to the wanted size and cleared past its data. Otherwise the
        // capacity is the claimed length, even when the block is larger: a block of 300 with
        // length 200 and initial size 100 gets a capacity of 200.
        if (length < size) {
            if (!resize_cleared(block, length, size)) return VEA_E_OUT_OF_MEMORY;
        } else {
            size = length;
        }
    }
    // Set only after every step that can fail, so a refused open leaves the stream empty and a
    // block handed in still with the caller. From here on the stream owns the block.
    s->has_data = 1;
    s->from_store = 0;
    s->access_open = 0;
    s->growable = growable ? 1 : 0;
    s->access = static_cast<uint32_t>(access);
    s->mode = s->seek_mode = s->position = 0;
    s->data_size = length;
    s->capacity = size;
    s->grow_step = step;
    s->block = block;
    return VEA_OK;
}

VeaResult ms_open(MS* self, uint32_t initial, int32_t access, uint32_t block, uint32_t length, uint32_t step) {
    return vea_door(VEA_E_NOT_READY,
                    [&] { return open_on_memory(stream_of(self), initial, access, block, length, step); });
}

VeaResult ms_take(MS* self, uint32_t* block, uint32_t* size) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (block) *block = 0;
        if (size) *size = 0;
        Stream* s = stream_of(self);
        // Data from the store can't be taken, because the block belongs to the store.
        if (!s->has_data || s->from_store) return VEA_E_STREAM_CLOSED;
        if (!block || !size) return VEA_E_INVALID_ARG;
        // Gives back the spare capacity. The result is not needed, since the size handed out is
        // data_size either way.
        if (s->growable && s->capacity != s->data_size)
            mem_realloc(s->block, static_cast<int32_t>(s->data_size), MEM_MOVEABLE);
        *block = s->block;
        *size = s->data_size;
        // The block is the caller's now. With it and has_data cleared, release_block frees nothing
        // and only resets the rest, which also ends any open access.
        s->block = 0;
        s->has_data = 0;
        release_block(s);
        return VEA_OK;
    });
}

VeaResult ms_open_store(MS* self, const uint8_t* ref) {
    return vea_door(VEA_E_NOT_READY, [&] {
        Stream* s = stream_of(self);
        if (s->has_data) return VEA_E_STREAM_OPEN;
        if (!ref) return VEA_E_INVALID_ARG;
        // The store reference: u32 valid, u16 type, u32 object id.
        uint32_t id = mem_get_u32(ref + 6);
        // An id of 0 takes the same way out as a failed load: the store's last error decides the
        // result.
        MemHandle block = id ? rm_load_object(id) : 0;
        if (!block) {
            int e = rm_last_error();
            return e == 0 ? kNoStoreError : e == 8 ? VEA_E_OUT_OF_MEMORY : kStoreFailed;
        }
        int32_t size = rm_get_object_size(id, 1);
        s->has_data = 1;
        s->from_store = 1;
        s->access_open = 0;
        s->growable = 0;
        // Access 0 lets s_open accept reading only, so the store's own copy is not changed through
        // s_write.
        s->access = 0;
        s->mode = s->seek_mode = s->position = 0;
        // The smaller of the size the store states and the size of the block, so that no read
        // passes the block's end; a negative size counts as 0.
        s->data_size = s->capacity = size > 0 ? static_cast<uint32_t>(std::min(size, mem_get_size(block))) : 0;
        s->block = block;
        // release_block needs the id to unlock or delete the object.
        s->store_id = id;
        s->store_type = mem_get_u16(ref + 4);
        return VEA_OK;
    });
}

VeaResult ms_lock(MS* self, void** out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        *out = nullptr;
        Stream* s = stream_of(self);
        // Locking needs data but not open access. The address is good until the matching
        // ms_unlock.
        if (!s->has_data) return VEA_E_STREAM_CLOSED;
        *out = mem_lock(s->block);
        return VEA_OK;
    });
}

VeaResult ms_unlock(MS* self) {
    Stream* s = stream_of(self);
    if (!s->has_data) return VEA_E_STREAM_CLOSED;
    // A surplus unlock is ignored and doesn't take the count below zero.
    if (mem_lock_count(s->block) > 0) mem_unlock(s->block);
    return VEA_OK;
}

VeaResult ms_delete_on_close(MS* self) {
    // Only sets the flag. It acts when the data is released, at the latest when the stream is
    // destroyed.
    stream_of(self)->delete_on_close = 1;
    return VEA_OK;
}

const IVeaMemoryStreamVtbl kMemory = {GENERIC(MS), ms_open, ms_take, ms_open_store, ms_lock, ms_unlock,
                                      ms_delete_on_close};

// ---- IVeaFileStream: the stream's slots, and the file-only ones refused ----------------

using Slot = void (*)();
VeaResult fs_unsupported() { return VEA_E_NO_ENTRY; }
VeaResult fs_close16(IS* self, void*) { return is_close(self); }
struct FileTable {
    Slot slots[21];
    // Reads the stream table as an array of function pointers, so the file table starts with the
    // same 13 slots. Slots 13 to 20 refuse the call, except for 16.
    FileTable() {
        const Slot* s = reinterpret_cast<const Slot*>(&kStream);
        for (int i = 0; i < 13; ++i) slots[i] = s[i];
        for (int i = 13; i < 21; ++i) slots[i] = reinterpret_cast<Slot>(fs_unsupported);
        // Has to follow the loop, which fills slot 16 with the refusal.
        slots[16] = reinterpret_cast<Slot>(fs_close16);
    }
};
// Must stay below kStream: objects in one file are initialised in the order they are declared, and
// the constructor reads that table.
const FileTable g_file;

// ---- VeaCallbackStream -------------------------------------------------------------------

struct CbStream {
    VeaClassInstance header;
    // Set by the setup table; cb_open refuses a stream without it.
    LongList chunks;
    uint8_t open;
    uint8_t loaded;   // the current chunk is loaded (a close unloads it)
    uint32_t mode;
    uint32_t seek_mode;
    // While the stream is open and has been read or moved, this equals current_start + offset.
    uint32_t position;
    uint32_t total;
    uint32_t count;
    // Chunks are numbered from 1.
    uint32_t current;
    uint32_t offset;
    uint32_t current_size;
    uint32_t current_start;
    MemHandle current_block;
    uint32_t read_ahead;
    uint32_t last_read_ahead;
    // Two chunk ranges, the last one preloaded and the last one asked about, and the first chunk
    // found missing; 0 means none. Sixteen bits are enough because cb_open refuses more than
    // 0xFFFF chunks.
    uint16_t pre_first, pre_last, check_first, check_last, pending;
};

CbStream* cb_of(void* iface) { return reinterpret_cast<CbStream*>(vea_iface_owner(iface)); }

uint32_t chunk_size(CbStream* c, uint32_t i) {
    int32_t n = chunk_get_size(c->chunks, static_cast<int>(i), 1);
    // A failed size query counts as an empty chunk.
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void unload(CbStream* c) {
    // Uses current to name the chunk, so this has to run before current changes.
    if (c->loaded) chunk_unlock(c->chunks, static_cast<int>(c->current));
    c->loaded = 0;
    c->current_block = 0;
}

bool load(CbStream* c) {
    // A repeated call costs nothing, so readers can call this before each copy.
    if (c->loaded) return true;
    c->current_block = chunk_load(c->chunks, static_cast<int>(c->current));
    if (!c->current_block) return false;
    c->loaded = 1;
    c->current_size = chunk_size(c, c->current);
    // Never read past the block the store gave.
    c->current_size = std::min<uint32_t>(c->current_size, static_cast<uint32_t>(std::max(0, mem_get_size(c->current_block))));
    return true;
}

// The chunk holding a position (the last chunk for the end).
uint32_t chunk_at(CbStream* c, uint32_t position, uint32_t* start) {
    // Walks the sizes from the first chunk. With chunks of 100 and 50, position 99 lies in chunk
    // 1, and positions 100 and 150 give chunk 2 with start 100. Empty chunks before the last are
    // passed over.
    uint64_t at = 0;
    for (uint32_t i = 1; i <= c->count; ++i) {
        uint32_t n = chunk_size(c, i);
        if (position < at + n || i == c->count) {
            if (start) *start = static_cast<uint32_t>(at);
            return i;
        }
        at += n;
    }
    if (start) *start = 0;
    return c->count ? c->count : 1;
}

VeaResult cb_open(CbStream* c, int32_t mode, int32_t seek) {
    if (c->open) return VEA_E_STREAM_OPEN;
    c->mode = static_cast<uint32_t>(mode);
    c->seek_mode = static_cast<uint32_t>(seek);
    // No read-ahead has been done yet. All ones is used because 0 is a real position, the one a
    // stream starts at.
    c->last_read_ahead = 0xFFFFFFFFu;
    c->pre_first = c->pre_last = c->check_first = c->check_last = c->pending = 0;
    if (mode != 0) return VEA_E_ACCESS;
    if (!c->chunks) return VEA_E_DAMAGED;
    int n = chunk_get_count(c->chunks);
    if (n <= 0 || n > 0xFFFF) return VEA_E_DAMAGED;
    c->count = static_cast<uint32_t>(n);
    uint64_t total = 0;
    for (uint32_t i = 1; i <= c->count; ++i) total += chunk_size(c, i);
    // Positions are 32-bit, so a longer list could not be addressed to its end.
    if (total > 0xFFFFFFFFu) return VEA_E_DAMAGED;
    c->total = static_cast<uint32_t>(total);
    c->position = 0;
    c->current = 1;
    c->offset = 0;
    c->current_start = 0;
    c->loaded = 0;
    // The first chunk is loaded at once, so a list that can't be read fails here and the stream
    // stays closed.
    if (!load(c)) return VEA_E_OUT_OF_MEMORY;
    c->open = 1;
    return VEA_OK;
}

VeaResult cb_read(CbStream* c, void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (!c->open) return VEA_E_STREAM_CLOSED;
    if (!buffer && count) return VEA_E_INVALID_ARG;
    // At the end even a request for 0 bytes reports the end, unlike s_peek.
    if (c->position >= c->total) return VEA_E_END_OF_FILE;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t got = 0;
    VeaResult r = VEA_OK;
    // With chunks of 100 and 50, reading 120 bytes from the start takes 100 from the first and 20
    // from the second; position is then 120, current_start 100 and offset 20.
    while (got < count) {
        if (!load(c)) {
            r = VEA_E_END_OF_FILE;
            break;
        }
        uint32_t avail = c->current_size > c->offset ? c->current_size - c->offset : 0;
        uint32_t n = std::min(avail, count - got);
        if (n) {
            std::memcpy(out + got, static_cast<uint8_t*>(mem_lock(c->current_block)) + c->offset, n);
            mem_unlock(c->current_block);
            got += n;
            c->offset += n;
            c->position += n;
        }
        // Leaves before moving on, so a read that ends exactly at a chunk's end keeps that chunk
        // loaded; the next read finds 0 bytes left in it and steps forward.
        if (got == count) break;
        if (c->current >= c->count) {
            r = VEA_E_END_OF_FILE;
            break;
        }
        uint32_t size = c->current_size;
        // The old chunk is unlocked under its own number, so this comes before the increment.
        unload(c);
        ++c->current;
        c->current_start += size;
        c->offset = 0;
    }
    if (done) *done = got;
    return r;
}

VeaResult cb_set_position(CbStream* c, uint32_t position) {
    if (!c->open) return VEA_E_STREAM_CLOSED;
    // The total itself is a valid position: it lands at the end of the last chunk.
    if (position > c->total) return VEA_E_POSITION;
    uint32_t start = 0;
    uint32_t i = chunk_at(c, position, &start);
    // A move inside the loaded chunk only changes the offset.
    if (i != c->current) {
        unload(c);
        c->current = i;
        if (!load(c)) return VEA_E_OUT_OF_MEMORY;
    }
    c->current_start = start;
    c->offset = position - start;
    c->position = position;
    return VEA_OK;
}

VeaResult cbs_open(IS* self, int32_t mode, int32_t seek) {
    return vea_door(VEA_E_NOT_READY, [&] { return cb_open(cb_of(self), mode, seek); });
}
VeaResult cbs_close(IS* self) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // Gives up only the lock on the chunk. The position stays, so a later read loads the chunk
        // again and goes on from there.
        unload(cb_of(self));
        return VEA_OK;
    });
}
VeaResult cbs_read(IS* self, void* b, uint32_t n, uint32_t* done) {
    return vea_door(VEA_E_NOT_READY, [&] { return cb_read(cb_of(self), b, n, done); });
}
VeaResult cbs_peek(IS* self, void* b, uint32_t n, uint32_t* done) {
    return vea_door(VEA_E_NOT_READY, [&] {
        CbStream* c = cb_of(self);
        // Peeking is a read followed by a move back. When the read crossed into another chunk,
        // moving back loads the earlier one again.
        uint32_t at = c->position;
        VeaResult r = cb_read(c, b, n, done);
        if (c->open) cb_set_position(c, at);
        return r;
    });
}
VeaResult cbs_write(IS*, const void*, uint32_t, uint32_t*) { return VEA_E_ACCESS; }
VeaResult cbs_get_position(IS* self, uint32_t* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = cb_of(self)->position;
    return VEA_OK;
}
VeaResult cbs_set_position(IS* self, uint32_t position) {
    return vea_door(VEA_E_NOT_READY, [&] { return cb_set_position(cb_of(self), position); });
}
VeaResult cbs_get_size(IS* self, uint32_t* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = cb_of(self)->total;
    return VEA_OK;
}
VeaResult cbs_is_open(IS*) { return VEA_OK; }
VeaResult cbs_get_modes(IS* self, int32_t* mode, int32_t* seek) {
    if (!mode || !seek) return VEA_E_INVALID_ARG;
    *mode = static_cast<int32_t>(cb_of(self)->mode);
    *seek = static_cast<int32_t>(cb_of(self)->seek_mode);
    return VEA_OK;
}

const IVeaStreamVtbl kCbStream = {GENERIC(IS),   cbs_open,         cbs_close,        cbs_read,
                                  cbs_peek,      cbs_write,        cbs_get_position, cbs_set_position,
                                  cbs_get_size,  cbs_is_open,      cbs_get_modes};

using SU = IVeaCallbackStreamSetup;
const IVeaCallbackStreamSetupVtbl kSetup = {
    GENERIC(SU),
    [](SU* self, uint32_t list) -> VeaResult {
        CbStream* c = cb_of(self);
        // The list cannot change under an open stream's chunks.
        if (c->open) return VEA_E_STREAM_OPEN;
        c->chunks = list;
        return VEA_OK;
    },
    [](SU* self, uint32_t bytes) -> VeaResult {
        cb_of(self)->read_ahead = bytes;
        return VEA_OK;
    }};

// Preloads chunks first..last, skipping those the last preload covered.
void preload(CbStream* c, uint32_t first, uint32_t last) {
    // If chunks 3 to 6 were preloaded, a request for 5 to 9 starts at 7, and one for 4 to 6 has
    // nothing left to do.
    if (c->pre_first && first >= c->pre_first && first <= c->pre_last) first = c->pre_last + 1u;
    if (first > last) return;
    chunk_prefetch_range(c->chunks, static_cast<int>(first), static_cast<int>(last));
    // A range that follows on directly extends the remembered one, so 3 to 6 becomes 3 to 9; any
    // other range replaces it.
    if (c->pre_first && first == c->pre_last + 1u) {
        c->pre_last = static_cast<uint16_t>(last);
    } else {
        c->pre_first = static_cast<uint16_t>(first);
        c->pre_last = static_cast<uint16_t>(last);
    }
}

// Answers 1 when the chunks for count bytes from the position are present. Otherwise it starts
// loading them and answers 0, and the caller asks again later. Earlier answers are remembered so
// that chunks already found present are not checked twice.
int32_t st_available(CbStream* c, uint32_t count) {
    if (!c->open || !c->chunks) return 0;
    uint64_t end = static_cast<uint64_t>(c->position) + count;
    uint32_t first = chunk_at(c, c->position, nullptr);
    uint32_t last = chunk_at(c, end > c->total ? c->total : static_cast<uint32_t>(end), nullptr);
    uint32_t start;
    // The same range again: checking resumes at the first missing chunk, or is skipped when none
    // was missing. If chunks 2 to 4 were all present and 3 to 6 is asked next, only 5 and 6 are
    // checked. A range that starts elsewhere, or follows an unfinished one, is checked whole.
    if (first == c->check_first && last == c->check_last)
        start = c->pending ? c->pending : last + 1;
    else if (first < c->check_first || first > c->check_last || c->pending)
        start = first;
    else
        start = c->check_last + 1u;
    c->check_first = static_cast<uint16_t>(first);
    c->check_last = static_cast<uint16_t>(last);
    c->pending = 0;
    // Every chunk of the range was already found present.
    if (last < start) return 1;
    if (chunk_check_range(c->chunks, static_cast<int>(start), static_cast<int>(last))) return 1;
    c->pending = static_cast<uint16_t>(start);
    preload(c, start, last);
    return 0;
}

using ST = IVeaStreamStatus;
const IVeaStreamStatusVtbl kStatus = {
    GENERIC(ST),
    [](ST* self, uint32_t count) { return vea_door(0, [&] { return st_available(cb_of(self), count); }); },
    [](ST* self) { return cb_of(self)->read_ahead; },
    [](ST* self) {
        return vea_door(VEA_E_NOT_READY, [&] {
            CbStream* c = cb_of(self);
            // Having nothing to preload counts as success. The last test keeps repeated calls at
            // one position from walking the chunk list again.
            if (!c->open || !c->chunks || !c->read_ahead || c->position == c->last_read_ahead) return VEA_OK;
            uint64_t end = static_cast<uint64_t>(c->position) + c->read_ahead;
            preload(c, chunk_at(c, c->position, nullptr),
                    chunk_at(c, end > c->total ? c->total : static_cast<uint32_t>(end), nullptr));
            c->last_read_ahead = c->position;
            return VEA_OK;
        });
    }};

}  // namespace

uint32_t veastrm_stream_size() { return sizeof(Stream); }

VeaResult veastrm_stream_init(VeaClassInstance* instance) {
    Stream* s = reinterpret_cast<Stream*>(instance);
    // With has_data and access_open at 0, the fields not set here are not relied on until an open
    // call fills them.
    s->has_data = s->from_store = s->delete_on_close = s->access_open = s->growable = 0;
    s->block = 0;
    s->store_id = 0;
    return VEA_OK;
}

// Data still attached is freed, unlocked or deleted here, so a stream need not be closed first.
void veastrm_stream_destroy(VeaClassInstance* instance) { release_block(reinterpret_cast<Stream*>(instance)); }

const void* veastrm_stream_table() { return &kStream; }
const void* veastrm_file_table() { return &g_file; }
const void* veastrm_memory_table() { return &kMemory; }

uint32_t veastrm_cb_size() { return sizeof(CbStream); }

VeaResult veastrm_cb_init(VeaClassInstance* instance) {
    CbStream* c = reinterpret_cast<CbStream*>(instance);
    // Clears everything after the header, which belongs to the class layer and is already in use.
    std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(VeaClassInstance), 0, sizeof(CbStream) - sizeof(VeaClassInstance));
    c->last_read_ahead = 0xFFFFFFFFu;
    return VEA_OK;
}

// Only the loaded chunk is unlocked; the chunk list itself is left to whoever set it.
void veastrm_cb_destroy(VeaClassInstance* instance) { unload(reinterpret_cast<CbStream*>(instance)); }

const void* veastrm_cb_stream_table() { return &kCbStream; }
const void* veastrm_cb_setup_table() { return &kSetup; }
const void* veastrm_cb_status_table() { return &kStatus; }
