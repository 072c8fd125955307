// The variable store as module 9 of the module-state table: creating the
// store, saving it into the user record file and restoring it, closing and
// deleting it.  Symbols are saved by name through a temporary dictionary
// and lists once per pass as snapshots tagged by their slot, so that a
// later run with other numbering gets the same values back.
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "script/evname.h"
#include "script/evrec.h"
#include "script/evtext.h"
#include "script/exarray.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/exvevt.h"
#include "script/exvint.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/uvar.h"
#include "shell/symd.h"
#include "shell/tagl.h"
#include "store/exrec.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

// Runs the life of the variable store through one message handler, exvar_module_state. A save
// copies the values out, queues the lists they name and works the queue off until nested lists are
// done too; SavePass carries the queue and the temporary symbols. A restore goes the other way
// with RestorePass: values first, then nested lists, then the new list slots, then the array. Both
// share g_vs, whose record numbers make up the saved state, and both depend on the order of their
// steps.
constexpr int16_t MARK_SAVED = 4;
constexpr uint32_t SNAP_HEADER = 13;
constexpr int ERR_SHORT_BUFFER = 8006;

ExvarEventHooks g_event_hooks;
ExvarObjectHooks g_object_hooks;

// ---- snapshot elements -------------------------------------------------------

// The element area of a snapshot: offset and count of 16-byte values; false
// for coordinate kinds and damaged snapshots.
bool snap_elements(const uint8_t* s, uint32_t size, uint32_t* at, uint32_t* count) {
    if (size < SNAP_HEADER || !ev_type_is_list(s[0]) || s[0] == EV_RECT || s[0] == EV_POINT) return false;
    uint32_t h = mem_get_u32(s + 1), n = mem_get_u32(s + 5), e = mem_get_u32(s + 9);
    // Property lists and events have two runs of n values, the others one. With h 10 and n 3, e
    // must be 48: a plain list is then 13 + 10 + 48 = 71 bytes with count 3, a property list 119
    // bytes with count 6, and the elements start at offset 23 in both.
    uint32_t runs = s[0] == EV_PROPLIST || s[0] == EV_EVENT ? 2 : 1;
    if (n > LIST_MAX_ELEMENTS || e != 16 * n || h > size) return false;
    // The sum is taken in 64 bits, so large damaged lengths cannot wrap round to a matching size.
    if (static_cast<uint64_t>(SNAP_HEADER) + h + static_cast<uint64_t>(e) * runs != size) return false;
    *at = SNAP_HEADER + h;
    *count = n * runs;
    return true;
}


// Record numbers 0 and 1 never count as existing, and without an open user record file nothing
// does.
bool record_exists(uint16_t number) { return exrec_slot() && number > 1 && rmdir_find(exrec_slot(), number) >= 0; }

// ---- the list store record: u32 snapshot count, then the records that
// hold the text of list elements made at that save ----------------------------

std::vector<uint16_t> read_list_text_records() {
    std::vector<uint16_t> out;
    if (!g_vs.list_store_rec) return out;
    MemHandle b = exrec_load_record(g_vs.list_store_rec);
    int32_t size = exrec_record_size(g_vs.list_store_rec);
    auto* p = b ? static_cast<const uint8_t*>(mem_lock(b)) : nullptr;
    // The recorded size must fit inside the loaded block. A record of 10 bytes is the 4-byte count
    // and three record numbers; a shorter one than 4 bytes yields no records.
    if (p && size >= 4 && size <= mem_get_size(b))
        for (int32_t k = 4; k + 2 <= size; k += 2) out.push_back(mem_get_u16(p + k));
    if (p) mem_unlock(b);
    if (b) exrec_release_record(g_vs.list_store_rec);
    return out;
}

// Numbers whose record is already gone are passed over, so a list that names a record deleted
// elsewhere can still be worked through.
void delete_records(const std::vector<uint16_t>& records) {
    for (uint16_t r : records)
        if (record_exists(r)) exrec_delete_record(r);
}

// ---- saving ------------------------------------------------------------------

struct SavePass {
    // Symbols of this save by name. Its ids replace the running ones in the saved bytes, and it is
    // written out with them.
    SymbolDictionary temp;
    // Tagged list of the snapshots, one item per list, tagged by the slot that saved values name.
    MemHandle contents = 0;
    // Text records made during this save. Their numbers go into the list store record, from which
    // the next save learns what to delete.
    std::vector<uint16_t> text_records;
    std::deque<ScriptValue> lists;   // lists met whose snapshots are still to write
    uint32_t snapshots = 0;
    // Set when a snapshot cannot be had; it stops the queue and fails the save.
    int error = 0;
};

void save_map_symbol(SavePass* s, uint8_t* bytes) {
    char name[256];
    ScriptValue v;
    std::memcpy(v.bytes, bytes, 16);
    name[0] = 0;
    SymbolId id = 0;
    if (symd_global()) symd_get_name(symd_global(), ev_get_word(&v), name, sizeof name);
    if (name[0]) id = symd_intern(&s->temp, name);
    // The id becomes 0 when the symbol has no name to be found by, and restore_symbol then gives 0
    // as well.
    mem_put_u32(bytes + 2, id);
}

// A list element's text in a record of its own, so that it outlives the run.
void save_element_text(SavePass* s, uint8_t* bytes) {
    ScriptValue v;
    // A copy is worked on because the unlock below needs the original value, while bytes receives
    // the new one.
    std::memcpy(v.bytes, bytes, 16);
    uint8_t kind = ev_text_kind(&v);
    // Inline text travels within the value itself, and object text is found again in the file by
    // its number, so neither needs a record.
    if (kind == EV_TEXT_INLINE || kind == EV_TEXT_OBJECT) return;
    const char* text = exvar_lock_text(&v);
    uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    ScriptValue out;
    // The length includes the NUL: seven characters make 8 and fit inline, eight characters make 9
    // and need a record.
    if (length <= 8) {
        ev_value_set_text(&out, text);
    } else if (uint16_t r = exv_new_text_record(text, length)) {
        ev_value_set_record_text(&out, r, length);
        s->text_records.push_back(r);
    } else {
        // Without a record this element is saved as an empty value and the rest of the save goes
        // on.
        ev_value_clear(&out);
    }
    exvar_unlock_text(&v);
    std::memcpy(bytes, out.bytes, 16);
}

// A value on its way to the disk: symbols by their temporary id, lists
// queued for their snapshot.
void save_map(SavePass* s, uint8_t* bytes) {
    ScriptValue v;
    std::memcpy(v.bytes, bytes, 16);
    if (ev_type(&v) == EV_SYMBOL) save_map_symbol(s, bytes);
    if (ev_is_list_type(&v) && list_value_is_current(&v) && list_value_get_mark(&v) != MARK_SAVED) {
        // The mark is set on queuing, not on writing, so a list reached by several paths, or one
        // that contains itself, is queued once and the loop in save ends.
        list_value_set_mark(&v, MARK_SAVED);
        s->lists.push_back(v);
    }
}

void save_snapshot(SavePass* s, const ScriptValue& list) {
    uint32_t size = 0;
    // The snapshot is a separate block, so the symbol ids and texts replaced in it below do not
    // touch the live list.
    MemHandle snap = list_value_snapshot(&list, &size);
    auto* p = snap ? static_cast<uint8_t*>(mem_lock(snap)) : nullptr;
    if (!p) {
        if (snap) mem_free(snap);
        s->error = EV_ERR_NO_MEMORY;
        return;
    }
    uint32_t at, count;
    if (snap_elements(p, size, &at, &count)) {
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* e = p + at + 16 * k;
            if (e[1] == EV_STRING) save_element_text(s, e);
            save_map(s, e);
        }
    }
    // A list too large for one item is kept empty rather than failing the save.
    uint16_t tag = static_cast<uint16_t>(list_value_is_current(&list));
    // The tag is the list's slot, the same number the saved values carry, and restore_list looks
    // the snapshot up by it.
    if (size <= TAGL_MAX_ITEM && tagl_set_item(s->contents, tag, p, size)) ++s->snapshots;
    mem_unlock(snap);
    mem_free(snap);
}

// Item values (events, preroll) mapped in place; `back` undoes it.
struct ItemPass {
    SavePass* save;
    bool back;
};

int item_visit(uint16_t, uint8_t* data, uint16_t length, void* argument, int* changed) {
    auto* ip = static_cast<ItemPass*>(argument);
    if (length != 16 || data[1] != EV_SYMBOL) {
        // A list in an item is queued for its snapshot, but its bytes stay the same, so the item
        // is not reported as changed.
        if (!ip->back && length == 16) save_map(ip->save, data);
        return 1;
    }
    if (ip->back) {
        char name[256] = {};
        // Goes back from the temporary id through the name to the running id, so the temporary
        // dictionary must still exist during this pass.
        symd_get_name(&ip->save->temp, mem_get_u32(data + 2), name, sizeof name);
        mem_put_u32(data + 2, name[0] ? symd_intern(symd_global(), name) : 0);
    } else {
        save_map_symbol(ip->save, data);
    }
    *changed = 1;
    return 1;
}

// Takes over the block and returns the record number to keep. Without data the old record is
// deleted and the result is 0; with data a record is made if there was none.
uint16_t store_or_drop(uint16_t record, MemHandle block, uint32_t size) {
    if (!block || size == 0) {
        if (block) mem_free(block);
        if (record_exists(record)) exrec_delete_record(record);
        return 0;
    }
    if (!record) record = exrec_new_record();
    if (!record || exv_store_block(record, block, static_cast<int32_t>(size))) {
        // exv_store_block takes the block over even when it fails, so it is freed here just in the
        // case where no record was had and that call was never made.
        if (!record) mem_free(block);
        return 0;
    }
    return record;
}

MemHandle values_block(SavePass* s) {
    exv_settle();   // saved in key order
    uint32_t bytes = static_cast<uint32_t>(g_values.size()) * EXV_STRIDE;
    // An empty table still gets a block of 2 bytes, as a zero size could not be locked and used;
    // load_values accepts a record that small when the count is 0.
    MemHandle b = mem_alloc(static_cast<int32_t>(bytes ? bytes : 2), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = b ? static_cast<uint8_t*>(mem_lock(b)) : nullptr;
    if (!p) {
        if (b) mem_free(b);
        return 0;
    }
    std::memset(p, 0, bytes ? bytes : 2);
    uint8_t* w = p;
    for (const VarEntry& e : g_values) {
        // One entry is 2 + 2 + 2 bytes of key and 16 of value, then 2 bytes left zero by the
        // memset: three variables take 72 bytes. load_values reads the same layout.
        mem_put_u16(w, static_cast<uint16_t>(e.scope & 0xFFFF));
        mem_put_u16(w + 2, static_cast<uint16_t>(e.scope >> 16));
        mem_put_u16(w + 4, e.id);
        std::memcpy(w + 6, e.value.bytes, 16);
        // Works on the copy in the block, so g_values keeps its running symbol ids and needs no
        // undoing afterwards.
        save_map(s, w + 6);
        w += EXV_STRIDE;
    }
    mem_unlock(b);
    return b;
}

void save_array(SavePass* s) {
    MemHandle list = tagl_create();
    if (!list) return;
    for (int i = 0; i < EXARRAY_SLOTS; ++i) {
        ScriptValue index, value, stored;
        ev_value_set_int(i, &index);
        sf_array_get(&value, 1, &index);
        if (ev_is_list_type(&value)) {
            // A list is kept as a variable's is: the slot names it and its
            // snapshot goes into the list contents with the others.
            if (list_value_is_current(&value)) {
                save_map(s, value.bytes);
                // Tags are the slot index plus one: slot 0 is kept under tag 1. Both restore
                // visitors subtract the one again and pass over tag 0.
                tagl_set_item(list, static_cast<uint16_t>(i + 1), value.bytes, 16);
            }
        } else if (!ev_value_is_empty(&value) && !exv_make_storable(&stored, &value)) {
            // stored is a copy made for the record, so its symbol id can be replaced without
            // changing the array's own value.
            if (ev_type(&stored) == EV_SYMBOL) save_map_symbol(s, stored.bytes);
            if (ev_type(&stored) == EV_STRING && ev_text_kind(&stored) == EV_TEXT_RECORD)
                s->text_records.push_back(ev_text_record(&stored));
            tagl_set_item(list, static_cast<uint16_t>(i + 1), stored.bytes, 16);
        }
        ev_value_free(&value);
    }
    uint32_t size = tagl_get_size(static_cast<const uint8_t*>(mem_lock(list)), static_cast<uint32_t>(mem_get_size(list)));
    mem_unlock(list);
    g_vs.array_rec = store_or_drop(g_vs.array_rec, list, size);
}

// Fourteen 16-bit words fill bytes 0 to 27 and the count follows at 28, 32 bytes in all. The order
// must stay the same as in read_state, or saved runs would mix up their records.
void write_state(uint8_t* out) {
    const uint16_t words[14] = {g_vs.values_rec, g_vs.sym_names_rec, g_vs.sym_index_rec, g_vs.list_store_rec,
                                g_vs.event_store_rec, g_vs.list_contents_rec, g_vs.objects_rec, g_vs.rt_names_rec,
                                g_vs.entry_texts_rec, g_vs.event_values_rec, g_vs.preroll_rec, g_vs.array_rec,
                                g_vs.response_lists_rec, g_vs.next_rt};
    for (int k = 0; k < 14; ++k) mem_put_u16(out + 2 * k, words[k]);
    mem_put_u32(out + 28, g_vs.values_count);
}

void read_state(const uint8_t* in) {
    uint16_t* fields[14] = {&g_vs.values_rec, &g_vs.sym_names_rec, &g_vs.sym_index_rec, &g_vs.list_store_rec,
                            &g_vs.event_store_rec, &g_vs.list_contents_rec, &g_vs.objects_rec, &g_vs.rt_names_rec,
                            &g_vs.entry_texts_rec, &g_vs.event_values_rec, &g_vs.preroll_rec, &g_vs.array_rec,
                            &g_vs.response_lists_rec, &g_vs.next_rt};
    for (int k = 0; k < 14; ++k) *fields[k] = mem_get_u16(in + 2 * k);
    g_vs.values_count = mem_get_u32(in + 28);
}

// The external-event module's saved form in its record; no record when
// it has nothing.  false when out of memory.
bool save_event_store() {
    MemHandle block = 0;
    uint32_t size = 0;
    // Without the hook the record number stays as it is and the save goes on.
    if (!g_event_hooks.save) return true;
    if (!g_event_hooks.save(&block, &size)) return false;
    // The block now belongs to store_or_drop; the number is taken anew because the record may have
    // been made or deleted.
    g_vs.event_store_rec = store_or_drop(g_vs.event_store_rec, block, size);
    return true;
}

// The plug-in objects' saved form in its record; no record when there is
// nothing to save.  Without the hook the record stays as it was.
void save_objects() {
    if (!g_object_hooks.save) return;
    MemHandle block = 0;
    uint32_t size = 0;
    g_object_hooks.save(&block, &size);
    g_vs.objects_rec = store_or_drop(g_vs.objects_rec, block, size);
}

int save(ModuleStateMessage* m) {
    // Without a live store nothing is written, not even the caller's state buffer.
    if (!g_live) return 0;
    if (!m->state || m->state_size < EXVAR_STATE_SIZE) return ERR_SHORT_BUFFER;
    SavePass s;
    symd_init(&s.temp);
    if (symd_create(&s.temp)) return EV_ERR_NO_MEMORY;
    s.contents = tagl_create();
    // The previous save's text records are read now, because the list store record that names them
    // is overwritten below. They are deleted only after the new records are stored.
    std::vector<uint16_t> old_text = read_list_text_records();
    // Marks left by an earlier save would make save_map take those lists for done and leave out
    // their snapshots.
    list_store_clear_marks();
    // Filling this block also queues the lists that variables hold, so it has to come before the
    // queue is worked off.
    MemHandle values = s.contents ? values_block(&s) : 0;
    ItemPass ip{&s, false};
    for (uint16_t r : {g_vs.event_values_rec, g_vs.preroll_rec})
        if (r) exrec_enumerate_items(r, item_visit, &ip);
    // The array's lists join the queue before it is worked off.
    save_array(&s);
    // Writing a snapshot can add the lists nested in it to the back of the queue. The marks keep a
    // list from coming back, so the loop ends with the last new one.
    while (!s.lists.empty() && !s.error) {
        ScriptValue v = s.lists.front();
        s.lists.pop_front();
        save_snapshot(&s, v);
    }
    int rc = !values || !s.contents || s.error ? EV_ERR_NO_MEMORY : 0;
    if (!rc && !save_event_store()) rc = EV_ERR_NO_MEMORY;
    if (!rc) save_objects();
    if (!rc) {
        g_vs.values_count = static_cast<uint32_t>(g_values.size());
        uint32_t vbytes = g_vs.values_count * EXV_STRIDE;
        if (exv_store_block(g_vs.values_rec, values, static_cast<int32_t>(vbytes))) rc = EV_ERR_NO_MEMORY;
        // The block was handed over whether or not the store worked; zeroing the handle keeps the
        // cleanup below from freeing it again.
        values = 0;
        uint32_t csize = tagl_get_size(static_cast<const uint8_t*>(mem_lock(s.contents)),
                                       static_cast<uint32_t>(mem_get_size(s.contents)));
        mem_unlock(s.contents);
        if (exv_store_block(g_vs.list_contents_rec, s.contents, static_cast<int32_t>(csize))) rc = EV_ERR_NO_MEMORY;
        s.contents = 0;
        // The list store's record: the snapshot count and the element-text records.
        uint32_t lsize = 4 + 2 * static_cast<uint32_t>(s.text_records.size());
        MemHandle ls = mem_alloc(static_cast<int32_t>(lsize), MEM_MOVEABLE | MEM_ZEROINIT);
        if (auto* p = ls ? static_cast<uint8_t*>(mem_lock(ls)) : nullptr) {
            mem_put_u32(p, s.snapshots);
            for (size_t k = 0; k < s.text_records.size(); ++k) mem_put_u16(p + 4 + 2 * k, s.text_records[k]);
            mem_unlock(ls);
            if (exv_store_block(g_vs.list_store_rec, ls, static_cast<int32_t>(lsize))) rc = EV_ERR_NO_MEMORY;
        } else {
            if (ls) mem_free(ls);
            rc = EV_ERR_NO_MEMORY;
        }
        if (!rc) delete_records(old_text);
    }
    if (values) mem_free(values);
    if (s.contents) mem_free(s.contents);
    ip.back = true;
    // The event and preroll items were changed in place, so their symbols get the running ids
    // back, after a failed save too; the program goes on using these items.
    for (uint16_t r : {g_vs.event_values_rec, g_vs.preroll_rec})
        if (r) exrec_enumerate_items(r, item_visit, &ip);
    MemHandle tb, pb;
    uint32_t ts, ps;
    // Detaching hands over the dictionary's blocks for storing. It follows the pass above, which
    // still looks names up in the dictionary.
    symd_detach(&s.temp, &tb, &ts, &pb, &ps);
    symd_destroy(&s.temp);
    g_vs.sym_index_rec = store_or_drop(g_vs.sym_index_rec, tb, ts);
    g_vs.sym_names_rec = store_or_drop(g_vs.sym_names_rec, pb, ps);
    if (rc) return rc;
    // Written last, because the calls before it can give records new numbers or drop them; an
    // earlier copy would name the wrong ones.
    write_state(m->state);
    return 0;
}

// ---- restoring -----------------------------------------------------------------

struct RestorePass {
    SymbolDictionary temp;
    bool have_temp = false;
    // Tells restore_list whether a snapshot's nested lists were already queued, and restore which
    // queued lists to pass over.
    std::set<int32_t> restored;                  // saved slots done in this pass
    std::deque<ScriptValue> nested;              // saved list elements still to restore
    // Values that keep the saved slot until the restore ends and then get
    // the new one: values of the table (by address), item values (by record
    // and tag, their bytes move), and the references of nested lists, which
    // are dropped then.
    struct Fixup {
        // Points into g_values for a variable, so the table must not grow or move until
        // apply_fixups has run. Null for an item value, which is found by record and tag instead.
        uint8_t* bytes;
        uint16_t record, tag;
        int32_t slot;
    };
    std::vector<Fixup> fixups;
    // References got for nested lists. Their slots are kept beside them because the values still
    // carry the saved number.
    std::vector<std::pair<ScriptValue, int32_t>> held;
    std::vector<std::pair<ScriptValue, int32_t>> events;   // restored event values, by their new slot
    // Lists of the array's slots, by slot index: each reference goes to
    // its slot once the restore has ended.
    struct ArrayList {
        int index;
        ScriptValue value;
        int32_t slot;
    };
    std::vector<ArrayList> array_lists;
    // Set by restore around its item passes; restore_list reads them to choose between an address
    // and a record with a tag.
    uint16_t item_record = 0, item_tag = 0;      // the item being restored, 0 for the table
};

void set_slot(uint8_t* bytes, int32_t slot) { mem_put_u32(bytes + 2, static_cast<uint32_t>(slot)); }

// Element texts of a restored list live in records of the last save, which
// the next save replaces: each list gets copies of its own.  A copy read
// out of a list owns its text; putting it back stores that copy in place.
void own_part_texts(const ScriptValue* list, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        ScriptValue v;
        if (list_value_get_at(list, i, &v)) continue;
        int replaced = 0;
        if (ev_type(&v) == EV_STRING) list_value_put_at(list, i, &v, &replaced);
        // When the list took the copy, it owns the text now; otherwise the copy is still held here
        // and must be freed.
        if (!replaced) ev_value_free(&v);
    }
}

// Property values are reached by name; storing a different value first
// makes the list take the copy (an equal value would leave the old one).
void own_value_texts(const ScriptValue* list, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        ScriptValue name, value, zero;
        if (list_value_name_at(list, i, &name)) continue;
        if (list_value_get_prop(list, &name, &value) == 0 && ev_type(&value) == EV_STRING) {
            ev_value_set_int(0, &zero);
            // Zero differs from any text, so the first store displaces the old value and the
            // second one is then taken as a change.
            list_value_set_pair_at(list, i, &name, &zero);
            list_value_set_pair_at(list, i, &name, &value);
        }
        ev_value_free(&value);
        ev_value_free(&name);
    }
}

void own_element_texts(const ScriptValue* list) {
    const uint8_t kind = ev_type(list);
    // These kinds have no element values that could hold text.
    if (kind == EV_RECT || kind == EV_POINT) return;
    const int32_t n = list_value_count(list);
    own_part_texts(list, n);
    // The first pass goes by position; the values behind the names of property lists and events
    // need this second one.
    if (kind == EV_PROPLIST || kind == EV_EVENT) own_value_texts(list, n);
}

void apply_fixups(RestorePass* r) {
    for (const auto& f : r->fixups) {
        ScriptValue v;
        if (f.bytes) {
            // From here on the value names the running list, which the text functions below need
            // in order to reach it.
            set_slot(f.bytes, f.slot);
            std::memcpy(v.bytes, f.bytes, 16);
            own_element_texts(&v);
            continue;
        }
        uint16_t length = 0;
        if (uint8_t* p = exrec_lock_item(f.record, f.tag, &length)) {
            if (length == 16) set_slot(p, f.slot);
            std::memcpy(v.bytes, p, 16);
            // The item is marked as changed only when a slot was written into it, and it is
            // unlocked before the list's texts are copied, since that may use the record file.
            exrec_unlock_item(f.record, f.tag, length == 16, p);
            if (length == 16) own_element_texts(&v);
        }
    }
    for (auto& [value, slot] : r->held) {
        set_slot(value.bytes, slot);
        own_element_texts(&value);
        // Drops the reference that the rebuild gave this pass; the slot had to be set first, so
        // that the right list is released.
        ev_value_free(&value);
    }
}

void restore_symbol(RestorePass* r, uint8_t* bytes) {
    char name[256] = {};
    if (r->have_temp) symd_get_name(&r->temp, mem_get_u32(bytes + 2), name, sizeof name);
    // A missing dictionary, an unknown id or an empty name all give symbol 0, so a saved number is
    // never taken for a running id.
    mem_put_u32(bytes + 2, name[0] && symd_global() ? symd_intern(symd_global(), name) : 0);
}

// The checks every stored value read back passes: a form this store writes,
// text that can be reached.
void check_stored(uint8_t* bytes) {
    ScriptValue v;
    std::memcpy(v.bytes, bytes, 16);
    // Byte 0 must be zero in a stored value; the type is in byte 1.
    bool ok = v.bytes[0] == 0;
    uint8_t type = ev_type(&v);
    if (ok && type == EV_STRING) {
        switch (ev_text_kind(&v)) {
            case EV_TEXT_INLINE: ok = std::memchr(v.bytes + 8, 0, 8) != nullptr; break;
            case EV_TEXT_OBJECT: {
                int slot = open_current_slot();
                ok = slot && rmdir_find(slot, mem_get_u16(v.bytes + 8)) >= 0;
                // The object's number stays valid between runs, but the slot of its file may
                // differ, so the current slot is written beside it.
                if (ok) mem_put_u16(bytes + 10, static_cast<uint16_t>(slot));
                break;
            }
            case EV_TEXT_RECORD: ok = record_exists(ev_text_record(&v)); break;
            // Pointer and block texts refer to memory of the run that made them and cannot be
            // followed now.
            default: ok = false; break;
        }
    } else if (ok) {
        ok = type == EV_INT || type == EV_REAL || type == EV_SYMBOL || ev_type_is_list(type);
    }
    // A value that fails becomes an empty one, and the restore goes on with the others.
    if (!ok) std::memset(bytes, 0, 16);
}

// Rebuilds the list a stored value names; the value then holds the list.
void restore_list(RestorePass* r, uint8_t* bytes, bool owned) {
    ScriptValue v;
    std::memcpy(v.bytes, bytes, 16);
    // The saved slot serves as the item tag, hence the range of 1 to 65535; anything else finds no
    // snapshot and ends in an empty value.
    int32_t saved = static_cast<int32_t>(ev_get_word(&v));
    uint16_t length = 0;
    uint8_t* item = saved > 0 && saved <= 0xFFFF && g_vs.list_contents_rec
                        ? exrec_lock_item(g_vs.list_contents_rec, static_cast<uint16_t>(saved), &length)
                        : nullptr;
    // Copied so the item can be unlocked at once, and so the symbol ids and object slots replaced
    // below do not alter the saved record.
    std::vector<uint8_t> snap(item, item + (item ? length : 0));
    if (item) exrec_unlock_item(g_vs.list_contents_rec, static_cast<uint16_t>(saved), 0, item);
    uint32_t at, count;
    // True just the first time a saved slot is met. Its nested lists are queued then, so lists
    // that contain each other do not queue one another endlessly.
    const bool first = r->restored.insert(saved).second;
    if (!snap.empty() && snap_elements(snap.data(), static_cast<uint32_t>(snap.size()), &at, &count)) {
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* e = snap.data() + at + 16 * k;
            // Symbols and texts are put right in the snapshot before the list is built from it, so
            // the list starts with running ids and reachable texts.
            if (e[1] == EV_SYMBOL) restore_symbol(r, e);
            else if (e[1] == EV_STRING) check_stored(e);
            if (first && e[0] == 0 && ev_type_is_list(e[1])) {
                ScriptValue n;
                std::memcpy(n.bytes, e, 16);
                r->nested.push_back(n);
            }
        }
    }
    // A missing or refused snapshot leaves an empty value, and no fixup is noted for it.
    if (snap.empty() || list_value_restore(snap.data(), static_cast<uint32_t>(snap.size()), &v)) {
        std::memset(bytes, 0, 16);
        return;
    }
    std::memcpy(bytes, v.bytes, 16);
    // The value keeps its saved number while the slot in use now is noted apart. If saved slot 12
    // was rebuilt in slot 3, the bytes say 12 until apply_fixups writes 3.
    int32_t slot = list_value_is_current(&v);
    if (ev_type(&v) == EV_EVENT) r->events.push_back({v, slot});
    // A list not owned by a stored value is kept in held, where its reference is dropped later or
    // taken over by the array.
    if (!owned) r->held.push_back({v, slot});
    else if (r->item_record) r->fixups.push_back({nullptr, r->item_record, r->item_tag, slot});
    else r->fixups.push_back({bytes, 0, 0, slot});
}

void restore_value(RestorePass* r, uint8_t* bytes) {
    // The check comes first because it can clear the value, which then is neither symbol nor list
    // and needs nothing more.
    check_stored(bytes);
    if (bytes[1] == EV_SYMBOL) restore_symbol(r, bytes);
    else if (ev_type_is_list(bytes[1])) restore_list(r, bytes, true);
}

int restore_item_visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int* changed) {
    if (length != 16) return 1;
    auto* r = static_cast<RestorePass*>(argument);
    // Noted for restore_list, whose fixup must find this item again after its bytes have moved.
    r->item_tag = tag;
    restore_value(r, data);
    *changed = 1;
    return 1;
}

bool load_values(std::vector<VarEntry>* out) {
    MemHandle b = exrec_load_record(g_vs.values_rec);
    if (!b) return false;
    int32_t size = exrec_record_size(g_vs.values_rec);
    auto* p = static_cast<const uint8_t*>(mem_lock(b));
    // Multiplied in 64 bits, so a damaged count cannot wrap round to the record's size and send
    // the loop past the block.
    uint64_t want = static_cast<uint64_t>(g_vs.values_count) * EXV_STRIDE;
    bool ok = p && size >= 0 && size <= mem_get_size(b) &&
              (want == static_cast<uint64_t>(size) || (g_vs.values_count == 0 && size <= 2));
    for (uint32_t k = 0; ok && k < g_vs.values_count; ++k) {
        const uint8_t* e = p + k * EXV_STRIDE;
        // The scope is put together from its halves: low 0x0002 and high 0x0005 give 0x00050002.
        VarEntry v{static_cast<uint32_t>(mem_get_u16(e)) | (static_cast<uint32_t>(mem_get_u16(e + 2)) << 16),
                   mem_get_u16(e + 4), {}};
        std::memcpy(v.value.bytes, e + 6, 16);
        // Entries out of order or twice are damage; only the first of a key is kept.
        if (v.id == 0 || (!out->empty() && !exv_key_less(out->back().scope, out->back().id, v.scope, v.id))) continue;
        out->push_back(v);
    }
    if (p) mem_unlock(b);
    exrec_release_record(g_vs.values_rec);
    return ok;
}

// The lists the array's slots held, rebuilt with the others; a record of a
// player that kept none has none.
void restore_array_lists(RestorePass* r) {
    if (!g_vs.array_rec) return;
    struct Ctx {
        static int visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
            if (length != 16 || tag < 1 || tag > EXARRAY_SLOTS || !ev_type_is_list(data[1])) return 1;
            auto* r = static_cast<RestorePass*>(argument);
            uint8_t bytes[16];
            // A copy is worked on, because the record should keep its saved numbers until the next
            // save replaces it.
            std::memcpy(bytes, data, 16);
            check_stored(bytes);
            if (!ev_type_is_list(bytes[1])) return 1;
            // restore_list adds one entry to held when it succeeds, so an unchanged count means
            // that the list could not be rebuilt.
            const size_t held = r->held.size();
            restore_list(r, bytes, false);
            if (r->held.size() == held) return 1;   // nothing to rebuild it from
            r->array_lists.push_back({tag - 1, r->held.back().first, r->held.back().second});
            // The reference moves to array_lists. Left in held, it would be freed by apply_fixups
            // before restore_array could store it.
            r->held.pop_back();
            return 1;
        }
    };
    exrec_enumerate_items(g_vs.array_rec, Ctx::visit, r);
}

void restore_array(RestorePass* r) {
    // Lists come from the queue built earlier, with their new slots set before use; the other
    // values are read from the record below.
    for (auto& a : r->array_lists) {
        set_slot(a.value.bytes, a.slot);
        own_element_texts(&a.value);
        ScriptValue args[2], result;
        ev_value_set_int(a.index, &args[0]);
        args[1] = a.value;
        sf_array_set(&result, 2, args);
        ev_value_free(&result);
        ev_value_free(&a.value);   // the slot holds its own reference now
    }
    r->array_lists.clear();
    if (!g_vs.array_rec) return;
    struct Ctx {
        static int visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
            if (length != 16 || tag < 1 || tag > EXARRAY_SLOTS) return 1;
            uint8_t bytes[16];
            std::memcpy(bytes, data, 16);
            check_stored(bytes);
            // Lists were stored by the loop above; setting them from here would use the saved slot
            // number.
            if (ev_type_is_list(bytes[1])) return 1;
            if (bytes[1] == EV_SYMBOL) restore_symbol(static_cast<RestorePass*>(argument), bytes);
            ScriptValue args[2], result;
            ev_value_set_int(tag - 1, &args[0]);
            std::memcpy(args[1].bytes, bytes, 16);
            sf_array_set(&result, 2, args);
            ev_value_free(&result);
            return 1;
        }
    };
    exrec_enumerate_items(g_vs.array_rec, Ctx::visit, r);
}

// Senders of a past run are meaningless in this one.
void clear_event_senders(RestorePass* r) {
    if (!g_event_hooks.clear_sender) return;
    for (auto& [value, slot] : r->events) {
        // The slot is written into a copy, so the entry kept for the fixups still has its saved
        // number.
        ScriptValue v = value;
        set_slot(v.bytes, slot);
        g_event_hooks.clear_sender(&v);
    }
}

void restore_event_store() {
    if (!g_event_hooks.restore) return;
    MemHandle b = g_vs.event_store_rec ? exrec_load_record(g_vs.event_store_rec) : 0;
    const int32_t size = b ? exrec_record_size(g_vs.event_store_rec) : 0;
    auto* p = b ? static_cast<const uint8_t*>(mem_lock(b)) : nullptr;
    const bool ok = p && size > 0 && size <= mem_get_size(b);
    // The hook is called without a saved form as well, with null and 0, so the module can start
    // empty.
    g_event_hooks.restore(ok ? p : nullptr, ok ? static_cast<uint32_t>(size) : 0);
    if (p) mem_unlock(b);
    if (b) exrec_release_record(g_vs.event_store_rec);
}

// The plug-in objects come back once the values have.
void restore_objects() {
    // Unlike the event hook, this one is left alone when there is no record to read.
    if (!g_object_hooks.restore || !g_vs.objects_rec || !record_exists(g_vs.objects_rec)) return;
    MemHandle b = exrec_load_record(g_vs.objects_rec);
    const int32_t size = b ? exrec_record_size(g_vs.objects_rec) : 0;
    auto* p = b ? static_cast<const uint8_t*>(mem_lock(b)) : nullptr;
    if (p && size > 0 && size <= mem_get_size(b)) g_object_hooks.restore(p, static_cast<uint32_t>(size));
    if (p) mem_unlock(b);
    if (b) exrec_release_record(g_vs.objects_rec);
}

int restore(ModuleStateMessage* m) {
    if (m->state_size != EXVAR_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    read_state(m->state);
    std::vector<VarEntry> values;
    // Loaded into a local table, so damage in the record is found before g_values is touched.
    if (!load_values(&values)) {
        g_vs = VarState{};
        return EV_ERR_NO_MEMORY;
    }
    // Text records are read through this source, so it has to be set before the first text is
    // locked.
    evtext_set_source(EV_TEXT_RECORD, evrec_source());
    g_values = std::move(values);
    exv_values_replaced();
    exv_values_moved();
    g_live = true;
    RestorePass r;
    symd_init(&r.temp);
    MemHandle tb = g_vs.sym_index_rec ? exrec_load_record(g_vs.sym_index_rec) : 0;
    MemHandle pb = g_vs.sym_names_rec ? exrec_load_record(g_vs.sym_names_rec) : 0;
    const bool created = tb && pb && symd_create(&r.temp) == 0;
    if (created) {
        // Attaching takes blocks over, while the loaded ones still belong to the record file; the
        // dictionary therefore gets duplicates.
        MemHandle tc = mem_duplicate(tb), pc = mem_duplicate(pb);
        uint32_t ts = static_cast<uint32_t>(exrec_record_size(g_vs.sym_index_rec));
        uint32_t ps = static_cast<uint32_t>(exrec_record_size(g_vs.sym_names_rec));
        if (tc && pc && symd_attach(&r.temp, tc, ts, pc, ps) == 0) {
            r.have_temp = true;
        } else {
            mem_free(tc);
            mem_free(pc);
        }
    }
    if (tb) exrec_release_record(g_vs.sym_index_rec);
    if (pb) exrec_release_record(g_vs.sym_names_rec);
    list_store_clear_marks();
    list_restore_begin();
    // Fixups remember the addresses of these values, so nothing may insert into g_values from here
    // until apply_fixups is done.
    for (VarEntry& e : g_values) restore_value(&r, e.value.bytes);
    for (uint16_t rec : {g_vs.event_values_rec, g_vs.preroll_rec}) {
        r.item_record = rec;
        if (rec) exrec_enumerate_items(rec, restore_item_visit, &r);
    }
    r.item_record = 0;
    // The array's lists must be rebuilt between list_restore_begin and list_restore_end like the
    // others, though they enter their slots later.
    restore_array_lists(&r);
    while (!r.nested.empty()) {
        ScriptValue n = r.nested.front();
        r.nested.pop_front();
        // A list that a variable, an item or an earlier entry already brought back needs no second
        // rebuild through the queue.
        if (r.restored.count(static_cast<int32_t>(ev_get_word(&n)))) continue;
        restore_list(&r, n.bytes, false);
    }
    list_restore_end();
    // This runs before apply_fixups, which drops the nested references; an event held by nothing
    // else could be gone after that.
    clear_event_senders(&r);
    apply_fixups(&r);
    // Follows the fixups, as it stores lists by their new slots, and precedes the end of the
    // temporary dictionary, which its symbols need.
    restore_array(&r);
    if (created) symd_destroy(&r.temp);
    restore_event_store();
    restore_objects();
    exv_changed_sets_alloc();
    return 0;
}

// ---- creating, closing, deleting ---------------------------------------------

int create() {
    evtext_set_source(EV_TEXT_RECORD, evrec_source());
    g_values.clear();
    exv_values_replaced();
    exv_values_moved();
    g_vs = VarState{};
    g_vs.next_rt = EXVAR_FIRST_RUNTIME;
    // The plug-in objects' record is not made here; save_objects creates it when there is
    // something to keep.
    uint16_t* records[] = {&g_vs.values_rec, &g_vs.sym_names_rec, &g_vs.sym_index_rec, &g_vs.list_store_rec,
                           &g_vs.event_store_rec, &g_vs.list_contents_rec, &g_vs.rt_names_rec,
                           &g_vs.entry_texts_rec, &g_vs.event_values_rec, &g_vs.preroll_rec,
                           &g_vs.response_lists_rec, &g_vs.array_rec};
    for (uint16_t* r : records)
        if (!(*r = exrec_new_record())) return rm_last_error() ? rm_last_error() : EV_ERR_NO_MEMORY;
    // Set after every record was had. On a failure the numbers obtained so far stay in g_vs, where
    // free_store can find and delete them.
    g_live = true;
    exv_changed_sets_alloc();
    return 0;
}

int release_item_visit(uint16_t, uint8_t* data, uint16_t length, void*, int*) {
    if (length != 16) return 1;
    ScriptValue v;
    std::memcpy(v.bytes, data, 16);
    // Releases the record or list reference behind the item; the item itself goes when its record
    // is deleted.
    exv_release_stored(&v);
    return 1;
}

int release_array_item_visit(uint16_t, uint8_t* data, uint16_t length, void*, int*) {
    if (length != 16 || ev_type_is_list(data[1])) return 1;
    ScriptValue v;
    std::memcpy(v.bytes, data, 16);
    exv_release_stored(&v);
    return 1;
}

// Forgets the in-memory store; deletes its records too when `erase`.
void free_store(bool erase) {
    exv_forget_lent();
    exv_settle();
    for (VarEntry& e : g_values) {
        if (erase) exv_release_stored(&e.value);
        else if (ev_is_list_type(&e.value)) ev_value_free(&e.value);
    }
    g_values.clear();
    exv_values_replaced();
    exv_values_moved();
    if (erase) {
        // What the items hold is released while they can still be read, before the loop below
        // deletes their records.
        for (uint16_t r : {g_vs.event_values_rec, g_vs.preroll_rec})
            if (r) exrec_enumerate_items(r, release_item_visit, nullptr);
        // The array's saved lists are only names of lists its slots hold
        // (released with the slots below); its texts are its own.
        if (g_vs.array_rec) exrec_enumerate_items(g_vs.array_rec, release_array_item_visit, nullptr);
        // Must precede the deletion of the list store record, which is the only place these
        // numbers are read from. Records already released with an array item are passed over.
        delete_records(read_list_text_records());
        for (uint16_t r : {g_vs.values_rec, g_vs.sym_names_rec, g_vs.sym_index_rec, g_vs.list_store_rec,
                           g_vs.event_store_rec, g_vs.list_contents_rec, g_vs.rt_names_rec, g_vs.entry_texts_rec,
                           g_vs.event_values_rec, g_vs.preroll_rec, g_vs.response_lists_rec, g_vs.array_rec,
                           g_vs.objects_rec})
            if (record_exists(r)) exrec_delete_record(r);
        exarray_free();
        g_vs = VarState{};
    }
    exv_changed_sets_free();
    g_live = false;
}

void record_change(uint32_t, uint16_t id) { exvar_mark_changed(id); }

// The interpreter's side of the store.
int find_runtime(const char* name) { return exvar_find_variable(exv_current_scope(), name); }
// The icon's own variables first, then those of its file.
int find_user(NodeId icon, const char* name) {
    // An id whose low half is zero names a file and not an icon, so the first lookup is left out
    // for it. Icon 0x00050002 is tried first, then its file 0x00050000; icon 0 falls back to the
    // current scope.
    int id = icon & 0xFFFF ? var_find_user(icon, name) : 0;
    return id ? id : var_find_user(icon ? icon & 0xFFFF0000u : exv_current_scope(), name);
}
int name_of(uint16_t id, char* buffer, int size) {
    // Kind 3 ids are run-time variables, whose names are in the store's own record; other ids are
    // named by the scope's file.
    if (var_kind_of(id) == 3) return exvar_runtime_name(id, buffer, size);
    return var_name(exv_current_scope(), id, buffer, size);
}
int get_value(NodeId scope, NodeId icon, uint16_t id, ScriptValue* out) {
    exvar_get_value(scope, id, icon, out);
    // Always reports success, so the interpreter has to judge by the value in out and not by the
    // result.
    return 0;
}
int set_value(NodeId scope, NodeId icon, uint16_t id, const ScriptValue* value) {
    return exvar_set_value(scope, id, icon, value) ? 0 : EV_ERR_OUT_OF_MEMORY;
}
int append_text(NodeId scope, NodeId icon, uint16_t id, const char* text) {
    return exvar_append_text(scope, id, icon, text);
}
int place_of(NodeId scope, uint16_t id, EvPlace* out) { return exvar_place_of(scope, id, out); }
const EvVariableStore kInterpreterStore = {find_runtime, find_user,   name_of,  get_value,
                                           set_value,    append_text, place_of, exvar_place_written};

// Reset by Initialize, in this order (the inactivity target is cleared by
// its own module between the two groups).
constexpr uint16_t kResetFirst[] = {SVID_JudgedInteractions, SVID_JudgedResponses, SVID_TotalCorrect,
                                    SVID_TotalWrong, SVID_FirstTryCorrect, SVID_FirstTryWrong, SVID_SearchPath};
constexpr uint16_t kResetThen[] = {SVID_ObjectMoved, SVID_ObjectMovedID, SVID_ObjectClickedID, SVID_ObjectClicked,
                                   SVID_WordClicked, SVID_LineClicked, SVID_ParagraphClicked, SVID_ObjectOver,
                                   SVID_ObjectOverID, SVID_GlobalTempo, SVID_EventQueue};

}  // namespace

int exvar_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
        case EXOP_INIT: {
            // Lets go of the store in memory but keeps its records, which may belong to a saved
            // run.
            free_store(false);
            if (g_event_hooks.init) g_event_hooks.init();
            m->state_size = EXVAR_STATE_SIZE;
            int rc = create();
            // A half-made store is erased, so the records it did get are not left behind in the
            // file.
            if (rc) free_store(true);
            else if (m->state) write_state(m->state);
            return rc;
        }
        case EXOP_RESTORE: {
            free_store(false);
            if (g_event_hooks.init) g_event_hooks.init();
            g_vs = VarState{};
            int rc = restore(m);
            // The records are kept after a failed restore; only the state in memory is dropped.
            if (rc) free_store(false);
            return rc;
        }
        case EXOP_SAVE: return save(m);
        case EXOP_CLOSE:
            if (g_event_hooks.close) g_event_hooks.close();
            free_store(false);
            return 0;
        case EXOP_DELETE:
            if (g_event_hooks.close) g_event_hooks.close();
            free_store(true);
            // Comes after the store has let its values go, so no variable still refers to the
            // objects being forgotten.
            if (g_object_hooks.forget) g_object_hooks.forget(1);
            return 0;
        default: return 0;
    }
}

int exvar_initialize_all() {
    free_store(true);
    // A failure is remembered but does not stop the work: the system variables are still reset,
    // and the error is returned at the end.
    int rc = create();
    for (uint16_t id : kResetFirst) {
        sysvar_reset(id);
        // Noted after the reset, so expressions that watch the variable are evaluated with its new
        // value.
        extrig_note_variable_changed(0, id);
    }
    if (const SysvarSetters* s = sysvar_get_setters(); s->clear_timeout_target) s->clear_timeout_target();
    for (uint16_t id : kResetThen) {
        sysvar_reset(id);
        extrig_note_variable_changed(0, id);
    }
    return rc;
}

int exvar_register() {
    // Passes each change to exvar_mark_changed by id alone; the scope is not used.
    extrig_set_change_recorder(record_change);
    ev_set_variable_store(&kInterpreterStore);
    return ex_register_module(EXMOD_VARIABLES, exvar_module_state);
}

// The hooks are copied, so the caller's structure need not outlive the call.
void exvar_set_event_hooks(const ExvarEventHooks* hooks) { g_event_hooks = hooks ? *hooks : ExvarEventHooks{}; }

const ExvarEventHooks* exvar_get_event_hooks() { return &g_event_hooks; }

void exvar_set_object_hooks(const ExvarObjectHooks* hooks) {
    g_object_hooks = hooks ? *hooks : ExvarObjectHooks{};
}

const ExvarObjectHooks* exvar_get_object_hooks() { return &g_object_hooks; }
