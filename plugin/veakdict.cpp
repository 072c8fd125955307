/*
 * Stores typed values under interned keys in an array sorted by the order in which the keys were
 * interned, and chains dictionaries into singly linked lists. Callers reach both through function
 * tables; a put, get or remove by name interns the name, bisects the array and works on the entry
 * found. Values of up to 4 bytes sit in the entry, longer ones in an allocator block, and
 * dictionaries and objects as counted pointers, so code that overwrites or removes an entry must
 * release what it held. Destruction releases the contents first, then installs the dead table and
 * frees the memory.
 */
#include "plugin/veakdict.h"

#include <algorithm>
#include <cstring>

#include "plugin/veakalloc.h"
#include "plugin/veakdead.h"

namespace {

// The capacity field is an int16_t, so a larger array could not be recorded.
constexpr int32_t kMaxCapacity = 32767;
constexpr uint32_t kMaxSize = 65535;   // the size field is 16 bits

const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidDict = VEA_IID_DICT;

// Values of these types are counted pointers: they end with a Release through their own table, not
// with a free of the block.
bool holds_object(int type) { return type == VEA_TYPE_DICT || type == VEA_TYPE_OBJECT; }

// Where the bytes of a value start. For an object that is the pointer field itself, so a copy
// yields the pointer; the text "abc" takes 4 bytes and lies in the word, while "abcd" takes 5 and
// lies in a block.
void* value_address(VeaDictEntry* e) {
    if (holds_object(e->type)) return &e->value.block;
    return e->size > 4 ? e->value.block : static_cast<void*>(&e->value.word);
}

// Bisection over the entries, ordered by when their keys were interned.
int32_t search(const VeaDict* d, VeaKey key, bool* found) {
    uint32_t order = veak_sym_order(key);
    int32_t lo = 0, hi = d->count;
    while (hi > lo) {
        // With stored orders 2, 5, 9 and a wanted 7, mid is 1 (5 is too low, lo becomes 2), then 2
        // (9 is too high, hi becomes 2), and the loop ends at 2.
        int32_t mid = (lo + hi - 1) / 2;
        uint32_t at = veak_sym_order(d->entries[mid].key);
        if (order > at)
            lo = mid + 1;
        else if (order < at)
            hi = mid;
        else {
            *found = true;
            return mid;
        }
    }
    *found = false;
    // The place where the key would have to go; dc_put inserts there, which keeps the array
    // sorted.
    return lo;
}

// Only ever enlarges; a smaller or negative request succeeds without a change. The new array is
// filled before the old one is freed, so a failure leaves the dictionary as it was, while success
// invalidates pointers to entries.
VeaResult grow_to(VeaDict* d, int32_t capacity) {
    if (capacity <= d->capacity) return VEA_OK;
    if (capacity > kMaxCapacity) return VEA_E_OUT_OF_MEMORY;
    auto* arr = static_cast<VeaDictEntry*>(veak_alloc(d->allocator, sizeof(VeaDictEntry) * static_cast<size_t>(capacity)));
    if (!arr) return VEA_E_OUT_OF_MEMORY;
    if (d->count) std::memcpy(arr, d->entries, sizeof(VeaDictEntry) * static_cast<size_t>(d->count));
    veak_free(d->allocator, d->entries);
    d->entries = arr;
    d->capacity = static_cast<int16_t>(capacity);
    return VEA_OK;
}

// The stored size of a value, by the type's rules; VEA_E_SIZE when the
// length does not fit the type.
VeaResult size_for_put(int32_t type, const void* data, uint32_t length, uint32_t* size) {
    if (holds_object(type)) {
        // The stored size is 4 whatever the width of a pointer; readers of the value copy
        // sizeof(void*) instead.
        if (length != 0 && length != sizeof(void*)) return VEA_E_SIZE;
        *size = 4;
        return VEA_OK;
    }
    if (type == VEA_TYPE_BYTES) {
        if (length < 1 || length > kMaxSize) return VEA_E_SIZE;
        *size = length;
        return VEA_OK;
    }
    if (type == VEA_TYPE_TEXT) {
        // The text must end within the length when one is given.
        size_t n = length ? strnlen(static_cast<const char*>(data), length) : std::strlen(static_cast<const char*>(data));
        // A length has to cover the terminator: "abc" passes with length 4, but with length 3 no
        // end is found within it and the put is refused.
        if (length && n >= length) return VEA_E_SIZE;
        // The terminator is stored and counted, so the longest text has 65534 characters.
        if (n + 1 > kMaxSize) return VEA_E_SIZE;
        *size = static_cast<uint32_t>(n + 1);
        return VEA_OK;
    }
    // Relies on build_entry having refused types outside 1 to 12, whose size of -1 would become a
    // huge unsigned number here.
    uint32_t fixed = static_cast<uint32_t>(veak_type_size(type));
    if (length != 0 && length != fixed) return VEA_E_SIZE;
    *size = fixed;
    return VEA_OK;
}

// Builds an entry outside the array that already owns its value: a reference to an object, or its
// own copy of the bytes. The caller must either store it or hand it to veak_dict_entry_release;
// after a failure there is nothing to release.
VeaResult build_entry(VeaDict* d, int32_t type, const void* data, uint32_t length, VeaKey key, VeaDictEntry* e) {
    if (type < 1 || type > 12) return VEA_E_TYPE;
    if (!data) return VEA_E_INVALID_ARG;
    uint32_t size = 0;
    if (VeaResult r = size_for_put(type, data, length, &size)) return r;
    *e = VeaDictEntry{};
    e->key = key;
    e->size = static_cast<uint16_t>(size);
    e->type = static_cast<uint8_t>(type);
    e->used = 1;
    if (holds_object(type)) {
        // The data is the address of a pointer, not the object itself. A null pointer is accepted
        // and stored as an entry without an object.
        auto* obj = *static_cast<VeaUnknown* const*>(data);
        e->value.block = obj;
        if (obj) obj->vt->AddRef(obj);
    } else if (size > 4) {
        void* block = veak_alloc(d->allocator, size);
        if (!block) return VEA_E_OUT_OF_MEMORY;
        std::memcpy(block, data, size);
        e->value.block = block;
    } else {
        // The entry was cleared above, so bytes of the word beyond a short value stay 0.
        std::memcpy(&e->value.word, data, size);
    }
    return VEA_OK;
}

// Lookups intern their name too, so a null key is reported as lack of memory and not as an absent
// key.
VeaKey key_of(VeaDict* d, const char* name) { return veak_sym_intern_text(d->keys, name); }

// ---- the dictionary's table -----------------------------------------------------

VeaResult dc_query(VeaDict* d, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    if (iid && (veak_guid_equal(iid, &kIidUnknown) || veak_guid_equal(iid, &kIidDict))) {
        ++d->refs;
        *out = d;
        return VEA_OK;
    }
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t dc_add_ref(VeaDict* d) { return ++d->refs; }

extern const VeaDictVtbl kDictDead;

// The values go while the table and the allocator still work, because releasing them can call back
// into this dictionary. The allocator is read out beforehand since the last free takes away the
// dictionary that names it.
uint32_t dc_release(VeaDict* d) {
    if (--d->refs != 0) return d->refs;
    veak_dict_clear(d);
    VeaAllocator* a = d->allocator;
    veak_free(a, d->entries);
    d->entries = nullptr;
    d->vt = &kDictDead;
    veak_free(a, d);
    return 0;
}

VeaResult dc_reserve(VeaDict* d, int32_t n) { return grow_to(d, n); }

// The new value is complete before the array is touched, so a bad type, a bad size or lack of
// memory leaves the old value in place.
VeaResult dc_put(VeaDict* d, int32_t type, const void* data, uint32_t length, const char* name) {
    VeaKey key = key_of(d, name);
    if (!key) return VEA_E_OUT_OF_MEMORY;
    VeaDictEntry e;
    if (VeaResult r = build_entry(d, type, data, length, key, &e)) return r;
    bool found = false;
    int32_t at = search(d, key, &found);
    if (found) {
        // The old value is released only after the new one is stored. Putting the same object
        // again is therefore harmless: its count goes up before it goes down.
        VeaDictEntry old = d->entries[at];
        d->entries[at] = e;
        veak_dict_entry_release(d->allocator, &old);
        return VEA_OK;
    }
    // Growth goes in steps of 4 entries. The entry built above is not in the array yet, so on
    // failure its block or reference has to be given back here.
    if (d->count == d->capacity && grow_to(d, d->capacity + 4) != VEA_OK) {
        veak_dict_entry_release(d->allocator, &e);
        return VEA_E_OUT_OF_MEMORY;
    }
    std::memmove(d->entries + at + 1, d->entries + at, sizeof(VeaDictEntry) * static_cast<size_t>(d->count - at));
    d->entries[at] = e;
    ++d->count;
    return VEA_OK;
}

// The caller receives the new dictionary without a reference of its own: the count goes from 1 to
// 2 in dc_put and back to 1 below. The pointer lasts as long as the parent's entry unless the
// caller adds a reference.
VeaResult dc_new_sub(VeaDict* d, VeaDict** out, const char* name) {
    if (out) *out = nullptr;
    VeaDict* sub = veak_dict_new(d->allocator, d->keys, 4);
    if (!sub) return VEA_E_OUT_OF_MEMORY;
    VeaResult r = dc_put(d, VEA_TYPE_DICT, &sub, 0, name);
    sub->vt->Release(sub);   // the parent holds it now, or nobody does
    if (r == VEA_OK && out) *out = sub;
    return r;
}

// The type must match exactly, while the buffer may be larger than the value. An object comes back
// as a bare pointer with no reference added. The size is checked before the buffer, so a null
// buffer with too small a size answers VEA_E_SIZE.
VeaResult dc_get(VeaDict* d, int32_t type, void* buffer, uint32_t size, const char* name) {
    VeaKey key = key_of(d, name);
    if (!key) return VEA_E_OUT_OF_MEMORY;
    VeaDictEntry* e = veak_dict_find(d, key);
    if (!e) return VEA_E_KEY_ABSENT;
    if (e->type != type) return VEA_E_TYPE;
    uint32_t need = holds_object(type) ? sizeof(void*) : e->size;
    if (size < need) return VEA_E_SIZE;
    if (!buffer) return VEA_E_INVALID_ARG;
    if (need) std::memcpy(buffer, value_address(e), need);
    return VEA_OK;
}

VeaResult dc_remove(VeaDict* d, const char* name) {
    VeaKey key = key_of(d, name);
    if (!key) return VEA_E_OUT_OF_MEMORY;
    bool found = false;
    int32_t at = search(d, key, &found);
    if (!found) return VEA_E_KEY_ABSENT;
    // The entry leaves the array before its value is released, so a release that comes back to
    // this dictionary finds it consistent.
    VeaDictEntry old = d->entries[at];
    std::memmove(d->entries + at, d->entries + at + 1, sizeof(VeaDictEntry) * static_cast<size_t>(d->count - at - 1));
    --d->count;
    veak_dict_entry_release(d->allocator, &old);
    return VEA_OK;
}

VeaResult dc_count(VeaDict* d, int32_t* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = d->count;
    return VEA_OK;
}

// Walks by position, which follows the order of interning and not the order of the puts. A put or
// remove can shift the positions after it. Each output may be null.
VeaResult dc_get_at(VeaDict* d, int32_t index, int32_t* type, int32_t* size, VeaKey* key) {
    if (index < 0 || index >= d->count) return VEA_E_KEY_ABSENT;
    const VeaDictEntry& e = d->entries[index];
    if (type) *type = e.type;
    if (size) *size = e.size;
    if (key) *key = e.key;
    return VEA_OK;
}

VeaResult dc_get_info(VeaDict* d, int32_t* type, int32_t* size, const char* name) {
    VeaKey key = key_of(d, name);
    if (!key) return VEA_E_OUT_OF_MEMORY;
    VeaDictEntry* e = veak_dict_find(d, key);
    if (!e) return VEA_E_KEY_ABSENT;
    if (type) *type = e->type;
    if (size) *size = e->size;
    return VEA_OK;
}

VeaKey dc_intern(VeaDict* d, const char* name) { return key_of(d, name); }

// The functions must stand in the order of the slots in VeaDictVtbl, here and in the dead table.
const VeaDictVtbl kDictTable = {dc_query, dc_add_ref, dc_release, dc_reserve, dc_new_sub, dc_get,
                                dc_put,   dc_remove,  dc_count,   dc_get_at,  dc_get_info, dc_intern};

const VeaDictVtbl kDictDead = {
    VEAK_DEAD(VeaDictVtbl, QueryInterface), VEAK_DEAD(VeaDictVtbl, AddRef), VEAK_DEAD(VeaDictVtbl, Release),
    VEAK_DEAD(VeaDictVtbl, Reserve),        VEAK_DEAD(VeaDictVtbl, NewSubDict), VEAK_DEAD(VeaDictVtbl, Get),
    VEAK_DEAD(VeaDictVtbl, Put),            VEAK_DEAD(VeaDictVtbl, Remove), VEAK_DEAD(VeaDictVtbl, Count),
    VEAK_DEAD(VeaDictVtbl, GetAt),          VEAK_DEAD(VeaDictVtbl, GetInfo), VEAK_DEAD(VeaDictVtbl, Intern)};

}  // namespace

int32_t veak_type_size(int32_t type) {
    static const int16_t sizes[14] = {0, 4, 4, 4, 4, 8, 1, 16, 0, 0, 8, 8, 16, 0};
    if (type < 1 || type > 12) return -1;
    return sizes[type];
}

// The caller owns the one reference. No reference is taken on the allocator or the key table, so
// both must outlive the dictionary. A capacity of 0 or less becomes 4.
VeaDict* veak_dict_new(VeaAllocator* a, VeaSymbolTable* keys, int32_t capacity) {
    if (capacity <= 0) capacity = 4;
    if (capacity > kMaxCapacity) return nullptr;
    auto* d = static_cast<VeaDict*>(veak_alloc(a, sizeof(VeaDict)));
    if (!d) return nullptr;
    d->vt = &kDictTable;
    d->allocator = a;
    d->keys = keys;
    d->refs = 1;
    d->entries = static_cast<VeaDictEntry*>(veak_alloc(a, sizeof(VeaDictEntry) * static_cast<size_t>(capacity)));
    if (!d->entries) {
        veak_free(a, d);
        return nullptr;
    }
    d->capacity = static_cast<int16_t>(capacity);
    return d;
}

// The pointer goes straight into the array: a put that grows or shifts it, or a remove, makes it
// stale.
VeaDictEntry* veak_dict_find(VeaDict* d, VeaKey key) {
    bool found = false;
    int32_t at = search(d, key, &found);
    return found ? &d->entries[at] : nullptr;
}

// Gives up what one entry holds, whether it sits in an array or is a copy taken out of one. The
// object pointer is cleared before Release and the use count drops to 0, so a second call on the
// same entry does nothing.
void veak_dict_entry_release(VeaAllocator* a, VeaDictEntry* e) {
    if (holds_object(e->type)) {
        auto* obj = static_cast<VeaUnknown*>(e->value.block);
        e->value.block = nullptr;
        if (obj) obj->vt->Release(obj);
    }
    if (e->used == 0) return;
    if (--e->used == 0 && !holds_object(e->type) && e->size > 4) {
        veak_free(a, e->value.block);
        e->value.block = nullptr;
    }
}

// The caller frees the block through the dictionary's allocator. For an object the block holds
// only the pointer, and no reference is added for it.
VeaResult veak_dict_get_copy(VeaDict* d, const char* name, void** out, int32_t* size) {
    *out = nullptr;
    if (size) *size = 0;
    VeaKey key = key_of(d, name);
    if (!key) return VEA_E_OUT_OF_MEMORY;
    VeaDictEntry* e = veak_dict_find(d, key);
    if (!e) return VEA_E_KEY_ABSENT;
    uint32_t n = holds_object(e->type) ? sizeof(void*) : e->size;
    void* block = veak_alloc(d->allocator, n);
    if (!block) return VEA_E_OUT_OF_MEMORY;
    if (n) std::memcpy(block, value_address(e), n);
    *out = block;
    if (size) *size = static_cast<int32_t>(n);
    return VEA_OK;
}

void veak_dict_clear(VeaDict* d) {
    // Entries are taken out before release: a released value may be a
    // dictionary whose release reaches back here.
    while (d->count > 0) {
        // Taking from the end needs no shifting, and the array keeps its capacity for later puts.
        VeaDictEntry e = d->entries[--d->count];
        veak_dict_entry_release(d->allocator, &e);
    }
}

void veak_dict_drop_type(VeaDict* d, int32_t type) {
    for (int32_t i = 0; i < d->count; ++i) {
        VeaDictEntry& e = d->entries[i];
        if (e.type != type || (e.size == 0 && !e.value.block)) continue;
        // The slot is emptied first and the copy released afterwards, so a call back during the
        // release does not meet a dying value. The key stays in the array, which keeps the
        // positions and the loop index valid.
        VeaDictEntry old = e;
        e.value.block = nullptr;
        e.size = 0;
        veak_dict_entry_release(d->allocator, &old);
    }
}

// Takes over the entries bit by bit, together with the blocks and references they hold; if growing
// fails they still belong to the caller. The dictionary must be empty, since present entries would
// be overwritten without release. Duplicate keys are not looked for here; read_dict does that.
VeaResult veak_dict_adopt(VeaDict* d, VeaDictEntry* entries, int32_t count) {
    if (VeaResult r = grow_to(d, count)) return r;
    if (count > 0) std::memcpy(d->entries, entries, sizeof(VeaDictEntry) * static_cast<size_t>(count));
    d->count = static_cast<int16_t>(count);
    std::sort(d->entries, d->entries + count, [](const VeaDictEntry& x, const VeaDictEntry& y) {
        return veak_sym_order(x.key) < veak_sym_order(y.key);
    });
    return VEA_OK;
}

// The length is tested first so that the comparison does not read past a shorter key.
bool veak_key_is_runtime(VeaKey key) { return veak_sym_length(key) >= 4 && std::memcmp(key, "_rt_", 4) == 0; }

// ---- lists ------------------------------------------------------------------------

namespace {

// The answer when a walk has ended or an element is not in the list.
constexpr VeaResult kNone = static_cast<VeaResult>(0xFFFFFFFFu);

VeaResult ls_query(VeaList*, const VeaGuid*, void** out) {
    if (out) *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t ls_add_ref(VeaList* l) { return ++l->refs; }

// The head moves on before each release, so the list is whole if the release calls back. Clearing
// the link matters for elements that others still hold.
VeaResult ls_clear(VeaList* l) {
    while (VeaDict* e = l->head) {
        l->head = e->link;
        e->link = nullptr;
        e->vt->Release(e);
    }
    return VEA_OK;
}

extern const VeaListVtbl kListDead;

uint32_t ls_release(VeaList* l) {
    if (--l->refs != 0) return l->refs;
    ls_clear(l);
    l->vt = &kListDead;
    veak_free(l->allocator, l);
    return 0;
}

VeaResult ls_index_of(VeaList* l, VeaDict* element, int32_t* index) {
    int32_t i = 0;
    for (VeaDict* e = l->head; e; e = e->link, ++i)
        if (e == element) {
            if (index) *index = i;
            return VEA_OK;
        }
    return kNone;
}

VeaResult ls_push(VeaList* l, VeaDict* element) {
    // A second push of a member would close the list into a ring.
    if (!element || ls_index_of(l, element, nullptr) == VEA_OK) return VEA_E_INVALID_ARG;
    // The link lies in the dictionary itself, so an element can be in one list at a time. Elements
    // go in at the front: pushing A, B, C gives C, B, A, and ls_reverse restores the order of
    // pushing.
    element->vt->AddRef(element);
    element->link = l->head;
    l->head = element;
    return VEA_OK;
}

VeaResult ls_reverse(VeaList* l) {
    VeaDict* done = nullptr;
    while (VeaDict* e = l->head) {
        l->head = e->link;
        e->link = done;
        done = e;
    }
    l->head = done;
    return VEA_OK;
}

VeaResult ls_remove(VeaList* l, VeaDict* element) {
    if (!element) return VEA_OK;
    // Walking over the link fields and not the elements lets the head be unhooked in the same way
    // as any other element.
    for (VeaDict** at = &l->head; *at; at = &(*at)->link)
        if (*at == element) {
            *at = element->link;
            element->link = nullptr;
            element->vt->Release(element);
            return VEA_OK;
        }
    return kNone;
}

// The iterator holds no references. It notes the next element in advance, so the current one may
// be removed during the walk, but the noted one may not. Without an iterator the call just tells
// whether the list has elements.
VeaResult ls_first(VeaList* l, VeaListIter* it) {
    if (it) {
        it->current = l->head;
        it->next = l->head ? l->head->link : nullptr;
    }
    return l->head ? VEA_OK : kNone;
}

VeaResult ls_next(VeaList*, VeaListIter* it) {
    if (!it) return kNone;
    it->current = it->next;
    it->next = it->current ? it->current->link : nullptr;
    return it->current ? VEA_OK : kNone;
}

const VeaListVtbl kListTable = {ls_query, ls_add_ref, ls_release, ls_clear, ls_push,
                                ls_reverse, ls_remove, ls_index_of, ls_first, ls_next};

const VeaListVtbl kListDead = {
    VEAK_DEAD(VeaListVtbl, QueryInterface), VEAK_DEAD(VeaListVtbl, AddRef), VEAK_DEAD(VeaListVtbl, Release),
    VEAK_DEAD(VeaListVtbl, Clear),          VEAK_DEAD(VeaListVtbl, Push),   VEAK_DEAD(VeaListVtbl, Reverse),
    VEAK_DEAD(VeaListVtbl, Remove),         VEAK_DEAD(VeaListVtbl, IndexOf), VEAK_DEAD(VeaListVtbl, First),
    VEAK_DEAD(VeaListVtbl, Next)};

}  // namespace

VeaList* veak_list_new(VeaAllocator* a) {
    auto* l = static_cast<VeaList*>(veak_alloc(a, sizeof(VeaList)));
    if (!l) return nullptr;
    l->vt = &kListTable;
    l->allocator = a;
    l->refs = 1;
    return l;
}
