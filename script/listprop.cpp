// Property lists and events: a run of names and a run of values of the
// same length, element i of the names naming element i of the values.  The
// element operations of the table work on the names; whatever adds or
// removes a name adds or removes its value with it, so the two runs never
// differ in length.
#include "script/listint.h"

namespace {

const ScriptValue kEmpty = {};

int changed(ListObject* l, int code) {
    if (code == LIST_UNCHANGED) return 0;
    if (code == 0) list_value_changed(l->slot);
    return code;
}

// Drops elements beyond n (undoing a half-done change).
void truncate(ListObject* l, ListPart* part, int32_t n) {
    while (listpart_count(part) > n) listpart_delete_at(l, part, listpart_count(part));
}

// After the names grew from n elements by an insertion at i, the values
// grow the same way; failing that the names are put back.
int follow_names(ListObject* l, int32_t n, int32_t i) {
    int32_t names = listpart_count(&l->names);
    int code = 0;
    if (i <= n) {
        code = listpart_insert_at(l, &l->values, i, &kEmpty);
        if (code) listpart_delete_at(l, &l->names, i);
        return code;
    }
    while (!code && listpart_count(&l->values) < names) code = listpart_append(l, &l->values, &kEmpty);
    if (code) {
        truncate(l, &l->names, n);
        truncate(l, &l->values, n);
    }
    return code;
}

int prop_find(ListObject* l, int32_t from, int32_t to, const ScriptValue* v) {
    return listpart_find(&l->names, from, to, v);
}

int prop_insert_at(ListObject* l, int32_t i, const ScriptValue* v) {
    int32_t n = listpart_count(&l->names);
    int code = listpart_insert_at(l, &l->names, i, v);
    if (code == 0) code = follow_names(l, n, i);
    return changed(l, code);
}

int prop_set_at(ListObject* l, int32_t i, const ScriptValue* v) {
    if (i > listpart_count(&l->names)) return prop_insert_at(l, i, v);
    return changed(l, listpart_set_at(l, &l->names, i, v));
}

int prop_put_at(ListObject* l, int32_t i, ScriptValue* v, int* replaced) {
    *replaced = 0;
    if (i > listpart_count(&l->names)) return prop_insert_at(l, i, v);
    return changed(l, listpart_put_at(l, &l->names, i, v, replaced));
}

int prop_get_at(ListObject* l, int32_t i, ScriptValue* out) { return listpart_get_at(&l->names, i, out); }
int32_t prop_count(ListObject* l) { return listpart_count(&l->names); }

int prop_init(ListObject* l, int32_t n, const ScriptValue* v) {
    int code = listpart_init(l, &l->names, n, v);
    return code ? code : listpart_init(l, &l->values, n, v);
}

int prop_sort(ListObject* l, int order) {
    std::vector<uint32_t> permutation;
    if (!listpart_sort_order(&l->names, order, &permutation)) return 0;
    listpart_permute(&l->names, permutation);
    listpart_permute(&l->values, permutation);
    l->names.sort_order = order;
    list_value_changed(l->slot);
    return 0;
}

int32_t prop_add_sorted(ListObject* l, const ScriptValue* v) {
    int32_t n = listpart_count(&l->names);
    int32_t at = listpart_add_sorted(l, &l->names, v);
    if (!at || follow_names(l, n, at) != 0) return 0;
    list_value_changed(l->slot);
    return at;
}

int prop_append(ListObject* l, const ScriptValue* v) {
    int32_t n = listpart_count(&l->names);
    int code = listpart_append(l, &l->names, v);
    if (code == 0) code = follow_names(l, n, n + 1);
    return changed(l, code);
}

int prop_delete_at(ListObject* l, int32_t i) {
    int code = listpart_delete_at(l, &l->names, i);
    if (code == 0) listpart_delete_at(l, &l->values, i);
    return changed(l, code);
}

// Names first (indexes 1..n), then values (n+1..2n): a walk over the
// lists a list holds must reach those kept as values too.
int prop_next_list_item(ListObject* l, int32_t* index, ScriptValue* out) {
    int32_t n = listpart_count(&l->names);
    if (*index <= n && listpart_next_list_item(&l->names, index, out)) return 1;
    int32_t i = *index > n ? *index - n : 1;
    if (!listpart_next_list_item(&l->values, &i, out)) return 0;
    *index = n + i;
    return 1;
}

ListObject* prop_of(const ScriptValue* list) {
    ListObject* l = list_value_object(list);
    return l && (l->kind == EV_PROPLIST || l->kind == EV_EVENT) ? l : nullptr;
}

// Writes name and value at i through `write` on both runs (set or insert).
// An insertion whose value cannot be written takes its name back, so the
// runs keep one length.
template <typename Write>
int write_pair(ListObject* l, int32_t i, const ScriptValue* name, const ScriptValue* value, bool inserting,
               Write write) {
    int32_t n = listpart_count(&l->names);
    if (i < 1 || i > LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    if (liststore_makes_cycle(name, l->slot) || liststore_makes_cycle(value, l->slot)) return EV_ERR_BAD;
    int names = write(&l->names, name);
    if (names > 0) return names;
    int code = write(&l->values, value);
    if (code > 0 && inserting) {
        if (i <= n)
            listpart_delete_at(l, &l->names, i);
        else
            truncate(l, &l->names, n);
    }
    if (code == LIST_UNCHANGED && names == 0) code = 0;   // the name changed
    return changed(l, code);
}

}  // namespace

int listtext_text(ListObject* list, ListTextJob* job);
int listtext_items(ListObject* list, ListTextJob* job);
int listtext_item(ListObject* list, ListTextJob* job, int32_t i, int more);

const ListOps list_prop_ops = {listtext_text,   listtext_items, listtext_item, prop_find,      prop_set_at,
                               prop_put_at,     prop_get_at,    prop_count,    prop_init,      prop_sort,
                               prop_add_sorted, prop_insert_at, prop_append,   prop_delete_at, prop_next_list_item};

int list_value_add_prop(const ScriptValue* list, const ScriptValue* name, const ScriptValue* value) {
    ListObject* l = prop_of(list);
    if (!l || listpart_count(&l->names) >= LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    return list_value_insert_pair_at(list, listpart_count(&l->names) + 1, name, value);
}

int list_value_get_prop(const ScriptValue* list, const ScriptValue* name, ScriptValue* out) {
    ListObject* l = prop_of(list);
    int32_t i = l ? listpart_find(&l->names, 1, 0, name) : 0;
    if (!i) {
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    return listpart_get_at(&l->values, i, out);
}

int list_value_set_prop(const ScriptValue* list, const ScriptValue* name, const ScriptValue* value) {
    ListObject* l = prop_of(list);
    if (!l) return EV_ERR_BAD;
    int32_t i = listpart_find(&l->names, 1, 0, name);
    if (!i) return list_value_add_prop(list, name, value);
    return changed(l, listpart_set_at(l, &l->values, i, value));
}

int list_value_set_pair_at(const ScriptValue* list, int32_t i, const ScriptValue* name, const ScriptValue* value) {
    ListObject* l = prop_of(list);
    if (!l) return EV_ERR_BAD;
    if (i > listpart_count(&l->names)) return list_value_insert_pair_at(list, i, name, value);
    return write_pair(l, i, name, value, false, [&](ListPart* part, const ScriptValue* v) {
        return listpart_set_at(l, part, i, v);
    });
}

int list_value_insert_pair_at(const ScriptValue* list, int32_t i, const ScriptValue* name,
                              const ScriptValue* value) {
    ListObject* l = prop_of(list);
    if (!l || listpart_count(&l->names) >= LIST_MAX_ELEMENTS) return EV_ERR_BAD;
    return write_pair(l, i, name, value, true, [&](ListPart* part, const ScriptValue* v) {
        return listpart_insert_at(l, part, i, v);
    });
}

int list_value_name_at(const ScriptValue* list, int32_t i, ScriptValue* out) {
    ListObject* l = prop_of(list);
    if (!l) {
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    return listpart_get_at(&l->names, i, out);
}
