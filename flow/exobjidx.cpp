// The registry's key index: where the live object of each key lies in the
// presentation list, so that finding an object by its key does not walk
// the list (see exobjint.h).
//
// The index holds, for each key, the offset of its lowest live object as
// the list stood at the index's stamp.  Any record added or removed gives
// the list a new stamp and the index is built again on the next look-up;
// showing an object appends it, and the registry notes that append so a
// run of shows never rebuilds.  Between stamps records only ever stop being
// live in place (the deleted flag is never cleared and a record becomes a
// registry object only before it enters the list or as a restored list is
// read back, which restamps it), so a key whose object was deleted in the
// meantime is looked for above that object only.
#include <new>
#include <unordered_map>

#include "flow/exobjint.h"

namespace {

struct KeyIndex {
    bool built = false;
    MemHandle block = 0;
    uint32_t used = 0;
    uint64_t stamp = 0;
    std::unordered_map<uint64_t, uint32_t> at;   // key -> offset of its lowest live object
};

KeyIndex g_index;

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

// False when memory for the index ran out: the caller walks the list.
bool rebuild(DisplayList* list) {
    g_index.built = false;
    try {
        g_index.at.clear();
        for (uint8_t* r = dml_first(list); r; r = dml_next(r))
            if (exobj_is_live(r))
                g_index.at.emplace(key_of(exobj_icon_of(r), exobj_sub_of(r)), static_cast<uint32_t>(r - list->base));
    } catch (const std::bad_alloc&) {
        g_index.at.clear();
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

// The entry's record, or the next live one of the key above it when it
// was deleted since; the entry follows (or goes).  Null when the entry no
// longer names a record of its key, which only a change the stamp missed
// could do.
uint8_t* follow(DisplayList* list, std::unordered_map<uint64_t, uint32_t>::iterator it, NodeId icon, uint16_t sub,
                bool* stale) {
    *stale = false;
    const uint32_t at = it->second;
    uint8_t* r = list->base + at;
    if (at < 2 || at + DOBJ_HEADER_SIZE > list->used || at + dml_rec_length(r) + 2u > list->used ||
        !exobj_is_registry(r) || !has_key(r, icon, sub)) {
        *stale = true;
        return nullptr;
    }
    if (exobj_is_live(r)) return r;
    for (r = dml_next(r); r; r = dml_next(r))
        if (exobj_is_live(r) && has_key(r, icon, sub)) {
            it->second = static_cast<uint32_t>(r - list->base);
            return r;
        }
    g_index.at.erase(it);
    return nullptr;
}

}  // namespace

uint8_t* exobj_index_find(DisplayList* list, NodeId icon, uint16_t sub) {
    for (int pass = 0; pass < 2; ++pass) {
        if (!current(list) && !rebuild(list)) return walk_find(list, icon, sub);
        auto it = g_index.at.find(key_of(icon, sub));
        if (it == g_index.at.end()) return nullptr;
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
        const auto offset = static_cast<uint32_t>(r - list->base);
        try {
            auto [it, fresh] = g_index.at.emplace(key_of(icon, sub), offset);
            // An entry left by an object of the key deleted since stands below.
            if (!fresh && !exobj_is_live(list->base + it->second)) it->second = offset;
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
