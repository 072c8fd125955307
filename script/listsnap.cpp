// List snapshots and their restore.  A snapshot is outside data (it comes
// back from the user record file), so every field is checked before a list
// is built from it:
//
//   0       u8   kind (5-9)
//   1       u32  holder bytes h (8 per holder: i16 kind, i32 holder, i16 variable)
//   5       u32  element count n
//   9       u32  element bytes e (16 n for lists, 4 n for rects and points)
//   13      h    holder records
//   13+h    e    coordinates (i32) or elements; property lists: the names
//   13+h+e  e    property lists and events only: the values
//
// Restored lists keep the saved slot numbers in their values until the
// restore ends; a map from saved slots to new ones translates them.
#include <cstring>

#include "script/listint.h"
#include "script/spool.h"

namespace {

constexpr uint32_t kHeader = 13;

MemHandle g_map = 0;                 // 6-byte records {i16 used, i32 new slot} by saved slot
struct Restored {
    int32_t slot;
    uint32_t id;
};
std::vector<Restored> g_restored;    // the lists restored in this pass

bool is_prop_kind(uint8_t kind) { return kind == EV_PROPLIST || kind == EV_EVENT; }
bool is_coord_kind(uint8_t kind) { return kind == EV_RECT || kind == EV_POINT; }

int32_t map_get(MemHandle map, int32_t old_slot) {
    if (!map || old_slot < 1 || old_slot > SPOOL_MAX_RECORDS) return 0;
    auto* p = static_cast<uint8_t*>(mem_lock(map));
    if (!p) return 0;
    const uint8_t* r = p + static_cast<size_t>(old_slot) * 6;
    int32_t slot = mem_get_u16(r) ? static_cast<int32_t>(mem_get_u32(r + 2)) : 0;
    mem_unlock(map);
    return slot;
}

void put_value(uint8_t* p, const ScriptValue* v) { std::memcpy(p, v->bytes, 16); }

// One saved element in its stored form.  Returns false for a form that no
// snapshot holds; block handles and addresses, which mean nothing in
// another run, become the empty value.
bool read_element(const uint8_t* p, ScriptValue* out) {
    std::memcpy(out->bytes, p, 16);
    if (out->bytes[0] != 0) return false;
    uint8_t type = ev_type(out);
    if (type == EV_INT || type == EV_REAL || type == EV_SYMBOL) return true;
    if (ev_type_is_list(type)) return true;
    if (type != EV_STRING) return false;
    switch (ev_text_kind(out)) {
        case EV_TEXT_INLINE: {
            const void* nul = std::memchr(out->bytes + 8, 0, 8);
            if (!nul) return false;
            size_t length = static_cast<const uint8_t*>(nul) - (out->bytes + 8);
            mem_put_u32(out->bytes + 4, static_cast<uint32_t>(length + 1));
            std::memset(out->bytes + 9 + length, 0, 7 - length);
            return true;
        }
        case EV_TEXT_OBJECT:
        case EV_TEXT_RECORD:
            return true;
        case EV_TEXT_BLOCK:
        case EV_TEXT_POINTER:
            ev_value_clear(out);
            return true;
        default:
            return false;
    }
}

struct Parsed {
    uint8_t kind;
    uint32_t h, n, e;
};

int parse(const uint8_t* s, uint32_t size, Parsed* p) {
    if (!s || size < kHeader) return EV_ERR_BAD;
    p->kind = s[0];
    p->h = mem_get_u32(s + 1);
    p->n = mem_get_u32(s + 5);
    p->e = mem_get_u32(s + 9);
    if (!ev_type_is_list(p->kind) || p->h % 8 != 0 || p->h > size) return EV_ERR_BAD;
    if (is_coord_kind(p->kind) ? p->n != (p->kind == EV_RECT ? 4u : 2u) : p->n > LIST_MAX_ELEMENTS)
        return EV_ERR_BAD;
    uint64_t want_e = static_cast<uint64_t>(p->n) * (is_coord_kind(p->kind) ? 4 : 16);
    if (p->e != want_e) return EV_ERR_SNAPSHOT;
    uint64_t total = kHeader + static_cast<uint64_t>(p->h) + p->e * (is_prop_kind(p->kind) ? 2u : 1u);
    return total == size ? 0 : EV_ERR_SNAPSHOT;
}

// Checks every holder record and element before anything is built.
int check_body(const uint8_t* s, const Parsed& p) {
    for (uint32_t k = 0; k < p.h; k += 8) {
        int16_t kind = static_cast<int16_t>(mem_get_u16(s + kHeader + k));
        if (kind != 1 && kind != 2) return EV_ERR_BAD;
    }
    if (is_coord_kind(p.kind)) return 0;
    uint32_t runs = is_prop_kind(p.kind) ? 2 : 1;
    for (uint32_t k = 0; k < p.n * runs; ++k) {
        ScriptValue v;
        if (!read_element(s + kHeader + p.h + 16 * k, &v)) return EV_ERR_BAD;
    }
    return 0;
}

bool fill(ListObject* list, const uint8_t* s, const Parsed& p) {
    const uint8_t* body = s + kHeader + p.h;
    if (is_coord_kind(p.kind)) {
        for (uint32_t k = 0; k < p.n; ++k) list->coords[k] = static_cast<int32_t>(mem_get_u32(body + 4 * k));
        return true;
    }
    ListPart* runs[2] = {&list->names, &list->values};
    for (uint32_t run = 0; run < (is_prop_kind(p.kind) ? 2u : 1u); ++run) {
        for (uint32_t k = 0; k < p.n; ++k) {
            ScriptValue v;
            read_element(body + run * p.e + 16 * k, &v);
            if (!listpart_append_raw(runs[run], &v)) return false;
        }
    }
    return true;
}

// Elements of a restored list that are lists still carry saved slots:
// they get the new slot, object and stamp with a reference of their own,
// and the list becomes their holder.  A saved slot that was not restored,
// or an element that would make a list contain itself, becomes the empty
// value.
void relink(Restored r, MemHandle map) {
    const int32_t slot = r.slot;
    ListObject* list = liststore_object(slot);
    if (!list || list->id != r.id) return;   // released (and its slot maybe reused) meanwhile
    for (ListPart* part : {&list->names, &list->values}) {
        for (int32_t i = 1, n = listpart_count(part); i <= n; ++i) {
            ScriptValue e;
            if (!listpart_read(part, i, &e) || !ev_is_list_type(&e)) continue;
            int32_t target = map_get(map, listval_slot(&e));
            ListObject* to = liststore_object(target);
            ScriptValue fixed = {};
            if (to && to->kind == ev_type(&e)) {
                listval_make(&fixed, to->kind, target, to->id, liststore_stamp(target));
                if (liststore_makes_cycle(&fixed, slot)) {
                    ev_value_clear(&fixed);
                } else {
                    list_value_add_ref(&fixed);
                    liststore_hold(target, 2, slot, 0);
                }
            }
            listpart_write_raw(part, i, &fixed);
        }
    }
}

}  // namespace

int liststore_restoring() { return g_map ? 1 : 0; }

int32_t liststore_map_slot(int32_t slot) {
    int32_t mapped = map_get(g_map, slot);
    return mapped ? mapped : slot;
}

MemHandle list_value_snapshot(const ScriptValue* value, uint32_t* size_out) {
    if (size_out) *size_out = 0;
    ListObject* list = list_value_object(value);
    if (!list) return 0;
    std::vector<ListHolder> holders = liststore_holders(list->slot);
    uint32_t n = static_cast<uint32_t>(list->ops->count(list));
    uint32_t h = static_cast<uint32_t>(holders.size()) * 8;
    uint32_t e = n * (list->coord_count ? 4 : 16);
    uint32_t total = kHeader + h + e * (is_prop_kind(list->kind) ? 2 : 1);
    MemHandle block = mem_alloc(static_cast<int32_t>(total), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) {
        if (block) mem_free(block);
        return 0;
    }
    p[0] = list->kind;
    mem_put_u32(p + 1, h);
    mem_put_u32(p + 5, n);
    mem_put_u32(p + 9, e);
    uint8_t* w = p + kHeader;
    for (const ListHolder& hd : holders) {
        mem_put_u16(w, static_cast<uint16_t>(hd.kind));
        mem_put_u32(w + 2, static_cast<uint32_t>(hd.holder));
        mem_put_u16(w + 6, hd.variable);
        w += 8;
    }
    if (list->coord_count) {
        for (uint32_t k = 0; k < n; ++k, w += 4) mem_put_u32(w, static_cast<uint32_t>(list->coords[k]));
    } else {
        for (ListPart* part : {&list->names, &list->values}) {
            if (part == &list->values && !is_prop_kind(list->kind)) break;
            for (uint32_t k = 1; k <= n; ++k, w += 16) {
                ScriptValue v;
                listpart_read(part, static_cast<int32_t>(k), &v);
                put_value(w, &v);
            }
        }
    }
    mem_unlock(block);
    if (size_out) *size_out = total;
    return block;
}

int list_restore_begin() {
    if (g_map) return 0;
    g_map = mem_alloc((SPOOL_MAX_RECORDS + 1) * 6, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!g_map) return EV_ERR_NO_MEMORY;   // MEM_ZEROINIT: every slot starts unmapped
    g_restored.clear();
    return 0;
}

int list_remap(int32_t old_slot, int32_t new_slot) {
    if (!g_map) return EV_ERR_SNAPSHOT;
    if (old_slot < 1 || old_slot > SPOOL_MAX_RECORDS || new_slot < 1 || new_slot > SPOOL_MAX_RECORDS) return EV_ERR_BAD;
    auto* p = static_cast<uint8_t*>(mem_lock(g_map));
    if (!p) return EV_ERR_NO_MEMORY;
    mem_put_u16(p + static_cast<size_t>(old_slot) * 6, 1);
    mem_put_u32(p + static_cast<size_t>(old_slot) * 6 + 2, static_cast<uint32_t>(new_slot));
    mem_unlock(g_map);
    return 0;
}

int list_value_restore(const uint8_t* snapshot, uint32_t size, ScriptValue* value) {
    if (!g_map) return EV_ERR_SNAPSHOT;
    if (!snapshot || size < 1 || ev_type(value) != snapshot[0]) return EV_ERR_BAD;
    Parsed p;
    if (int code = parse(snapshot, size, &p)) return code;
    int32_t old_slot = ev_is_list_type(value) ? listval_slot(value) : 0;
    if (ev_type(value) != p.kind || old_slot < 1 || old_slot > SPOOL_MAX_RECORDS) return EV_ERR_BAD;
    if (int32_t done = map_get(g_map, old_slot)) {
        // A list held more than once is read once; later holders share it.
        ListObject* list = liststore_object(done);
        if (!list || list->kind != p.kind) return EV_ERR_BAD;
        listval_make(value, p.kind, old_slot, list->id, liststore_stamp(done));
        return list_value_add_ref(value) == 0xFFFF ? EV_ERR_BAD : 0;
    }
    if (int code = check_body(snapshot, p)) return code;
    ListObject* list = listobj_create(p.kind);
    if (!list) return EV_ERR_NO_MEMORY;
    if (!fill(list, snapshot, p) || !liststore_register(list)) {
        // Nothing in it owns anything yet: saved strings are not blocks.
        listobj_destroy(list);
        return EV_ERR_NO_MEMORY;
    }
    ScriptValue fresh;
    listval_make(&fresh, p.kind, list->slot, list->id, liststore_stamp(list->slot));
    for (uint32_t k = 0; k < p.h; k += 8) {
        const uint8_t* r = snapshot + kHeader + k;
        if (mem_get_u16(r) != 1) continue;   // lists holding it are found from their elements
        liststore_hold(list->slot, 1, static_cast<int32_t>(mem_get_u32(r + 2)), mem_get_u16(r + 6));
    }
    if (list_remap(old_slot, list->slot) != 0) {
        list_value_release(&fresh);
        return EV_ERR_NO_MEMORY;
    }
    g_restored.push_back({list->slot, list->id});
    listval_make(value, p.kind, old_slot, list->id, liststore_stamp(list->slot));
    return 0;
}

void list_restore_end() {
    if (!g_map) return;
    MemHandle map = g_map;
    g_map = 0;   // slots are taken as they are from here on
    for (Restored r : g_restored) relink(r, map);
    g_restored.clear();
    mem_free(map);
}
