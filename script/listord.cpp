// Orders taken from one list and applied to others, searches from a
// start, the value part of property lists, filled lists and coordinates:
// what the list functions need beyond the kinds' operation tables.
#include <algorithm>

#include "script/listint.h"

namespace {

// Resolves a list value to its object, then works on the part or coordinates that its kind uses.
// Property lists and events keep names and values in two parallel parts, so an order is applied to
// both; rectangles and points keep plain integers instead of parts. An order is read from one list
// as a permutation of 1-based positions and can then be applied to others with the same count.
// Functions that alter a list mark it changed once the change is made.
bool is_prop(const ListObject* l) { return l->kind == EV_PROPLIST || l->kind == EV_EVENT; }
bool is_coord(const ListObject* l) { return l->coord_count != 0; }

// The part an order is read from or a value is kept in.
ListPart* value_part(ListObject* l) { return is_prop(l) ? &l->values : &l->names; }

// 1 when the part holds its elements in its recorded sort order.
bool still_sorted(ListPart* part) {
    // The sign lets one test serve both directions: in a descending part, 9 before 4 compares as
    // 1, becomes -1 and passes. Equal neighbours pass either way.
    int sign = part->sort_order == 2 ? -1 : 1;
    ScriptValue prev, e;
    for (int32_t i = 2, n = listpart_count(part); i <= n; ++i) {
        listpart_read(part, i - 1, &prev);
        listpart_read(part, i, &e);
        if (sign * list_element_compare(&prev, &e) > 0) return false;
    }
    return true;
}

// The recorded order is kept only if the moved elements still follow it, because listpart_find
// trusts it for its sorted search.
void permute_part(ListPart* part, const std::vector<uint32_t>& permutation) {
    listpart_permute(part, permutation);
    if (part->sort_order && !still_sorted(part)) part->sort_order = 0;
}

// Accepts only a permutation with each number from 1 to n exactly once; 2, 2, 1 fails at the
// second 2. listpart_permute needs this for its cycles to close.
bool fits(int32_t n, const std::vector<uint32_t>& permutation) {
    if (permutation.size() != static_cast<size_t>(n)) return false;
    std::vector<uint8_t> seen(permutation.size(), 0);
    for (uint32_t p : permutation) {
        if (p < 1 || p > permutation.size() || seen[p - 1]) return false;
        seen[p - 1] = 1;
    }
    return true;
}

}  // namespace

int list_value_sort_order(const ScriptValue* list, int by_names, int order, std::vector<uint32_t>* permutation) {
    ListObject* l = list_value_object(list);
    if (!l || (order != 1 && order != 2)) return 0;
    if (!is_coord(l)) return listpart_sort_order(by_names ? &l->names : value_part(l), order, permutation);
    permutation->clear();
    for (uint32_t k = 1; k <= l->coord_count; ++k) permutation->push_back(k);
    const int32_t* c = l->coords;
    // Only positions are sorted, and equal coordinates keep their sequence: 30, 10, 20, 10
    // ascending gives 2, 4, 3, 1.
    std::stable_sort(permutation->begin(), permutation->end(), [&](uint32_t a, uint32_t b) {
        return order == 1 ? c[a - 1] < c[b - 1] : c[a - 1] > c[b - 1];
    });
    return 1;
}

int list_value_apply_order(const ScriptValue* list, const std::vector<uint32_t>& permutation) {
    ListObject* l = list_value_object(list);
    if (!l || !fits(l->ops->count(l), permutation)) return EV_ERR_BAD;
    if (is_coord(l)) {
        // The old coordinates are set aside because writing in place would overwrite some that are
        // still to be read.
        int32_t old[4];
        std::copy(l->coords, l->coords + 4, old);
        for (size_t k = 0; k < permutation.size(); ++k) l->coords[k] = old[permutation[k] - 1];
    } else {
        permute_part(&l->names, permutation);
        // Both parts get the same permutation, so each value stays at the index of its name.
        if (is_prop(l)) permute_part(&l->values, permutation);
    }
    list_value_changed(l->slot);
    return 0;
}

int32_t list_value_find_from(const ScriptValue* list, const ScriptValue* value, int32_t from, int in_values) {
    ListObject* l = list_value_object(list);
    if (!l) return 0;
    if (in_values && is_prop(l)) return listpart_find(&l->values, from, 0, value);
    return l->ops->find(l, from, 0, value);
}

int list_value_value_at(const ScriptValue* list, int32_t i, ScriptValue* out) {
    ListObject* l = list_value_object(list);
    if (!l) {
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    return is_prop(l) ? listpart_get_at(&l->values, i, out) : l->ops->get_at(l, i, out);
}

int list_value_set_value_at(const ScriptValue* list, int32_t i, const ScriptValue* value) {
    ListObject* l = list_value_object(list);
    if (!l) return EV_ERR_BAD;
    if (!is_prop(l)) return l->ops->set_at(l, i, value);
    // A value needs its name: past the end there is none to set.
    if (i < 1 || i > listpart_count(&l->values)) return EV_ERR_BAD;
    int code = listpart_set_at(l, &l->values, i, value);
    if (code == LIST_UNCHANGED) return 0;
    if (code == 0) list_value_changed(l->slot);
    return code;
}

int list_value_new_filled(uint8_t kind, int32_t n, const ScriptValue* value, ScriptValue* out) {
    // Registered first: the elements that are lists know their holder.
    ListObject* l = list_value_new(kind, 0, out);
    if (!l) return EV_ERR_NO_MEMORY;
    int code = n > 0 ? l->ops->init(l, n, value) : 0;
    if (code) {
        // A failed init may already have added elements; releasing the list gives them up, and
        // clearing out keeps the caller from using the released value.
        list_value_release(out);
        ev_value_clear(out);
    }
    return code;
}

int list_value_coords(const ScriptValue* value, int32_t coords[4]) {
    ListObject* l = list_value_object(value);
    if (!l || !is_coord(l)) return 0;
    // A point fills only the first two entries and leaves the other two as they were.
    std::copy(l->coords, l->coords + l->coord_count, coords);
    return l->coord_count;
}

int list_value_set_coords(const ScriptValue* value, const int32_t coords[4]) {
    ListObject* l = list_value_object(value);
    if (!l || !is_coord(l)) return EV_ERR_BAD;
    std::copy(coords, coords + l->coord_count, l->coords);
    list_value_changed(l->slot);
    return 0;
}

// The elements of to are overwritten without being freed or unheld, so they must own nothing
// beforehand. Both lists need the same kind and count. Running out of memory returns early, with
// the elements copied so far left in to.
int list_value_copy_plain(const ScriptValue* from, const ScriptValue* to, std::vector<int32_t>* lists) {
    ListObject* f = list_value_object(from);
    ListObject* t = list_value_object(to);
    lists->clear();
    if (!f || !t || f->kind != t->kind || is_coord(f)) return EV_ERR_BAD;
    int32_t n = listpart_count(&f->names);
    if (listpart_count(&t->names) != n) return EV_ERR_BAD;
    const bool prop = is_prop(f);
    for (int part = 0; part < (prop ? 2 : 1); ++part) {
        ListPart* fp = part ? &f->values : &f->names;
        ListPart* tp = part ? &t->values : &t->names;
        for (int32_t i = 1; i <= n; ++i) {
            ScriptValue e, copy;
            listpart_read(fp, i, &e);
            if (list_value_is_current(&e)) {
                // Nested lists are left to the caller, named by one running number: with n = 3,
                // the second value is 1 * 3 + 2 = 5.
                lists->push_back(part * n + i);
                continue;
            }
            int code = ev_value_copy(&copy, &e);
            if (code == EV_ERR_NO_MEMORY) return code;
            if (code == 0) listpart_write_raw(tp, i, &copy);   // a list gone since stays empty
        }
    }
    list_value_changed(t->slot);
    return 0;
}
