// Operations on list values: each finds the live list object of the value
// and calls its kind's operation; a value that is not a live list gives 8004.
#include "script/listint.h"

namespace {

ListObject* object_of(const ScriptValue* list) { return list_value_object(list); }

}  // namespace

int list_value_append(const ScriptValue* list, const ScriptValue* value) {
    ListObject* l = object_of(list);
    // Property lists and events are refused before their kind's operation is reached, with the
    // same code as a dead list.
    if (!l || l->kind == EV_PROPLIST || l->kind == EV_EVENT) return EV_ERR_BAD;
    return l->ops->append(l, value);
}

int list_value_insert_at(const ScriptValue* list, int32_t i, const ScriptValue* value) {
    ListObject* l = object_of(list);
    return l ? l->ops->insert_at(l, i, value) : EV_ERR_BAD;
}

int list_value_delete_at(const ScriptValue* list, int32_t i) {
    ListObject* l = object_of(list);
    return l ? l->ops->delete_at(l, i) : EV_ERR_BAD;
}

// The result is not an error code, so a value that is not a live list gives 0 here, not 8004.
int32_t list_value_find(const ScriptValue* list, const ScriptValue* value, int in_values) {
    ListObject* l = object_of(list);
    if (!l) return 0;
    // Property lists and events keep names and values apart: in_values searches the values
    // directly, bypassing the kind's find. Other kinds ignore the flag.
    if (in_values && (l->kind == EV_PROPLIST || l->kind == EV_EVENT)) return listpart_find(&l->values, 1, 0, value);
    return l->ops->find(l, 1, 0, value);
}

int list_value_get_at(const ScriptValue* list, int32_t i, ScriptValue* out) {
    ListObject* l = object_of(list);
    if (!l) {
        // No operation runs to fill out, so it is cleared and the caller gets a defined value with
        // the error.
        ev_value_clear(out);
        return EV_ERR_BAD;
    }
    return l->ops->get_at(l, i, out);
}

int list_value_set_at(const ScriptValue* list, int32_t i, const ScriptValue* value) {
    ListObject* l = object_of(list);
    return l ? l->ops->set_at(l, i, value) : EV_ERR_BAD;
}

// *replaced is zeroed before the lookup, so it is defined even when 8004 is returned.
int list_value_put_at(const ScriptValue* list, int32_t i, ScriptValue* value, int* replaced) {
    *replaced = 0;
    ListObject* l = object_of(list);
    return l ? l->ops->put_at(l, i, value, replaced) : EV_ERR_BAD;
}

int list_value_sort(const ScriptValue* list, int order) {
    ListObject* l = object_of(list);
    return l ? l->ops->sort(l, order) : EV_ERR_BAD;
}

// Gives 0, not 8004, when the value is not a live list.
int32_t list_value_add_sorted(const ScriptValue* list, const ScriptValue* value) {
    ListObject* l = object_of(list);
    return l ? l->ops->add_sorted(l, value) : 0;
}
