/*
 * Keeps one copy of each distinct byte string in a hash table of chains and hands out the address
 * of that copy as its key. Since the name sits inside its entry, a key leads back to the entry by
 * plain pointer arithmetic, without a search. Entries also carry a value word; an array for
 * finding names by that word is built at the first such lookup and dropped whenever a name is
 * added or a value set.
 */
#include "plugin/veaksym.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "plugin/veakalloc.h"

struct VeaSymEntry {
    VeaSymEntry* next;
    uintptr_t value;
    uint32_t order;
    int16_t length;
    char name[];   // the key handle points here
};

namespace {

// Must equal the size of the chains array in VeaSymbolTable, or interning would index past its
// end.
constexpr int kChains = 71;

// Valid just for handles that interning gave out; null or another pointer to the same text leads
// to memory that is no entry.
VeaSymEntry* entry_of(VeaKey key) {
    return reinterpret_cast<VeaSymEntry*>(const_cast<char*>(key) - offsetof(VeaSymEntry, name));
}

// The bytes 97, 98 give 97 * 33 + 98 = 3299, which falls in chain 33 of 71. A change here also
// changes the order of veak_sym_enumerate_chains.
uint32_t hash_of(const uint8_t* bytes, int32_t length) {
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) h = h * 33u + bytes[i];
    return h;
}

void drop_by_index(VeaSymbolTable* t) {
    veak_free(t->allocator, t->by_index);
    t->by_index = nullptr;
    t->by_index_slots = 0;
}

// The array holds one slot per name plus slot 0: a value word beyond the
// number of names is no index that a written table can give, and must not
// size the array.
bool build_by_index(VeaSymbolTable* t) {
    int32_t slots = static_cast<int32_t>(t->interned) + 1;
    auto** arr = static_cast<VeaSymEntry**>(veak_alloc(t->allocator, sizeof(VeaSymEntry*) * static_cast<size_t>(slots)));
    if (!arr) return false;
    // Where several names share a value, the first one met in chain order gets the slot; the
    // search without an array in veak_sym_by_index walks the same way.
    for (VeaSymEntry* head : t->chains)
        for (VeaSymEntry* e = head; e; e = e->next)
            if (e->value < static_cast<uintptr_t>(slots) && !arr[e->value]) arr[e->value] = e;
    t->by_index = arr;
    t->by_index_slots = slots;
    return true;
}

}  // namespace

VeaResult veak_sym_new(VeaSymbolTable** out) {
    *out = nullptr;
    VeaAllocator* a = veak_alloc_new(4096, 256, nullptr, 0);
    if (!a) return VEA_E_OUT_OF_MEMORY;
    auto* t = static_cast<VeaSymbolTable*>(veak_alloc(a, sizeof(VeaSymbolTable)));
    if (!t) {
        a->vt->Release(a);
        return VEA_E_OUT_OF_MEMORY;
    }
    t->allocator = a;
    *out = t;
    return VEA_OK;
}

void veak_sym_free(VeaSymbolTable** table) {
    if (!table || !*table) return;
    // Every entry and array lives in the table's own allocator.
    VeaAllocator* a = (*table)->allocator;
    *table = nullptr;
    // The table itself lies in this allocator too, so its pointer had to be read out beforehand.
    a->vt->Release(a);
}

VeaKey veak_sym_intern(VeaSymbolTable* t, const void* bytes, int32_t length) {
    if (!t || !bytes || length <= 0 || length > VEAK_SYM_MAX) return nullptr;
    auto* b = static_cast<const uint8_t*>(bytes);
    VeaSymEntry*& head = t->chains[hash_of(b, length) % kChains];
    // The length is part of the identity: the same text with and without its NUL makes two names.
    for (VeaSymEntry* e = head; e; e = e->next)
        if (e->length == length && std::memcmp(e->name, b, static_cast<size_t>(length)) == 0) return e->name;
    auto* e = static_cast<VeaSymEntry*>(veak_alloc(t->allocator, sizeof(VeaSymEntry) + static_cast<size_t>(length)));
    if (!e) return nullptr;
    e->order = ++t->interned;
    e->length = static_cast<int16_t>(length);
    std::memcpy(e->name, b, static_cast<size_t>(length));
    // New names go to the head, so each chain runs from the newest to the oldest.
    e->next = head;
    head = e;
    // The array is sized by the number of names, which has just grown.
    drop_by_index(t);
    return e->name;
}

VeaKey veak_sym_intern_text(VeaSymbolTable* t, const char* text) {
    if (!text) return nullptr;
    size_t n = strnlen(text, VEAK_SYM_MAX);
    // A text of 259 characters fits with its NUL; one of 260 is refused.
    if (n >= VEAK_SYM_MAX) return nullptr;
    return veak_sym_intern(t, text, static_cast<int32_t>(n + 1));
}

// Adds the text when it is absent, so this lookup can change the table. A null key comes with the
// value 0.
VeaKey veak_sym_index_of(VeaSymbolTable* t, const char* text, uintptr_t* value) {
    VeaKey k = veak_sym_intern_text(t, text);
    if (value) *value = k ? entry_of(k)->value : 0;
    return k;
}

VeaKey veak_sym_set_value(VeaSymbolTable* t, const void* bytes, int32_t length, uintptr_t value) {
    VeaKey k = veak_sym_intern(t, bytes, length);
    if (k) {
        entry_of(k)->value = value;
        drop_by_index(t);
    }
    return k;
}

VeaKey veak_sym_by_index(VeaSymbolTable* t, uintptr_t index) {
    if (!t) return nullptr;
    if (t->by_index || build_by_index(t)) {
        if (index >= static_cast<uintptr_t>(t->by_index_slots)) return nullptr;
        VeaSymEntry* e = t->by_index[index];
        return e ? e->name : nullptr;
    }
    for (VeaSymEntry* head : t->chains)
        for (VeaSymEntry* e = head; e; e = e->next)
            if (e->value == index) return e->name;
    return nullptr;
}

uintptr_t veak_sym_value(VeaKey key) { return entry_of(key)->value; }
// The table must be the one the key came from, or that table's array keeps the old value.
void veak_sym_set_key_value(VeaSymbolTable* t, VeaKey key, uintptr_t value) {
    entry_of(key)->value = value;
    drop_by_index(t);
}
int32_t veak_sym_length(VeaKey key) { return entry_of(key)->length; }
uint32_t veak_sym_order(VeaKey key) { return entry_of(key)->order; }

int veak_sym_enumerate_chains(VeaSymbolTable* t, int (*fn)(VeaKey key, void* data), void* data) {
    for (VeaSymEntry* head : t->chains)
        for (VeaSymEntry* e = head; e; e = e->next)
            if (int r = fn(e->name, data)) return r;
    return 0;
}

int veak_sym_enumerate(VeaSymbolTable* t, int (*fn)(VeaKey key, void* data), void* data) {
    std::vector<VeaSymEntry*> all(t->interned, nullptr);
    // Orders count from 1, hence the - 1. The list is complete before the first call, so names
    // that fn interns are not visited.
    for (VeaSymEntry* head : t->chains)
        for (VeaSymEntry* e = head; e; e = e->next) all[e->order - 1] = e;
    for (VeaSymEntry* e : all)
        if (e)
            if (int r = fn(e->name, data)) return r;
    return 0;
}
