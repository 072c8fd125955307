// The list store: one entry per live list object (state, object id, stamp,
// holder chain, reference count, pass mark), the holder pool, reference
// counting, change notices and the cycle test.
//
// Lists nest without bound (x := [x] over and over), so nothing here
// recurses: releases go through a work list, and the walks up the holder
// chains visit each list once.
#include <cstring>
#include <unordered_map>

#include "script/extrig.h"
#include "script/listint.h"
#include "script/spool.h"

namespace {

constexpr int16_t kLive = 3;
constexpr uint32_t kEntrySize = 20;
constexpr uint32_t kHolderSize = 8;

struct Entry {
    int16_t state = 0;
    uint32_t object = 0;
    uint32_t stamp = 0;
    int32_t holders = 0;
    int32_t references = 0;
    int16_t mark = 0;
};

SlotPool g_store;
SlotPool g_holders;
std::vector<ListObject*> g_objects;   // by slot
// The entries as read from the pool, by slot (state 0: no entry).  Every
// element get and set checks its list's entry, so they are kept decoded
// here as well; write_entry writes both.  The reference count is the one
// field that changes without write_entry: its record catches up when a
// pass over the variables starts.
std::vector<Entry> g_entries;
// The holder records of each (list, holder) pair.  A list held by many
// lists (one sublist in every row of an Array) has a long chain, and the
// lists that hold it let go one by one: found through this index, each
// release costs the same however long the chain.
struct HolderKey {
    int32_t slot;
    int32_t holder;
    int16_t kind;
    uint16_t variable;
    bool operator==(const HolderKey&) const = default;
};
struct HolderKeyHash {
    size_t operator()(const HolderKey& k) const {
        uint64_t a = (static_cast<uint64_t>(static_cast<uint32_t>(k.slot)) << 32) | static_cast<uint32_t>(k.holder);
        uint64_t b = (static_cast<uint64_t>(static_cast<uint16_t>(k.kind)) << 16) | k.variable;
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
std::unordered_map<HolderKey, std::vector<int32_t>, HolderKeyHash> g_holder_index;
std::vector<int32_t> g_pending;       // slots whose last reference went
uint32_t g_generation = 1;            // changes whenever a list object goes (never 0)
bool g_draining = false;

bool read_entry(int32_t slot, Entry* e) {
    if (slot < 1 || static_cast<size_t>(slot) >= g_entries.size() || g_entries[slot].state == 0) return false;
    *e = g_entries[slot];
    return true;
}

void encode_entry(const Entry& e, uint8_t* d) {
    mem_put_u16(d, static_cast<uint16_t>(e.state));
    mem_put_u32(d + 2, e.object);
    mem_put_u32(d + 6, e.stamp);
    mem_put_u32(d + 10, static_cast<uint32_t>(e.holders));
    mem_put_u32(d + 14, static_cast<uint32_t>(e.references));
    mem_put_u16(d + 18, static_cast<uint16_t>(e.mark));
}

// Encoded where the record is, with no copy in between.
void write_entry(int32_t slot, const Entry& e) {
    uint8_t* d = spool_data(&g_store, slot);
    if (!d) return;
    encode_entry(e, d);
    if (static_cast<size_t>(slot) < g_entries.size()) g_entries[slot] = e;
}

bool read_holder(int32_t record, ListHolder* h) {
    uint8_t d[kHolderSize];
    if (!spool_read(&g_holders, record, d)) return false;
    h->kind = static_cast<int16_t>(mem_get_u16(d));
    h->holder = static_cast<int32_t>(mem_get_u32(d + 2));
    h->variable = mem_get_u16(d + 6);
    return true;
}

// The decoded entry of the live list a value refers to, in place (null
// when there is none): a copy of a list value only counts a reference, and
// that is all it should cost.
inline Entry* current_entry(const ScriptValue* v, int32_t* slot_out) {
    if (!ev_is_list_type(v) || !g_store.block) return nullptr;
    int32_t slot = liststore_map_slot(listval_slot(v));
    if (slot < 1 || static_cast<size_t>(slot) >= g_objects.size() || !g_objects[slot] ||
        static_cast<size_t>(slot) >= g_entries.size())
        return nullptr;
    Entry* e = &g_entries[slot];
    if (e->state != kLive || e->object != listval_id(v) || e->stamp != listval_stamp(v)) return nullptr;
    if (g_objects[slot]->kind != ev_type(v)) return nullptr;
    *slot_out = slot;
    return e;
}

// The live slot a value refers to, or 0.
int32_t current_slot(const ScriptValue* v, Entry* e) {
    if (!ev_is_list_type(v) || !g_store.block) return 0;
    int32_t slot = liststore_map_slot(listval_slot(v));
    if (slot < 1 || static_cast<size_t>(slot) >= g_objects.size() || !g_objects[slot]) return 0;
    if (!read_entry(slot, e) || e->state != kLive) return 0;
    if (e->object != listval_id(v) || e->stamp != listval_stamp(v)) return 0;
    if (g_objects[slot]->kind != ev_type(v)) return 0;
    return slot;
}

void index_holder(int32_t slot, const ListHolder& h, int32_t record) {
    g_holder_index[HolderKey{slot, h.holder, h.kind, h.variable}].push_back(record);
}

void unindex_holder(int32_t slot, const ListHolder& h, int32_t record) {
    auto it = g_holder_index.find(HolderKey{slot, h.holder, h.kind, h.variable});
    if (it == g_holder_index.end()) return;
    std::vector<int32_t>& records = it->second;
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i] != record) continue;
        records[i] = records.back();
        records.pop_back();
        break;
    }
    if (records.empty()) g_holder_index.erase(it);
}

void free_holder_chain(int32_t slot, int32_t first) {
    while (first) {
        ListHolder h;
        if (read_holder(first, &h)) unindex_holder(slot, h, first);
        first = spool_release(&g_holders, first);
    }
}

void bump_generation() {
    if (++g_generation == 0) g_generation = 1;
}

// An element that holds a text block or a list: the rest (numbers,
// symbols, short texts, references) hold nothing to release.
inline bool element_holds(const uint8_t* e) {
    uint8_t type = e[1];
    return (type == EV_STRING && e[2] == EV_TEXT_BLOCK) || ev_type_is_list(type);
}

// Releases what the elements of a part hold.  The table is locked once and
// read in place, so a list of numbers is passed over without a handle
// look-up per element; releasing an element only queues the lists it
// held (the work list), which leaves this table where it is.
void release_elements(ListObject* list, ListPart* part) {
    ElementTable* t = &part->elements;
    const uint32_t n = wbs_lock_count(t);
    if (!t->base || t->element_size != sizeof(ScriptValue{}.bytes)) {
        wbs_unlock(t);
        for (int32_t i = 1, m = listpart_count(part); i <= m; ++i) {
            ScriptValue e;
            if (!listpart_read(part, i, &e)) continue;
            listelem_unheld(list, &e);
            ev_value_free(&e);
        }
        return;
    }
    const uint8_t* at = t->base;
    for (uint32_t i = 1; i <= n; ++i, at += t->stride) {
        if (!element_holds(at)) continue;
        ScriptValue e;
        std::memcpy(e.bytes, at, sizeof e.bytes);
        listelem_unheld(list, &e);
        ev_value_free(&e);
    }
    wbs_unlock(t);
}

// Destroys one list whose last reference went: its elements are released
// (their lists join the work list) and its entry is freed.
void destroy(int32_t slot) {
    ListObject* list = g_objects[slot];
    for (ListPart* part : {&list->names, &list->values}) release_elements(list, part);
    Entry entry;
    if (read_entry(slot, &entry)) free_holder_chain(slot, entry.holders);
    spool_release(&g_store, slot);
    g_entries[slot] = Entry{};
    g_objects[slot] = nullptr;
    listobj_destroy(list);
    bump_generation();
}

void drain() {
    if (g_draining) return;
    g_draining = true;
    while (!g_pending.empty()) {
        int32_t slot = g_pending.back();
        g_pending.pop_back();
        if (static_cast<size_t>(slot) < g_objects.size() && g_objects[slot]) destroy(slot);
    }
    g_draining = false;
}

// Visits the list at `from` and every list that holds it, each once,
// calling visit(slot, holder record) for every holder record met; a visit
// answering true stops the walk.
template <typename Visit>
bool walk_up(int32_t from, Visit visit) {
    // Most lists are held by variables only: the work list and the marks
    // are made when the first holding list is met, so such a walk
    // allocates nothing.
    std::vector<uint8_t> seen;
    std::vector<int32_t> to_visit;
    for (int32_t slot = from;;) {
        Entry e;
        int32_t steps = 0;
        int32_t r = read_entry(slot, &e) ? e.holders : 0;
        for (; r && steps <= g_holders.records; r = spool_next(&g_holders, r), ++steps) {
            ListHolder h;
            if (!read_holder(r, &h)) break;
            if (visit(h)) return true;
            if (h.kind != 2 || h.holder <= 0 || static_cast<size_t>(h.holder) >= g_objects.size()) continue;
            if (seen.empty()) {
                seen.assign(g_objects.size(), 0);
                seen[from] = 1;
            }
            if (!seen[h.holder]) {
                seen[h.holder] = 1;
                to_visit.push_back(h.holder);
            }
        }
        if (to_visit.empty()) return false;
        slot = to_visit.back();
        to_visit.pop_back();
    }
}

}  // namespace

int list_store_init() {
    if (g_store.block) return 1;
    if (!spool_create(&g_store, kEntrySize)) return 0;
    if (!spool_create(&g_holders, kHolderSize)) {
        spool_free(&g_store);
        return 0;
    }
    g_objects.assign(1, nullptr);
    g_entries.assign(1, Entry{});
    return 1;
}

void list_store_free() {
    list_restore_end();
    for (size_t slot = 1; slot < g_objects.size(); ++slot) {
        if (!g_objects[slot]) continue;
        // Elements are freed without touching other entries: every list
        // goes here anyway.
        ListObject* list = g_objects[slot];
        for (ListPart* part : {&list->names, &list->values}) {
            for (int32_t i = 1, n = listpart_count(part); i <= n; ++i) {
                ScriptValue e;
                if (listpart_read(part, i, &e) && ev_type(&e) == EV_STRING) ev_value_free(&e);
            }
        }
        listobj_destroy(list);
    }
    g_objects.clear();
    g_entries.clear();
    g_pending.clear();
    g_holder_index.clear();
    spool_free(&g_holders);
    spool_free(&g_store);
    bump_generation();
}

int32_t liststore_register(ListObject* list) {
    if (!g_store.block) return 0;
    Entry e;
    e.state = kLive;
    e.object = list->id;
    e.stamp = listobj_serial();
    e.references = 1;
    uint8_t d[kEntrySize];
    encode_entry(e, d);
    int32_t slot = spool_take(&g_store, 0, d);
    if (!slot) return 0;
    if (g_objects.size() <= static_cast<size_t>(slot)) {
        g_objects.resize(static_cast<size_t>(slot) + 1, nullptr);
        g_entries.resize(static_cast<size_t>(slot) + 1);
    }
    g_objects[slot] = list;
    g_entries[slot] = e;
    list->slot = slot;
    return slot;
}

ListObject* liststore_object(int32_t slot) {
    if (slot < 1 || static_cast<size_t>(slot) >= g_objects.size()) return nullptr;
    return g_objects[slot];
}

int32_t list_store_live_count() {
    int32_t n = 0;
    for (const ListObject* list : g_objects) n += list ? 1 : 0;
    return n;
}

uint32_t liststore_stamp(int32_t slot) {
    Entry e;
    return read_entry(slot, &e) ? e.stamp : 0;
}

int liststore_hold(int32_t slot, int16_t kind, int32_t holder, uint16_t variable) {
    Entry e;
    if (!read_entry(slot, &e) || kind == 0) return 0;
    uint8_t d[kHolderSize];
    mem_put_u16(d, static_cast<uint16_t>(kind));
    mem_put_u32(d + 2, static_cast<uint32_t>(holder));
    mem_put_u16(d + 6, variable);
    // A new record goes right after the head: the chain's order carries no
    // meaning and this keeps adding constant-time.
    int32_t r = spool_take(&g_holders, e.holders, d);
    if (!r) return 0;
    index_holder(slot, ListHolder{kind, holder, variable}, r);
    if (!e.holders) {
        e.holders = r;
        write_entry(slot, e);
    }
    return 1;
}

int liststore_unhold(int32_t slot, int16_t kind, int32_t holder, uint16_t variable) {
    Entry e;
    if (!read_entry(slot, &e)) return 0;
    auto it = g_holder_index.find(HolderKey{slot, holder, kind, variable});
    if (it == g_holder_index.end()) return 0;
    int32_t r = it->second.back();
    it->second.pop_back();
    if (it->second.empty()) g_holder_index.erase(it);
    int32_t first = spool_release_in(&g_holders, e.holders, r);
    if (first != e.holders) {
        e.holders = first;
        write_entry(slot, e);
    }
    return 1;
}

std::vector<ListHolder> liststore_holders(int32_t slot) {
    std::vector<ListHolder> out;
    Entry e;
    if (!read_entry(slot, &e)) return out;
    int32_t steps = 0;
    for (int32_t r = e.holders; r && steps <= g_holders.records; r = spool_next(&g_holders, r), ++steps) {
        ListHolder h;
        if (!read_holder(r, &h)) break;
        out.push_back(h);
    }
    return out;
}

int liststore_makes_cycle(const ScriptValue* value, int32_t into) {
    Entry e;
    int32_t x = current_slot(value, &e);
    if (!x) return 0;
    if (x == into) return 1;
    return walk_up(into, [x](const ListHolder& h) { return h.kind == 2 && h.holder == x; }) ? 1 : 0;
}

uint32_t list_store_generation() { return liststore_restoring() ? 0 : g_generation; }

void list_value_changed(int32_t slot) {
    if (!liststore_object(slot)) return;
    walk_up(slot, [](const ListHolder& h) {
        if (h.kind == 1) extrig_note_variable_changed(static_cast<uint32_t>(h.holder), h.variable);
        return false;
    });
}

ListObject* list_value_new(uint8_t kind, int32_t capacity, ScriptValue* out) {
    ev_value_clear(out);
    ListObject* list = listobj_create(kind);
    if (!list) return nullptr;
    if (list->ops->init(list, capacity, nullptr) != 0 || !liststore_register(list)) {
        listobj_destroy(list);
        return nullptr;
    }
    listval_make(out, kind, list->slot, list->id, liststore_stamp(list->slot));
    return list;
}

// Reference counts change on every copy of a list value, so they are
// counted in the decoded entry only; the records get them when a pass over
// the variables starts (list_store_clear_marks), as a save does.
uint32_t list_value_add_ref(const ScriptValue* value) {
    int32_t slot;
    Entry* e = current_entry(value, &slot);
    if (!e) return 0xFFFF;
    if (e->references < INT32_MAX) ++e->references;
    return static_cast<uint32_t>(e->references);
}

uint32_t list_value_release(ScriptValue* value) {
    int32_t slot;
    Entry* e = current_entry(value, &slot);
    if (!e) return 0;
    if (e->references - 1 > 0) return static_cast<uint32_t>(--e->references);
    e->references = 0;
    g_pending.push_back(slot);
    drain();
    return 0;
}

ListObject* list_value_object(const ScriptValue* value) {
    int32_t slot;
    return current_entry(value, &slot) ? g_objects[slot] : nullptr;
}

int32_t list_value_is_current(const ScriptValue* value) {
    int32_t slot;
    return current_entry(value, &slot) ? slot : 0;
}

int32_t list_value_count(const ScriptValue* value) {
    ListObject* list = list_value_object(value);
    return list ? list->ops->count(list) : 0;
}

int list_value_hold_by_variable(uint32_t scope_icon, uint16_t variable_id, const ScriptValue* value) {
    int32_t slot = list_value_is_current(value);
    if (!slot) return EV_ERR_BAD;
    return liststore_hold(slot, 1, static_cast<int32_t>(scope_icon), variable_id) ? 0 : EV_ERR_NO_MEMORY;
}

int list_value_unhold_by_variable(uint32_t scope_icon, uint16_t variable_id, const ScriptValue* value) {
    int32_t slot = list_value_is_current(value);
    if (!slot) return EV_ERR_BAD;
    return liststore_unhold(slot, 1, static_cast<int32_t>(scope_icon), variable_id) ? 0 : EV_ERR_BAD;
}

void list_store_clear_marks() {
    for (size_t slot = 1; slot < g_objects.size(); ++slot) {
        Entry e;
        if (!g_objects[slot] || !read_entry(static_cast<int32_t>(slot), &e)) continue;
        e.mark = 0;
        write_entry(static_cast<int32_t>(slot), e);
    }
}

int list_store_read_record(int32_t slot, uint8_t out[20]) {
    Entry e;
    if (!read_entry(slot, &e)) return 0;
    return spool_read(&g_store, slot, out);
}

int list_value_set_mark(const ScriptValue* value, int16_t mark) {
    Entry e;
    int32_t slot = current_slot(value, &e);
    if (!slot) return EV_ERR_BAD;
    e.mark = mark;
    write_entry(slot, e);
    return 0;
}

int16_t list_value_get_mark(const ScriptValue* value) {
    Entry e;
    return current_slot(value, &e) ? e.mark : 0;
}
