// Rects and points: a fixed run of integer coordinates.
#include "script/listint.h"

namespace {

// Converts a private copy, so the caller's value keeps its type; a value that does not become an
// integer counts as 0.
int32_t as_int(const ScriptValue* v) {
    if (ev_type(v) == EV_INT) return ev_get_int(v);
    ScriptValue copy;
    ev_value_copy(&copy, v);
    ev_value_convert(&copy, EV_INT);
    int32_t i = ev_type(&copy) == EV_INT ? ev_get_int(&copy) : 0;
    ev_value_free(&copy);
    return i;
}

// A `to` out of range means the last coordinate, but a bad `from` finds nothing: on a rect, 2 to 0
// searches 2..4, while 5 to 0 gives 0.
int32_t coord_find(ListObject* l, int32_t from, int32_t to, const ScriptValue* v) {
    int32_t n = l->coord_count;
    if (to < 1 || to > n) to = n;
    if (from < 1 || from > n || from > to) return 0;
    int32_t want = as_int(v);
    for (int32_t i = from; i <= to; ++i)
        if (l->coords[i - 1] == want) return i;
    return 0;
}

int coord_set_at(ListObject* l, int32_t i, const ScriptValue* v) {
    if (i < 1 || i > l->coord_count) return EV_ERR_BAD;
    l->coords[i - 1] = as_int(v);
    // Posted even when the coordinate already held that number.
    list_value_changed(l->slot);
    return 0;
}

int coord_put_at(ListObject* l, int32_t i, ScriptValue* v, int* replaced) {
    *replaced = 0;
    return coord_set_at(l, i, v);
}

int coord_get_at(ListObject* l, int32_t i, ScriptValue* out) {
    if (i < 1 || i > l->coord_count) {
        // Cleared so that a failed read leaves no stale value in `out`.
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    ev_value_set_int(l->coords[i - 1], out);
    return 0;
}

int32_t coord_count(ListObject* l) { return l->coord_count; }
// ListObject's initialisers already zero the coordinates, so the count and value are ignored.
int coord_zero(ListObject*, int32_t, const ScriptValue*) { return 0; }
int coord_sort(ListObject*, int) { return 0; }
int32_t coord_add_sorted(ListObject*, const ScriptValue*) { return 0; }
// The number of coordinates is fixed, so inserting, appending and deleting are refused.
int coord_insert_at(ListObject*, int32_t, const ScriptValue*) { return EV_ERR_BAD; }
int coord_append(ListObject*, const ScriptValue*) { return EV_ERR_BAD; }
int coord_delete_at(ListObject*, int32_t) { return EV_ERR_BAD; }
int coord_next_list_item(ListObject*, int32_t*, ScriptValue*) { return 0; }

}  // namespace

int listtext_text(ListObject* list, ListTextJob* job);
int listtext_items(ListObject* list, ListTextJob* job);
int listtext_item(ListObject* list, ListTextJob* job, int32_t i, int more);

// Entries are matched to ListOps by position alone; coord_set_at, coord_zero and coord_insert_at
// share one signature, so swapping them would still compile.
const ListOps list_coord_ops = {listtext_text,    listtext_items,  listtext_item, coord_find,      coord_set_at,
                                coord_put_at,     coord_get_at,    coord_count,   coord_zero,      coord_sort,
                                coord_add_sorted, coord_insert_at, coord_append,  coord_delete_at, coord_next_list_item};
