// The registry's key index: where the live object of each key lies in the
// presentation list, so that finding an object by its key does not walk
// the list (see exobjint.h).
//
// The index mirrors the list: a slot for each record with its offset, the
// slots in list order, and for each key the slot of its lowest live object
// as the list stood at the index's stamp.  Showing an object appends it,
// and the registry notes that append; an object inserted in place below
// the top is taken in where it went, the records above moving up (the list
// says so, see DmlInsert).  Any other record added or removed gives the
// list a new stamp and the index is built again on the next look-up.
// Between stamps records only ever stop being live in place (the deleted
// flag is never cleared and a record becomes a registry object only before
// it enters the list or as a restored list is read back, which restamps
// it), so a key whose object was deleted in the meantime is looked for
// above that object only.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "flow/exobjint.h"

namespace {

struct KeyIndex {
    bool built = false;
    MemHandle block = 0;
    uint32_t used = 0;
    uint64_t stamp = 0;
    // A slot keeps its number for the index's life, so that an insert
    // renumbers no key's entry; only the offsets above it move.
    std::vector<uint32_t> at;      // slot -> offset of its record
    std::vector<uint32_t> order;   // list order -> slot
    std::unordered_map<uint64_t, uint32_t> key;   // key -> slot of its lowest live object
};

KeyIndex g_index;
int g_builds = 0;   // full builds, for tests

uint64_t key_of(NodeId icon, uint16_t sub) { return (static_cast<uint64_t>(icon) << 16) | sub; }

bool has_key(const uint8_t* r, NodeId icon, uint16_t sub) {
    return exobj_icon_of(r) == icon && exobj_sub_of(r) == sub;
}

bool current(const DisplayList* list) {
    return g_index.built && g_index.block == list->block && g_index.used == list->used &&
           g_index.stamp == list->stamp;
}

void take_state(const DisplayList* list) {
    g_index.built = true;
    g_index.block = list->block;
    g_index.used = list->used;
    g_index.stamp = list->stamp;
}

// Room for one more element, grown by half again when full, so that what
// follows cannot fail half done.
void room_for_one(std::vector<uint32_t>* v) {
    if (v->size() == v->capacity()) v->reserve(v->capacity() + v->capacity() / 2 + 16);
}

// A new slot for the record at `at` (the caller puts it in the order).
uint32_t new_slot(uint32_t at) {
    g_index.at.push_back(at);
    return static_cast<uint32_t>(g_index.at.size() - 1);
}

// The key's entry names the record in `slot` when it is live and the
// entry's record (when there is one) lies above it or is gone.
void take_key(const DisplayList* list, uint32_t slot) {
    const uint8_t* r = list->base + g_index.at[slot];
    if (!exobj_is_live(r)) return;
    auto [it, fresh] = g_index.key.emplace(key_of(exobj_icon_of(r), exobj_sub_of(r)), slot);
    if (!fresh && g_index.at[it->second] > g_index.at[slot]) it->second = slot;
}

// False when memory for the index ran out: the caller walks the list.
bool rebuild(DisplayList* list) {
    ++g_builds;
    g_index.built = false;
    try {
        g_index.at.clear();
        g_index.order.clear();
        g_index.key.clear();
        for (uint8_t* r = dml_first(list); r; r = dml_next(r)) {
            const uint32_t slot = new_slot(static_cast<uint32_t>(r - list->base));
            g_index.order.push_back(slot);
            take_key(list, slot);
        }
    } catch (const std::bad_alloc&) {
        exobj_index_drop();
        return false;
    }
    take_state(list);
    return true;
}

// The place in list order of the first record at or above the offset.
size_t first_place_from(uint32_t at) {
    return static_cast<size_t>(std::lower_bound(g_index.order.begin(), g_index.order.end(), at,
                                                [](uint32_t s, uint32_t v) { return g_index.at[s] < v; }) -
                               g_index.order.begin());
}

// Takes in the record the list's latest insert put in place (`list`
// locked), when the index stood at the list as it was just before it.
bool follow_insert(DisplayList* list) {
    const DmlInsert& in = list->inserted;
    if (!g_index.built || !in.from_base || in.from_stamp != g_index.stamp || g_index.block != list->block ||
        in.at + 2 >= g_index.used || g_index.used + in.size != list->used)
        return false;
    try {
        room_for_one(&g_index.order);
        room_for_one(&g_index.at);
        const size_t place = first_place_from(in.at);
        for (size_t k = place; k < g_index.order.size(); ++k) g_index.at[g_index.order[k]] += in.size;
        const uint32_t slot = new_slot(in.at);
        g_index.order.insert(g_index.order.begin() + static_cast<std::ptrdiff_t>(place), slot);
        take_key(list, slot);
    } catch (const std::bad_alloc&) {
        g_index.built = false;
        return false;
    }
    take_state(list);
    return true;
}

uint8_t* walk_find(DisplayList* list, NodeId icon, uint16_t sub) {
    for (uint8_t* r = dml_first(list); r; r = dml_next(r))
        if (exobj_is_live(r) && has_key(r, icon, sub)) return r;
    return nullptr;
}

// The slot of the record at the offset, or -1.
int64_t slot_of(uint32_t at) {
    const size_t place = first_place_from(at);
    if (place == g_index.order.size() || g_index.at[g_index.order[place]] != at) return -1;
    return g_index.order[place];
}

// The entry's record, or the next live one of the key above it when it
// was deleted since; the entry follows (or goes).  Null when the entry no
// longer names a record of its key, which only a change the stamp missed
// could do.
uint8_t* follow(DisplayList* list, std::unordered_map<uint64_t, uint32_t>::iterator it, NodeId icon, uint16_t sub,
                bool* stale) {
    *stale = false;
    const uint32_t at = g_index.at[it->second];
    uint8_t* r = list->base + at;
    if (at < 2 || at + DOBJ_HEADER_SIZE > list->used || at + dml_rec_length(r) + 2u > list->used ||
        !exobj_is_registry(r) || !has_key(r, icon, sub)) {
        *stale = true;
        return nullptr;
    }
    if (exobj_is_live(r)) return r;
    for (r = dml_next(r); r; r = dml_next(r))
        if (exobj_is_live(r) && has_key(r, icon, sub)) {
            const int64_t slot = slot_of(static_cast<uint32_t>(r - list->base));
            if (slot < 0) {
                *stale = true;
                return nullptr;
            }
            it->second = static_cast<uint32_t>(slot);
            return r;
        }
    g_index.key.erase(it);
    return nullptr;
}

}  // namespace

uint8_t* exobj_index_find(DisplayList* list, NodeId icon, uint16_t sub) {
    for (int pass = 0; pass < 2; ++pass) {
        if (!current(list) && !follow_insert(list) && !rebuild(list)) return walk_find(list, icon, sub);
        auto it = g_index.key.find(key_of(icon, sub));
        if (it == g_index.key.end()) return nullptr;
        bool stale = false;
        uint8_t* r = follow(list, it, icon, sub, &stale);
        if (!stale) return r;
        g_index.built = false;
    }
    return walk_find(list, icon, sub);
}

int exobj_index_is_current(const DisplayList* list) { return current(list) ? 1 : 0; }

void exobj_index_note_append(DisplayList* list, NodeId icon, uint16_t sub) {
    if (!dml_lock(list)) {
        g_index.built = false;
        return;
    }
    uint8_t* r = dml_last(list);
    if (r && exobj_is_live(r) && has_key(r, icon, sub)) {
        try {
            room_for_one(&g_index.order);
            const uint32_t slot = new_slot(static_cast<uint32_t>(r - list->base));
            g_index.order.push_back(slot);
            auto [it, fresh] = g_index.key.emplace(key_of(icon, sub), slot);
            // An entry left by an object of the key deleted since stands below.
            if (!fresh && !exobj_is_live(list->base + g_index.at[it->second])) it->second = slot;
            take_state(list);
        } catch (const std::bad_alloc&) {
            g_index.built = false;
        }
    } else {
        g_index.built = false;
    }
    dml_unlock(list);
}

void exobj_index_drop() { g_index = KeyIndex{}; }

int exobj_index_builds() { return g_builds; }
