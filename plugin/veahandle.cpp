// The handle table.  Its array is one movable block of 8-byte entries
// {block, size}, read and written field by field; a free entry has no
// block and keeps the number of the next free entry in its size word.
#include "plugin/veahandle.h"

#include <algorithm>

#include "plugin/veaiface.h"

namespace {

// The header has to stay the first field, because table_of casts between the instance pointer and
// this struct. Zero in first_free or last_free means an empty chain, which works because entry
// numbers start at 1. The largest count, 8160, fits the 16-bit fields.
struct HostCallback {
    VeaClassInstance header;
    MemHandle entries;
    uint16_t first_free;
    uint16_t last_free;
    uint16_t used;
    uint16_t slots;
};

HostCallback* table_of(VeaClassInstance* inst) { return reinterpret_cast<HostCallback*>(inst); }
HostCallback* table_of(void* iface) { return table_of(vea_iface_owner(iface)); }

// Word 0 is the block and word 1 the size or next free number: for entry 3 the size lies at (3 -
// 1) * 8 + 4 = 20. The caller must pass a number from 1 to slots. The array is locked for this one
// read only, so no pointer into it outlives a move by grow.
uint32_t entry_word(HostCallback* t, uint32_t n, int word) {
    auto* p = static_cast<uint8_t*>(mem_lock(t->entries));
    uint32_t v = mem_get_u32(p + (n - 1) * 8 + word * 4);
    mem_unlock(t->entries);
    return v;
}

void set_entry(HostCallback* t, uint32_t n, MemHandle block, uint32_t size) {
    auto* p = static_cast<uint8_t*>(mem_lock(t->entries));
    mem_put_u32(p + (n - 1) * 8, block);
    mem_put_u32(p + (n - 1) * 8 + 4, size);
    mem_unlock(t->entries);
}

// The range tests come first so that a number from a plug-in is not used as an offset before it is
// known to lie in the table. With no array yet, slots is 0 and nothing is locked.
bool in_use(HostCallback* t, uint32_t n) { return n >= 1 && n <= t->slots && entry_word(t, n, 0) != 0; }

// Puts entry n at the end of the free chain.
void chain_at_end(HostCallback* t, uint32_t n) {
    // Clearing both words marks the entry free and makes it the chain's end, before the old last
    // entry is pointed at it.
    set_entry(t, n, 0, 0);
    if (t->last_free)
        set_entry(t, t->last_free, 0, n);
    else
        t->first_free = static_cast<uint16_t>(n);
    t->last_free = static_cast<uint16_t>(n);
}

// The first call goes from 0 to 32 slots and chains 1 to 32 in order. At 8160 entries the array
// takes 65280 bytes, and a further step is refused.
bool grow(HostCallback* t) {
    int32_t slots = t->slots + VEAHND_GROWTH;
    if (slots > VEAHND_MAX) return false;
    if (!t->entries) {
        t->entries = mem_alloc(slots * 8, MEM_MOVEABLE | MEM_ZEROINIT);
        if (!t->entries) return false;
    } else if (!mem_realloc16(t->entries, slots * 8, MEM_MOVEABLE | MEM_ZEROINIT)) {
        return false;
    }
    // The slot count changes only once the memory is there, so a failed growth leaves the numbers
    // and the chain as they were.
    uint32_t first = t->slots + 1u;
    t->slots = static_cast<uint16_t>(slots);
    for (uint32_t n = first; n <= t->slots; ++n) chain_at_end(t, n);
    return true;
}

// Growth comes before the block, so a full table leaves no block to give back. If the block then
// fails, the new entries simply stay in the chain. The size limit keeps the cast to a signed size
// from going negative.
uint32_t new_handle(HostCallback* t, uint32_t size, uint32_t flags) {
    if (size > 0x7FFFFFFFu) return 0;
    if (!t->first_free && !grow(t)) return 0;
    MemHandle block = mem_alloc(static_cast<int32_t>(size), flags);
    if (!block) return 0;
    uint32_t n = t->first_free;
    // The link shares the size word, so it has to be read before set_entry writes over it.
    t->first_free = static_cast<uint16_t>(entry_word(t, n, 1));
    // A stale last_free would make the next chain_at_end write its link into this entry, which is
    // now in use, and lose its block.
    if (!t->first_free) t->last_free = 0;
    set_entry(t, n, block, size);
    ++t->used;
    return n;
}

// Gives the block to the caller and frees the number. The block is read before chain_at_end clears
// it. Taking the same number again gives 0 until new_handle hands it out once more.
MemHandle take(HostCallback* t, uint32_t n) {
    if (!in_use(t, n)) return 0;
    MemHandle block = entry_word(t, n, 0);
    chain_at_end(t, n);
    --t->used;
    return block;
}

// ---- IVeaCallback ----------------------------------------------------------------

uint32_t cb_new(IVeaCallback* self, uint32_t size) {
    return vea_door(0u, [&] { return new_handle(table_of(self), size, MEM_MOVEABLE); });
}
uint32_t cb_new_cleared(IVeaCallback* self, uint32_t size) {
    return vea_door(0u, [&] { return new_handle(table_of(self), size, MEM_MOVEABLE | MEM_ZEROINIT); });
}
void cb_free(IVeaCallback* self, uint32_t n) {
    vea_door(0, [&] {
        if (MemHandle block = take(table_of(self), n)) mem_free(block);
        // The door returns a value of one type, so this void method answers a 0 that is dropped.
        return 0;
    });
}
uint32_t cb_size(IVeaCallback* self, uint32_t n) {
    return vea_door(0u, [&] {
        HostCallback* t = table_of(self);
        return in_use(t, n) ? entry_word(t, n, 1) : 0u;
    });
}
// Answers 1 or 0. On failure the entry keeps its old block and size; on success the returned
// handle is stored, as it may differ from the old one. The number the plug-in holds stays the
// same.
int32_t cb_resize(IVeaCallback* self, uint32_t n, uint32_t size) {
    return vea_door(0, [&] {
        HostCallback* t = table_of(self);
        if (!in_use(t, n) || size > 0x7FFFFFFFu) return 0;
        MemHandle block = entry_word(t, n, 0);
        MemHandle moved = mem_realloc(block, static_cast<int32_t>(size), MEM_MOVEABLE);
        if (!moved) return 0;
        set_entry(t, n, moved, size);
        return 1;
    });
}
void* cb_lock(IVeaCallback* self, uint32_t n) {
    return vea_door(static_cast<void*>(nullptr), [&]() -> void* {
        HostCallback* t = table_of(self);
        return in_use(t, n) ? mem_lock(entry_word(t, n, 0)) : nullptr;
    });
}
int32_t cb_unlock(IVeaCallback* self, uint32_t n) {
    return vea_door(0, [&] {
        HostCallback* t = table_of(self);
        if (in_use(t, n)) mem_unlock(entry_word(t, n, 0));
        return 0;
    });
}
// A negative budget is raised to 0 first; cast directly, -1 would read as about four billion
// bytes.
uint32_t cb_available(IVeaCallback*) {
    // What the memory budget still allows.
    return static_cast<uint32_t>(std::max<int32_t>(mem_budget, 0));
}

const IVeaCallbackVtbl kCallback = {
    reinterpret_cast<VeaResult (*)(IVeaCallback*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaCallback*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaCallback*)>(vea_iface_release),
    cb_new, cb_new_cleared, cb_free, cb_size, cb_resize, cb_lock, cb_unlock, cb_available};

// Unlike cb_free, this leaves the block alive, and the caller has to free it.
uint32_t detach(IVeaHandleDetach* self, uint32_t n) {
    return vea_door(0u, [&] { return take(table_of(self), n); });
}

const IVeaHandleDetachVtbl kDetach = {
    reinterpret_cast<VeaResult (*)(IVeaHandleDetach*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaHandleDetach*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaHandleDetach*)>(vea_iface_release), detach};

}  // namespace

uint32_t veahnd_instance_size() { return sizeof(HostCallback); }

// Leaves the header alone and allocates nothing; the array is made by the first new_handle.
VeaResult veahnd_init(VeaClassInstance* inst) {
    HostCallback* t = table_of(inst);
    t->entries = 0;
    t->first_free = t->last_free = t->used = t->slots = 0;
    return VEA_OK;
}

void veahnd_destroy(VeaClassInstance* inst) {
    HostCallback* t = table_of(inst);
    if (!t->entries) return;
    // The blocks go before the array, which is the only record of them. Free entries hold 0 and
    // are passed over. The reset afterwards makes a second call return at once.
    for (uint32_t n = 1; n <= t->slots; ++n)
        if (MemHandle block = entry_word(t, n, 0)) mem_free(block);
    mem_free(t->entries);
    veahnd_init(inst);
}

const void* veahnd_callback_table() { return &kCallback; }
const void* veahnd_detach_table() { return &kDetach; }

MemHandle veahnd_detach(VeaClassInstance* inst, uint32_t n) { return take(table_of(inst), n); }
int32_t veahnd_slots(VeaClassInstance* inst) { return table_of(inst)->slots; }
int32_t veahnd_used(VeaClassInstance* inst) { return table_of(inst)->used; }
