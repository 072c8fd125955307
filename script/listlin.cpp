// Linear lists, and the runs of elements that property lists are made of:
// element order, search, element changes with their holder bookkeeping,
// sorting.
#include <algorithm>
#include <cstring>

#include "script/listint.h"

namespace {

// Keeps script values as raw bytes in an element table and builds the linear list's operations on
// it. A change generally checks range and cycles, copies the value, writes the bytes, updates the
// holder records and frees the old value. The listpart functions work on one part and return
// codes; the lin_ wrappers hand them the names part and mark the list changed. The plain functions
// at the end are a shortcut for integers, reals and symbols. Element indices start at 1.
const ScriptValue kEmpty = {};

ScriptValue load(const void* p) {
    ScriptValue v;
    std::memcpy(v.bytes, p, sizeof v.bytes);
    return v;
}

// The table's compare: key spec 1 sorts descending.
int table_compare(const void* a, const void* b, uint32_t key_spec) {
    ScriptValue va = load(a), vb = load(b);
    int c = list_element_compare(&va, &vb);
    return key_spec == 1 ? -c : c;
}

// The value as the list will hold it: a copy (its own text or reference).
int copy_in(ScriptValue* out, const ScriptValue* value) {
    int code = ev_value_copy(out, value);
    if (code == EV_ERR_NO_MEMORY) ev_value_free(out);
    return code;
}

}  // namespace

bool listelem_is_number(const ScriptValue* v) { return ev_type(v) != EV_STRING && ev_type(v) != EV_SYMBOL; }

// A type that is neither integer nor real counts as 0.0, so it compares equal to a numeric 0.
double listelem_number(const ScriptValue* v) {
    if (ev_type(v) == EV_INT) return ev_get_int(v);
    if (ev_type(v) == EV_REAL) return ev_get_real(v);
    return 0.0;
}

// A string comes back as the same bytes, sharing the caller's text; other types are converted in a
// local copy. The result is therefore freed only when the original was no string.
ScriptValue listelem_as_string(const ScriptValue* v) {
    ScriptValue s = *v;
    if (ev_type(v) == EV_STRING) return s;
    ev_value_convert(&s, EV_STRING);
    return s;
}

// The order behind searching and sorted insertion: lists come after everything else and compare
// with each other by element count alone, numbers compare by value, and other pairs as text. So
// integer 3 equals real 3.0, but 3 against a string is turned into text first.
int list_element_compare(const ScriptValue* a, const ScriptValue* b) {
    bool la = ev_is_list_type(a), lb = ev_is_list_type(b);
    if (la && lb) {
        int32_t na = list_value_count(a), nb = list_value_count(b);
        return na < nb ? -1 : na > nb ? 1 : 0;
    }
    if (la) return 1;
    if (lb) return -1;
    if (listelem_is_number(a) && listelem_is_number(b)) {
        double x = listelem_number(a), y = listelem_number(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    ScriptValue sa = listelem_as_string(a), sb = listelem_as_string(b);
    int c = ev_string_compare(&sa, &sb);
    if (ev_type(a) != EV_STRING) ev_value_free(&sa);
    if (ev_type(b) != EV_STRING) ev_value_free(&sb);
    return c;
}

// Records this list as a holder when the element is itself a current list. A list with slot 0 has
// no slot to record, so nothing is noted for it.
void listelem_held(ListObject* list, const ScriptValue* element) {
    if (!list->slot) return;
    if (int32_t slot = list_value_is_current(element)) liststore_hold(slot, 2, list->slot, 0);
}

// Must mirror listelem_held argument for argument, and run before the element is freed, because
// the slot is looked up through the element's own value.
void listelem_unheld(ListObject* list, const ScriptValue* element) {
    if (!list->slot) return;
    if (int32_t slot = list_value_is_current(element)) liststore_unhold(slot, 2, list->slot, 0);
}

// A sort_order of 0 means no known order, 1 ascending, 2 descending. With table_compare,
// wbs_find_sorted follows the same order as list_element_compare.
int listpart_create(ListPart* part) {
    part->sort_order = 0;
    return wbs_create(&part->elements, 16, table_compare);
}

int32_t listpart_count(const ListPart* part) { return static_cast<int32_t>(wbs_get_count(&part->elements)); }

// Hands out the element's bytes without a copy of its text or reference, so out is only borrowed
// while the element stays in the list. A bad index returns 0 and leaves out alone.
int listpart_read(const ListPart* part, int32_t i, ScriptValue* out) {
    if (i < 1 || i > listpart_count(part)) return 0;
    return wbs_get_item(const_cast<ElementTable*>(&part->elements), static_cast<uint32_t>(i), out->bytes);
}

namespace {

// Room for one more element in the table's block.  A list grows by as much
// again when an append finds its block full (the element tables' own rule
// adds a quarter), so a list built one element at a time is copied a third
// as often; the room is kept until an operation of the table's own (insert,
// delete) sizes the block again.  False when the larger block is refused:
// the table's own rule then has its try.
bool room_to_append(ElementTable* t) {
    const int64_t need = (static_cast<int64_t>(t->count) + 1) << t->log2_stride;
    const int64_t have = mem_get_size(t->block);
    if (need <= have) return true;
    const int64_t most = static_cast<int64_t>(LIST_MAX_ELEMENTS) << t->log2_stride;
    // With a stride of 16 bytes and 16 elements in a 256-byte block, need is 17 * 16 = 272 and the
    // block grows to max(272, 512) = 512 bytes, room for 32. LIST_MAX_ELEMENTS caps the growth.
    const int64_t roomy = std::min(most, std::max(need, 2 * have));
    return mem_realloc(t->block, static_cast<int32_t>(roomy), 0) != 0;
}

}  // namespace

// Stores the bytes as they are: no copy, no holder record, no change to sort_order. On success the
// list owns what the value owned; on failure the caller must still free it.
int listpart_append_raw(ListPart* part, const ScriptValue* value) {
    ElementTable* t = &part->elements;
    if (t->block && !t->lock_count && t->element_size == sizeof value->bytes && t->count < LIST_MAX_ELEMENTS &&
        room_to_append(t)) {
        if (auto* base = static_cast<uint8_t*>(mem_peek(t->block))) {
            std::memcpy(base + (static_cast<size_t>(t->count) << t->log2_stride), value->bytes, sizeof value->bytes);
            ++t->count;
            return 1;
        }
    }
    return wbs_append(t, value->bytes) != 0;
}

// Overwrites bytes only. The old element is neither unheld nor freed, so the caller must have read
// it first or know that it owns nothing.
int listpart_write_raw(ListPart* part, int32_t i, const ScriptValue* value) {
    return wbs_set_item(&part->elements, static_cast<uint32_t>(i), value->bytes);
}

// A to outside 1 to count means the last element, which is why callers may pass 0. A from outside
// the part gives 0, as does an empty part.
int32_t listpart_find(ListPart* part, int32_t from, int32_t to, const ScriptValue* value) {
    int32_t n = listpart_count(part);
    if (to < 1 || to > n) to = n;
    if (from < 1 || from > n || from > to) return 0;
    if (part->sort_order && from == 1) {
        uint32_t spec = part->sort_order == 2 ? 1 : 0;
        auto found = static_cast<int32_t>(wbs_find_sorted(&part->elements, value->bytes, nullptr, spec));
        // The sorted search may land on any of several equal elements, hence the walk back: with
        // equals at 3, 4 and 5 and a hit at 4, found becomes 3. If that first one lies beyond to,
        // there is no match in range.
        ScriptValue e;
        while (found > 1 && listpart_read(part, found - 1, &e) && list_element_compare(&e, value) == 0) --found;
        return found <= to ? found : 0;
    }
    for (int32_t i = from; i <= to; ++i) {
        ScriptValue e;
        if (listpart_read(part, i, &e) && list_element_compare(&e, value) == 0) return i;
    }
    return 0;
}

int listpart_set_at(ListObject* list, ListPart* part, int32_t i, const ScriptValue* value) {
    if (i < 1 || i > LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    if (i > listpart_count(part)) return listpart_insert_at(list, part, i, value);
    ScriptValue old;
    listpart_read(part, i, &old);
    if (ev_values_equal(&old, value)) return LIST_UNCHANGED;
    // Cycle check and copy come before the first write, so a refusal leaves the old element in
    // place.
    if (liststore_makes_cycle(value, list->slot)) return EV_ERR_BAD;
    ScriptValue copy;
    if (int code = copy_in(&copy, value)) return code;
    listpart_write_raw(part, i, &copy);
    listelem_unheld(list, &old);
    listelem_held(list, &copy);
    ev_value_free(&old);
    return 0;
}

// Moves the value in instead of copying it. With *replaced 1 the list has taken over its text or
// reference and the caller must not free it; with 0 the caller still owns it, whether it was
// copied or refused.
int listpart_put_at(ListObject* list, ListPart* part, int32_t i, ScriptValue* value, int* replaced) {
    *replaced = 0;
    if (i < 1 || i > LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    ScriptValue old;
    if (i > listpart_count(part) || !listpart_read(part, i, &old) ||
        (ev_type(value) == EV_STRING && ev_text_kind(value) == EV_TEXT_POINTER))
        return listpart_set_at(list, part, i, value);   // the caller keeps its value
    if (liststore_makes_cycle(value, list->slot)) return EV_ERR_BAD;
    listpart_write_raw(part, i, value);
    listelem_unheld(list, &old);
    listelem_held(list, value);
    ev_value_free(&old);
    *replaced = 1;
    return 0;
}

int listpart_get_at(ListPart* part, int32_t i, ScriptValue* out) {
    ScriptValue e;
    if (!listpart_read(part, i, &e)) {
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    return ev_value_copy(out, &e);
}

int listpart_init(ListObject* list, ListPart* part, int32_t n, const ScriptValue* value) {
    if (n > LIST_MAX_ELEMENTS) n = LIST_MAX_ELEMENTS;
    if (n <= 0) return 0;
    // Other types go in as one run of identical bytes, all zero for a null value. Strings and
    // lists are copied once per element, because each element is later freed by itself.
    if (!value || !(ev_type(value) == EV_STRING || ev_is_list_type(value))) {
        return wbs_append_many(&part->elements, static_cast<uint32_t>(n), value ? value->bytes : kEmpty.bytes)
                   ? 0
                   : EV_ERR_NO_MEMORY;
    }
    if (liststore_makes_cycle(value, list->slot)) return EV_ERR_BAD;
    for (int32_t k = 0; k < n; ++k) {
        ScriptValue copy;
        if (int code = copy_in(&copy, value)) return code;
        if (!listpart_append_raw(part, &copy)) {
            ev_value_free(&copy);
            return EV_ERR_NO_MEMORY;
        }
        listelem_held(list, &copy);
    }
    return 0;
}

int listpart_insert_at(ListObject* list, ListPart* part, int32_t i, const ScriptValue* value) {
    int32_t n = listpart_count(part);
    if (i < 1 || i > LIST_MAX_ELEMENTS || n >= LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    if (liststore_makes_cycle(value, list->slot)) return EV_ERR_BAD;
    ScriptValue copy;
    if (int code = copy_in(&copy, value)) return code;
    bool ok;
    if (i > n) {
        ScriptValue zero;
        ev_value_set_int(0, &zero);
        // Past the end, integer zeros fill the gap: with 3 elements and i = 6, 6 - 1 - 3 = 2 zeros
        // are added and the value lands at 6. After a failure, deleting from the tail brings the
        // count back to n.
        ok = (i - 1 == n || wbs_append_many(&part->elements, static_cast<uint32_t>(i - 1 - n), zero.bytes)) &&
             listpart_append_raw(part, &copy);
        while (!ok && listpart_count(part) > n) wbs_delete(&part->elements, wbs_get_count(&part->elements));
    } else {
        ok = wbs_insert(&part->elements, static_cast<uint32_t>(i), copy.bytes);
    }
    if (!ok) {
        ev_value_free(&copy);
        return EV_ERR_NO_MEMORY;
    }
    listelem_held(list, &copy);
    return 0;
}

int listpart_append(ListObject* list, ListPart* part, const ScriptValue* value) {
    if (listpart_count(part) >= LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    if (liststore_makes_cycle(value, list->slot)) return EV_ERR_BAD;
    ScriptValue copy;
    if (int code = copy_in(&copy, value)) return code;
    if (!listpart_append_raw(part, &copy)) {
        ev_value_free(&copy);
        return EV_ERR_NO_MEMORY;
    }
    // The new last element may break the recorded order, so it is dropped here;
    // listpart_add_sorted saves it beforehand and puts it back.
    part->sort_order = 0;
    listelem_held(list, &copy);
    return 0;
}

int listpart_delete_at(ListObject* list, ListPart* part, int32_t i) {
    ScriptValue old;
    if (!listpart_read(part, i, &old)) return EV_ERR_BAD;
    wbs_delete(&part->elements, static_cast<uint32_t>(i));
    listelem_unheld(list, &old);
    ev_value_free(&old);
    return 0;
}

// Returns the new index, or 0 on failure. Ascending, adding 4 to 2, 4, 7 stops at i = 2, ahead of
// its equal; descending, adding 5 to 7, 4, 2 also gives 2. A value that finds no such place, or a
// part without an order, takes the append.
int32_t listpart_add_sorted(ListObject* list, ListPart* part, const ScriptValue* value) {
    int32_t n = listpart_count(part);
    if (n >= LIST_MAX_ELEMENTS) return 0;
    int order = part->sort_order;
    if (order == 1 || order == 2) {
        for (int32_t i = 1; i <= n; ++i) {
            ScriptValue e;
            listpart_read(part, i, &e);
            int c = list_element_compare(&e, value);
            if (order == 1 ? c >= 0 : c <= 0) return listpart_insert_at(list, part, i, value) == 0 ? i : 0;
        }
    }
    if (listpart_append(list, part, value) != 0) return 0;
    part->sort_order = order;
    return listpart_count(part);
}

// Element k+1 becomes the old element permutation[k], along the cycles of
// the permutation with one element held aside per cycle.
void listpart_permute(ListPart* part, const std::vector<uint32_t>& permutation) {
    // With a, b, c and permutation 3, 1, 2: a is set aside, c goes to 1, b to 3, and a closes the
    // cycle at 2, giving c, a, b. Each number from 1 to the size must occur once, or a cycle might
    // never return to its start.
    std::vector<uint8_t> done(permutation.size(), 0);
    for (size_t start = 0; start < permutation.size(); ++start) {
        if (done[start]) continue;
        ScriptValue aside;
        listpart_read(part, static_cast<int32_t>(start + 1), &aside);
        size_t k = start;
        for (;;) {
            done[k] = 1;
            size_t from = permutation[k] - 1;
            if (from == start) {
                listpart_write_raw(part, static_cast<int32_t>(k + 1), &aside);
                break;
            }
            ScriptValue moved;
            listpart_read(part, static_cast<int32_t>(from + 1), &moved);
            listpart_write_raw(part, static_cast<int32_t>(k + 1), &moved);
            k = from;
        }
    }
}

// The search includes *index itself, so a caller going on after a hit must add 1 first. out
// borrows the element's bytes.
int listpart_next_list_item(ListPart* part, int32_t* index, ScriptValue* out) {
    for (int32_t i = *index < 1 ? 1 : *index, n = listpart_count(part); i <= n; ++i) {
        ScriptValue e;
        if (listpart_read(part, i, &e) && ev_is_list_type(&e)) {
            *index = i;
            *out = e;
            return 1;
        }
    }
    return 0;
}

// ---- the linear list's operation table ---------------------------------------

namespace {

int lin_find(ListObject* l, int32_t from, int32_t to, const ScriptValue* v) { return listpart_find(&l->names, from, to, v); }

int lin_changed(ListObject* l, int code) {
    if (code == LIST_UNCHANGED) return 0;
    if (code == 0) list_value_changed(l->slot);
    return code;
}

int lin_set_at(ListObject* l, int32_t i, const ScriptValue* v) { return lin_changed(l, listpart_set_at(l, &l->names, i, v)); }
int lin_put_at(ListObject* l, int32_t i, ScriptValue* v, int* replaced) {
    return lin_changed(l, listpart_put_at(l, &l->names, i, v, replaced));
}
int lin_get_at(ListObject* l, int32_t i, ScriptValue* out) { return listpart_get_at(&l->names, i, out); }
int32_t lin_count(ListObject* l) { return listpart_count(&l->names); }
int lin_init(ListObject* l, int32_t n, const ScriptValue* v) { return listpart_init(l, &l->names, n, v); }
int lin_sort(ListObject* l, int order) {
    std::vector<uint32_t> permutation;
    if (!listpart_sort_order(&l->names, order, &permutation)) return 0;
    listpart_permute(&l->names, permutation);
    // Recorded only after the elements have moved, since listpart_find relies on it for its sorted
    // search.
    l->names.sort_order = order;
    list_value_changed(l->slot);
    return 0;
}
int32_t lin_add_sorted(ListObject* l, const ScriptValue* v) {
    int32_t at = listpart_add_sorted(l, &l->names, v);
    if (at) list_value_changed(l->slot);
    return at;
}
int lin_insert_at(ListObject* l, int32_t i, const ScriptValue* v) { return lin_changed(l, listpart_insert_at(l, &l->names, i, v)); }
int lin_append(ListObject* l, const ScriptValue* v) { return lin_changed(l, listpart_append(l, &l->names, v)); }
int lin_delete_at(ListObject* l, int32_t i) { return lin_changed(l, listpart_delete_at(l, &l->names, i)); }
int lin_next_list_item(ListObject* l, int32_t* index, ScriptValue* out) { return listpart_next_list_item(&l->names, index, out); }

}  // namespace

int listtext_text(ListObject* list, ListTextJob* job);
int listtext_items(ListObject* list, ListTextJob* job);
int listtext_item(ListObject* list, ListTextJob* job, int32_t i, int more);

// The entries are positional and must keep the field order of ListOps; listtext_text and
// listtext_items share a signature, so swapping them would still compile.
const ListOps list_linear_ops = {listtext_text, listtext_items, listtext_item, lin_find,   lin_set_at,
                                 lin_put_at,    lin_get_at,     lin_count,     lin_init,   lin_sort,
                                 lin_add_sorted, lin_insert_at, lin_append,    lin_delete_at, lin_next_list_item};

namespace {

bool is_plain(const ScriptValue* v) {
    uint8_t t = ev_type(v);
    return t == EV_INT || t == EV_REAL || t == EV_SYMBOL;
}

}  // namespace

ListObject* list_value_linear(const ScriptValue* list) {
    if (ev_type(list) != EV_LIST) return nullptr;
    ListObject* l = list_value_object(list);
    return l && l->kind == EV_LIST ? l : nullptr;
}

int list_linear_get_plain(ListObject* l, int32_t i, ScriptValue* out) {
    return listpart_read(&l->names, i, out) && is_plain(out) ? 1 : 0;
}

// As listpart_set_at with a plain value: over a plain element (nothing to
// release or unhold, no cycle possible), or appended just past the end.
int list_linear_put_plain(ListObject* l, int32_t i, const ScriptValue* value) {
    if (!is_plain(value)) return 0;
    ListPart* part = &l->names;
    const int32_t n = listpart_count(part);
    if (i == n + 1 && n < LIST_MAX_ELEMENTS) return listpart_append_raw(part, value) ? 2 : 0;
    ScriptValue old;
    if (i < 1 || i > n || !listpart_read(part, i, &old) || !is_plain(&old)) return 0;
    if (ev_values_equal(&old, value)) return 1;
    listpart_write_raw(part, i, value);
    return 2;
}

// Appends using the block address and size the caller already has. Both must describe the present
// block, so they have to be fetched again once it has moved or been resized. A 0 means nothing was
// stored.
int list_linear_append_known(ListObject* l, int32_t i, const ScriptValue* value, uint8_t* base, int64_t have) {
    ElementTable* t = &l->names.elements;
    const uint32_t n = t->count;
    if (static_cast<uint32_t>(i) != n + 1 || n >= LIST_MAX_ELEMENTS || !is_plain(value) || !base || !t->block ||
        t->element_size != sizeof value->bytes)
        return 0;
    // A full block is listpart_append_raw's to grow.
    const int64_t need = (static_cast<int64_t>(n) + 1) << t->log2_stride;
    if (need > have) return 0;
    std::memcpy(base + (static_cast<size_t>(n) << t->log2_stride), value->bytes, sizeof value->bytes);
    t->count = n + 1;
    return 2;
}

int32_t list_linear_slot(const ListObject* l) { return l->slot; }

const ElementTable* list_linear_elements(const ListObject* l) { return &l->names.elements; }

// A return of 0 leaves *code untouched, so the caller can still take the general path; 1 means
// done, changed or not.
int list_linear_set_plain(ListObject* l, int32_t i, const ScriptValue* value, int* code) {
    int done = list_linear_put_plain(l, i, value);
    if (done == 2) list_value_changed(l->slot);
    if (done) *code = 0;
    return done ? 1 : 0;
}

int list_value_get_plain(const ScriptValue* list, int32_t i, ScriptValue* out) {
    ListObject* l = list_value_linear(list);
    return l && list_linear_get_plain(l, i, out);
}

int list_value_set_plain(const ScriptValue* list, int32_t i, const ScriptValue* value, int* code) {
    ListObject* l = list_value_linear(list);
    return l && list_linear_set_plain(l, i, value, code);
}
